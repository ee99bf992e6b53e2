// The modulation LFO's phase: free running from its anchor over any block sizes,
// locked to the song while the transport plays and to a running beat while it is
// stopped, and never carried away by a value that is not finite.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/devices/modulation/lfo.hpp"
#include "engine/tempo/tempo_map.hpp"

namespace brovane {
namespace {

constexpr float kRate = 48000.0f;

// The position is in frames: at 120 BPM and 48 kHz a beat lasts 24000 of them.
ProcessContext playing_at(std::uint64_t position, double bpm = 120.0) {
  ProcessContext c;
  c.playing = true;
  c.position = position;
  c.tempo_bpm = bpm;
  return c;
}

TEST(Lfo, FreePhaseComesFromTheAnchorWhateverTheBlockSizes) {
  LfoState s;
  const double inc = 1.0 / 48000.0;
  std::uint64_t frames = 0;
  // One pass over the sizes is 2929 frames, so 40 rounds make 117160 frames, about 2.44 cycles at
  // 1 Hz.
  const std::vector<std::uint64_t> sizes = {1, 37, 256, 1024, 37, 1, 1024, 256, 256, 37};
  for (int round = 0; round < 40; ++round) {
    for (std::uint64_t n : sizes) {
      const LfoBlock b = lfo_advance(s, {}, kRate, 1.0f, 0.0f, n);
      // The comparison is exact on purpose. The phase has to come from the total frame count times
      // the increment; adding up a phase per block would gather rounding errors that depend on the
      // block sizes.
      EXPECT_EQ(b.start_phase, std::fmod(static_cast<double>(frames) * inc, 1.0)) << frames;
      EXPECT_EQ(b.increment, inc);
      EXPECT_EQ(b.rate, 1.0f);
      frames += n;
    }
  }
  EXPECT_GT(frames, 48000u * 2);  // several whole cycles
  EXPECT_NEAR(s.phase, std::fmod(static_cast<double>(frames) * inc, 1.0), 1e-12);
}

TEST(Lfo, RateChangeContinuesFromThePhaseReached) {
  LfoState s;
  // Fifty blocks of 480 frames are 24000 frames, half a cycle at 1 Hz.
  for (int i = 0; i < 24000 / 480; ++i) lfo_advance(s, {}, kRate, 1.0f, 0.0f, 480);
  EXPECT_NEAR(s.phase, 0.5, 1e-12);
  const double reached = s.phase;
  const LfoBlock b = lfo_advance(s, {}, kRate, 2.0f, 0.0f, 480);
  // The new rate has to count from the phase reached. Applying 2 Hz to all 24000 frames so far
  // would give a full cycle and make the phase jump from 0.5 to 0.
  EXPECT_EQ(b.start_phase, reached);
  EXPECT_EQ(b.rate, 2.0f);
  const LfoBlock next = lfo_advance(s, {}, kRate, 2.0f, 0.0f, 480);
  EXPECT_NEAR(next.start_phase, 0.5 + 480.0 * 2.0 / 48000.0, 1e-12);
}

// The phase is the song's beat divided by the beats per cycle, less whole cycles. Beat 6 over 4 is
// 1.5, so 0.5; beat 1 over 0.25 is 4 whole cycles, so 0.
TEST(Lfo, SyncedPhaseFollowsTheSongPosition) {
  struct Case {
    const char* name;
    double bpm;
    std::uint64_t position;
    float sync;
    double start;
    double increment;
  };
  const double beat_frames = 48000.0 * 60.0 / 120.0;  // at 120 BPM
  const Case cases[] = {
      {"beat 6, 4 beats a cycle", 120.0, static_cast<std::uint64_t>(6 * beat_frames), 4.0f, 0.5,
       2.0 / 48000.0 / 4.0},
      {"beat 1, a quarter", 120.0, static_cast<std::uint64_t>(beat_frames), 0.25f, 0.0,
       2.0 / 48000.0 / 0.25},
      {"10 BPM counts as 20", 10.0, 0, 4.0f, 0.0, 20.0 / 60.0 / 48000.0 / 4.0},
  };
  for (const Case& c : cases) {
    LfoState s;
    // The 3 Hz free rate is passed as a decoy: with a sync length above 0 the reported rate must
    // come from the tempo, such as 0.5 Hz for 4 beats at 120 BPM.
    const LfoBlock b = lfo_advance(s, playing_at(c.position, c.bpm), kRate, 3.0f, c.sync, 256);
    EXPECT_NEAR(b.start_phase, c.start, 1e-12) << c.name;
    EXPECT_DOUBLE_EQ(b.increment, c.increment) << c.name;
    EXPECT_FLOAT_EQ(b.rate, static_cast<float>(c.increment * 48000.0)) << c.name;
  }
}

TEST(Lfo, SyncedPhaseReadsTheTempoMap) {
  const TempoPoint points[] = {{0.0, 60.0, false}};
  const TempoMap map = build_tempo_map(60.0, 4, 4, points, {});
  // The context itself still says 120 BPM, under which this position would be beat 12 and phase 0.
  // Only the map's 60 BPM gives beat 6 and phase 0.5, so the result shows which tempo was read.
  ProcessContext c = playing_at(6 * 48000);  // six seconds: beat 6 at 60 BPM
  c.tempo_map = &map;
  LfoState s;
  EXPECT_NEAR(lfo_advance(s, c, kRate, 1.0f, 4.0f, 64).start_phase, 0.5, 1e-12);
}

TEST(Lfo, StoppedTransportRunsOnThenSnapsBackOnPlay) {
  LfoState s;
  const std::uint64_t beat6 = 6 * 24000;
  // This playing block leaves the beat at its end in the state, and the stopped blocks continue
  // from there.
  lfo_advance(s, playing_at(beat6), kRate, 1.0f, 4.0f, 480);
  // Stopped: the beat runs on from 6 + 480 frames at the tempo of the moment.
  ProcessContext stopped;
  stopped.tempo_bpm = 60.0;
  const double bps120 = 2.0 / 48000.0;
  // The beat reached is 6 + 480 * 2 / 48000 = 6.02, and 6.02 / 4 less one whole cycle is 0.505.
  // The new 60 BPM must not alter the stretch already played at 120.
  const LfoBlock first = lfo_advance(s, stopped, kRate, 1.0f, 4.0f, 1000);
  EXPECT_NEAR(first.start_phase, (6.0 + 480.0 * bps120) / 4.0 - 1.0, 1e-12);
  // A thousand frames at 60 BPM move the beat by about 0.0208 and the phase by a quarter of that,
  // from 0.505 to about 0.5102.
  const LfoBlock second = lfo_advance(s, stopped, kRate, 1.0f, 4.0f, 1000);
  EXPECT_NEAR(second.start_phase, first.start_phase + 1000.0 / 48000.0 / 4.0, 1e-12);
  // Playing again at beat 2: the song position rules.
  EXPECT_NEAR(lfo_advance(s, playing_at(2 * 24000), kRate, 1.0f, 4.0f, 64).start_phase, 0.5,
              1e-12);
}

TEST(Lfo, EmptyBlockKeepsThePhaseAndReportsTheRate) {
  LfoState s;
  lfo_advance(s, {}, kRate, 3.0f, 0.0f, 1000);
  const double phase = s.phase;
  // With no frames to advance, the block must start at the phase already reached, 1000 * 3 / 48000
  // = 0.0625, and leave it there.
  const LfoBlock b = lfo_advance(s, {}, kRate, 3.0f, 0.0f, 0);
  EXPECT_EQ(s.phase, phase);
  EXPECT_EQ(b.start_phase, phase);
  EXPECT_EQ(b.rate, 3.0f);
}

// A beat, phase or increment that is not finite restarts at 0 and leaves the state finite.
TEST(Lfo, ValuesThatAreNotFiniteRestartAtZero) {
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    double free_beat;
    ProcessContext context;
    float rate_hz;
    float sync;
  };
  ProcessContext nan_tempo;
  nan_tempo.tempo_bpm = nan;
  ProcessContext inf_tempo = playing_at(1000, inf);
  // The wild host position stays finite but gives so many cycles that a double has no fraction
  // left; the start phase must still land in [0, 1).
  const Case cases[] = {
      {"free beat run away", inf, {}, 1.0f, 4.0f},
      {"free beat not a number", nan, {}, 1.0f, 4.0f},
      {"tempo not a number", 0.0, nan_tempo, 1.0f, 4.0f},
      {"infinite tempo, playing", 0.0, inf_tempo, 1.0f, 4.0f},
      {"wild host position", 0.0, playing_at(~std::uint64_t{0}), 1.0f, 1e-30f},
      {"infinite rate", 0.0, {}, std::numeric_limits<float>::infinity(), 0.0f},
      {"rate not a number", 0.0, {}, std::numeric_limits<float>::quiet_NaN(), 0.0f},
  };
  for (const Case& c : cases) {
    LfoState s;
    s.free_beat = c.free_beat;
    // Repeating the call lets later blocks read the state that the first one wrote, so a bad value
    // stored there would surface.
    for (int i = 0; i < 3; ++i) {
      const LfoBlock b = lfo_advance(s, c.context, kRate, c.rate_hz, c.sync, 256);
      EXPECT_TRUE(std::isfinite(b.start_phase) && b.start_phase >= 0.0 && b.start_phase < 1.0)
          << c.name;
      EXPECT_TRUE(std::isfinite(b.increment)) << c.name;
      EXPECT_TRUE(std::isfinite(s.phase) && std::isfinite(s.free_beat)) << c.name;
      // Just the cases that begin with a bad free beat must start at exactly 0, and just in the
      // first block; after that the beat runs on from there.
      if (i == 0 && !std::isfinite(c.free_beat)) {
        EXPECT_EQ(b.start_phase, 0.0) << c.name;
      }
    }
  }
}

// The case -1e-18 guards the open upper end: subtracting its floor of -1 rounds to exactly 1.0,
// which is outside [0, 1) and has to become 0. Infinities and NaN have no fraction, so they give 0
// too.
TEST(Lfo, WrapFoldsIntoTheUnitInterval) {
  const double inf = std::numeric_limits<double>::infinity();
  const double cases[][2] = {{0.25, 0.25}, {1.25, 0.25}, {-0.25, 0.75}, {3.0, 0.0},
                             {-1e-18, 0.0}, {inf, 0.0}, {-inf, 0.0}};
  for (const auto& c : cases) EXPECT_EQ(lfo_wrap(c[0]), c[1]) << c[0];
  EXPECT_EQ(lfo_wrap(std::nan("")), 0.0);
}

}  // namespace
}  // namespace brovane
