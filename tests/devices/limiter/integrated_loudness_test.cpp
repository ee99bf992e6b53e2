// Integrated loudness over a whole recording: a 1 kHz tone reads its level in LUFS, and
// the absolute and relative gates leave out silence and quiet passages.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "engine/devices/dynamics/limiter/integrated_loudness.hpp"
#include "engine/devices/dynamics/limiter/loudness_meter.hpp"

namespace brovane::integrated_loudness_test {
namespace {

// Seconds of a 997 Hz tone at `dbfs` peak, appended to x.
void tone(std::vector<float>& x, double seconds, double dbfs) {
  const std::size_t n = static_cast<std::size_t>(seconds * 48000.0);
  const double a = std::pow(10.0, dbfs / 20.0);
  for (std::size_t i = 0; i < n; ++i) {
    x.push_back(static_cast<float>(a * std::sin(2.0 * std::numbers::pi * 997.0 * static_cast<double>(x.size()) / 48000.0)));
  }
}

TEST(IntegratedLoudness, ToneLevelAndBothGates) {
  struct Case {
    const char* what;
    std::vector<std::pair<double, double>> parts;  // seconds, dBFS (silence below -200)
    double lufs;
  } cases[] = {
      // A full-scale 997 Hz tone in both channels reads 0 LUFS.
      {"tone at -20 dBFS", {{3.0, -20.0}}, -20.0},
      {"tone at -6 dBFS", {{2.0, -6.0}}, -6.0},
      // Long passages, so that the few blocks straddling a change barely count.
      {"silence is gated out", {{5.0, -300.0}, {10.0, -20.0}, {5.0, -300.0}}, -20.0},
      {"a passage 30 dB down is gated out", {{10.0, -20.0}, {10.0, -50.0}}, -20.0},
      // 6 dB down passes the relative gate: the mean power of 1 and 1/4.
      {"a passage 6 dB down counts", {{10.0, -20.0}, {10.0, -26.0}}, -20.0 + 10.0 * std::log10(0.625)},
  };
  for (const Case& c : cases) {
    std::vector<float> x;
    for (const auto& [seconds, dbfs] : c.parts) tone(x, seconds, dbfs);
    EXPECT_NEAR(integrated_loudness(x, x, 48000.0f), c.lufs, 0.15) << c.what;
  }
  const std::vector<float> shorter(48000 * 3 / 10, 0.5f);
  EXPECT_EQ(integrated_loudness(shorter, shorter, 48000.0f), kSilentLufs);
  const std::vector<float> silent(48000, 0.0f);
  EXPECT_EQ(integrated_loudness(silent, silent, 48000.0f), kSilentLufs);
}

}  // namespace
}  // namespace brovane::integrated_loudness_test
