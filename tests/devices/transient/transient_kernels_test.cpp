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

template <class T>
std::vector<std::uint32_t> bits_of(const T* p, std::size_t count) {
  std::vector<std::uint32_t> v(count * sizeof(T) / 4);
  std::memcpy(v.data(), p, count * sizeof(T));
  return v;
}

std::vector<float> awkward_values(std::size_t n, std::uint32_t seed) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  std::vector<float> v = noise(n, 3.0, seed);
  const float special[] = {std::nanf(""), inf, -inf, 0.0f, -0.0f, 1e-30f, 0.891251f};
  for (std::size_t i = 0; i < n; i += 5) v[i] = special[(i / 5) % 7];
  return v;
}

TEST(TransientKernels, RecursionsMatchTheirScalarTwin) {
  const ShaperCoeffs k = shaper_coeffs(48000.0f);
  // Peaks with NaN, infinities and tiny values, then silence (the gain falls through the guard).
  std::vector<float> p = concat({awkward_values(600, 1), std::vector<float>(3000, 0.0f)});
  for (float& v : p) v = std::fabs(v);
  std::vector<float> targets = concat({awkward_values(600, 2), std::vector<float>(3000, 0.0f)});
  for (std::size_t ne : {0u, 1u, 5u, 16u}) {
    for (std::size_t ng : {0u, 3u, 16u}) {
      SCOPED_TRACE(ne * 100 + ng);
      ShaperState vs{{0.0f, 0.0f, 0.0f}, 0.0f}, ss = vs;
      std::vector<simd::f32x4> vf(p.size()), sf(p.size());
      std::vector<float> vg = targets, sg = targets;
      std::size_t e = 0, g = 0;
      while (e < p.size() || g < p.size()) {
        const std::size_t me = std::min(ne == 0 ? 7 : ne, p.size() - e);
        const std::size_t mg = std::min(ng == 0 ? 11 : ng, p.size() - g);
        envelope_and_smoothing(vs, k, p.data() + e, vf.data() + e, me, vg.data() + g, mg);
        envelope_and_smoothing_scalar(ss, k, p.data() + e, sf.data() + e, me, sg.data() + g, mg);
        e += me;
        g += mg;
      }
      EXPECT_EQ(bits_of(vf.data(), vf.size()), bits_of(sf.data(), sf.size()));
      EXPECT_EQ(bits_of(vg.data(), vg.size()), bits_of(sg.data(), sg.size()));
      EXPECT_EQ(bits_of(&vs, 1), bits_of(&ss, 1));
    }
  }
}

TEST(TransientKernels, BlockPassesMatchTheirScalarTwins) {
  for (std::size_t n : {0u, 1u, 3u, 4u, 5u, 17u, 128u}) {
    SCOPED_TRACE(n);
    std::vector<float> f = awkward_values(n, 3), s = awkward_values(n, 4), h = awkward_values(n, 5);
    for (auto* v : {&f, &s, &h}) {
      for (float& x : *v) x = std::fabs(x);
    }
    for (const float attack : {-12.0f, 0.0f, 12.0f}) {
      std::vector<float> vec(n), sca(n);
      gain_target_block(f.data(), s.data(), h.data(), vec.data(), n, attack, -attack / 2.0f);
      gain_target_block_scalar(f.data(), s.data(), h.data(), sca.data(), n, attack, -attack / 2.0f);
      EXPECT_EQ(bits_of(vec.data(), n), bits_of(sca.data(), n));
    }
    std::vector<float> db = noise(n, 24.0, 6);
    if (n > 0) db[0] = 0.0f;
    std::vector<float> vec(n), sca(n);
    gain_block(db.data(), vec.data(), n);
    gain_block_scalar(db.data(), sca.data(), n);
    EXPECT_EQ(bits_of(vec.data(), n), bits_of(sca.data(), n));
    if (n > 0) {
      EXPECT_EQ(vec[0], 1.0f);
    }
    for (std::size_t i = 0; i < n; ++i) EXPECT_NEAR(vec[i], std::pow(10.0, db[i] / 20.0), 1e-6 * vec[i]);
  }
}

}  // namespace
}  // namespace brovane
