// The echo's output, meters and state do not depend on how a signal is cut into blocks,
// and its vector passes give the bits of their scalar twins.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>
#include <numbers>
#include <vector>

#include "engine/devices/space/delay/echo_kernels.hpp"
#include "engine/devices/space/space_ducking.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "tests/devices/delay/echo_fixture.hpp"

namespace brovane {
namespace {

using namespace echo_test;

// All that one render leaves behind. The delay, ducking reduction and wow phase are kept beside
// the audio because a difference in them might reach the output only in later blocks.
struct Outcome {
  Stereo audio;
  std::vector<std::vector<float>> lanes;
  float slots[4];
  float delay, reduction, wow;
};

Outcome render(const ParamMap& params, const Stereo& in, std::initializer_list<std::size_t> sizes) {
  // Each render starts from a fresh echo, so no state leaks from one block pattern into the next.
  auto e = make_echo(params, 44100.0f);
  Outcome o;
  o.audio = in;
  run_blocks(*e, o.audio, sizes);
  for (std::size_t lane = 0; lane < 2; ++lane) o.lanes.push_back(lane_values(*e->meter.tap, lane));
  for (std::size_t k = 0; k < 4; ++k) o.slots[k] = e->meter.tap->level(k);
  o.delay = e->delay;
  o.reduction = e->ducker.reduction;
  o.wow = e->wow_phase;
  return o;
}

TEST(EchoBlocks, ResultDoesNotDependOnBlockSize) {
  const ParamMap cases[] = {
      {},
      {{"style", 1.0}, {"wobble", 0.5}, {"saturation", 0.5}, {"duck", 1.0}, {"feel", 20.0}},
      {{"style", 2.0}, {"saturation", 0.8}, {"feedback", 0.8}, {"width", 1.6}, {"time_ms", 40.0}},
      {{"style", 3.0}, {"heads", 5.0}, {"wobble", 0.3}, {"time_ms", 90.0}, {"duck", 0.4}},
      {{"style", 4.0}, {"feel", -25.0}, {"time_ms", 60.0}, {"mix", 0.7}},
  };
  const std::size_t n = 12000;
  Stereo in(noise(n, 0.3, 21), noise(n, 0.3, 22));
  // Bursts and gaps, so that the ducking attacks and releases.
  for (std::size_t i = 0; i < n; ++i) {
    // Frames 0 to 1499 carry noise, 1500 to 2999 are silent, and so on through eight stretches.
    if ((i / 1500) % 2 == 1) in.l[i] = in.r[i] = 0.0f;
  }
  for (const ParamMap& params : cases) {
    SCOPED_TRACE(params.size());
    const Outcome whole = render(params, in, {n});
    // The patterns include single frames, sizes that are not multiples of four, and an empty
    // block, which must leave the result unchanged. The comparisons below are exact, so even a
    // rounding difference between block patterns fails.
    for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {256}, {1, 7, 256, 3, 129, 0, 64}}) {
      const Outcome cut = render(params, in, sizes);
      EXPECT_EQ(cut.audio.l, whole.audio.l);
      EXPECT_EQ(cut.audio.r, whole.audio.r);
      EXPECT_EQ(cut.lanes, whole.lanes);
      for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(cut.slots[k], whole.slots[k]);
      EXPECT_EQ(cut.delay, whole.delay);
      EXPECT_EQ(cut.reduction, whole.reduction);
      EXPECT_EQ(cut.wow, whole.wow);
    }
  }
}

