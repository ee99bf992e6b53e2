// The voices four at a time in lanes against the one-voice-at-a-time form: the same
// output bits and the same voice state, through hits, retriggers, the hat choke, the
// clap's bursts, voices ending mid-run and runs of odd lengths.
#include <gtest/gtest.h>

#include <cstring>
#include <utility>
#include <vector>

#include "tests/devices/drums/drums_fixture.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane {
namespace {

using namespace drums_test;

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// What a voice keeps that later runs read (each source's state only where the drum has
// that source: the others are reset by the next hit before they are read).
void expect_same_voice(const DrumVoice& a, const DrumVoice& b, const DrumSound& s, std::size_t k) {
  EXPECT_EQ(a.active, b.active) << k;
  EXPECT_EQ(a.counter, b.counter) << k;
  EXPECT_EQ(a.declick_left, b.declick_left) << k;
  EXPECT_EQ(a.last, b.last) << k;
  EXPECT_EQ(a.fade, b.fade) << k;
  EXPECT_EQ(a.noise, b.noise) << k;
  if (s.tone_level > 0.0f) {
    EXPECT_EQ(a.tone_phase, b.tone_phase) << k;
    EXPECT_EQ(a.tone_env, b.tone_env) << k;
  }
  if (s.noise_level > 0.0f) {
    EXPECT_EQ(a.noise_ic1, b.noise_ic1) << k;
    EXPECT_EQ(a.noise_env, b.noise_env) << k;
  }
  if (s.metal_level > 0.0f) {
    EXPECT_EQ(a.metal_phase, b.metal_phase) << k;
    EXPECT_EQ(a.metal_ic2, b.metal_ic2) << k;
  }
}

TEST(DrumsLanes, LanesGiveTheBitsOfOneVoiceAtATime) {
  // Runs of these lengths, with hits (note, velocity) before some of them.
  struct Step {
    std::size_t frames;
    std::vector<std::pair<std::uint8_t, std::uint8_t>> hits;
  };
  const std::vector<Step> steps = {
      {7, {{36, 127}, {38, 100}, {42, 90}, {49, 110}, {39, 120}}},  // five: two groups
      {256, {}},
      {1, {{46, 127}}},
      {300, {{42, 64}}},  // the closed hat chokes the open hat
      {999, {{36, 30}, {35, 127}, {41, 90}, {45, 90}, {48, 90}, {51, 90}, {56, 90}, {57, 127}}},
      {4000, {{36, 127}}},  // a retrigger declicks from the old output
      {48000, {}},          // most voices end inside this run
      {64, {{39, 127}}}};
  for (SimdPath path : testing::simd_paths(SimdPath::Sse2, SimdPath::Avx2)) {
    SCOPED_TRACE(simd_path_name(path));
    const testing::SimdPathScope scope(path);
    for (const ParamMap& params : {ParamMap{}, ParamMap{{"kit", 1.0}, {"decay", 0.3}},
                                   ParamMap{{"kit", 2.0}, {"tone", 0.8}, {"tune_st", -7.0}},
                                   ParamMap{{"kit", 3.0}, {"decay", 2.0}, {"tone", -0.6}}}) {
      auto lanes = make_kit(params);
      auto one = make_kit(params);
      for (const Step& step : steps) {
        for (const auto& [note, velocity] : step.hits) {
          const auto k = drum_for_note(note);
          ASSERT_TRUE(k.has_value());
          drums_trigger(*lanes, *k, velocity);
          drums_trigger(*one, *k, velocity);
        }
        std::vector<float> ll(step.frames, 0.25f), lr(step.frames, -0.5f);
        std::vector<float> sl = ll, sr = lr;
        EXPECT_EQ(render_drum_voices(*lanes, ll.data(), lr.data(), step.frames),
                  render_drum_voices_scalar(*one, sl.data(), sr.data(), step.frames));
        ASSERT_TRUE(same_bits(ll, sl)) << step.frames;
        ASSERT_TRUE(same_bits(lr, sr)) << step.frames;
        for (std::size_t k = 0; k < kDrumCount; ++k) {
          expect_same_voice(lanes->voices[k], one->voices[k], lanes->sounds[k], k);
        }
      }
    }
  }
}

}  // namespace
}  // namespace brovane
