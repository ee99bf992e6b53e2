// The compressor's detector key: sidechain rule, key high-pass and key listen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include "tests/devices/compressor/compressor_fixture.hpp"

namespace brovane {
namespace {

using namespace compressor_test;

double peak(std::span<const float> v) {
  double p = 0.0;
  for (float x : v) p = std::max(p, std::fabs(static_cast<double>(x)));
  return p;
}

double rms(std::span<const float> v) {
  double sum = 0.0;
  for (float x : v) sum += static_cast<double>(x) * x;
  return std::sqrt(sum / static_cast<double>(v.size()));
}

// Magnitude at f of the second-order high-pass with Q 0.707 at fc, bilinear-transformed
// at 48 kHz (frequencies warped as tan(pi f / rate)).
double highpass_gain(double f, double fc) {
  const double w = std::tan(std::numbers::pi * f / 48000.0);
  const double wc = std::tan(std::numbers::pi * fc / 48000.0);
  const double r2 = (w / wc) * (w / wc);
  const double q = 0.707;
  return r2 / std::sqrt((1.0 - r2) * (1.0 - r2) + r2 / (q * q));
}

// A loud key ducks a quiet main input by the key's reduction; range sets the depth.
TEST(CompressorSidechain, LoudKeyDucksQuietInput) {
  struct Case {
    double range_db, want_db;
  };
  for (const Case k : {Case{60.0, 12.0}, Case{6.0, 6.0}}) {
    Compressor c = make_compressor({{"range_db", k.range_db}, {"attack_ms", 1.0}});
    const Stereo in(sine(24000, db_to_gain(-30.0), 1000.0, 48000.0));
    const Stereo key(square(24000, 1.0), square(24000, 0.5));
    Stereo out = in;
    run(c, out, &key);
    // The main input alone is far below the threshold: all reduction comes from the key.
    const double got =
        gain_to_db(peak(std::span(out.l).last(4800)) / peak(std::span(in.l).last(4800)));
    EXPECT_NEAR(got, -k.want_db, 1e-3) << "range " << k.range_db;
    EXPECT_NEAR(level_slot(c, 0), k.want_db, 1e-3) << "range " << k.range_db;
    EXPECT_EQ(level_slot(c, 1), 1.0f);
    const std::vector<float> key_lane = lane_values(c, 3);
    ASSERT_EQ(key_lane.size(), 60u);
    for (float v : key_lane) EXPECT_EQ(v, 1.0f);
  }
}

// The sidechain is the key only when both runs cover the block; otherwise the block's
// own input is the key and the sidechain is ignored for the whole block.
TEST(CompressorSidechain, KeyRuleForMissingOrShortRuns) {
  enum class Key { Both, OneShort, LeftOnly, Longer };
  struct Case {
    Key key;
    bool used;
  };
  for (const Case k : {Case{Key::Both, true}, Case{Key::OneShort, false},
                       Case{Key::LeftOnly, false}, Case{Key::Longer, true}}) {
    Compressor c = make_compressor({{"attack_ms", 0.1}});
    const std::size_t n = 4000;
    const Stereo in(sine(n, db_to_gain(-30.0), 440.0, 48000.0));
    const std::vector<float> loud = square(n + 1, 1.0);
    ProcessContext ctx;
    const std::size_t right_len = k.key == Key::OneShort ? n - 1 : k.key == Key::Longer ? n + 1 : n;
    ctx.sidechain_left = std::span<const float>(loud.data(), k.key == Key::Longer ? n + 1 : n);
    if (k.key != Key::LeftOnly)
      ctx.sidechain_right = std::span<const float>(loud.data(), right_len);
    Stereo out = in;
    compressor_process(c, out.l, out.r, ctx);
    EXPECT_EQ(level_slot(c, 1), k.used ? 1.0f : 0.0f);
    const std::vector<float> key_lane = lane_values(c, 3);
    ASSERT_EQ(key_lane.size(), 10u);
    for (float v : key_lane) EXPECT_EQ(v, k.used ? 1.0f : 0.0f);
    if (k.used) {
      EXPECT_NEAR(level_slot(c, 0), 12.0f, 1e-3f);
    } else {
      EXPECT_EQ(level_slot(c, 0), 0.0f);
      EXPECT_EQ(out.l, in.l);  // no reduction: the quiet input passes bit for bit
    }
  }
}

// Key listen with the filter off: the output is the key itself, and lane 1 shows the
// detector.
TEST(CompressorKeyListen, OutputsTheUnfilteredKey) {
  for (bool with_sidechain : {false, true}) {
    Compressor c = make_compressor({{"key_listen", 1.0}});
    const Stereo in(noise(4000, 0.5, 3), noise(4000, 0.5, 4));
    const Stereo key(noise(4000, 0.9, 5), noise(4000, 0.9, 6));
    Stereo out = in;
    run(c, out, with_sidechain ? &key : nullptr);
    const Stereo& heard = with_sidechain ? key : in;
    EXPECT_EQ(out.l, heard.l) << with_sidechain;
    EXPECT_EQ(out.r, heard.r) << with_sidechain;
    const std::vector<float> detector = lane_values(c, 1);
    ASSERT_EQ(detector.size(), 10u);
    for (std::size_t p = 0; p < detector.size(); ++p) {
      float want = 0.0f;
      for (std::size_t i = 400 * p; i < 400 * (p + 1); ++i) {
        want = std::max({want, std::fabs(heard.l[i]), std::fabs(heard.r[i])});
      }
      EXPECT_EQ(detector[p], want) << with_sidechain << " period " << p;
    }
    EXPECT_GT(level_slot(c, 0), 0.0f);  // the envelope still runs
  }
}

// The key filter switches on above 20.5 Hz. Heard through key listen, a low tone keeps
// its level while the filter is off and follows the high-pass response when it is on.
TEST(CompressorKeyFilter, HighPassOnlyAbove20Point5Hz) {
  struct Case {
    double hpf_hz, tone_hz;
    bool on;
  };
  const Case cases[] = {{20.0, 8.0, false},  {20.5, 8.0, false},    {20.6, 8.0, true},
                        {100.0, 50.0, true}, {500.0, 2000.0, true}, {2000.0, 500.0, true}};
  for (const Case& k : cases) {
    Compressor c = make_compressor({{"key_hpf_hz", k.hpf_hz}, {"key_listen", 1.0}});
    EXPECT_EQ(c.key_filter_on, k.on) << k.hpf_hz;
    const std::size_t n = 3 * 48000;
    const Stereo in(sine(n, 0.5, k.tone_hz, 48000.0), sine(n, 0.25, k.tone_hz, 48000.0, 1.0));
    Stereo out = in;
    run(c, out);
    if (!k.on) {
      EXPECT_EQ(out.l, in.l) << k.hpf_hz;
      continue;
    }
    const double want = gain_to_db(highpass_gain(k.tone_hz, k.hpf_hz));
    const double got_l =
        gain_to_db(rms(std::span(out.l).last(48000)) / rms(std::span(in.l).last(48000)));
    const double got_r =
        gain_to_db(rms(std::span(out.r).last(48000)) / rms(std::span(in.r).last(48000)));
    EXPECT_NEAR(got_l, want, 0.1) << k.hpf_hz << " Hz filter, " << k.tone_hz << " Hz tone";
    EXPECT_NEAR(got_r, want, 0.1) << k.hpf_hz << " Hz filter, " << k.tone_hz << " Hz tone";
  }
}

// What the detector hears decides the reduction: a loud low tone in the key ducks the
// input unless the key filter removes it.
TEST(CompressorKeyFilter, FilteredKeyDoesNotDuck) {
  struct Case {
    double hpf_hz;
    bool ducks;
  };
  for (const Case k : {Case{20.0, true}, Case{300.0, false}}) {
    Compressor c = make_compressor({{"key_hpf_hz", k.hpf_hz}, {"attack_ms", 1.0}});
    const Stereo in(sine(48000, db_to_gain(-30.0), 1000.0, 48000.0));
    const Stereo key(sine(48000, 1.0, 30.0, 48000.0));
    Stereo out = in;
    run(c, out, &key);
    const double reduction =
        -gain_to_db(peak(std::span(out.l).last(4800)) / peak(std::span(in.l).last(4800)));
    if (k.ducks) {
      EXPECT_GT(reduction, 6.0) << k.hpf_hz;
    } else {
      EXPECT_LT(reduction, 0.01) << k.hpf_hz;
    }
    // Lane 3 shows the detector: the filtered key when the filter is on.
    const std::vector<float> key_lane = lane_values(c, 3);
    ASSERT_FALSE(key_lane.empty());
    const double key_db = gain_to_db(key_lane.back());
    if (k.ducks) {
      EXPECT_NEAR(key_db, 0.0, 0.01);
    } else {
      EXPECT_NEAR(key_db, gain_to_db(highpass_gain(30.0, 300.0)), 0.1);
    }
  }
}

// A new filter frequency (or switching the filter off) keeps the filter states, so that
// moving the key filter does not restart it with a click.
TEST(CompressorKeyFilter, RedesignKeepsFilterState) {
  Compressor c = make_compressor({{"key_hpf_hz", 200.0}, {"key_listen", 1.0}});
  Stereo a(sine(4800, 0.5, 1000.0, 48000.0));
  run(c, a);
  const float z1 = c.key_filter[0].z1;
  ASSERT_NE(z1, 0.0f);
  compressor_set_params(c, {{"key_hpf_hz", 210.0}, {"key_listen", 1.0}});
  EXPECT_EQ(c.key_filter[0].z1, z1);
  compressor_set_params(c, {{"key_hpf_hz", 20.0}, {"key_listen", 1.0}});
  EXPECT_FALSE(c.key_filter_on);
  EXPECT_EQ(c.key_filter[0].z1, z1);
}

}  // namespace
}  // namespace brovane
