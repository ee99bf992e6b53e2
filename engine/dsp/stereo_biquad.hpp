#pragma once
// Two-channel biquads: left in lane 0 and right in lane 1 of one BiquadLanes (lanes 2 and
// 3 carry the same coefficients and stay at rest). A stereo section gives, lane by lane,
// the same bits as a BiquadSection per channel.
#include <array>
#include <cstddef>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "engine/dsp/biquad.hpp"
#include "engine/dsp/biquad_lanes.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {

inline simd::f32x4 stereo_pair(float left, float right) { return simd::f32x4{left, right, 0.0f, 0.0f}; }

// Frame pairs stored as left, right, left, right ... One 8-byte move each way: a load
// assembled in memory from a zeroed vector and the pair would stall on store forwarding.
inline simd::f32x4 load_pair(const float* p) {
#if defined(__SSE2__)
  double d;
  std::memcpy(&d, p, sizeof d);
  return (simd::f32x4)_mm_set_sd(d);
#else
  return simd::f32x4{p[0], p[1], 0.0f, 0.0f};
#endif
}
inline void store_pair(float* p, simd::f32x4 v) {
#if defined(__SSE2__)
  _mm_storel_pi(reinterpret_cast<__m64*>(p), v);  // __m64 may alias anything
#else
  p[0] = v[0];
  p[1] = v[1];
#endif
}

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
