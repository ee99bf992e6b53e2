// The retro effect's modules measured on signals: the noise sources and the transport
// gate, the wobble, the digital module, and the tape stage with its dropouts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <numbers>

#include "engine/dsp/biquad.hpp"
#include "tests/devices/retro/retro_fixture.hpp"

namespace brovane {
namespace {

using namespace retro_test;

// The noise alone on silence, transport playing; the output after `settle` frames.
std::vector<float> noise_output(double type, std::size_t frames, std::size_t settle = 9600) {
  ParamMap p = alone("noise", 1.0);
  p["noise_type"] = type;
  auto r = make_retro(p);
  Stereo x(std::vector<float>(settle + frames, 0.0f));
  run(*r, x);
  return std::vector<float>(x.l.begin() + settle, x.l.end());
}

TEST(RetroNoise, HumHasItsPartials) {
  const std::vector<float> y = noise_output(2.0, 48000);
  const std::pair<double, double> partials[] = {{50, 0.024}, {100, 0.012}, {150, 0.0072},
                                                {200, 0.0},  {250, 0.0032}, {350, 0.0016}};
  for (const auto& [freq, amp] : partials) {
    EXPECT_NEAR(tone_amplitude(y, 0, y.size(), freq, kRate), amp, 2e-4) << freq;
  }
  EXPECT_NEAR(gain_to_db(tone_amplitude(y, 0, y.size(), 50.0, kRate)), -32.4, 0.1);
  // The type rounds half away and clamps: 2.4 hums at 50 Hz, 3.6 at 60 Hz.
  for (const auto& [type, on, off] : {std::tuple{2.4, 50.0, 60.0}, std::tuple{3.6, 60.0, 50.0}}) {
    const std::vector<float> h = noise_output(type, 48000);
    EXPECT_NEAR(tone_amplitude(h, 0, h.size(), on, kRate), 0.024, 2e-4) << type;
    EXPECT_LT(tone_amplitude(h, 0, h.size(), off, kRate), 1e-4) << type;
  }
}

// |H(f)| of a designed section, in doubles.
double section_gain(const BiquadCoeffs& c, double freq) {
  const std::complex<double> z1 = std::polar(1.0, -2.0 * std::numbers::pi * freq / kRate);
  const std::complex<double> z2 = z1 * z1;
  const double b0 = c.b0, b1 = c.b1, b2 = c.b2, a1 = c.a1, a2 = c.a2;
  return std::abs((b0 + b1 * z1 + b2 * z2) / (1.0 + a1 * z1 + a2 * z2));
}

constexpr std::size_t kSegment = 1024;

// The frequencies of the seven bins around `freq` in a 1024-point transform.
std::vector<double> bins_around(double freq) {
  const long centre = std::lround(freq * kSegment / kRate);
  std::vector<double> f;
  for (long bin = centre - 3; bin <= centre + 3; ++bin) f.push_back(bin * kRate / kSegment);
  return f;
}

// Averaged periodogram (Hann, 1024 points, half overlap) of y over those bins, normalised
// so that white noise of variance 1 reads 1.
double noise_density(const std::vector<float>& y, double freq) {
  std::vector<double> w(kSegment);
  double w2 = 0.0;
  for (std::size_t i = 0; i < kSegment; ++i) {
    w[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / kSegment);
    w2 += w[i] * w[i];
  }
  double sum = 0.0;
  int count = 0;
  for (double f : bins_around(freq)) {
    std::vector<std::complex<double>> turn(kSegment);
    for (std::size_t i = 0; i < kSegment; ++i) turn[i] = std::polar(1.0, -2.0 * std::numbers::pi * f * static_cast<double>(i) / kRate);
    for (std::size_t start = 0; start + kSegment <= y.size(); start += kSegment / 2) {
      std::complex<double> acc = 0.0;
      for (std::size_t i = 0; i < kSegment; ++i) acc += w[i] * static_cast<double>(y[start + i]) * turn[i];
      sum += std::norm(acc) / w2;
      ++count;
    }
  }
  return sum / count;
}

TEST(RetroNoise, HissFollowsItsHighPassAndShelf) {
  const std::vector<float> y = noise_output(1.0, 48000);
  const BiquadCoeffs hp = design_biquad(BiquadKind::HighPass, 48000.0f, 1800.0f, 0.6f, 0.0f);
  const BiquadCoeffs shelf = design_biquad(BiquadKind::HighShelf, 48000.0f, 7000.0f, 0.6f, 4.0f);
  const double white = 0.035 * 0.035 / 3.0;  // uniform [-1, 1) has variance 1/3
  for (double f : {300.0, 1800.0, 4000.0, 7000.0, 14000.0}) {
    double power = 0.0;
    for (double b : bins_around(f)) power += std::pow(section_gain(hp, b) * section_gain(shelf, b), 2.0) / 7.0;
    EXPECT_NEAR(10.0 * std::log10(noise_density(y, f) / white), 10.0 * std::log10(power), 1.0) << f;
  }
  EXPECT_NEAR(gain_to_db(section_gain(shelf, 20000.0)), 4.0, 0.3);
  EXPECT_LT(gain_to_db(section_gain(hp, 300.0)), -30.0);
}

TEST(RetroNoise, CrackleClicksAtItsRate) {
  for (const auto& [amount, per_second] : {std::pair{1.0, 15.5}, std::pair{0.3, 5.7}}) {
    auto r = make_retro(alone("noise", amount));
    Stereo x(std::vector<float>(6 * 48000, 0.0f));
    float last = 0.0f;
    int clicks = 0;
    device_test::run_blocks(x, {1}, nullptr, [&](std::span<float> l, std::span<float> rr, const ProcessContext&) {
      ProcessContext c;
      c.playing = true;
      retro_process(*r, l, rr, c);
      // A click starts at 0.08 or more; one under way only shrinks.
      if (std::fabs(r->click) > std::fabs(last) * 0.86f + 1e-6f) ++clicks;
      last = r->click;
    });
    EXPECT_NEAR(clicks / 6.0, per_second, 0.3 * per_second) << amount;
    EXPECT_GT(peak(x.l, 0, x.size()), 0.05);
  }
}

TEST(RetroNoise, StopsWithTheTransport) {
  ParamMap p = alone("noise", 1.0);
  p["noise_type"] = 2.0;
  auto r = make_retro(p);
  Stereo on(std::vector<float>(9600, 0.0f));
  run(*r, on, true);
  const double before = tone_amplitude(on.l, 4800, 9600, 50.0, kRate);
  // The noise enters the delay memory: the output lags the gate by the latency.
  Stereo off(std::vector<float>(48000, 0.0f));
  run(*r, off, false);
  const std::size_t at = kLatency + static_cast<std::size_t>(0.414 * kRate);
  const double after = tone_amplitude(off.l, at - 960, at + 960, 50.0, kRate);
  EXPECT_NEAR(gain_to_db(after / before), -60.0, 2.0);
  EXPECT_LT(r->glides[kRetroGate].value, 1e-4f);
  EXPECT_EQ(peak(off.l, 40000, 48000), 0.0);
  EXPECT_EQ(r->meter.tap->level(2), 0.0f);
  const std::vector<float> lane = lane_values(*r->meter.tap, 1);
  for (std::size_t i = lane.size() - 20; i < lane.size(); ++i) EXPECT_EQ(lane[i], 0.0f) << i;
}

TEST(RetroWobble, PitchSwingsWithWowAndFlutter) {
  ParamMap p = alone("wobble", 1.0);
  p["wobble_rate_hz"] = 0.6;
  auto r = make_retro(p);
  Stereo x(noise(10 * 48000, 0.1, 16));
  float lo = 1e9f, hi = -1e9f;
  device_test::run_blocks(x, {32}, nullptr, [&](std::span<float> l, std::span<float> rr, const ProcessContext& c) {
    retro_process(*r, l, rr, c);
    for (float d : r->scratch.delay) {
      lo = std::min(lo, d);
      hi = std::max(hi, d);
    }
  });
  const float span = 0.0037f * 48000.0f;
  EXPECT_GE(lo, kLatency - span);
  EXPECT_LE(hi, kLatency + span);
  EXPECT_GT(hi - lo, 2.0f * 0.0026f * 48000.0f);  // at least the wow's swing
  // 120 readings a second; the last 800 hold four wow and 42 flutter periods.
  const std::vector<float> all = lane_values(*r->meter.tap, 0);
  const std::vector<float> pitch(all.end() - 800, all.end());
  const double lane_rate = 120.0;
  EXPECT_NEAR(tone_amplitude(pitch, 0, pitch.size(), 0.6, lane_rate), 1731.234 * 2.0 * std::numbers::pi * 0.6 * 0.0026, 0.5);
  EXPECT_NEAR(tone_amplitude(pitch, 0, pitch.size(), 6.3, lane_rate), 1731.234 * 2.0 * std::numbers::pi * 6.3 * 0.0001, 0.1);
  EXPECT_NEAR(1731.234 * 2.0 * std::numbers::pi * 0.6 * 0.0026, 17.0, 0.1);
  EXPECT_NEAR(1731.234 * 2.0 * std::numbers::pi * 6.3 * 0.0001, 6.9, 0.1);
}

TEST(RetroDigital, HoldsAndQuantises) {
  ParamMap p = alone("digital", 1.0);
  p["bits"] = 4.0;
  p["rate_hz"] = 12000.0;
  auto r = make_retro(p);
  Stereo x(sine(4800, 0.9, 220.0, kRate), sine(4800, 0.5, 330.0, kRate));
  run(*r, x);
  // A new value every fourth frame (the hold phase passes 1 at frames 3, 7, 11 ...), each
  // on a step of 1/8.
  std::size_t changes = 0;
  for (std::size_t i = 4; i < x.size(); ++i) {
    for (const std::vector<float>* ch : {&x.l, &x.r}) {
      const float v = (*ch)[i];
      ASSERT_NEAR(8.0 * v, std::round(8.0 * v), 1e-5) << i;
      if (v != (*ch)[i - 1]) {
        ++changes;
        ASSERT_EQ(i % 4, 3u) << i;
      }
    }
  }
  EXPECT_GT(changes, 500u);
}

TEST(RetroMagnetic, DropoutsLastAndDipWithinTheirRanges) {
  for (double m : {1.0, 0.5}) {
    auto r = make_retro(alone("magnetic", m));
    Stereo x(noise(16 * 48000, 0.1, 17));
    int dropouts = 0;
    float lowest = 1.0f;
    std::uint32_t before = 0;
    constexpr std::size_t kBlock = 8;
    device_test::run_blocks(x, {kBlock}, nullptr, [&](std::span<float> l, std::span<float> rr, const ProcessContext& c) {
      retro_process(*r, l, rr, c);
      if (r->dropout_countdown > before) {
        ++dropouts;
        const double seconds = r->dropout_countdown / kRate;  // up to a block under way
        EXPECT_GE(seconds, 0.03 - kBlock / kRate) << m;
        EXPECT_LE(seconds, 0.15) << m;
        EXPECT_GE(r->dropout_target, 1.0 - 0.9 * m - 1e-6) << m;
        EXPECT_LE(r->dropout_target, 1.0 - 0.3 * m + 1e-6) << m;
      }
      before = r->dropout_countdown;
      lowest = std::min(lowest, r->dropout_gain);
    });
    EXPECT_GT(dropouts, 2) << m;
    EXPECT_LT(dropouts, 40) << m;
    EXPECT_LT(lowest, 1.0f - 0.3f * static_cast<float>(m) + 0.05f) << m;
    EXPECT_GE(lowest, 1.0f - 0.9f * static_cast<float>(m) - 1e-6f) << m;
  }
}

TEST(RetroMagnetic, SmallSignalResponse) {
  // Drive gain (1 + 3)^0.2 = +2.41 dB, the +4 dB bump at 85 Hz, the low-pass at 9 kHz
  // (Q 0.6: -4.44 dB at its corner).
  const double drive = gain_to_db(std::pow(4.0, 0.2));
  EXPECT_NEAR(drive, 2.41, 0.01);
  struct Row {
    double freq, db;
  };
  for (const Row& row : {Row{85.0, drive + 4.0}, Row{1000.0, drive}, Row{9000.0, drive - 4.437}}) {
    auto r = make_retro(alone("magnetic", 1.0));
    Stereo x(sine(4800 + 9600, 0.01, row.freq, kRate));
    run(*r, x);
    ASSERT_EQ(r->meter.tap->level(1), 1.0f) << "a dropout at " << row.freq;
    const double tolerance = row.freq == 1000.0 ? 0.25 : 0.1;  // the bump's skirt at 1 kHz
    EXPECT_NEAR(gain_to_db(tone_amplitude(x.l, 4800, x.size(), row.freq, kRate) / 0.01), row.db, tolerance)
        << row.freq;
  }
}

}  // namespace
}  // namespace brovane