// Changing duck mid-signal crosses between the whole-chunk and frame-by-frame ducking.
TEST(EchoBlocks, DuckTurnedOnAndOffMidSignalDoesNotDependOnBlockSize) {
  const std::size_t n = 9000;
  const Stereo in(noise(n, 0.3, 31), noise(n, 0.3, 32));
  // The block size must divide 3000, because the parameters change only when pos lands exactly on
  // a multiple of 3000. Blocks of 7 would step from 2996 to 3003 and miss the change.
  auto render_with = [&](std::size_t block) {
    auto e = make_echo({{"duck", 0.0}, {"mix", 1.0}, {"time_ms", 30.0}});
    Stereo s = in;
    std::size_t pos = 0;
    int turn = 0;
    while (pos < n) {
      const std::size_t m = std::min(block, n - pos);
      Stereo part(std::vector<float>(s.l.begin() + pos, s.l.begin() + pos + m),
                  std::vector<float>(s.r.begin() + pos, s.r.begin() + pos + m));
      // The turns fall at frames 0, 3000 and 6000 and set duck to 1, 0 and 1, so the initial 0 is
      // replaced before any audio runs.
      if (pos % 3000 == 0) echo_set_params(*e, {{"duck", (turn++ % 2) ? 0.0 : 1.0}, {"mix", 1.0}, {"time_ms", 30.0}});
      run_blocks(*e, part, {m});
      std::copy(part.l.begin(), part.l.end(), s.l.begin() + pos);
      std::copy(part.r.begin(), part.r.end(), s.r.begin() + pos);
      pos += m;
    }
    return s;
  };
  const Stereo a = render_with(3000), b = render_with(100), c = render_with(1);
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.l, c.l);
  EXPECT_EQ(a.r, c.r);
}

TEST(EchoKernels, VectorPassesMatchTheirScalarTwins) {
  // 131 is 32 groups of four and 3 frames over, so the tail handling is compared as well.
  const std::size_t n = 131;  // a partial vector at the end
  std::vector<float> a = noise(n, 1.0, 41), b = noise(n, 1.0, 42), c = noise(n, 1.0, 43);
  for (float& x : a) x = x * 0.5f + 0.5f;  // wobble 0..1, some at 0
  a[3] = 0.0f;
  // A wobble this small counts as none: like the exact 0 before it, it must give an offset of
  // exactly 0, whatever the phases are.
  a[4] = 0.00005f;
  std::vector<float> v(n), s(n);
  kernels::echo_wobble_block(a.data(), b.data(), c.data(), 44.1f, v.data(), n);
  kernels::echo_wobble_block_scalar(a.data(), b.data(), c.data(), 44.1f, s.data(), n);
  EXPECT_EQ(v, s);
  EXPECT_EQ(v[3], 0.0f);
  EXPECT_EQ(v[4], 0.0f);

  std::vector<float> env = noise(n, 0.1, 44);
  for (float& x : env) x = std::fabs(x);
  env[0] = 0.0f;
  kernels::duck_target_block(env.data(), a.data(), v.data(), n);
  kernels::duck_target_block_scalar(env.data(), a.data(), s.data(), n);
  EXPECT_EQ(v, s);

  std::vector<float> width = noise(n, 1.0, 45), mix = noise(n, 0.5, 46);
  for (std::size_t i = 0; i < n; i += 5) width[i] = 1.0f;
  for (float& x : width) x += 1.0f;
  for (float& x : mix) x += 0.5f;
  std::vector<float> l1 = noise(n, 1.0, 47), r1 = noise(n, 1.0, 48);
  // The output pass writes over its left and right inputs, so each twin needs its own copy of the
  // same start values.
  std::vector<float> l2 = l1, r2 = r1, p1(n), p2(n);
  kernels::echo_output_block({l1.data(), r1.data(), b.data(), c.data(), a.data(), width.data(),
                              mix.data(), p1.data()}, n);
  kernels::echo_output_block_scalar({l2.data(), r2.data(), b.data(), c.data(), a.data(),
                                     width.data(), mix.data(), p2.data()}, n);
  EXPECT_EQ(l1, l2);
  EXPECT_EQ(r1, r2);
  EXPECT_EQ(p1, p2);

  const std::vector<float> reads = noise(4 * n, 1.0, 49);
  std::vector<float> wl1(n), wr1(n), wl2(n), wr2(n);
  kernels::echo_pair_sums_block(reads.data(), wl1.data(), wr1.data(), n);
  kernels::echo_pair_sums_block_scalar(reads.data(), wl2.data(), wr2.data(), n);
  EXPECT_EQ(wl1, wl2);
  EXPECT_EQ(wr1, wr2);
  // Fixes the layout, which the twins could otherwise both get wrong: each frame has four reads,
  // and the right sum takes the last two. For the last of 131 frames these are reads 522 and 523.
  EXPECT_EQ(wr1[n - 1], reads[4 * n - 2] + reads[4 * n - 1]);
}

