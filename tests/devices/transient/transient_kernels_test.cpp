// The shaper's vector passes against their scalar twins, bit for bit, including NaN,
// infinities, zeros and tiny values.
#include "engine/devices/dynamics/transient/transient_kernels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/devices/transient/transient_fixture.hpp"

namespace brovane {
namespace {

using namespace transient_test;
using namespace transient_kernels;

// Compares floats as 32-bit words, because a NaN is not equal to itself and 0.0 equals -0.0 under
// ==. T must be plain data with a size that is a multiple of four; a four-lane vector gives four
// words.
template <class T>
std::vector<std::uint32_t> bits_of(const T* p, std::size_t count) {
  std::vector<std::uint32_t> v(count * sizeof(T) / 4);
  // Vectors of length zero may have null data pointers, which must not be handed to memcpy.
  if (count > 0) std::memcpy(v.data(), p, count * sizeof(T));
  return v;
}

std::vector<float> awkward_values(std::size_t n, std::uint32_t seed) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  std::vector<float> v = noise(n, 3.0, seed);
  const float special[] = {std::nanf(""), inf, -inf, 0.0f, -0.0f, 1e-30f, 0.891251f};
  // A step of five against a vector width of four moves the special values through the lanes:
  // indexes 0, 5, 10 and 15 fall in lanes 0, 1, 2 and 3. The list of seven starts again at index
  // 35.
  for (std::size_t i = 0; i < n; i += 5) v[i] = special[(i / 5) % 7];
  return v;
}

// Both versions run over the same peaks in pieces, each carrying its own state forward, so a
// difference in one piece also spreads into later ones.
TEST(TransientKernels, DetectorRunMatchesItsScalarTwin) {
  const ShaperCoeffs k = shaper_coeffs(48000.0f);
  // Peaks with NaN, infinities and tiny values, a steady stretch, then silence.
  std::vector<float> p = concat({awkward_values(600, 1), std::vector<float>(500, 0.25f),
                                 std::vector<float>(3000, 0.0f)});
  // The inputs stand for peaks, so they are made non-negative; fabs leaves a NaN a NaN.
  for (float& v : p) v = std::fabs(v);
  for (std::size_t len : {1u, 3u, 4u, 5u, 16u, 128u}) {
    SCOPED_TRACE(len);
    // Both states start at zero and must stay separate, since each run updates its state in place.
    ShaperState vs{{0.0f, 0.0f, 0.0f}, 0.0f}, ss = vs;
    std::vector<simd::f32x4> vf(p.size()), sf(p.size());
    std::vector<float> vg(p.size()), sg(p.size());
    for (std::size_t pos = 0; pos < p.size(); pos += len) {
      // The last piece is cut to what is left. The 4100 values in pieces of 128 end with one of 4.
      const std::size_t m = std::min(len, p.size() - pos);
      shape_run(vs, k, 12.0f, -7.0f, p.data() + pos, vf.data() + pos, vg.data() + pos, m);
      shape_run_scalar(ss, k, 12.0f, -7.0f, p.data() + pos, sf.data() + pos, sg.data() + pos, m);
    }
    EXPECT_EQ(bits_of(vf.data(), vf.size()), bits_of(sf.data(), sf.size()));
    EXPECT_EQ(bits_of(vg.data(), vg.size()), bits_of(sg.data(), sg.size()));
    // The carried state is compared too, as the next piece would start from it.
    EXPECT_EQ(bits_of(&vs, 1), bits_of(&ss, 1));
  }
}

TEST(TransientKernels, BlockPassesMatchTheirScalarTwins) {
  // Covers an empty block, blocks shorter than one vector, exact multiples of four, and lengths
  // with one or three values left over.
  for (std::size_t n : {0u, 1u, 3u, 4u, 5u, 17u, 128u}) {
    SCOPED_TRACE(n);
    const std::vector<float> f = awkward_values(n, 3), s = awkward_values(n, 4), h = awkward_values(n, 5);
    std::vector<simd::f32x4> env(n);
    for (std::size_t i = 0; i < n; ++i) {
      // Each frame holds its three envelopes in one vector, and the fourth lane repeats the third.
      env[i] = simd::f32x4{std::fabs(f[i]), std::fabs(s[i]), std::fabs(h[i]), std::fabs(h[i])};
    }
    for (const float attack : {-12.0f, 0.0f, 12.0f}) {
      std::vector<float> vec(n), sca(n);
      // The second amount has the opposite sign and half the size, so 12 goes with -6. An attack
      // of 0 goes with -0.0, which a comparison by bits can tell from 0.0.
      gain_target_block(env.data(), vec.data(), n, attack, -attack / 2.0f);
      gain_target_block_scalar(env.data(), sca.data(), n, attack, -attack / 2.0f);
      EXPECT_EQ(bits_of(vec.data(), n), bits_of(sca.data(), n));
    }
    std::vector<float> db = noise(n, 24.0, 6);
    if (n > 0) db[0] = 0.0f;
    const std::vector<float> peak = awkward_values(n, 7);
    // Scalar and vector runs need their own copies, because the gain is applied in place.
    std::vector<float> vl = awkward_values(n, 8), vr = awkward_values(n, 9), vp(n);
    std::vector<float> sl = vl, sr = vr, sp(n);
    // The untouched input is kept to work out afterwards which gain was applied.
    const std::vector<float> in_l = vl;
    apply_gain_block(db.data(), vl.data(), vr.data(), peak.data(), vp.data(), n);
    apply_gain_block_scalar(db.data(), sl.data(), sr.data(), peak.data(), sp.data(), n);
    EXPECT_EQ(bits_of(vl.data(), n), bits_of(sl.data(), n));
    EXPECT_EQ(bits_of(vr.data(), n), bits_of(sr.data(), n));
    EXPECT_EQ(bits_of(vp.data(), n), bits_of(sp.data(), n));
    // The gain is 10^(dB / 20), and exactly 1 at 0 dB.
    for (std::size_t i = 0; i < n; ++i) {
      // A ratio of output to input says nothing for zero, infinity or NaN; those values are
      // covered by the bit comparisons above.
      if (!std::isfinite(in_l[i]) || in_l[i] == 0.0f) continue;
      // Dividing in double keeps the quotient from adding a float rounding of its own.
      const double g = static_cast<double>(vl[i]) / in_l[i];
      if (i == 0) {
        EXPECT_EQ(vl[0], in_l[0]);
      }
      // The tolerance scales with the gain, so boosts and cuts are held to the same relative error
      // of one in a million.
      EXPECT_NEAR(g, std::pow(10.0, db[i] / 20.0), 1e-6 * g) << i;
    }
  }
}

}  // namespace
}  // namespace brovane
