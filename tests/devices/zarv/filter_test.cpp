// The synthesizer filter measured on rendered chunks: every type's magnitude against the
// drawn response, the comb's delays and gains, the limits, the mix and drive stages, the
// ramps, and the eight-voice lane pass bit for bit against the one-voice filter.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>
#include <vector>

#include "engine/devices/zarv/voice/filter.hpp"
#include "engine/devices/zarv/voice/rational_tanh.hpp"

namespace brovane::zarv {
namespace filter_test {

constexpr float kRate = 48000.0f;

ZarvFilterSettings make(std::uint64_t type, float cutoff, float res = 0.0f, float morph = 0.0f, float mix = 1.0f,
                        float drive = 0.0f) {
  return ZarvFilterSettings{type, cutoff, res, drive, morph, mix};
}

ZarvFilterState prepared(float rate = kRate) {
  ZarvFilterState st;
  zarv_filter_set_sample_rate(st, rate);
  return st;
}

// Runs a whole signal through in 16-frame chunks with fixed settings, the same on both channels.
std::vector<float> run(ZarvFilterState& st, const ZarvFilterSettings& s, std::vector<float> x,
                       std::size_t chunk = 16) {
  std::vector<float> r = x;
  for (std::size_t at = 0; at < x.size(); at += chunk) {
    const std::size_t n = std::min(chunk, x.size() - at);
    zarv_filter(st, s, std::span(x).subspan(at, n), std::span(r).subspan(at, n));
  }
  for (std::size_t i = 0; i < x.size(); ++i) EXPECT_EQ(x[i], r[i]) << "channels differ at " << i;
  return x;
}

// Level in dB of a small sine at f after it has settled.
double measured_db(const ZarvFilterSettings& s, double f) {
  constexpr std::size_t kSettle = 24000, kWindow = 9600;
  std::vector<float> x(kSettle + kWindow);
  for (std::size_t i = 0; i < x.size(); ++i) {
    x[i] = static_cast<float>(1e-3 * std::sin(2.0 * std::numbers::pi * f * static_cast<double>(i) / kRate));
  }
  ZarvFilterState st = prepared();
  const std::vector<float> y = run(st, s, x);
  std::complex<double> xs = 0.0, ys = 0.0;
  for (std::size_t i = 0; i < kWindow; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / kWindow);
    const std::complex<double> e = std::polar(w, -2.0 * std::numbers::pi * f * static_cast<double>(i) / kRate);
    xs += static_cast<double>(x[kSettle + i]) * e;
    ys += static_cast<double>(y[kSettle + i]) * e;
  }
  return 20.0 * std::log10(std::abs(ys / xs));
}

TEST(ZarvFilter, MeasuredMagnitudeFollowsTheDrawnResponse) {
  const ZarvFilterSettings settings[] = {
      make(kLp12, 1000.0f),          make(kLp12, 300.0f, 0.7f),        make(kLp24, 2000.0f, 0.3f),
      make(kHp12, 1000.0f),          make(kHp24, 500.0f, 0.5f),        make(kBandPass, 1500.0f, 0.6f),
      make(kNotch, 1000.0f, 0.2f),   make(kPeak, 800.0f, 0.4f, 0.9f),  make(kLadder, 1000.0f),
      make(kLadder, 2500.0f, 0.8f),  make(kComb, 441.3f, 0.5f),        make(kComb, 1234.5f, 0.7f, 0.6f),
      make(kFormant, 1000.0f, 0.3f), make(kFormant, 1300.0f, 0.8f, 1.0f), make(kFormant, 900.0f, 0.5f, 0.4f),
      make(42, 1000.0f),  // above 9: formant
  };
  const double freqs[] = {40.0, 150.0, 440.0, 730.0, 1000.0, 1090.0, 2440.0, 3000.0, 7000.0, 15000.0};
  for (const ZarvFilterSettings& s : settings) {
    for (const double f : freqs) {
      const double want = zarv_filter_response(s, kRate, static_cast<float>(f));
      if (want < -60.0) continue;
      EXPECT_NEAR(measured_db(s, f), want, 0.05) << "type " << s.filter_type << " cutoff " << s.cutoff_hz << " res "
                                                 << s.res << " at " << f << " Hz";
    }
  }
  EXPECT_NEAR(measured_db(make(kLp12, 1000.0f), 1000.0), -3.01, 0.01);
}

TEST(ZarvFilter, FormantPeaksSitOnTheVowelTable) {
  // Morph 0 is the vowel a (730, 1090, 2440 Hz), morph 1 the vowel u (300, 870, 2240 Hz).
  const struct {
    float morph;
    double peak[3];
  } vowels[] = {{0.0f, {730.0, 1090.0, 2440.0}}, {1.0f, {300.0, 870.0, 2240.0}}};
  for (const auto& v : vowels) {
    const ZarvFilterSettings s = make(kFormant, 1000.0f, 1.0f, v.morph);
    for (const double f : v.peak) {
      const double at = measured_db(s, f);
      EXPECT_GT(at, measured_db(s, f * 0.93)) << f;
      EXPECT_GT(at, measured_db(s, f * 1.07)) << f;
    }
  }
}

std::vector<float> impulse(std::size_t n) {
  std::vector<float> x(n, 0.0f);
  x[0] = 1.0f;
  return x;
}

TEST(ZarvFilter, CombDelaysAndGains) {
  const struct {
    float cutoff;
    std::size_t delay;
  } cases[] = {{100.0f, 480}, {16.0f, 2046}, {5.0f, 2046}, {24.0f, 2000}};
  EXPECT_EQ(zarv_comb_length(kRate), 2048u);
  EXPECT_EQ(zarv_comb_length(44100.0f), 2048u);
  EXPECT_EQ(zarv_comb_length(96000.0f), 4096u);
  for (const auto& c : cases) {
    ZarvFilterState st = prepared();
    const std::vector<float> y = run(st, make(kComb, c.cutoff, 1.0f), impulse(3 * c.delay + 10));
    EXPECT_FLOAT_EQ(y[0], 0.5075f) << c.cutoff;  // wet gain 1 - 0.985 / 2
    EXPECT_FLOAT_EQ(y[c.delay], 0.5075f * 0.985f) << c.cutoff;
    EXPECT_FLOAT_EQ(y[2 * c.delay], 0.5075f * 0.985f * 0.985f) << c.cutoff;
    EXPECT_LT(std::fabs(y[c.delay - 1]), 1e-6f) << c.cutoff;
    EXPECT_LT(std::fabs(y[c.delay + 1]), 1e-6f) << c.cutoff;
  }
}

// A test signal with some of everything: a ramp, a loud burst and a sine.
std::vector<float> busy(std::size_t n, float gain = 1.0f) {
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const float t = static_cast<float>(i);
    x[i] = gain * (0.6f * std::sin(0.05f * t) + (i % 97 < 5 ? 1.5f : 0.0f) + 0.001f * t);
  }
  return x;
}

