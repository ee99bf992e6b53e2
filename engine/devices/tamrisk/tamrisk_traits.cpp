/*
 * Touches both libraries and drops the results; only their first-time loading is wanted.
 */
#include "engine/devices/tamrisk/tamrisk_traits.hpp"

#include "engine/devices/tamrisk/library/chord_sets.hpp"
#include "engine/devices/tamrisk/library/progressions.hpp"

namespace brovane::tamrisk {

void warm_up() {
  (void)chord_sets();
  (void)progressions();
}

}  // namespace brovane::tamrisk
