// The multiband compressor's vector passes against their scalar twins, bit for bit: the
// pipelined crossover trees (states included, across calls, through NaN, infinities and
// silence), the targets, the three reduction recursions and the band sum.
#include "engine/devices/dynamics/multiband/multiband_kernels.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/devices/dynamics/multiband/crossover_tree.hpp"
#include "tests/devices/multiband/multiband_fixture.hpp"

namespace brovane {
namespace {

using namespace multiband_test;
using namespace multiband_kernels;

// Copies the raw bits out as 32-bit words, so that equality means bit for bit: a NaN equals an
// identical NaN, which float comparison denies, and -0.0 differs from 0.0. One f32x4 gives four
// words.
template <class T>
std::vector<std::uint32_t> bits_of(const T* p, std::size_t count) {
  std::vector<std::uint32_t> v(count * sizeof(T) / 4);
  // An empty vector's data() may be null, which memcpy must not be given even for zero bytes.
  if (count > 0) std::memcpy(v.data(), p, count * sizeof(T));
  return v;
}

// Noise with every fifth value replaced, cycling through the seven specials. A run of one value is
// just the NaN, 17 values reach NaN, both infinities and 0.0, and all seven need at least 31
// values (index 30).
std::vector<float> awkward_values(std::size_t n, std::uint32_t seed) {
  constexpr float inf = std::numeric_limits<float>::infinity();
  std::vector<float> v = noise(n, 3.0, seed);
  const float special[] = {std::nanf(""), inf, -inf, 0.0f, -0.0f, 1e-30f, 0.891251f};
  for (std::size_t i = 0; i < n; i += 5) v[i] = special[(i / 5) % 7];
  return v;
}

// The filter memory of both trees in a fixed order: 5 pairs x 2 sections x 2 states x 4 lanes, 80
// words in all. Without a key run, the key half keeps its initial bits.
std::vector<std::uint32_t> tree_bits(const MultibandCompressor& mb) {
  std::vector<std::uint32_t> v;
  for (const CrossoverPair* p : {&mb.input.split_low, &mb.input.split_high, &mb.input.low_allpass,
                                 &mb.key.split_low, &mb.key.split_high}) {
    for (const BiquadLanes* s : {&p->first, &p->second}) {
      for (const simd::f32x4* z : {&s->z1, &s->z2}) {
        const auto b = bits_of(z, 1);
        v.insert(v.end(), b.begin(), b.end());
      }
    }
  }
  return v;
}

// One compressor is driven by the vector pass, the other by the scalar one, over the same cuts of
// the signal. Outputs, states and phase are compared after each call, so a mismatch is reported at
// the position where it first appears.
TEST(MultibandKernels, CrossoverTreesMatchTheirScalarTwin) {
  // Noise, a NaN and an infinity, a long silence (states decay through the guard), noise.
  std::vector<float> l = concat({noise(300, 0.8, 1), std::vector<float>(4000, 0.0f), noise(200, 0.5, 2)});
  std::vector<float> r = concat({noise(300, 0.8, 3), std::vector<float>(4000, 0.0f), noise(200, 0.5, 4)});
  l[100] = std::nanf("");
  r[150] = std::numeric_limits<float>::infinity();
  const std::vector<float> kl = noise(l.size(), 1.0, 5), kr = noise(l.size(), 0.3, 6);
  for (const bool keyed : {false, true}) {
    SCOPED_TRACE(keyed);
    MultibandCompressor vec = make_multiband({{"low_freq", 90.0}, {"high_freq", 5000.0}});
    MultibandCompressor sca = make_multiband({{"low_freq", 90.0}, {"high_freq", 5000.0}});
    std::size_t pos = 0;
    for (std::size_t len : {0u, 1u, 2u, 3u, 4u, 5u, 31u, 32u, 33u, 100u}) {
      for (; pos + len <= l.size(); pos += len) {
        // Four runs of len vectors, two for the audio and two for the key, plus one spare. The
        // whole buffer is compared, so a write past the last run by one twin shows up, as does a
        // key run written without a key.
        std::vector<simd::f32x4> vf(4 * len + 1), sf(4 * len + 1);
        const InputFrames vo{vf.data(), vf.data() + len};
        const KeyFrames vk{vf.data() + 2 * len, vf.data() + 3 * len};
        const InputFrames so{sf.data(), sf.data() + len};
        const KeyFrames sk{sf.data() + 2 * len, sf.data() + 3 * len};
        if (keyed) {
          split_frames(vec.input, vec.key, vec.check_phase, l.data() + pos, r.data() + pos,
                       kl.data() + pos, kr.data() + pos, vo, vk, len);
        } else {
          split_frames(vec.input, vec.check_phase, l.data() + pos, r.data() + pos, vo, len);
        }
        // The scalar twin covers both overloads: a null key state selects the unkeyed tree.
        split_frames_scalar(sca.input, keyed ? &sca.key : nullptr, sca.check_phase, l.data() + pos,
                            r.data() + pos, kl.data() + pos, kr.data() + pos, so, sk, len);
        ASSERT_EQ(bits_of(vf.data(), vf.size()), bits_of(sf.data(), sf.size())) << pos;
        ASSERT_EQ(tree_bits(vec), tree_bits(sca)) << pos;
        ASSERT_EQ(vec.check_phase, sca.check_phase);
        // A length of 0 never moves pos, so the loop would not end by itself; one empty call is
        // enough to show that nothing changes.
        if (len == 0) break;
        if (pos > 400 * (len + 1)) break;  // every length gets a share, the rest goes on
      }
    }
  }
  // Silence settles every state to exactly 0.
  MultibandCompressor quiet = make_multiband({});
  Stereo s(concat({noise(500, 0.8, 7), std::vector<float>(4000, 0.0f)}));
  run(quiet, s);
  // Comparing bits rules out -0.0 as well as small leftovers.
  for (std::uint32_t b : tree_bits(quiet)) EXPECT_EQ(b, 0u);
}

// The sizes lie on both sides of multiples of four, so whole vectors, remainders and the empty
// block are all covered.
TEST(MultibandKernels, BlockPassesMatchTheirScalarTwins) {
  for (std::size_t n : {0u, 1u, 3u, 4u, 5u, 17u, 128u}) {
    SCOPED_TRACE(n);
    const std::vector<float> a = awkward_values(n, 1);
    const std::vector<float> b = awkward_values(n, 2);
    std::vector<float> vec(n), sca(n);
    add_block(a.data(), b.data(), vec.data(), n);
    add_block_scalar(a.data(), b.data(), sca.data(), n);
    EXPECT_EQ(bits_of(vec.data(), n), bits_of(sca.data(), n));
    std::vector<float> det = a;
    // Detector levels are magnitudes. The absolute value turns -inf into inf and -0.0 into 0.0,
    // while NaNs stay in the test.
    for (float& v : det) v = std::fabs(v);
    // A slope is 1 - 1/ratio: 0 for ratio 1, 0.5 for ratio 2 and 0.9 for ratio 10.
    for (const float slope : {0.0f, 0.5f, 0.9f}) {
      reduction_target_block(det.data(), vec.data(), n, -20.0f, slope);
      reduction_target_block_scalar(det.data(), sca.data(), n, -20.0f, slope);
      EXPECT_EQ(bits_of(vec.data(), n), bits_of(sca.data(), n));
    }
    // Band sums of awkward bands with reductions from targets.
    std::array<std::vector<float>, 6> bands;
    for (std::size_t k = 0; k < 6; ++k) bands[k] = awkward_values(n, 10 + static_cast<std::uint32_t>(k));
    std::array<std::vector<float>, 3> red;
    for (std::size_t k = 0; k < 3; ++k) {
      red[k].resize(n);
      // Both band sums read these same reductions, so a difference below can only come from the
      // sum itself.
      reduction_target_block(bands[2 * k].data(), red[k].data(), n, -30.0f, 0.75f);
    }
    // The even runs form the first channel and the odd runs the second; both channels of a band
    // share one reduction.
    const BandRuns runs{{bands[0].data(), bands[2].data(), bands[4].data()},
                        {bands[1].data(), bands[3].data(), bands[5].data()}};
    const std::array<const float*, 3> reds{red[0].data(), red[1].data(), red[2].data()};
    const std::array<float, 3> gains{0.25f, 1.0f, 3.98f};
    std::vector<float> vec_r(n), sca_r(n);
    band_sum_block(runs, reds, gains, vec.data(), vec_r.data(), n);
    band_sum_block_scalar(runs, reds, gains, sca.data(), sca_r.data(), n);
    EXPECT_EQ(bits_of(vec.data(), n), bits_of(sca.data(), n));
    EXPECT_EQ(bits_of(vec_r.data(), n), bits_of(sca_r.data(), n));
  }
}

// The three recursions in one vector: the same as three scalar runs, the same for every
// band given the same targets, 63 % of a step after the attack time constant, and
// denormal tails flushed to exact zeros.
TEST(MultibandKernels, ReductionRunsSideBySide) {
  // Time constants of 480 frames for the attack and 48 for the release.
  const float attack = std::exp(-1.0f / 480.0f), release = std::exp(-1.0f / 48.0f);
  const std::size_t n = 20000;
  std::vector<float> t(n, 0.0f);
  // A step to 12 for 2000 frames, a sawtooth from 0 to 6 for 2000, then 16000 zeros. That is over
  // 330 release time constants, while a plain decay would reach the denormals after about 90.
  for (std::size_t i = 0; i < 2000; ++i) t[i] = 12.0f;
  for (std::size_t i = 2000; i < 4000; ++i) t[i] = static_cast<float>(i % 7);
  std::vector<float> other = awkward_values(n, 3);
  // Targets must be finite here, so NaNs and infinities become 1e30. The middle band thus takes
  // huge jumps beside two ordinary ones.
  for (float& v : other) v = std::isfinite(v) ? std::fabs(v) : 1e30f;
  for (std::size_t len : {1u, 3u, 4u, 5u, 128u}) {
    SCOPED_TRACE(len);
    std::array<float, 3> vs{}, ss{};
    std::array<std::vector<float>, 3> vo, so;
    for (auto& v : vo) v.resize(n);
    for (auto& v : so) v.resize(n);
    for (std::size_t pos = 0; pos < n; pos += len) {
      // The last piece may be shorter: 20000 frames leave 2 at length 3 and 32 at length 128. The
      // states in vs and ss carry over between pieces.
      const std::size_t m = std::min(len, n - pos);
      const std::array<const float*, 3> in{t.data() + pos, other.data() + pos, t.data() + pos};
      reduction_run(vs, in, {vo[0].data() + pos, vo[1].data() + pos, vo[2].data() + pos}, attack, release, m);
      reduction_run_scalar(ss, in, {so[0].data() + pos, so[1].data() + pos, so[2].data() + pos}, attack, release, m);
    }
    for (std::size_t b = 0; b < 3; ++b) EXPECT_EQ(bits_of(vo[b].data(), n), bits_of(so[b].data(), n));
    // Bands 0 and 2 had the same targets, so neither the lane nor the wild neighbour may matter.
    EXPECT_EQ(bits_of(vo[0].data(), n), bits_of(vo[2].data(), n));
    // Index 479 is the value after 480 updates, one attack time constant: about 7.585 of 12.
    EXPECT_NEAR(vo[0][479] / 12.0f, 1.0 - std::exp(-1.0), 1e-3);
    EXPECT_EQ(vs[0], 0.0f);
    for (float v : vo[0]) ASSERT_NE(std::fpclassify(v), FP_SUBNORMAL);
  }
}

}  // namespace
}  // namespace brovane
