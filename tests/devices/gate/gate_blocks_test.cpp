// The gate's output, meters and state do not depend on how a signal is cut into blocks.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "tests/devices/gate/gate_fixture.hpp"

namespace brovane {
namespace {

using namespace gate_test;

// Everything a run leaves behind. Gain and hold counter are internal state, compared so that a
// difference which has not yet reached the audio still shows.
struct Outcome {
  Stereo audio;
  std::vector<std::vector<float>> lanes;
  float levels[2];
  float gain;
  std::uint64_t hold_counter;
};

// Builds a new gate per call and works on a copy of the input, so runs share no state and can be
// compared. A null key means no sidechain.
Outcome render(const ParamMap& params, const Stereo& in, const Stereo* key,
               std::initializer_list<std::size_t> sizes) {
  Gate g = make_gate(params, 44100.0f);
  Outcome o;
  o.audio = in;
  run_blocks(g, o.audio, sizes, key);
  for (std::size_t lane = 0; lane < 3; ++lane) o.lanes.push_back(lane_values(*g.meter.tap, lane));
  o.levels[0] = g.meter.tap->level(0);
  o.levels[1] = g.meter.tap->level(1);
  o.gain = g.gain;
  o.hold_counter = g.hold_counter;
  return o;
}

TEST(GateBlocks, ResultDoesNotDependOnBlockSize) {
  struct Case {
    const char* name;
    ParamMap params;
    bool sidechain;
  };
  const Case cases[] = {
      {"expander", {{"threshold_db", -20.0}, {"range_db", -12.0}, {"hold_ms", 3.0}}, false},
      {"gate", {{"threshold_db", -30.0}, {"attack_ms", 0.3}, {"release_ms", 20.0}}, false},
      {"sidechain", {{"threshold_db", -25.0}, {"hold_ms", 1.0}}, true},
  };
  // Noise with loud bursts, so that the gate opens, holds and closes several times.
  const std::size_t n = 9000;
  Stereo in(noise(n, 0.02, 11), noise(n, 0.03, 12));
  Stereo key(noise(n, 0.02, 13), noise(n, 0.02, 14));
  for (std::size_t i = 0; i < n; ++i) {
    // Bursts cover frames 700 to 1399, then every 2100 frames, four in all. On the left 0.02 x 20
    // = 0.4, about -8 dB against a floor near -34 dB, so the thresholds lie between. The key is
    // raised on its right side only.
    if ((i / 700) % 3 == 1) {
      in.l[i] *= 20.0f;
      key.r[i] *= 25.0f;
    }
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Stereo* k = c.sidechain ? &key : nullptr;
    const Outcome whole = render(c.params, in, k, {n});
    // The mixed list has an empty block, which must change nothing, and odd sizes that move the
    // cuts around within bursts and holds.
    for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {256}, {1, 7, 256, 3, 129, 0, 64}}) {
      const Outcome cut = render(c.params, in, k, sizes);
      EXPECT_EQ(cut.audio.l, whole.audio.l);
      EXPECT_EQ(cut.audio.r, whole.audio.r);
      EXPECT_EQ(cut.lanes, whole.lanes);
      EXPECT_EQ(cut.levels[0], whole.levels[0]);
      EXPECT_EQ(cut.levels[1], whole.levels[1]);
      EXPECT_EQ(cut.gain, whole.gain);
      EXPECT_EQ(cut.hold_counter, whole.hold_counter);
    }
  }
}

}  // namespace
}  // namespace brovane
