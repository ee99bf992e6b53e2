/*
 * Forwards the bridge's questions to the device that owns each answer, so callers need none of the
 * device headers. The one value held here is the kit library's change counter, made on first use
 * and then shared by the whole process.
 */
#include "engine/devices/device_services.hpp"

#include "engine/devices/sampled/player/player.hpp"
#include "engine/devices/tamrisk/library/tamrisk_state.hpp"
#include "engine/devices/zarv/wavetable/wavetable_store.hpp"
#include "engine/devices/thrumel/library/kit_library.hpp"

namespace brovane {

std::atomic<std::uint64_t>& kit_library_generation() {
  // Never destroyed: audio threads of other instances may read it during exit.
  static std::atomic<std::uint64_t>& counter = *new std::atomic<std::uint64_t>(0);
  return counter;
}

std::optional<std::string> thrumel_default_kit() { return thrumel::thrumel_default_kit(); }

std::optional<std::string> sampled_default_state() { return sampled::sampled_default_state(); }

std::optional<std::string> default_tamrisk_state() { return tamrisk::tamrisk_default_state_text(); }

WavetableRef get_wavetable(std::size_t index) { return zarv::get_wavetable(index); }

}  // namespace brovane
