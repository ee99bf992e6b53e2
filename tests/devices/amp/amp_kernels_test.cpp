// The amp's vector chain against its scalar twin, bit for bit, in every model with and
// without the cabinet, over chunk lengths that cut the wavefronts and the check periods
// anywhere; and its peak and finiteness passes against theirs on awkward values.
#include "engine/devices/colour/amp/amp_kernels.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <vector>

#include "tests/devices/amp/amp_fixture.hpp"

namespace brovane {
namespace {

using namespace amp_test;

std::vector<std::uint32_t> bits_of(const std::vector<float>& v) {
  std::vector<std::uint32_t> out;
  for (float f : v) out.push_back(std::bit_cast<std::uint32_t>(f));
  return out;
}

// Loud noise, a very quiet stretch, a silence long enough for every state to fall through
// the guard (so where each is settled shows in the output), and loud noise again.
Stereo test_signal() {
  const std::size_t n = 11000;
  Stereo s(noise(n, 0.8, 21), noise(n, 0.5, 22));
  for (std::size_t i = 1500; i < 10000; ++i) {
    s.l[i] = i < 3000 ? s.l[i] * 1e-12f : 0.0f;
    s.r[i] = i < 3000 ? s.r[i] * 1e-12f : 0.0f;
  }
  return s;
}

template <class Chain>
Stereo amp_kernels_test_render(const ParamMap& params, const Stereo& in, std::initializer_list<std::size_t> sizes,
              Chain&& chain, std::vector<float>& states) {
  AmpSim a = make_amp(params);
  Stereo s = in;
  std::size_t pos = 0;
  while (pos < s.size()) {
    for (std::size_t want : sizes) {
      const std::size_t m = std::min({want, s.size() - pos, kAmpChunk});
      chain(a, s.l.data() + pos, s.r.data() + pos, m);
      pos += m;
      if (pos >= s.size()) break;
    }
  }
  states = section_states(a);
  return s;
}

TEST(AmpKernels, VectorChainMatchesItsScalarTwin) {
  const Stereo in = test_signal();
  for (double model : {0.0, 1.0, 2.0}) {
    for (double cab : {0.0, 1.0}) {
      const ParamMap params{{"model", model}, {"cab", cab}, {"treble", 5.0}, {"bass", -3.0}};
      for (auto sizes : {std::initializer_list<std::size_t>{256}, {1}, {5, 33, 2, 256, 11}}) {
        SCOPED_TRACE(::testing::Message() << "model " << model << " cab " << cab << " first size "
                                        << *sizes.begin());
        std::vector<float> vs, ss;
        const Stereo v = amp_kernels_test_render(params, in, sizes, amp_kernels::chain_run, vs);
        const Stereo s = amp_kernels_test_render(params, in, sizes, amp_kernels::chain_run_scalar, ss);
        ASSERT_EQ(bits_of(v.l), bits_of(s.l));
        ASSERT_EQ(bits_of(v.r), bits_of(s.r));
        EXPECT_EQ(bits_of(vs), bits_of(ss));
      }
    }
  }
}

TEST(AmpKernels, PeakAndFinitenessMatchTheirTwins) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  for (std::size_t n : {0u, 1u, 3u, 4u, 5u, 17u}) {
    SCOPED_TRACE(n);
    std::vector<float> l = noise(n, 2.0, 1), r = noise(n, 2.0, 2);
    EXPECT_EQ(amp_kernels::stereo_abs_peak(l.data(), r.data(), n, 0.25f),
              amp_kernels::stereo_abs_peak_scalar(l.data(), r.data(), n, 0.25f));
    EXPECT_TRUE(amp_kernels::all_finite(l.data(), r.data(), n));
    for (float bad : {std::nanf(""), inf, -inf}) {
      for (std::size_t i = 0; i < n; ++i) {
        std::vector<float>& ch = i % 2 == 0 ? l : r;
        const float kept = ch[i];
        ch[i] = bad;
        EXPECT_FALSE(amp_kernels::all_finite(l.data(), r.data(), n));
        EXPECT_FALSE(amp_kernels::all_finite_scalar(l.data(), r.data(), n));
        EXPECT_EQ(amp_kernels::stereo_abs_peak(l.data(), r.data(), n, 0.0f),
                  amp_kernels::stereo_abs_peak_scalar(l.data(), r.data(), n, 0.0f));
        ch[i] = kept;
      }
    }
  }
}

}  // namespace
}  // namespace brovane
