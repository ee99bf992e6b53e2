#pragma once
// Two-channel biquads: left in lane 0 and right in lane 1 of one BiquadLanes (lanes 2 and
// 3 carry the same coefficients and stay at rest). A stereo section gives, lane by lane,
// the same bits as a BiquadSection per channel.
#include <array>
#include <cstddef>

#include "engine/dsp/biquad.hpp"
#include "engine/dsp/biquad_lanes.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {

inline simd::f32x4 stereo_pair(float left, float right) { return simd::f32x4{left, right, 0.0f, 0.0f}; }

// Frame pairs stored as left, right, left, right ...
inline simd::f32x4 load_pair(const float* p) { return simd::load_part(p, 2); }
inline void store_pair(float* p, simd::f32x4 v) { simd::store_part(p, v, 2); }

inline void set_pass_through(BiquadLanes& s) { s.set_all(BiquadCoeffs{}); }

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
    for (BiquadLanes& s : sections) s.set_all(c);
  }
  void set(std::size_t k, const BiquadCoeffs& c) { sections[k].set_all(c); }
  void clear() {
    for (BiquadLanes& s : sections) s.clear();
  }
  void settle_states() {
    for (BiquadLanes& s : sections) s.settle();
  }
  [[gnu::always_inline]] simd::f32x4 process(simd::f32x4 x) {
#pragma GCC unroll 8
    for (BiquadLanes& s : sections) x = s.process(x);
    return x;
  }
};

}  // namespace brovane