// Read points over runs that end in a partial vector and wrap round the lines' end:
// fractional, whole, too short, too long and NaN delays, swung both ways.
TEST(EchoKernels, ReadPointsMatchTheirScalarTwin) {
  const std::size_t length = 1000;
  const float hi = static_cast<float>(length) - 2.0f;
  // Both run lengths must be at least 5, because entries 0 to 4 are overwritten with the special
  // delays.
  for (std::size_t n : {std::size_t{5}, kernels::kEchoReadRun - 1}) {
    std::vector<float> delay = noise(n, 400.0, 61), feel = noise(n, 0.3, 62), wobble = noise(n, 40.0, 63);
    for (float& d : delay) d += 450.0f;
    delay[0] = 300.0f;  // whole
    feel[0] = 0.0f;
    wobble[0] = 0.0f;
    delay[1] = 0.25f;
    delay[2] = 5000.0f;
    // EXPECT_EQ fails on NaN against NaN, so this passes only if both twins turn a NaN delay into
    // an ordinary read point.
    delay[3] = std::nanf("");
    delay[4] = hi;
    feel[4] = 0.0f;
    wobble[4] = 0.0f;
    // From write 0 or 400 a long delay reaches back past the start of the line, while from 997 or
    // 999 the write position itself wraps within the run.
    for (std::size_t write : {std::size_t{0}, std::size_t{400}, length - 3, length - 1}) {
      kernels::EchoReadPoints v{}, s{};
      kernels::echo_read_points_block(delay.data(), feel.data(), wobble.data(), {write, length, hi}, v, n);
      kernels::echo_read_points_block_scalar(delay.data(), feel.data(), wobble.data(), {write, length, hi}, s, n);
      for (std::size_t i = 0; i < n; ++i) {
        SCOPED_TRACE(testing::Message() << n << " " << write << " " << i);
        EXPECT_EQ(v.main_at[i], s.main_at[i]);
        EXPECT_EQ(v.main_next[i], s.main_next[i]);
        EXPECT_EQ(v.main_frac[i], s.main_frac[i]);
        EXPECT_EQ(v.second_at[i], s.second_at[i]);
        EXPECT_EQ(v.second_next[i], s.second_next[i]);
        EXPECT_EQ(v.second_frac[i], s.second_frac[i]);
      }
      // A whole delay reads its sample exactly, 300 frames behind the write.
      EXPECT_EQ(s.main_frac[0], 0.0f);
      // Indices count floats, four to a frame. With write at 400 the frame is (400 + 1000 - 300) %
      // 1000 = 100, so the index is 400. Adding length first keeps the unsigned subtraction from
      // going below zero when write is 0.
      EXPECT_EQ(s.main_at[0], static_cast<std::int32_t>(4 * ((write + length - 300) % length)));
    }
  }
}

