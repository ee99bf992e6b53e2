/*
 * Checks the bridge that takes audio from the host's rate to a model's rate and back, one host
 * sample at a time. An identity function stands where the model would be, so whatever delay, loss
 * or ripple is measured belongs to the two converters alone. A bridge keeps its rings and position
 * between calls, so the checks of delay, level and flatness build a new one for each case, while
 * the last test depends on that kept state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/devices/dolvek/neural/rate_converter.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::dolvek {
namespace {

std::vector<float> through(RateBridge& b, const std::vector<float>& x) {
  std::vector<float> y;
  for (float v : x) y.push_back(bridge_step(b, v, [](float m) { return m; }));
  return y;
}

struct BridgeCase {
  float host;
  float model;
  std::uint64_t latency;
  std::uint64_t half_in;
  std::uint64_t half_out;
};

// Each half width follows from the ratio of input to output rate: 44100 to 48000 is 0.91875 and
// stays at 16, the way back is 1.088 and gives ceil(17.4) = 18.
const std::vector<BridgeCase> kBridges = {
    {44100.0f, 48000.0f, 34, 16, 18}, {96000.0f, 48000.0f, 66, 32, 16}, {32000.0f, 48000.0f, 33, 16, 24},
    {48000.0f, 48000.0f, 33, 16, 16}, {48000.0f, 44100.0f, 37, 18, 16},
};

TEST(RateBridge, LatencyAndAClickComesOutThatLate) {
  for (const BridgeCase& c : kBridges) {
    RateBridge b = new_rate_bridge(c.host, c.model);
    EXPECT_EQ(b.latency, c.latency) << c.host << " " << c.model;
    EXPECT_EQ(b.to_model.table.half, c.half_in);
    EXPECT_EQ(b.from_model.table.half, c.half_out);
    std::vector<float> x(400, 0.0f);
    x[100] = 1.0f;
    const std::vector<float> y = through(b, x);
    std::size_t peak = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
      if (std::fabs(y[i]) > std::fabs(y[peak])) peak = i;
    }
    EXPECT_EQ(peak, 100 + c.latency) << c.host << " " << c.model;
    // A model below the host rate keeps half of a click's band.
    EXPECT_GT(y[peak], c.model < c.host ? 0.45f : 0.8f) << c.host;
    // Exact zeros, because nothing may sound before the click has entered.
    for (std::size_t i = 0; i < 100; ++i) EXPECT_EQ(y[i], 0.0f) << i;
  }
}

TEST(RateBridge, PhasesSumToOneAndDcPasses) {
  for (double ratio : {0.5, 0.91875, 1.0, 1.088435, 2.0}) {
    const SincTable t = build_sinc_table(ratio);
    EXPECT_EQ(t.half, ratio <= 1.0 ? 16u : static_cast<std::uint64_t>(std::ceil(16.0 * ratio)));
    const std::size_t taps = 2 * t.half;
    ASSERT_EQ(t.taps.size(), kSincPhases * taps);
    for (std::size_t p = 0; p < kSincPhases; ++p) {
      double sum = 0.0;
      for (std::size_t k = 0; k < taps; ++k) sum += t.taps[p * taps + k];
      EXPECT_NEAR(sum, 1.0, 1e-6) << ratio << " phase " << p;
    }
  }
  for (const BridgeCase& c : kBridges) {
    RateBridge b = new_rate_bridge(c.host, c.model);
    const std::vector<float> y = through(b, std::vector<float>(600, 0.5f));
    // The first outputs still mix in the empty ring, so checking starts after three latencies, at
    // sample 102 for the first case.
    for (std::size_t i = 3 * c.latency; i < y.size(); ++i) ASSERT_NEAR(y[i], 0.5f, 2e-6f) << c.host << " " << i;
  }
}

TEST(RateBridge, RoundTripThroughAModelAt44100IsFlat) {
  const double rate = 48000.0;
  struct Tone {
    double f;
    double lo_db;
    double hi_db;
  };
  const std::vector<Tone> tones = {{100, -0.01, 0.01},   {1000, -0.01, 0.01},  {6000, -0.01, 0.01},
                                   {12000, -0.01, 0.01}, {18000, -0.01, 0.01}, {19000, -0.12, -0.06}};
  for (const Tone& t : tones) {
    RateBridge b = new_rate_bridge(48000.0f, 44100.0f);
    const std::vector<float> x = device_test::sine(24000, 0.5, t.f, rate);
    const std::vector<float> y = through(b, x);
    double ex = 0.0, ey = 0.0;
    // A quarter of a second holds whole cycles of every tone, 25 at 100 Hz, so the energies don't
    // depend on phase.
    for (std::size_t i = 8000; i < 20000; ++i) {
      ex += static_cast<double>(x[i - b.latency]) * x[i - b.latency];
      ey += static_cast<double>(y[i]) * y[i];
    }
    const double db = 10.0 * std::log10(ey / ex);
    EXPECT_GE(db, t.lo_db) << t.f;
    EXPECT_LE(db, t.hi_db) << t.f;
  }
}

TEST(RateBridge, ResetStartsSilentLikeANewBridgeAndStateCopies) {
  RateBridge used = new_rate_bridge(44100.0f, 48000.0f);
  const std::vector<float> noise = device_test::noise(500, 0.5, 3);
  through(used, noise);
  reset_bridge(used);
  RateBridge fresh = new_rate_bridge(44100.0f, 48000.0f);
  EXPECT_EQ(through(used, noise), through(fresh, noise));

  RateBridge copy = new_rate_bridge(44100.0f, 48000.0f);
  // Both bridges have played the noise by now, so the copy is taken in mid-stream and not from
  // silence.
  copy_bridge_state(copy, fresh);
  EXPECT_EQ(through(copy, noise), through(fresh, noise));
  // Rings of another length are left alone.
  RateBridge other = new_rate_bridge(96000.0f, 48000.0f);
  copy_bridge_state(other, fresh);
  EXPECT_EQ(other.to_model.written, 0u);
}

}  // namespace
}  // namespace brovane::dolvek
