// The ceiling holds for samples always and for true peaks (measured independently at 4x)
// within 0.1 dB, up to +24 dB of drive: the requirement of each frame comes from the
// points interpolated around it, not only from its samples.
#include <gtest/gtest.h>

#include <numbers>
#include <string>
#include <vector>

#include "tests/devices/limiter/limiter_fixture.hpp"

namespace brovane {
namespace {

using namespace limiter_test;

constexpr double kCeilingDb = -1.0;
const double kCeiling = db_to_gain(kCeilingDb);

// Every program is band-limited to 18 kHz (its onsets and gates too), as a true-peak
// measurement presumes.
std::vector<float> band_limited(const std::vector<float>& v) {
  return low_passed(v, 18000.0 / 48000.0);
}

// 30 ms bursts of noise every 100 ms.
std::vector<float> noise_bursts(std::size_t n, double amp, std::uint32_t seed) {
  std::vector<float> v = noise(n, amp, seed);
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 4800 >= 1440) v[i] = 0.0f;
  }
  return band_limited(v);
}

// Kick (a falling 150-50 Hz sweep), snare (noise with a 200 Hz body) and hat (bright
// noise), each with a 1 ms rise and an exponential fall.
std::vector<float> drums(std::size_t n) {
  std::vector<float> v(n, 0.0f);
  const std::vector<float> hiss = noise(n, 1.0, 7);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i % 12000) / 48000.0;  // a beat every 250 ms
    const double rise = std::min(1.0, t / 0.001);
    const std::size_t beat = (i / 12000) % 4;
    double s = 0.0;
    if (beat % 2 == 0) {
      const double phase = 2.0 * std::numbers::pi * (50.0 * t + 100.0 * 0.03 * (1.0 - std::exp(-t / 0.03)));
      s += 0.8 * std::sin(phase) * std::exp(-t / 0.12);
    } else {
      s += 0.5 * (0.6 * hiss[i] + 0.4 * std::sin(2.0 * std::numbers::pi * 200.0 * t)) * std::exp(-t / 0.06);
    }
    s += 0.2 * hiss[(i * 7) % n] * std::exp(-std::fmod(t, 0.125) / 0.02);
    v[i] = static_cast<float>(rise * s);
  }
  return band_limited(v);
}

struct Program {
  std::string name;
  Stereo signal;
};

TEST(LimiterCeiling, TruePeakStaysWithinATenthOfADecibel) {
  const std::size_t n = 24000;
  std::vector<Program> programs;
  for (int degrees = 0; degrees <= 90; degrees += 15) {
    const double phase = degrees * std::numbers::pi / 180.0;
    programs.push_back({"quarter-rate tone at " + std::to_string(degrees) + " degrees",
                        Stereo(band_limited(sine(n, 1.0, 12000.0, 48000.0, phase)))});
  }
  programs.push_back({"noise bursts", Stereo(noise_bursts(n, 0.5, 99), noise_bursts(n, 0.4, 98))});
  programs.push_back({"drums", Stereo(drums(n))});
  for (const Program& program : programs) {
    for (double drive : {0.0, 12.0, 24.0}) {
      SCOPED_TRACE(program.name + " at +" + std::to_string(drive) + " dB");
      auto l = make_limiter({{"gain_db", drive}, {"ceiling_db", kCeilingDb}});
      Stereo s = program.signal;
      run(*l, s);
      for (const auto* ch : {&s.l, &s.r}) {
        // Short of the end, where the run is cut off.
        EXPECT_LE(gain_to_db(true_peak(*ch, 0, n - 200)), kCeilingDb + 0.1);
        EXPECT_LE(sample_peak(*ch), kCeiling);
      }
    }
  }
}

// A steady tone driven over the ceiling comes out with its true peak at the ceiling,
// not below it by the gap between its samples and its peaks.
TEST(LimiterCeiling, SteadyQuarterRateToneSettlesAtTheCeiling) {
  for (int degrees : {0, 20, 45, 70}) {
    SCOPED_TRACE(degrees);
    auto l = make_limiter({{"gain_db", 12.0}});
    Stereo s(sine(9600, 1.0, 12000.0, 48000.0, degrees * std::numbers::pi / 180.0));
    run(*l, s);
    EXPECT_NEAR(gain_to_db(true_peak(s.l, 4800, 9000)), kCeilingDb, 0.1);
  }
}

// Whatever arrives, no output sample leaves the ceiling.
TEST(LimiterCeiling, NoSampleAboveTheCeilingGain) {
  std::vector<float> spikes(4800, 0.0f);
  for (std::size_t i = 100; i < spikes.size(); i += 733) spikes[i] = i % 2 ? 1.0f : -1.0f;
  std::vector<float> square(4800);
  for (std::size_t i = 0; i < square.size(); ++i) square[i] = (i / 3) % 2 ? 1.0f : -1.0f;
  const std::vector<Program> programs = {{"spikes", Stereo(spikes)},
                                         {"full-scale square", Stereo(square)},
                                         {"noise", Stereo(noise(4800, 1.0, 3), noise(4800, 1.0, 4))}};
  for (const Program& program : programs) {
    for (double drive : {0.0, 24.0}) {
      for (double ceiling_db : {-12.0, -1.0, 0.0}) {
        SCOPED_TRACE(program.name + " drive " + std::to_string(drive) + " ceiling " +
                     std::to_string(ceiling_db));
        auto l = make_limiter({{"gain_db", drive}, {"ceiling_db", ceiling_db}});
        Stereo s = program.signal;
        run(*l, s, 64);
        const float ceiling = l->ceiling_gain;
        for (const auto* ch : {&s.l, &s.r}) {
          for (float v : *ch) ASSERT_LE(std::fabs(v), ceiling);
        }
      }
    }
  }
}

}  // namespace
}  // namespace brovane
