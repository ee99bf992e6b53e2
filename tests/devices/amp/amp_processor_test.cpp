// The registry's amp, its settings, its meters, and the real-time rule: nothing on the
// audio-thread path allocates or frees.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/devices/colour/amp/amp_processor.hpp"
#include "engine/devices/colour/amp/amp_settings.hpp"
#include "tests/devices/amp/amp_fixture.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

using namespace amp_test;

TEST(AmpProcessor, RegistryBuildsItForItsExactId) {
  std::unique_ptr<Processor> p = create_builtin_processor("amp");
  ASSERT_NE(p, nullptr);
  EXPECT_NE(dynamic_cast<AmpProcessor*>(p.get()), nullptr);
  const std::shared_ptr<MeterTap> tap = p->meter_tap();
  ASSERT_NE(tap, nullptr);
  EXPECT_EQ(tap->lane_count(), 1u);
  EXPECT_EQ(tap->short_lane_count(), 0u);
  EXPECT_EQ(tap->lane(0).length(), kLongLaneLength);
  EXPECT_EQ(create_builtin_processor("Amp"), nullptr);
  EXPECT_FALSE(p->set_param(0, 1.0));
  EXPECT_EQ(p->latency(), 0u);
  p->prepare(44100.0f, 512);
  EXPECT_EQ(tap->sample_rate.load(), 44100.0f);
}

// Missing keys (and NaN values) take the row defaults, except the level: -6 dB, not the
// row's -10.
TEST(AmpProcessor, SettingsComeFromTheRows) {
  const AmpSettings d = read_amp_settings({{"gain_db", std::nan("")}}, amp_rows());
  EXPECT_EQ(d.model, 1.0f);
  EXPECT_EQ(d.gain_db, 24.0f);
  EXPECT_EQ(d.bass, 0.0f);
  EXPECT_EQ(d.presence, 0.0f);
  EXPECT_TRUE(d.cab);
  EXPECT_EQ(d.level_db, -6.0f);
  EXPECT_EQ(read_amp_settings({{"level_db", std::nan("")}}, amp_rows()).level_db, -6.0f);
  EXPECT_EQ(read_amp_settings({{"level_db", -10.0}}, amp_rows()).level_db, -10.0f);
  EXPECT_FALSE(read_amp_settings({{"cab", 0.5}}, amp_rows()).cab);
  EXPECT_TRUE(read_amp_settings({{"cab", 0.51}}, amp_rows()).cab);

  // The level is the output's own scale: the same chain at -6 and at 0 dB.
  const Stereo in(noise(2048, 0.3, 9));
  Stereo missing = in, zero = in;
  AmpSim a = make_amp({}), b = make_amp({{"level_db", 0.0}});
  run(a, missing);
  run(b, zero);
  for (std::size_t i = 0; i < in.size(); ++i) {
    ASSERT_FLOAT_EQ(missing.l[i], zero.l[i] * std::pow(10.0f, -6.0f / 20.0f)) << i;
  }
}

// Sections are designed again only where a setting or the rate changed: every map, in any
// order, plays exactly as on an amp given that map alone.
TEST(AmpProcessor, ChangedSettingsPlayAsFresh) {
  const ParamMap maps[] = {
      {{"model", 2.0}, {"treble", 6.0}},
      {{"model", 2.0}, {"treble", 0.0}},
      {{"model", 0.0}, {"bass", -4.0}, {"mid", 3.0}, {"presence", 2.0}},
      {{"model", 2.0}, {"treble", 6.0}},
  };
  const Stereo in(noise(2048, 0.3, 15), noise(2048, 0.3, 16));
  AmpSim a = make_amp({});
  for (float rate : {48000.0f, 44100.0f}) {
    amp_set_sample_rate(a, rate);
    for (const ParamMap& params : maps) {
      amp_set_params(a, params);
      amp_reset(a);
      Stereo reused = in, fresh = in;
      run(a, reused);
      AmpSim b = make_amp(params, rate);
      run(b, fresh);
      ASSERT_EQ(reused.l, fresh.l) << rate;
    }
  }
}

// Level slots: the block's input peak, the peak entering the first clipping stage (the
// voiced input times the pre-gain), and the output peak; the long lane has the mid of
// every output frame.
TEST(AmpProcessor, MetersReadTheBlock) {
  // Two blocks; the second (steady) one is read.
  constexpr std::size_t kBlock = 1024;
  const Stereo in(sine(2 * kBlock, 0.2, 1000.0, 48000.0), sine(2 * kBlock, 0.1, 1000.0, 48000.0));
  auto render = [&](double gain_db, Stereo& out) {
    AmpSim a = make_amp({{"model", 0.0}, {"gain_db", gain_db}, {"level_db", 0.0}});
    out = in;
    run(a, out, kBlock);
    EXPECT_EQ(a.meter.tap->lane(0).write_count(), in.size());
    const std::vector<float> lane = lane_values(*a.meter.tap, 0);
    for (std::size_t i = 0; i < in.size(); ++i) {
      EXPECT_EQ(lane[i], (out.l[i] + out.r[i]) * 0.5f) << i;
    }
    const std::size_t end = in.size();
    EXPECT_EQ(a.meter.tap->level(0), static_cast<float>(peak(in.l, kBlock, end)));
    EXPECT_EQ(a.meter.tap->level(2),
              static_cast<float>(std::max(peak(out.l, kBlock, end), peak(out.r, kBlock, end))));
    return a.meter.tap->level(1);
  };
  Stereo out;
  const double unity = render(0.0, out);
  const double boosted = render(12.0, out);
  // The voicing at 1 kHz: the 90 Hz high-pass and the +2 dB peak at 750 Hz.
  const double voiced =
      db_to_gain(biquad_gain_db(design_biquad(BiquadKind::HighPass, 48000.0f, 90.0f, 0.707f, 0.0f),
                                48000.0, 1000.0) +
                 biquad_gain_db(design_biquad(BiquadKind::Peak, 48000.0f, 750.0f, 0.6f, 2.0f),
                                48000.0, 1000.0));
  EXPECT_NEAR(unity, 0.2 * voiced, 0.002);
  EXPECT_NEAR(boosted / unity, db_to_gain(12.0), 1e-5);
}

TEST(AmpProcessor, NoAllocationOnTheAudioPath) {
  AmpProcessor p;
  p.prepare(48000.0f, 1024);
  const ParamMap params{{"model", 2.0}, {"treble", 3.0}};
  const ParamMap other{{"model", 0.0}, {"treble", -3.0}, {"cab", 0.0}};
  p.set_params(params);
  std::vector<float> l = noise(1024, 0.3, 61), r = noise(1024, 0.3, 62);
  p.process(l.data(), r.data(), 1024, ProcessContext{});  // warm-up
  testing::AllocationScope scope;
  for (std::uint32_t frames : {1024u, 1u, 333u, 0u, 256u})
    p.process(l.data(), r.data(), frames, ProcessContext{});
  p.set_params(other);
  p.set_params(params);
  p.reset();
  l[3] = std::nanf("");
  p.process(l.data(), r.data(), 512, ProcessContext{});
  EXPECT_EQ(scope.counts().allocations, 0u);
  EXPECT_EQ(scope.counts().frees, 0u);
}

}  // namespace
}  // namespace brovane