TEST(ZarvFilter, MixZeroAndUndrivenCallsLeaveTheSignalAlone) {
  for (std::uint64_t type = 0; type <= 10; ++type) {
    const std::vector<float> x = busy(333);
    ZarvFilterState st = prepared();
    EXPECT_EQ(run(st, make(type, 700.0f, 0.9f, 0.3f, 0.0f, 1.0f), x), x) << "mix 0, type " << type;

    // Drive 0 now and before: linear (but for the ladder's clipper in its loop), so
    // doubling the input doubles every output bit for bit.
    if (type == kLadder) continue;
    ZarvFilterState a = prepared(), b = prepared();
    const std::vector<float> once = run(a, make(type, 700.0f, 0.9f, 0.3f, 0.8f), x);
    std::vector<float> twice = run(b, make(type, 700.0f, 0.9f, 0.3f, 0.8f), busy(333, 2.0f));
    for (float& v : twice) v *= 0.5f;
    EXPECT_EQ(once, twice) << "drive 0, type " << type;
  }
}

TEST(ZarvFilter, DriveShapesAndRampsInAcrossTheCall) {
  // Comb with res 0 passes the driven input straight through: w = x'.
  ZarvFilterState st = prepared();
  std::vector<float> l(64, 1.0f), r(64, 1.0f);
  zarv_filter(st, make(kComb, 1000.0f, 0.0f, 0.0f, 1.0f, 0.0f), l, r);
  EXPECT_FLOAT_EQ(l[63], 1.0f);
  std::fill(l.begin(), l.end(), 1.0f);
  zarv_filter(st, make(kComb, 1000.0f, 0.0f, 0.0f, 1.0f, 1.0f), l, r);
  for (const std::size_t j : {0u, 31u, 63u}) {
    const float d = 1.0f + 7.0f * static_cast<float>(j + 1) / 64.0f;
    EXPECT_NEAR(l[j], rational_tanh(d) / std::sqrt(d), 1e-6f) << j;
  }
  EXPECT_NEAR(l[63], 1.0f / std::sqrt(8.0f), 1e-6f);  // fully driven: T(8) = 1
  zarv_filter_reset(st);                               // after a reset the drive applies at once
  std::fill(l.begin(), l.end(), 1.0f);
  zarv_filter(st, make(kComb, 1000.0f, 0.0f, 0.0f, 1.0f, 1.0f), l, r);
  EXPECT_NEAR(l[0], 1.0f / std::sqrt(8.0f), 1e-6f);
}

