// The slicer's key maps, voice allocation, mono legato and the rendered shape of a voice.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/devices/snib/snib_fixtures.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane::snib {
namespace {

using namespace fixtures;

constexpr float kLevel = 0.70794576f;  // the default -3 dB output level

ParamMap quiet(std::initializer_list<std::pair<std::string_view, double>> edits) {
  ParamMap m = snib_map({{"pitch_lock", 0}, {"velocity", 0}, {"width", 0}, {"comp", 0}});
  for (const auto& [id, v] : edits) m.insert_or_assign(std::string(id), v);
  return m;
}

// Eight slices of 4800 frames over a DC recording.
std::unique_ptr<SnibEngine> eight_slices(const ParamMap& params, std::vector<float> audio = std::vector<float>(48000, 0.5f)) {
  auto e = snib_engine(params);
  std::vector<SliceSpec> slices;
  for (int i = 0; i < 8; ++i) slices.push_back({4800.0 * i, 4800.0 * (i + 1)});
  attach(*e, recording_of({std::move(audio)}), slices);
  return e;
}

TEST(SnibVoices, SplitPadsSelectAndKeysPlayTheSelection) {
  auto e = eight_slices(quiet({{"keymap", 0}, {"split", 60}}));
  render(*e, 16, {note_on(0, 40), note_on(8, 64)});
  EXPECT_EQ(e->selected_slice, 4u);
  EXPECT_EQ(e->voices[0].slice, 4u);
  EXPECT_EQ(e->voices[1].slice, 4u);
  EXPECT_DOUBLE_EQ(e->voices[0].target_step, 1.0);
  EXPECT_DOUBLE_EQ(e->voices[1].target_step, std::exp2(4.0 / 12.0));
  EXPECT_EQ(e->tap->level(kTapNoteSlice), 4.0f);
  // Below 36 and beyond the last slice: nothing.
  EXPECT_EQ(map_snib_key(*e, 35).kind, KeyKind::none);
  EXPECT_EQ(map_snib_key(*e, 44).kind, KeyKind::none);
  snib_set_params(*e, quiet({{"keymap", 1}}));
  EXPECT_EQ(map_snib_key(*e, 70).kind, KeyKind::none);
  EXPECT_EQ(map_snib_key(*e, 43).slice, 7u);
  snib_set_params(*e, quiet({{"keymap", 2}, {"transpose", -12}}));
  const SnibKeyTarget k = map_snib_key(*e, 40);
  EXPECT_EQ(k.kind, KeyKind::melodic);
  EXPECT_EQ(k.semitones, -32.0f);
}

TEST(SnibVoices, PitchLockRetunesFromTheSungPitch) {
  auto e = eight_slices(quiet({{"pitch_lock", 1}}));
  e->slices[0].pitch = 61.3f;
  e->slices[0].tune = 0.5f;
  const SnibKeyTarget pad = map_snib_key(*e, 36);
  EXPECT_EQ(pad.kind, KeyKind::pad);
  EXPECT_NEAR(pad.semitones, -0.3f + 0.5f, 1e-5f);
  const SnibKeyTarget key = map_snib_key(*e, 65);
  EXPECT_NEAR(key.semitones, 3.7f + 0.5f, 1e-5f);
  // A recording at another rate plays at its own speed.
  e->recording = recording_of({std::vector<float>(48000, 0.5f)}, 24000.0f);
  e->slices[0].tune = 0.0f;
  render(*e, 1, {note_on(0, 65)});
  EXPECT_NEAR(e->voices[0].target_step, std::exp2(3.7 / 12.0) * 0.5, 1e-6);
}

TEST(SnibVoices, StealingTakesTheOldestReleasingVoiceFirst) {
  auto e = eight_slices(quiet({{"keymap", 2}, {"release_ms", 3000}}));
  std::vector<MidiEvent> ev;
  for (std::uint8_t n = 0; n < 16; ++n) ev.push_back(note_on(n, 60 + n));
  render(*e, 32, ev);
  render(*e, 1, {note_on(0, 90)});
  EXPECT_EQ(e->voices[0].note, 90);  // the oldest playing voice
  render(*e, 1, {note_off(0, 65), note_off(0, 63)});
  render(*e, 1, {note_on(0, 91)});
  EXPECT_EQ(e->voices[3].note, 91);  // of the two releasing ones, the older
  EXPECT_EQ(e->voices[5].state, VoiceState::releasing);
  // The same key again fades its earlier voice out over 4 ms while a new one starts.
  render(*e, 1, {note_on(0, 91)});
  EXPECT_LT(e->voices[3].fade, 1.0f);
  EXPECT_EQ(e->voices[5].note, 91);
  EXPECT_EQ(e->voices[5].fade, 1.0f);
  render(*e, 193, {});
  EXPECT_EQ(e->voices[3].state, VoiceState::idle);
}

TEST(SnibVoices, MonoLegatoNeverRestarts) {
  auto e = eight_slices(quiet({{"keymap", 2}, {"mono", 1}}));
  render(*e, 100, {note_on(0, 60)});
  const double p1 = e->voices[0].position;
  render(*e, 100, {note_on(0, 64)});
  EXPECT_GT(e->voices[0].position, p1);
  EXPECT_DOUBLE_EQ(e->voices[0].step, std::exp2(4.0 / 12.0));
  EXPECT_EQ(e->voices[1].state, VoiceState::idle);
  const double p2 = e->voices[0].position;
  render(*e, 100, {note_off(0, 64)});
  EXPECT_EQ(e->voices[0].note, 60);
  EXPECT_DOUBLE_EQ(e->voices[0].step, 1.0);
  EXPECT_NEAR(e->voices[0].position, p2 + 100.0, 1e-9);
  EXPECT_EQ(e->voices[0].state, VoiceState::playing);
  render(*e, 1, {note_off(0, 60)});
  EXPECT_EQ(e->voices[0].state, VoiceState::releasing);
}

TEST(SnibVoices, PlayModesAtTheSliceEnd) {
  // Gate: the voice ends with its slice; oneshot: released keys let it finish; loop: wraps
  // while held, the wrap frame silent and the edges fading so no step is larger than a ramp's.
  auto gate = eight_slices(quiet({{"keymap", 1}}));
  render(*gate, 5000, {note_on(0, 36)});
  EXPECT_EQ(gate->voices[0].state, VoiceState::idle);
  auto shot = eight_slices(quiet({{"keymap", 1}, {"play", 1}, {"release_ms", 5}}));
  render(*shot, 1000, {note_on(0, 36), note_off(10, 36)});
  EXPECT_EQ(shot->voices[0].state, VoiceState::playing);
  EXPECT_FALSE(shot->voices[0].held);
  auto loop = eight_slices(quiet({{"keymap", 1}, {"play", 2}}));
  const Stereo out = render(*loop, 20000, {note_on(0, 36)});
  EXPECT_EQ(loop->voices[0].state, VoiceState::playing);
  std::size_t silent = 0;
  for (std::size_t i = 1000; i < 20000; ++i) {
    ASSERT_LT(std::fabs(out.left[i] - out.left[i - 1]), 0.5f * kLevel / 72.0f + 1e-6f) << i;
    if (out.left[i] == 0.0f) ++silent;
  }
  // Per loop the wrap frame and the restart frame, where the fade-in starts from 0.
  EXPECT_EQ(silent, 8u);
}

TEST(SnibVoices, StutterRetriggersOnTheBeatGrid) {
  auto e = eight_slices(quiet({{"keymap", 1}, {"stutter", 2}, {"attack_ms", 0}}),
                        std::vector<float>(480000, 0.5f));
  e->slices[0].end = 480000.0;
  ProcessContext c;
  c.tempo_bpm = 120.0;
  const Stereo out = render(*e, 13000, {note_on(0, 36)}, {256}, c);
  const float full = 0.5f * kLevel;
  for (std::size_t at : {5999u, 11999u}) {
    EXPECT_EQ(out.left[at], 0.0f) << at;
    EXPECT_NEAR(out.left[at - 192], full, 1e-4f) << at;
    EXPECT_NEAR(out.left[at - 96], full * 0.5f, 1e-3f) << at;
  }
  EXPECT_NEAR(out.left[5999 + 36], full * 0.5f, 1e-3f);  // the edge fade-in after the restart
}

TEST(SnibVoices, EnvelopeEdges) {
  // Attack 0: the full envelope at once, under the 72-frame edge fade-in.
  auto e = eight_slices(quiet({{"keymap", 1}, {"attack_ms", 0}, {"release_ms", 5}}));
  const Stereo out = render(*e, 300, {note_on(0, 36)});
  EXPECT_EQ(out.left[0], 0.0f);
  EXPECT_NEAR(out.left[36], 0.25f * kLevel, 1e-5f);
  EXPECT_NEAR(out.left[200], 0.5f * kLevel, 1e-5f);
  // Release 5 ms from a full envelope frees the voice 321 frames later.
  render(*e, 1, {note_off(0, 36)});
  std::size_t frames = 1;
  while (e->voices[0].state != VoiceState::idle && frames < 1000) {
    render(*e, 1, {});
    ++frames;
  }
  EXPECT_EQ(frames, 321u);
}

TEST(SnibVoices, SliceGainEntersOnce) {
  auto e = eight_slices(quiet({{"keymap", 1}, {"level_db", -12}}));
  e->slices[1].gain = std::pow(10.0f, 6.0f / 20.0f);
  const Stereo a = render(*e, 3000, {note_on(0, 36)});
  const Stereo b = render(*eight_slices(quiet({{"keymap", 1}, {"level_db", -12}})), 3000, {note_on(0, 36)});
  EXPECT_EQ(a.left[2000], b.left[2000]);
  auto g = eight_slices(quiet({{"keymap", 1}, {"level_db", -12}}));
  g->slices[1].gain = std::pow(10.0f, 6.0f / 20.0f);
  const Stereo c = render(*g, 3000, {note_on(0, 37)});
  EXPECT_NEAR(20.0 * std::log10(c.left[2000] / b.left[2000]), 6.02, 0.03);
  // The level taps of the slices.
  EXPECT_NEAR(g->tap->level(kTapSliceLevels + 1), 0.5f * 1.9952623f, 1e-4f);
  EXPECT_EQ(g->tap->exchange_level(kTapSliceLevels + 1, 0.0f) > 0.0f, true);
  EXPECT_EQ(g->tap->level(kTapVoices), 1.0f);
  EXPECT_NEAR(g->tap->level(kTapPosition), (4800.0 + 3000.0) / 48000.0, 1e-4);
}

TEST(SnibVoices, AllNotesAndAllSoundOff) {
  auto e = eight_slices(quiet({{"keymap", 2}, {"mono", 1}}));
  render(*e, 10, {note_on(0, 60), note_on(1, 62)});
  render(*e, 1, {MidiEvent{0, 0xB3, 123, 0}});
  EXPECT_EQ(e->voices[0].state, VoiceState::releasing);
  EXPECT_EQ(e->held_count, 0u);
  render(*e, 1, {note_on(0, 64)});
  render(*e, 1, {MidiEvent{0, 0xB0, 120, 0}});
  EXPECT_LT(e->voices[1].fade, 1.0f);
  render(*e, 200, {});
  EXPECT_EQ(e->voices[1].state, VoiceState::idle);
}

// Bounds from a hostile state (beyond the recording, reversed, not finite) end the voice
// and never produce a NaN.
TEST(SnibVoices, HostileSliceBoundsStaySilentAndFinite) {
  auto e = eight_slices(quiet({{"keymap", 1}}));
  e->slices[0] = PlaySlice{std::nullopt, 1e300, 1e308, 1.0f, 0.0f, false};
  e->slices[1] = PlaySlice{std::nullopt, 500.0, 100.0, 1.0f, 0.0f, false};
  e->slices[2] = PlaySlice{1e30f, 0.0, 4800.0, 1.0f, 0.0f, false};
  e->slices[3] = PlaySlice{-1e30f, 0.0, 4800.0, 1.0f, 0.0f, true};
  const Stereo out = render(*e, 2000, {note_on(0, 36), note_on(0, 37), note_on(0, 38), note_on(0, 39)});
  for (float v : out.left) ASSERT_TRUE(std::isfinite(v));
}

TEST(SnibVoices, EveryPathReadsTheScalarBits) {
  // Pitched, reversed and looping voices over slices that touch both ends of a short
  // recording, so reads fall on its edges, across block boundaries and between them.
  const auto a = cosine(3000, 187.0, 0.6f), b = cosine(3000, 431.0, 0.3f);
  std::vector<float> noisy(3000);
  for (std::size_t i = 0; i < noisy.size(); ++i) noisy[i] = a[i] + 0.3f * b[(i * 7) % 3000];
  const std::vector<SliceSpec> slices = {{0, 3000}, {0, 1100, std::nullopt, 0.0f, true}, {700, 3000}, {1.5, 2999.5, std::nullopt, 0.0f, true}};
  std::vector<MidiEvent> events;
  for (std::uint8_t k = 0; k < 12; ++k) events.push_back(note_on(k * 37u, static_cast<std::uint8_t>(36 + k % 4), 90));
  events.push_back(note_off(5000, 36));
  for (const bool stereo : {false, true}) {
    auto render_on = [&](SimdPath path) {
      const testing::SimdPathScope scope(path);
      auto e = snib_engine(snib_map({{"keymap", 1}, {"play", 2}, {"transpose", 3.3}, {"comp", 0}}));
      std::vector<std::vector<float>> channels{noisy};
      if (stereo) channels.push_back(b);
      attach(*e, recording_of(channels), slices);
      for (std::size_t s = 0; s < 4; ++s) e->slices[s].tune = -7.0f + 4.1f * static_cast<float>(s);
      return render(*e, 9000, events, {256, 7, 1000});
    };
    const Stereo want = render_on(SimdPath::Scalar);
    for (SimdPath path : testing::simd_paths(SimdPath::Sse2)) {
      const Stereo got = render_on(path);
      for (std::size_t i = 0; i < 9000; ++i) {
        ASSERT_EQ(got.left[i], want.left[i]) << simd_path_name(path) << " stereo " << stereo << " frame " << i;
        ASSERT_EQ(got.right[i], want.right[i]) << simd_path_name(path) << " stereo " << stereo << " frame " << i;
      }
    }
    EXPECT_GT(rms(want.left, 0, 9000), 0.05) << stereo;
  }
}

}  // namespace
}  // namespace brovane::snib
