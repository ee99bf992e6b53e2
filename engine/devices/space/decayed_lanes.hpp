#pragma once
// The end-of-block guard of the space devices' filter lanes: a lane whose two states have
// both decayed below the denormal guard is set to exactly 0.
#include "engine/dsp/biquad_lanes.hpp"
#include "engine/dsp/kernels/state_guard.hpp"

namespace brovane {

inline void settle_decayed_lanes(BiquadLanes& b) {
  for (int k = 0; k < 4; ++k) {
    if (simd::sabs(b.z1[k]) < kernels::kDenormalGuard &&
        simd::sabs(b.z2[k]) < kernels::kDenormalGuard) {
      b.clear_lane(k);
    }
  }
}

}  // namespace brovane