TEST(ZarvFilter, FirstCallJumpsAndLaterCallsSweep) {
  const std::vector<float> x = busy(64);
  const std::vector<float> silence(64, 0.0f);
  for (const std::uint64_t type : {kLp12, kLadder, kComb, kFormant}) {
    ZarvFilterState fresh = prepared(), settled = prepared(), swept = prepared();
    // 4800 Hz: a whole 10-sample comb delay, so the comb's read does not depend on where
    // its write index stands.
    const std::vector<float> jumped = run(fresh, make(type, 4800.0f, 0.5f), x, 64);
    run(settled, make(type, 4800.0f, 0.5f), silence, 64);
    EXPECT_EQ(run(settled, make(type, 4800.0f, 0.5f), x, 64), jumped) << type;
    run(swept, make(type, 500.0f, 0.1f), silence, 64);
    EXPECT_NE(run(swept, make(type, 4800.0f, 0.5f), x, 64), jumped) << type;
    zarv_filter_reset(swept);  // a reset forgets the ramp starts as well
    EXPECT_EQ(run(swept, make(type, 4800.0f, 0.5f), x, 64), jumped) << "reset, type " << type;
  }
}

TEST(ZarvFilter, ResAndMixRampAcrossTheCall) {
  // lp12 at a held cutoff, res 0 -> 1 and mix 0.2 -> 1 over one call, against the section
  // worked out frame by frame in double; after frame j (1..n) a ramp stands at j / n of
  // its way, linear in k and in the mix.
  constexpr std::size_t n = 64;
  const std::vector<float> x = busy(n);
  ZarvFilterState st = prepared();
  std::vector<float> l(n, 0.0f), r(n, 0.0f);
  zarv_filter(st, make(kLp12, 1000.0f, 0.0f, 0.0f, 0.2f), l, r);  // silence: the states stay 0
  l = x;
  r = x;
  zarv_filter(st, make(kLp12, 1000.0f, 1.0f, 0.0f, 1.0f), l, r);
  const double g = std::tan(std::numbers::pi * 1000.0 / kRate);
  const auto k_of = [](double res) { return 1.0 / (0.707 * std::pow(40.0, res)); };
  double s1 = 0.0, s2 = 0.0;
  for (std::size_t j = 0; j < n; ++j) {
    const double t = static_cast<double>(j + 1) / n;
    const double k = k_of(0.0) + (k_of(1.0) - k_of(0.0)) * t;
    const double mix = 0.2 + 0.8 * t;
    const double a1 = 1.0 / (1.0 + g * (g + k)), a2 = g * a1, a3 = g * a2;
    const double v = x[j] - s2;
    const double band = a1 * s1 + a2 * v;
    const double low = s2 + a2 * s1 + a3 * v;
    s1 = 2.0 * band - s1;
    s2 = 2.0 * low - s2;
    EXPECT_NEAR(l[j], x[j] + mix * (low - x[j]), 1e-5) << j;
  }
  EXPECT_EQ(l, r);
}

