// Latency and the delayed pass-through: below the ceiling at 0 dB gain the output is the
// input delayed by exactly the reported latency, bit for bit; before prepare, and at
// rates too low for a look-ahead, blocks pass untouched.
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "engine/devices/dynamics/limiter/limiter_processor.hpp"
#include "tests/devices/limiter/limiter_fixture.hpp"

namespace brovane {
namespace {

using namespace limiter_test;

TEST(LimiterDelay, LatencyIsFiveMillisecondsAndTheOutputIsTheInputThatLate) {
  struct Case {
    float rate;
    std::uint32_t latency;
  };
  for (const Case c : {Case{48000.0f, 240}, Case{44100.0f, 220}, Case{96000.0f, 480}}) {
    SCOPED_TRACE(c.rate);
    LimiterProcessor p;
    p.prepare(c.rate, 1024);
    p.set_params({});
    EXPECT_EQ(p.latency(), c.latency);
    // Noise at -12 dBFS: its true peaks stay well under the -1 dB ceiling.
    const Stereo in(noise(6000, 0.25, 1), noise(6000, 0.25, 2));
    Stereo s = in;
    for (std::size_t i = 0; i < s.size(); i += 512) {
      const auto n = static_cast<std::uint32_t>(std::min<std::size_t>(512, s.size() - i));
      p.process(s.l.data() + i, s.r.data() + i, n, ProcessContext{});
    }
    for (std::size_t i = 0; i < s.size(); ++i) {
      const float want_l = i < c.latency ? 0.0f : in.l[i - c.latency];
      const float want_r = i < c.latency ? 0.0f : in.r[i - c.latency];
      ASSERT_EQ(std::bit_cast<std::uint32_t>(s.l[i]), std::bit_cast<std::uint32_t>(want_l)) << i;
      ASSERT_EQ(std::bit_cast<std::uint32_t>(s.r[i]), std::bit_cast<std::uint32_t>(want_r)) << i;
    }
    EXPECT_EQ(p.meter_tap()->level(0), 0.0f);  // no reduction
  }
}

TEST(LimiterDelay, UnpreparedOrWithoutLookAheadBlocksPassUntouched) {
  const std::vector<float> loud = sine(300, 4.0, 1000.0, 48000.0);
  {
    Limiter l;  // never prepared: its buffers are empty
    Stereo s(loud);
    limiter_process(l, s.l, s.r);
    EXPECT_EQ(s.l, loud);
    EXPECT_EQ(s.r, loud);
  }
  {
    auto l = make_limiter({}, 150.0f);  // below 200 Hz the look-ahead is 0 frames
    EXPECT_EQ(l->lookahead, 0u);
    Stereo s(loud);
    limiter_process(*l, s.l, s.r);
    EXPECT_EQ(s.l, loud);
    EXPECT_EQ(l->meter.tap->level(4), kTapRestDb);  // nothing measured
  }
}

// At rates whose look-ahead is shorter than the interpolator's, frames are limited on
// their samples alone, still within the ceiling.
TEST(LimiterDelay, ShortLookAheadStillLimits) {
  auto l = make_limiter({{"gain_db", 12.0}}, 2000.0f);  // 10 frames
  ASSERT_EQ(l->lookahead, 10u);
  Stereo s(sine(2000, 1.0, 100.0, 2000.0));
  run(*l, s, 7);
  EXPECT_LE(sample_peak(s.l), l->ceiling_gain);
  EXPECT_GT(sample_peak(s.l), 0.85);
}

}  // namespace
}  // namespace brovane
