#pragma once
// Two-channel biquads: left in lane 0 and right in lane 1 of one BiquadLanes (lanes 2 and
// 3 carry the same coefficients and stay at rest). A stereo section gives, lane by lane,
// the same bits as a BiquadSection per channel.
#include <array>
#include <cstddef>

#include "engine/dsp/biquad.hpp"
#include "engine/dsp/biquad_lanes.hpp"
#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {

inline simd::f32x4 stereo_pair(float left, float right) { return simd::f32x4{left, right, 0.0f, 0.0f}; }

// Frame pairs stored as left, right, left, right ...
inline simd::f32x4 load_pair(const float* p) { return simd::load_part(p, 2); }
inline void store_pair(float* p, simd::f32x4 v) { simd::store_part(p, v, 2); }

inline void set_stereo(BiquadLanes& s, const BiquadCoeffs& c) {
  for (int k = 0; k < 4; ++k) s.set_lane(k, c);
}

inline void set_pass_through(BiquadLanes& s) { set_stereo(s, BiquadCoeffs{}); }

// The coefficients of one lane, as design_biquad gave them.
inline BiquadCoeffs lane_coeffs(const BiquadLanes& s, int k) {
  return {s.b0[k], s.b1[k], s.b2[k], s.a1[k], s.a2[k]};
}

// States below the denormal guard, and states that are not finite, become 0.
inline void settle(BiquadLanes& s) {
  s.z1 = kernels::settle_state4(s.z1);
  s.z2 = kernels::settle_state4(s.z2);
}

// Whether every state is finite.
inline bool finite_states(const BiquadLanes& s) {
  using namespace simd;
  const f32x4 big = splat(3.4028235e38f);
  return all_lanes((vabs(s.z1) <= big) & (vabs(s.z2) <= big));
}

// N sections in series, both channels at once.
template <std::size_t N>
struct StereoCascade {
  std::array<BiquadLanes, N> sections{};

  void set(const BiquadCoeffs& c) {
    for (BiquadLanes& s : sections) set_stereo(s, c);
  }
  void set(std::size_t k, const BiquadCoeffs& c) { set_stereo(sections[k], c); }
  void clear() {
    for (BiquadLanes& s : sections) s.clear();
  }
  void settle_states() {
    for (BiquadLanes& s : sections) settle(s);
  }
  simd::f32x4 process(simd::f32x4 x) {
    for (BiquadLanes& s : sections) x = s.process(x);
    return x;
  }
};

}  // namespace brovane