TEST(ZarvFilter, ALongCallEqualsItsChunksWhenNothingMoves) {
  // Calls longer than the internal block of 64 frames, and a right slice shorter than the left.
  const std::vector<float> x = busy(333);
  for (std::uint64_t type = 0; type <= 9; ++type) {
    const ZarvFilterSettings s = make(type, 1200.0f, 0.6f, 0.4f, 0.9f, 0.5f);
    ZarvFilterState one = prepared(), chunked = prepared();
    EXPECT_EQ(run(one, s, x, 333), run(chunked, s, x, 16)) << type;
  }
  ZarvFilterState st = prepared();
  std::vector<float> l = busy(100), r = busy(40);
  const std::vector<float> r_before = r;
  zarv_filter(st, make(kLp12, 500.0f), l, std::span(r).first(40));
  EXPECT_NE(r, r_before);
  EXPECT_EQ(l[0], r[0]);
}

TEST(ZarvFilter, SettingsAndRatesAreLimited) {
  const std::vector<float> x = busy(200);
  const struct {
    const char* what;
    float rate;
    ZarvFilterSettings a, b;
  } same[] = {
      {"5 Hz acts as 16 Hz", kRate, make(kLp24, 5.0f, 0.5f), make(kLp24, 16.0f, 0.5f)},
      {"30 kHz acts as 22080 Hz", kRate, make(kHp12, 30000.0f, 0.5f), make(kHp12, 22080.0f, 0.5f)},
      {"res above 1 acts as 1", kRate, make(kBandPass, 900.0f, 7.0f), make(kBandPass, 900.0f, 1.0f)},
      {"NaN cutoff acts as 16 Hz", kRate, make(kLp12, NAN), make(kLp12, 16.0f)},
      {"peak ignores morph", kRate, make(kPeak, 900.0f, 0.3f, 0.0f), make(kPeak, 900.0f, 0.3f, 1.0f)},
      {"rate 20 acts as 35: cutoff at most 16.1", 20.0f, make(kLp12, 1000.0f), make(kLp12, 16.1f)},
      {"rate 50: crossed formant range gives 22.5 Hz", 50.0f, make(kFormant, 1000.0f, 0.5f),
       make(kFormant, 1000.0f, 0.5f, 1.0f)},
  };
  for (const auto& c : same) {
    ZarvFilterState a = prepared(c.rate), b = prepared(c.rate);
    const std::vector<float> ya = run(a, c.a, x), yb = run(b, c.b, x);
    EXPECT_EQ(ya, yb) << c.what;
    for (float v : ya) ASSERT_TRUE(std::isfinite(v)) << c.what;
  }
  ZarvFilterState unprepared;  // no memory yet: passes through
  EXPECT_EQ(run(unprepared, make(kComb, 100.0f, 1.0f), x), x);
}

