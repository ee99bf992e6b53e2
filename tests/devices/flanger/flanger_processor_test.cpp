// The registry's flanger: its latency slot, value slots and meter, the same output
// whatever the block sizes, vector passes against their twins, and the real-time and
// number-health rules.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/devices/modulation/flanger/flanger_kernels.hpp"
#include "engine/devices/modulation/flanger/flanger_processor.hpp"
#include "tests/devices/flanger/flanger_fixture.hpp"
#include "tests/devices/processor_checks.hpp"

namespace brovane::flanger_processor_test {
namespace {

using namespace flanger_test;

TEST(FlangerProcessor, RegistryBuildsItWithLatencyAndSlots) {
  std::unique_ptr<Processor> p = create_builtin_processor("flanger");
  ASSERT_NE(dynamic_cast<FlangerProcessor*>(p.get()), nullptr);
  EXPECT_FALSE(p->set_param(0, 1.0));
  const std::shared_ptr<MeterTap> tap = p->meter_tap();
  ASSERT_EQ(tap->lane_count(), 2u);
  p->prepare(48000.0f, 1024);
  const auto& rec = static_cast<FlangerProcessor&>(*p).record();
  EXPECT_EQ(rec.line_l.size(), 1444u);
  p->set_params({{"through_zero", 1.0}, {"rate_hz", 1.0}});
  EXPECT_EQ(p->latency(), 480u);
  std::vector<float> l = noise(48000, 0.5, 1), r = noise(48000, 0.25, 2);
  for (std::size_t pos = 0; pos < 12000; pos += 1000) p->process(l.data() + pos, r.data() + pos, 1000, {});
  // A quarter cycle: the triangle at 0, the swept delay on the through-zero point.
  EXPECT_EQ(tap->level(0), static_cast<float>(rec.lfo.phase));
  EXPECT_NEAR(tap->level(0), 0.25, 1e-9);
  EXPECT_EQ(tap->level(1), 1.0f);
  EXPECT_NEAR(tap->level(2), 0.0, 0.01);
  p->set_params({{"through_zero", 0.0}, {"depth", 0.0}, {"delay_ms", 4.0}});
  EXPECT_EQ(p->latency(), 0u);
  for (std::size_t pos = 12000; pos < 48000; pos += 1000) p->process(l.data() + pos, r.data() + pos, 1000, {});
  EXPECT_NEAR(tap->level(2), 4.0, 1e-4);
  EXPECT_EQ(lane_values(*tap, 0).size(), 120u);
}

TEST(FlangerProcessor, SameOutputWhateverTheBlockSizes) {
  for (const ParamMap& params : {ParamMap{}, ParamMap{{"through_zero", 1.0}, {"spread", 90.0}, {"rate_hz", 3.0}},
                                 ParamMap{{"delay_ms", 0.1}, {"depth", 1.0}, {"feedback", -0.95}}}) {
    expect_same_output_whatever_the_blocks("flanger", params);
  }
}

TEST(FlangerProcessor, VectorPassesMatchTheirScalarTwins) {
  const std::size_t m = 63;
  std::vector<float> phase(m), spread(m), delay(m), depth(m), zero(m), mix(m);
  for (std::size_t i = 0; i < m; ++i) {
    phase[i] = static_cast<float>(i) / static_cast<float>(m);
    spread[i] = 0.25f * static_cast<float>(i % 3);
    delay[i] = 0.1f + 0.16f * static_cast<float>(i);
    depth[i] = static_cast<float>(i % 7) / 6.0f;
    zero[i] = static_cast<float>(i % 4) / 3.0f;
    mix[i] = static_cast<float>(i % 5) * 0.25f;
  }
  delay[5] = std::numeric_limits<float>::quiet_NaN();
  delay[6] = std::numeric_limits<float>::infinity();
  const kernels::FlangerSweep sweep{48.0f, 480.0f, 0.5f, 1441.0f};
  std::vector<float> l(m), r(m), ls(m), rs(m);
  kernels::flanger_delays(sweep, phase.data(), spread.data(), delay.data(), depth.data(), zero.data(), l.data(), r.data(), m);
  kernels::flanger_delays_scalar(sweep, phase.data(), spread.data(), delay.data(), depth.data(), zero.data(), ls.data(), rs.data(), m);
  EXPECT_EQ(std::memcmp(l.data(), ls.data(), m * 4), 0);
  EXPECT_EQ(std::memcmp(r.data(), rs.data(), m * 4), 0);
  for (std::size_t i = 0; i < m; ++i) {
    EXPECT_TRUE(l[i] >= 0.5f && l[i] <= 1441.0f) << i;  // a delay that is not finite is held too
    EXPECT_TRUE(r[i] >= 0.5f && r[i] <= 1441.0f) << i;
  }
  kernels::flanger_gains(mix.data(), zero.data(), l.data(), r.data(), m);
  kernels::flanger_gains_scalar(mix.data(), zero.data(), ls.data(), rs.data(), m);
  EXPECT_EQ(std::memcmp(l.data(), ls.data(), m * 4), 0);
  EXPECT_EQ(std::memcmp(r.data(), rs.data(), m * 4), 0);
}

// Read places against the scalar form, from writes near the line's end (so the ramp
// wraps inside the run) and on short lines where it wraps every few frames; each place
// is on the line and the fraction in [0, 1).
TEST(FlangerProcessor, ReadPlacesMatchTheirScalarTwin) {
  for (const std::size_t len : {5u, 37u, 1444u}) {
    for (const std::size_t write : {std::size_t{0}, len / 2, len - 1}) {
      const std::size_t m = 61;
      std::vector<float> delay(m);
      for (std::size_t i = 0; i < m; ++i) {
        delay[i] = 0.5f + static_cast<float>(len - 3 - 0.5f) * static_cast<float>(i % 9) / 8.0f;
      }
      std::vector<std::int32_t> a(m), b(m), as(m), bs(m);
      std::vector<float> t(m), ts(m);
      kernels::flanger_reads(delay.data(), len, write, a.data(), b.data(), t.data(), m);
      kernels::flanger_reads_scalar(delay.data(), len, write, as.data(), bs.data(), ts.data(), m);
      EXPECT_EQ(a, as) << len << " " << write;
      EXPECT_EQ(b, bs) << len << " " << write;
      EXPECT_EQ(std::memcmp(t.data(), ts.data(), m * 4), 0) << len << " " << write;
      for (std::size_t i = 0; i < m; ++i) {
        ASSERT_TRUE(a[i] >= 0 && a[i] < static_cast<std::int32_t>(len) && b[i] >= 0 &&
                    b[i] < static_cast<std::int32_t>(len) && t[i] >= 0.0f && t[i] < 1.0f)
            << len << " " << write << " " << i;
      }
    }
  }
}

TEST(FlangerProcessor, NoAllocationOnTheAudioPath) {
  expect_no_allocation("flanger", {{"through_zero", 1.0}}, {{"through_zero", 0.0}});
}

// Strong feedback rings down to exactly 0 in silence, never through the denormal range;
// a block of NaN input leaves the lines clean.
TEST(FlangerProcessor, NoDenormalsAndNanInputPasses) {
  auto f = make_flanger({{"feedback", 0.95}, {"mix", 1.0}});
  Stereo s(noise(24000, 0.5, 9), noise(24000, 0.5, 10));
  render(*f, s);
  Stereo quiet(std::vector<float>(480000, 0.0f));
  render(*f, quiet);
  EXPECT_FALSE(any_subnormal(quiet.l));
  EXPECT_FALSE(any_subnormal(f->line_l));
  EXPECT_EQ(quiet.l.back(), 0.0f);
  EXPECT_TRUE(std::all_of(f->line_l.begin(), f->line_l.end(), [](float v) { return v == 0.0f; }));
  Stereo bad(std::vector<float>(256, std::numeric_limits<float>::quiet_NaN()));
  render(*f, bad);
  EXPECT_TRUE(std::all_of(f->line_l.begin(), f->line_l.end(), [](float v) { return std::isfinite(v); }));
  Stereo after(noise(2048, 0.5, 11));
  render(*f, after);
  for (float v : after.l) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace brovane::flanger_processor_test
