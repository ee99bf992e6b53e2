#pragma once
// The tempo the space devices divide by: a non-finite tempo counts as 120 BPM (as a
// missing one), and anything below 1 BPM as 1.
#include <cmath>

namespace brovane {

inline double usable_tempo(double bpm) {
  if (!std::isfinite(bpm)) return 120.0;
  return bpm > 1.0 ? bpm : 1.0;
}

}  // namespace brovane