TEST(ZarvFilterLanes, EveryLaneMatchesTheOneVoiceFilter) {
  constexpr std::size_t kVoices = 8;
  for (std::uint64_t type = 0; type <= 10; ++type) {
    for (const std::size_t count : {1u, 5u, 8u}) {
      std::vector<ZarvFilterState> lanes(kVoices), solo(kVoices);
      for (std::size_t v = 0; v < kVoices; ++v) {
        zarv_filter_set_sample_rate(lanes[v], v == 3 ? 44100.0f : kRate);
        zarv_filter_set_sample_rate(solo[v], v == 3 ? 44100.0f : kRate);
      }
      // Calls of odd lengths whose settings move each time, different for every voice,
      // then held for the last two (the one-voice filter's held path against the ramps);
      // the cutoffs settle voice by voice from the third call, so some lanes hold while
      // others move. The fifth call runs the lane states one voice at a time, so each
      // pass picks up what the other left. Voice 1 is reset before the fourth call, so
      // one lane jumps to its settings while the others ramp. The last two calls ramp
      // the cutoffs with every drive off. The mix moves in one lane in the third and
      // fourth calls, and from the seventh call the last lane's res moves alone.
      const std::size_t lengths[] = {7, 64, 1, 33, 16, 64, 5, 9, 40};
      std::size_t call = 0;
      for (const std::size_t n : lengths) {
        if (call == 3 && count > 1) {
          zarv_filter_reset(lanes[1]);
          zarv_filter_reset(solo[1]);
        }
        std::vector<std::vector<float>> lane_l(count), lane_r(count), solo_l(count), solo_r(count);
        std::vector<ZarvFilterVoice> batch;
        const std::size_t moved = std::min<std::size_t>(call, 4);
        for (std::size_t v = 0; v < count; ++v) {
          const float fv = static_cast<float>(v);
          const float fc = static_cast<float>(moved);
          const float fcut = static_cast<float>(std::min<std::size_t>(call, 2 + v % 3));
          const float late = call >= 7 ? 0.1f * static_cast<float>(call - 6) : 0.0f;
          const float alone = call >= 6 && v + 1 == count ? 0.1f * static_cast<float>(call - 5) : 0.0f;
          lane_l[v] = busy(n, 1.0f + 0.3f * fv);
          lane_r[v] = busy(n, -0.7f + 0.1f * static_cast<float>(call));
          solo_l[v] = lane_l[v];
          solo_r[v] = lane_r[v];
          const ZarvFilterSettings s{type,
                                     90.0f * (1.0f + fv) * (1.0f + fcut) * (1.0f + late),
                                     0.1f * fc + 0.05f * fv + alone,
                                     moved % 2 == 0 || call >= 6 ? 0.0f : 0.2f * fv,
                                     0.25f * fc,
                                     1.0f - 0.1f * fv - (call == 2 && v == count / 2 ? 0.4f : 0.0f)};
          zarv_filter(solo[v], s, solo_l[v], solo_r[v]);
          batch.push_back({&lanes[v], s, lane_l[v].data(), lane_r[v].data()});
        }
        if (call == 5) {
          for (const ZarvFilterVoice& b : batch) zarv_filter(*b.state, b.settings, {b.left, n}, {b.right, n});
        } else {
          zarv_filter_lanes(batch, n);
        }
        for (std::size_t v = 0; v < count; ++v) {
          ASSERT_EQ(lane_l[v], solo_l[v]) << "type " << type << " voices " << count << " voice " << v << " call " << call;
          ASSERT_EQ(lane_r[v], solo_r[v]) << "type " << type << " voices " << count << " voice " << v << " call " << call;
        }
        ++call;
      }
    }
  }
}

TEST(ZarvFilterLanes, MixedTypesAndMoreThanEightVoicesStillFilterEveryVoice) {
  std::vector<ZarvFilterState> lanes(10), solo(10);
  std::vector<std::vector<float>> ll(10, busy(20)), lr(10, busy(20)), sl(10, busy(20)), sr(10, busy(20));
  std::vector<ZarvFilterVoice> batch;
  for (std::size_t v = 0; v < 10; ++v) {
    zarv_filter_set_sample_rate(lanes[v], kRate);
    zarv_filter_set_sample_rate(solo[v], kRate);
    const ZarvFilterSettings s = make(v == 2 ? kNotch : kLp24, 300.0f + 100.0f * static_cast<float>(v), 0.4f);
    zarv_filter(solo[v], s, sl[v], sr[v]);
    batch.push_back({&lanes[v], s, ll[v].data(), lr[v].data()});
  }
  zarv_filter_lanes(batch, 20);
  for (std::size_t v = 0; v < 10; ++v) {
    EXPECT_EQ(ll[v], sl[v]) << v;
    EXPECT_EQ(lr[v], sr[v]) << v;
  }
}

}  // namespace filter_test
}  // namespace brovane::zarv