// Phases in [0, 1), the echo's, swept densely (0.5 and just below 1 among them): each
// sine within 1e-6 of the true one, and no offset at all where every sine is 0.
TEST(EchoKernels, WobbleSinesStayWithinTheirBound) {
  const std::size_t n = 1 << 16;
  std::vector<float> wob(n, 1.0f), sweep(n), zero(n, 0.0f), v(n);
  for (std::size_t i = 0; i < n; ++i) sweep[i] = static_cast<float>(i) / static_cast<float>(n);
  // The even steps stop at 65535 / 65536, so the largest float below 1 is put in by hand.
  sweep[1] = 0.99999994f;
  // wow alone, then flutter alone (both of its sines).
  for (bool wow : {true, false}) {
    SCOPED_TRACE(wow);
    const std::vector<float>& w = wow ? sweep : zero;
    const std::vector<float>& f = wow ? zero : sweep;
    kernels::echo_wobble_block(wob.data(), w.data(), f.data(), 1.0f, v.data(), n);
    double worst = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      const double tau = 2.0 * std::numbers::pi;
      const double want = 2.0 * std::sin(tau * w[i]) + 0.12 * std::sin(tau * f[i]) +
                          0.05 * std::sin(tau * static_cast<double>(2.71f * f[i]));
      worst = std::max(worst, std::fabs(static_cast<double>(v[i]) - want));
    }
    // The bound scales with the summed amplitudes: 2 for wow, and 0.12 + 0.05 = 0.17 for the two
    // flutter sines.
    EXPECT_LE(worst, (wow ? 2.0 : 0.17) * 1e-6);
  }
  // Half a turn is the hard case: sin of a rounded pi is a tiny nonzero number, yet the offset
  // here must be exactly 0.
  const std::vector<float> still = {0.0f, 0.5f, 0.0f, 0.5f};
  std::vector<float> flat(4);
  kernels::echo_wobble_block(wob.data(), still.data(), zero.data(), 48.0f, flat.data(), 4);
  EXPECT_EQ(flat, (std::vector<float>{0.0f, 0.0f, 0.0f, 0.0f}));
}

// Every 97th positive float up to infinity and its negative: within 1e-6 of tanh in double
// precision, the four lanes the bits of the scalar twin, odd bit for bit.
TEST(EchoKernels, RationalTanhStaysWithinItsBoundAndMatchesItsTwin) {
  double worst = 0.0;
  // Bit patterns of positive floats rise with their values, so stepping through the bits covers
  // every exponent, denormals included. The condition looks at the last of the four lanes, b +
  // 291, to keep infinity out of the sweep; it is checked separately below.
  for (std::uint32_t b = 0; b + 3 * 97 < 0x7f800000u; b += 4 * 97) {
    simd::f32x4 x;
    for (int k = 0; k < 4; ++k) x[k] = std::bit_cast<float>(b + 97u * static_cast<std::uint32_t>(k));
    const simd::f32x4 t = kernels::tanh_rational4(x);
    for (int k = 0; k < 4; ++k) {
      const float s = kernels::tanh_rational_scalar(x[k]);
      // The bits are compared because == would accept 0 for -0.
      ASSERT_EQ(std::bit_cast<std::uint32_t>(t[k]), std::bit_cast<std::uint32_t>(s)) << x[k];
      ASSERT_EQ(std::bit_cast<std::uint32_t>(kernels::tanh_rational_scalar(-x[k])),
                std::bit_cast<std::uint32_t>(-s)) << x[k];
      worst = std::max(worst, std::fabs(static_cast<double>(s) - std::tanh(static_cast<double>(x[k]))));
    }
  }
  EXPECT_LE(worst, 1e-6);
  const float inf = std::numeric_limits<float>::infinity();
  EXPECT_NEAR(kernels::tanh_rational_scalar(inf), 1.0f, 1e-6);
  EXPECT_NEAR(kernels::tanh_rational_scalar(-inf), -1.0f, 1e-6);
  EXPECT_TRUE(std::isnan(kernels::tanh_rational_scalar(std::numeric_limits<float>::quiet_NaN())));
  EXPECT_TRUE(std::isnan(kernels::tanh_rational4(simd::splat(std::numeric_limits<float>::quiet_NaN()))[0]));
  EXPECT_TRUE(std::signbit(kernels::tanh_rational_scalar(-0.0f)));
}

}  // namespace
}  // namespace brovane
