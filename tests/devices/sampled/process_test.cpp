// Kesh's blocks: instruments published into the slot as the loader would, events at their
// frames, the output stage and the meter tap.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/devices/sampled/player/player.hpp"
#include "engine/devices/sampled/sampled_processor.hpp"
#include "tests/devices/sampled/player_fixtures.hpp"
#include "tests/support/alloc_counter.hpp"
#include "tests/support/golden.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane::sampled::process_test {

using namespace player_fixtures;

// t counts frames from the start of the block. The channel is or-ed into the low four bits of the
// status byte, so it must lie in 0 to 15.
MidiEvent on(std::uint32_t t, std::uint8_t key, std::uint8_t vel = 100, std::uint8_t channel = 0) {
  return MidiEvent{t, static_cast<std::uint8_t>(0x90 | channel), key, vel};
}
// Fixed to channel 0, and so the partner of `on` with its default channel.
MidiEvent off(std::uint32_t t, std::uint8_t key) { return MidiEvent{t, 0x80, key, 0}; }
// The value is 0, as suits the two controllers sent here: 120, all sound off, and 123, all notes
// off.
MidiEvent cc(std::uint32_t t, std::uint8_t n) { return MidiEvent{t, 0xB0, n, 0}; }

// A player whose instrument is put straight into its slot, with no loader. A call to block renders
// one block and leaves its samples in left and right until the next call replaces them; position
// adds up the frames as a running transport would.
struct Rig {
  std::unique_ptr<SampledPlayer> p = sampled_new();
  std::vector<float> left, right;
  std::uint64_t position = 0;

  explicit Rig(std::shared_ptr<const LoadedInstrument> inst = single_tone(), ParamMap params = {}) {
    // Rate and parameters are set before any block has run, so smoothed values start at their
    // targets and no ramp disturbs the first samples. The instrument is only in the slot at this
    // point; the first block takes it up.
    sampled_set_sample_rate(*p, static_cast<float>(kRate));
    sampled_set_params(*p, params);
    publish(std::move(inst));
  }
  void publish(std::shared_ptr<const LoadedInstrument> inst) {
    // The key has to be read before the pointer is moved away on the next line. Null gives key 0,
    // which stands for no instrument.
    p->slot->load_key = inst ? inst->load_key : 0;
    p->slot->instrument.store(std::move(inst));
  }
  // One block; the transport moves on unless `stopped`.
  void block(std::size_t n, std::vector<MidiEvent> events = {}, bool stopped = false) {
    left.assign(n, 0.0f);
    right.assign(n, 0.0f);
    ProcessContext c;
    // events is this call's own copy, so it lives until the block is done.
    c.events = events;
    c.position = position;
    sampled_process(*p, left, right, c);
    // When stopped, position stays put although the player still processes the frames.
    // ChordTestCountsProcessedFrames needs the two to differ.
    if (!stopped) position += n;
  }
  std::size_t active() const {
    std::size_t k = 0;
    for (const auto& v : p->voices.voices) k += v.active ? 1 : 0;
    return k;
  }
  float slot(std::size_t i) const { return p->meter.tap->level(i); }
};

// A constant 0.5 sample (a cosine of 0 Hz), for gain ramps.
std::shared_ptr<LoadedInstrument> dc_tone() { return single_tone(0.0); }

TEST(KeshBlock, KeyswitchesVelocityZeroAndControllers) {
  LoadedInstrument built;
  // The zones reach from 30 to 90, which leaves 24 and 25 outside as keyswitches that no sample
  // answers.
  built.articulations.push_back(articulation("a", ArticulationKind::sustain, {cosine_zone(60, {cosine_layer(1, 127, {1000}, 0)}, 30, 90)}));
  built.articulations.push_back(articulation("b", ArticulationKind::sustain, {cosine_zone(60, {cosine_layer(1, 127, {2000}, 1)}, 30, 90)}));
  built.articulations.push_back(articulation("hit", ArticulationKind::oneshot, {cosine_zone(60, {cosine_layer(1, 127, {3000}, 2)}, 30, 90)}));
  built.articulations[1].keyswitch = 24;
  built.articulations[2].keyswitch = 25;
  Rig rig(finish(std::move(built)));
  // The keyswitch picks index 1 and starts no voice; its own note-off has nothing to release.
  rig.block(256, {on(0, 24), off(10, 24)});
  EXPECT_EQ(rig.active(), 0u);
  EXPECT_EQ(rig.p->articulation, 1u);
  EXPECT_EQ(rig.slot(2), 1.0f);
  // The voice is still counted as active, since it fades in its release and does not stop at once.
  rig.block(256, {on(0, 60), on(100, 60, 0)});  // velocity 0: a note-off
  ASSERT_EQ(rig.active(), 1u);
  EXPECT_TRUE(rig.p->voices.voices[0].releasing);
  EXPECT_EQ(rig.slot(24), 1.0f);

  // All notes off lets a one-shot finish; all sound off stops everything within 5 ms.
  Rig two(rig.p->instrument);
  // Key 61 starts a sustained note, 25 switches to `hit`, and 62 then starts a one-shot, all in
  // one block. The articulation therefore has to change at the event's place in the list and not
  // at the block's end.
  two.block(256, {on(0, 61), on(1, 25), on(2, 62), cc(3, 123)});
  ASSERT_EQ(two.active(), 2u);
  EXPECT_TRUE(two.p->voices.voices[0].releasing);
  EXPECT_EQ(two.p->voices.voices[1].kind, ArticulationKind::oneshot);
  EXPECT_FALSE(two.p->voices.voices[1].releasing);
  two.block(256, {cc(8, 120)});
  EXPECT_EQ(two.active(), 0u);
  // 5 ms are 240 frames, so the fade that starts at frame 8 ends at 248. From 249 on the samples
  // must be exactly zero, while 246 must still sound: the stop is a short ramp and no cut.
  for (std::size_t i = 8 + 241; i < 256; ++i) ASSERT_EQ(two.left[i], 0.0f) << i;
  EXPECT_NE(two.left[8 + 238], 0.0f);
}

TEST(KeshBlock, LongBlocksRunInChunksAndEventsStartOnTheirFrame) {
  // Blocks are worked off in chunks of 4096 frames, here 4096, 4096 and 1808. The times sit on the
  // last frame of a chunk, on the first of the next, and inside the last one.
  for (std::uint32_t t : {0u, 4095u, 4096u, 8191u, 8192u, 9999u}) {
    Rig rig;
    rig.block(10000, {on(t, 60)});
    for (std::uint32_t i = 0; i < t; ++i) ASSERT_EQ(rig.left[i], 0.0f) << t;
    // A cosine starts at its peak, 0.5 here, and velocity 100 scales it by 100/127 x 0.45 + 0.55 =
    // 0.9043, so the first sample is 0.4522. A note one frame early would fail the loop above, and
    // one frame late would fail here.
    EXPECT_NEAR(rig.left[t], 0.5f * (100.0f / 127.0f * 0.45f + 0.55f), 1e-6) << t;
  }
  // An event past the block is handled at its end.
  Rig late;
  late.block(10000, {on(12000, 60)});
  EXPECT_EQ(late.active(), 1u);
  // The voice exists but has not rendered a frame: its event was handled after frame 9999, the
  // last one. It is first heard on frame 0 of the next block.
  EXPECT_EQ(late.left[9999], 0.0f);
  late.block(1);
  EXPECT_NE(late.left[0], 0.0f);
  // level_db 0 to -36 ramps linearly over the first 4096-frame chunk, then holds.
  Rig ramp(dc_tone());
  // This short block starts the player, so the change of level below ramps instead of jumping.
  // Velocity 127 makes the velocity gain 1, and dividing a sample by 0.5 then gives the output
  // gain alone.
  ramp.block(16, {on(0, 60, 127)});
  ASSERT_TRUE(sampled_set_param(*ramp.p, kLevelDb, -36.0));
  ramp.block(10000);
  const float g = std::pow(10.0f, -36.0f / 20.0f);
  // Frame j has taken j + 1 steps of 4096. At 2047 that is exactly half way, a gain of 1 +
  // (0.015849 - 1) / 2 = 0.5079, and 4095 lands on the target itself. The check at 9999 shows that
  // later chunks stay there.
  for (std::size_t j : {0u, 1000u, 2047u, 4095u}) {
    EXPECT_NEAR(ramp.left[j] / 0.5f, 1.0f + (g - 1.0f) * float(j + 1) / 4096.0f, 1e-5) << j;
  }
  EXPECT_NEAR(ramp.left[4095] / 0.5f, 0.015849f, 1e-6);
  EXPECT_NEAR(ramp.left[9999] / 0.5f, 0.015849f, 1e-6);
  // Ramped eight frames at a time on the vector paths: the scalar path's bits, also on a
  // chunk whose length is no multiple of eight.
  auto ramped = [](SimdPath path) {
    // The scope comes before the Rig so that the chosen path is in force for everything the player
    // does, the first block included.
    testing::SimdPathScope scope(path);
    Rig r;
    r.block(16, {on(0, 60, 127)});
    EXPECT_TRUE(sampled_set_param(*r.p, kLevelDb, -20.0));
    // 1003 is 125 x 8 + 3, so three frames are left over after the last group of eight.
    r.block(1003);
    return std::vector<float>(r.left.begin(), r.left.end());
  };
  const auto reference = ramped(SimdPath::Scalar);
  // The vectors are compared for equality, with no tolerance. A vector path that rounds
  // differently, for example by adding in another order, fails.
  for (SimdPath path : testing::simd_paths(SimdPath::Sse2)) EXPECT_EQ(ramped(path), reference);
}

// The tilt's gain at f: the one-pole low-pass L = c / (1 - (1 - c) z^-1) at 700 Hz, the
// highs raised and the lows lowered by 6 dB x tone.
double tilt_db(double f, double tone) {
  // The coefficient is about 0.0876 at 48 kHz.
  const double c = 1.0 - std::exp(-2.0 * std::numbers::pi * 700.0 / kRate);
  // The angle is negative, so z already holds z^-1, the delay of one frame at f.
  const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * f / kRate);
  const std::complex<double> lp = c / (1.0 - (1.0 - c) * z);
  const double up = std::pow(10.0, 6.0 * tone / 20.0), down = std::pow(10.0, -6.0 * tone / 20.0);
  // 1 - lp is what the low-pass leaves over, the highs. At 0 Hz lp is 1 and the gain is `down`, -6
  // dB for tone 1; far above 700 Hz it nears `up`, +6 dB. With tone 0 both factors are 1 and the
  // sum is 1 at every frequency.
  return 20.0 * std::log10(std::abs((1.0 - lp) * up + lp * down));
}

TEST(KeshBlock, ToneTiltsAroundSevenHundredHertz) {
  for (double f : {100.0, 10000.0}) {
    Rig rig(single_tone(f), {{"tone", 1.0}});
    // This block lets the filter settle and its samples are dropped; the next one is measured.
    // 4800 frames hold 10 cycles of 100 Hz and 1000 of 10 kHz, whole numbers, as tone_amplitude
    // requires.
    rig.block(4800, {on(0, 60, 127)});
    rig.block(4800);
    const double measured = 20.0 * std::log10(tone_amplitude(rig.left.data(), 4800, f) / 0.5);
    EXPECT_NEAR(measured, tilt_db(f, 1.0), 0.05) << f;
    // Guards the direction apart from the formula: the low tone must fall and the high tone rise,
    // each by more than 4.5 dB. The factor turns the sign for the high one, so a single comparison
    // serves both.
    EXPECT_LT(measured * (f < 700 ? 1.0 : -1.0), -4.5) << f;
    // Back to 0: the next chunk still filters while the tone ramps down, then plain gain.
    ASSERT_TRUE(sampled_set_param(*rig.p, kTone, 0.0));
    rig.block(256);
    // A state other than zero shows that the filter ran in this block.
    EXPECT_NE(rig.p->tone_state[0], 0.0f);
    rig.block(256);
    // Exactly 0: the state is cleared once the tone has arrived, so a later tilt does not begin
    // from stale samples.
    EXPECT_EQ(rig.p->tone_state[0], 0.0f);
  }
}

TEST(KeshBlock, BlendMixesTwoOutputs) {
  LoadedInstrument built;
  // The layer starts empty because cosine_layer makes samples with one output; the sample with two
  // is added by hand, 1000 Hz on output 0 and 2000 Hz on output 1. The two frequencies let each
  // output be measured in the mix.
  LoadedZone zone = cosine_zone(60, {cosine_layer(1, 127, {}, 0)});
  zone.layers[0].samples.push_back(cosine_sample(1000.0, 48000, 2000.0));
  built.articulations.push_back(articulation("a", ArticulationKind::sustain, {zone}));
  built.output_count = 2;
  Rig rig(finish(std::move(built)), {{"blend", 0.5}});
  rig.block(4800, {on(0, 60, 127)});
  // Half way, both outputs play at 0.7071, the square root of a half, so the summed power stays
  // that of one output alone. A linear blend would give 0.5 each.
  EXPECT_NEAR(tone_amplitude(rig.left.data(), 4800, 1000.0) / 0.5, 0.7071, 1e-4);
  EXPECT_NEAR(tone_amplitude(rig.left.data(), 4800, 2000.0) / 0.5, 0.7071, 1e-4);
  ASSERT_TRUE(sampled_set_param(*rig.p, kBlend, 1.0));
  rig.block(480);
  // A full change takes 1440 frames, 30 ms. After 480 of them a third of the way from 0.5 to 1 is
  // done, which makes 0.6667.
  EXPECT_NEAR(rig.p->blend, 0.5f + 0.5f * 480.0f / 1440.0f, 1e-6);
  // Ten more ramp lengths go by before measuring, so the 4800 frames after them see a settled
  // blend.
  for (int i = 0; i < 10; ++i) rig.block(1440);
  rig.block(4800);
  EXPECT_LT(tone_amplitude(rig.left.data(), 4800, 1000.0), 1e-4);
  EXPECT_NEAR(tone_amplitude(rig.left.data(), 4800, 2000.0) / 0.5, 1.0, 1e-4);
}

TEST(KeshBlock, APublishedInstrumentFadesTheOldNotesWhileNewOnesPlayIt) {
  Rig rig(single_tone(1000.0));
  rig.block(256, {on(0, 60, 127)});
  auto next = single_tone(2000.0);
  // The fixture leaves load_key at its default, so this one needs a value of its own to differ
  // from the first instrument.
  next->load_key = 2;
  // This extra reference lets the test name the instrument after the player has dropped it, and is
  // counted in the use counts below.
  const auto first = rig.p->instrument;
  rig.publish(next);
  rig.block(1200, {on(0, 60, 127)});
  EXPECT_EQ(rig.p->previous, first);
  EXPECT_EQ(rig.p->instrument, next);
  EXPECT_TRUE(rig.p->voices.voices[0].old);
  // 12 ms at 48 kHz are 576 frames, so the gain falls by 1/576 a frame.
  EXPECT_FLOAT_EQ(rig.p->voices.voices[0].fade_rate, 1.0f / 576.0f);
  // The first 480 frames lie inside the fade. They hold 10 cycles of 1000 Hz and 20 of 2000 Hz, so
  // the new note does not leak into the measure of the old one.
  EXPECT_GT(tone_amplitude(rig.left.data(), 480, 1000.0), 0.01);        // still fading
  // Measured from the end of the fade over 576 frames, 12 cycles of the old tone and 24 of the
  // new, again whole numbers.
  EXPECT_LT(tone_amplitude(rig.left.data() + 576, 576, 1000.0), 1e-6);  // gone after 12 ms
  EXPECT_NEAR(tone_amplitude(rig.left.data() + 576, 576, 2000.0), 0.5, 1e-4);
  EXPECT_EQ(rig.active(), 1u);
  EXPECT_EQ(rig.slot(0), 1.0f);
  // A second swap lets the first instrument go into the release ring, not on this thread.
  rig.publish(single_tone(3000.0));
  rig.block(64);
  EXPECT_EQ(rig.p->previous, next);
  EXPECT_EQ(first.use_count(), 2);  // here and in the release ring
  // Draining gives up the ring's reference on the calling thread. That leaves `first` as the sole
  // owner, which the next line confirms.
  EXPECT_EQ(rig.p->slot->released.drain(), 1u);
  EXPECT_EQ(first.use_count(), 1);
  // A key set but not yet delivered shows as pending.
  rig.p->slot->load_key = 99;
  rig.block(16);
  // Slot 0 tells three states apart: 0 without an instrument, 1 when the key in the slot is that
  // of the playing instrument, and 0.5 while another key is awaited.
  EXPECT_EQ(rig.slot(0), 0.5f);
}

// Builds six strings, each a zone from its open note to 24 above, with a round robin slot of its
// own. The ranges overlap, so the player has to choose: 52 can be fret 12 on string 0, fret 7 on
// string 1 or fret 2 on string 2. The plucked and the legato articulation hold the same zones.
std::shared_ptr<LoadedInstrument> two_strings() {
  LoadedInstrument inst;
  std::vector<LoadedZone> zones;
  for (std::uint8_t s = 0; s < 6; ++s) {
    // The same six notes go into string_notes below; the two lists must agree, or the fret worked
    // out for a note would not fit its zone.
    const std::uint8_t open = std::array<std::uint8_t, 6>{40, 45, 50, 55, 59, 64}[s];
    LoadedZone z = cosine_zone(open, {cosine_layer(1, 127, {1000}, s)}, open, static_cast<std::uint8_t>(open + 24));
    z.string = s;
    zones.push_back(std::move(z));
  }
  inst.articulations.push_back(articulation("pluck", ArticulationKind::sustain, zones));
  LoadedArticulation hammer = articulation("hammer", ArticulationKind::legato, zones);
  // Marks the legato articulation as the one for hammered notes; finish then derives the links
  // that lead to it.
  hammer.via = LegatoVia::hammer;
  inst.articulations.push_back(hammer);
  inst.string_count = 6;
  inst.string_notes = {40, 45, 50, 55, 59, 64};
  inst.frets = 24;
  return finish(std::move(inst));
}

TEST(KeshBlock, MeterSlotsAndKeyPeaks) {
  // Without an instrument the block must still run and report 0.
  Rig none(nullptr);
  none.block(64);
  EXPECT_EQ(none.slot(0), 0.0f);
  Rig rig(two_strings());
  // Of the strings that reach 52 the player takes string 2, at 50 + 2, which is what the expected
  // slots below rest on.
  rig.block(256, {on(10, 52)});
  EXPECT_EQ(rig.p->profile, 1);
  EXPECT_EQ(rig.slot(4), 2.0f);   // fret 2
  EXPECT_EQ(rig.slot(10), 3.0f);  // string 2: fret + 1
  EXPECT_GT(rig.slot(18), 0.0f);
  // String 1 is silent and reads 0. A sounding string shows its fret plus one, so that an open
  // string, fret 0, can be told from silence.
  EXPECT_EQ(rig.slot(9), 0.0f);
  EXPECT_EQ(rig.slot(1), 1.0f);
  EXPECT_EQ(rig.slot(25), 2.0f);  // the zone of string 2
  EXPECT_EQ(rig.slot(28), 1.0f);
  EXPECT_GT(rig.slot(3), 0.3f);
  // One block writes one value for each of the 128 keys, so the write count equals the lane's
  // length after the first block.
  const MeterRing& lane = rig.p->meter.tap->lane(0);
  ASSERT_EQ(lane.length(), 128u);
  EXPECT_EQ(lane.write_count(), 128u);
  // Just the key played may have a peak, and the comparison inside EXPECT_EQ also demands that it
  // has one.
  for (std::size_t k = 0; k < 128; ++k) EXPECT_EQ(lane.at(k) > 0.0f, k == 52) << k;
  rig.block(256, {on(0, 40)});  // an open string leaves slot 4
  EXPECT_EQ(rig.slot(4), 2.0f);
  // Slot 8 is string 0, now open, so it reads 0 + 1. Slot 4 keeps the 2 of the fretted note
  // before.
  EXPECT_EQ(rig.slot(8), 1.0f);
  EXPECT_EQ(rig.slot(28), 2.0f);
}

// Live playing with the transport stopped: the chord test counts the frames processed,
// so notes 200 ms apart are no chord and play legato; notes 10 ms apart are one.
TEST(KeshBlock, ChordTestCountsProcessedFrames) {
  for (bool apart : {true, false}) {
    Rig rig(two_strings());
    // The transport stands still at position 0 in every block. A test built on position would take
    // both notes for simultaneous in either case.
    rig.block(256, {on(0, 55)}, true);
    if (apart) {
      // With the block before, 39 x 256 = 9984 frames pass before the second note, 208 ms.
      for (int i = 0; i < 38; ++i) rig.block(256, {}, true);
      rig.block(256, {on(0, 57)}, true);
    } else {
      // 256 + 224 = 480 frames after the first note, exactly 10 ms.
      rig.block(256, {on(224, 57)}, true);
    }
    // String 3 is open at 55. Played apart, 57 takes over that string while 55 is still held
    // beneath it, so the held count is 1. As a chord, 55 keeps the string to itself and 57 has to
    // sound on another one.
    const StringSlot& s = rig.p->fretted.strings[3];
    EXPECT_EQ(s.note, apart ? 57 : 55) << apart;
    EXPECT_EQ(s.held_count, apart ? 1 : 0) << apart;
  }
}

// The same phrase in blocks of 1, 7, 256 and mixed sizes gives the same samples.
TEST(KeshBlock, BlockSizesDoNotChangeTheOutput) {
  // Covers what could depend on block edges: overlapping notes, releases, all notes off in the
  // middle, and a note at full velocity after it.
  const std::vector<MidiEvent> phrase = {on(0, 52), on(300, 55, 90), off(1500, 52), on(2000, 57), off(2900, 55),
                                         cc(3300, 123), on(3400, 59, 127)};
  const auto inst = two_strings();
  auto render = [&](const std::vector<std::size_t>& sizes) {
    // Tone, level and humanize are all away from neutral, so the filter state and the timing
    // variations have to carry over from block to block. Each run builds a new Rig, and the
    // variations must come out the same every time.
    Rig rig(inst, {{"tone", 0.4}, {"level_db", -3.0}, {"humanize", 0.5}});
    std::vector<float> out;
    std::size_t at = 0, k = 0, e = 0;
    while (at < 4096) {
      // The sizes are used in turn and start over at the end of the list. The last block is cut so
      // that the total is exactly 4096 frames.
      const std::size_t n = std::min(sizes[k++ % sizes.size()], 4096 - at);
      std::vector<MidiEvent> events;
      // e is never set back, so each event is sent once, in the block that holds its frame.
      for (; e < phrase.size() && phrase[e].time < at + n; ++e) {
        MidiEvent x = phrase[e];
        // From time in the phrase to time in the block: in blocks of 256 the note at 300 falls in
        // the second one and becomes 300 - 256 = 44.
        x.time -= static_cast<std::uint32_t>(at);
        events.push_back(x);
      }
      rig.block(n, events);
      out.insert(out.end(), rig.left.begin(), rig.left.end());
      out.insert(out.end(), rig.right.begin(), rig.right.end());
      at += n;
    }
    return out;
  };
  // Left and right are interleaved per block; compare channel by channel.
  auto split = [](const std::vector<float>& o, const std::vector<std::size_t>& sizes) {
    // Walks through the same sizes as render, cut in the same way at the end; with another list
    // the pieces would be taken from the wrong places.
    std::vector<float> l, r;
    std::size_t i = 0, k = 0, at = 0;
    while (at < 4096) {
      const std::size_t n = std::min(sizes[k++ % sizes.size()], 4096 - at);
      l.insert(l.end(), o.begin() + i, o.begin() + i + n);
      r.insert(r.end(), o.begin() + i + n, o.begin() + i + 2 * n);
      // A block left n samples of the left channel and then n of the right, so the next one begins
      // 2n further on.
      i += 2 * n;
      at += n;
    }
    // The right channel goes behind the whole left one, in an order that no longer depends on the
    // block sizes.
    l.insert(l.end(), r.begin(), r.end());
    return l;
  };
  const std::vector<std::size_t> whole = {256};
  const auto reference = split(render(whole), whole);
  // Single frames, an odd size, and a mix with a sum of 335, which puts the block edges at ever
  // new places against the phrase. The results must be equal bit for bit.
  for (const std::vector<std::size_t>& sizes : {std::vector<std::size_t>{1}, {7}, {3, 250, 64, 1, 17}}) {
    EXPECT_EQ(split(render(sizes), sizes), reference) << sizes.size();
  }
}

TEST(KeshBlock, ProcessingNeverAllocates) {
  SampledProcessor proc;
  // Preparing and building may allocate, so all of that stays ahead of the counting scope.
  proc.prepare(48000.0f, 1024);
  SampledPlayer& p = proc.player();
  auto publish = [&](std::shared_ptr<const LoadedInstrument> i) {
    // As in Rig, the key is read before the pointer is moved.
    p.slot->load_key = i->load_key;
    p.slot->instrument.store(std::move(i));
  };
  publish(two_strings());
  std::vector<float> l(1024), r(1024);
  const std::vector<MidiEvent> events = {on(0, 52), on(5, 57), on(10, 64, 90, 0), off(500, 57), cc(700, 120)};
  ProcessContext c;
  c.events = events;
  // The first instrument is taken up and its notes are started outside the scope, so that the next
  // instrument has something to replace.
  proc.process(l.data(), r.data(), 1024, c);
  // Building an instrument allocates; it is built and published before the counting begins, and
  // the block inside the scope only picks it up.
  publish(single_tone());
  ProcessContext c2;
  c2.events = events;
  // The map is built here because its entries need memory; inside the scope it is only read.
  const ParamMap map = {{"level_db", -3.0}, {"tone", 0.5}, {"blend", 0.2}};
  {
    testing::AllocationScope scope;
    proc.process(l.data(), r.data(), 1024, c2);  // takes up the second instrument
    (void)proc.set_param(0, -6.0);
    proc.set_params(map);
    proc.reset();                                // lets the first go into the ring
    proc.process(l.data(), r.data(), 1024, c2);
    EXPECT_EQ(scope.counts().allocations, 0u);
    // Frees count as well as allocations. Dropping the last reference to an instrument while
    // processing would free its samples there, so the old one has to go into the release ring.
    EXPECT_EQ(scope.counts().frees, 0u);
  }
  // The first instrument is in the ring and is freed here, outside the scope.
  EXPECT_EQ(p.slot->released.drain(), 1u);
}

// Two looped layers of two round robins on two outputs, with a release sound.
std::shared_ptr<LoadedInstrument> golden_keys() {
  LoadedInstrument inst;
  std::vector<LoadedZone> zones;
  // Each zone covers root - 6 to root + 5, giving 42 to 53, 54 to 65 and 66 to 77: twelve keys
  // each, with neither gap nor overlap.
  for (std::uint8_t root : {48, 60, 72}) {
    LoadedZone z = cosine_zone(root, {}, static_cast<std::uint8_t>(root - 6), static_cast<std::uint8_t>(root + 5));
    for (int layer = 0; layer < 2; ++layer) {
      LoadedLayer l;
      // Velocities 1 to 80 play the first layer and 81 to 127 the second.
      l.vel_lo = layer == 0 ? 1 : 81;
      l.vel_hi = layer == 0 ? 80 : 127;
      // Gives 48, 49, 60, 61, 72 and 73, so no two layers share a round robin counter, and the
      // release layer's 9 is apart from them.
      l.rr_slot = static_cast<std::uint16_t>(root + layer);
      for (int rr = 0; rr < 2; ++rr) {
        // root / 12 is a whole-number division, 5 for root 60, so its second layer plays 200 x 3 +
        // 200 = 800 Hz and then 900 Hz. Within a zone the four samples are 100 Hz apart, which
        // makes a wrong layer or round robin audible in the result.
        const double f = 200.0 * (root / 12 - 2) + 100.0 * (2 * layer + rr);
        LoadedSample smp = cosine_sample(f, 12000, f * 1.5);
        smp.looped = true;
        // The loop is 7017 frames long, not a whole number of cycles for any of these tones. The
        // waveform therefore does not simply repeat, and a change in the loop points alters the
        // expected samples.
        smp.loop_start = 2000;
        smp.loop_end = 9017;
        smp.gain = 0.8f;
        l.samples.push_back(std::move(smp));
      }
      z.layers.push_back(std::move(l));
    }
    zones.push_back(std::move(z));
  }
  inst.articulations.push_back(articulation("sus", ArticulationKind::sustain, zones));
  inst.articulations.push_back(
      articulation("rel", ArticulationKind::release, {cosine_zone(60, {cosine_layer(1, 127, {3100}, 9)}, 0, 127)}));
  inst.output_count = 2;
  return finish(std::move(inst));
}

// Renders the phrase from a new Rig, so the case's parameters hold from the first frame and
// nothing is left over from the case before. Blocks are 256 frames and the last one is not cut, so
// the output is kFrames rounded up to a multiple of 256.
golden::Stereo render_golden(std::shared_ptr<const LoadedInstrument> inst, const std::vector<MidiEvent>& phrase,
                             const golden::Case& c) {
  Rig rig(std::move(inst), c.params);
  golden::Stereo out;
  std::size_t e = 0;
  for (std::size_t at = 0; at < golden::kFrames; at += 256) {
    std::vector<MidiEvent> events;
    for (; e < phrase.size() && phrase[e].time < at + 256; ++e) {
      MidiEvent x = phrase[e];
      // Event times are frames of the phrase and have to be counted from the start of their block.
      x.time -= static_cast<std::uint32_t>(at);
      events.push_back(x);
    }
    rig.block(256, events);
    out.left.insert(out.left.end(), rig.left.begin(), rig.left.end());
    out.right.insert(out.right.end(), rig.right.begin(), rig.right.end());
  }
  return out;
}

const golden::Case kGenericCases[] = {
    {"defaults",
     {},
     false,
     {0.31921262f, -0.24272901f, 0.0986464f, 0.1221536f, -0.25824785f, 0.31822866f,
      -0.25824785f, -0.29924563f, 0.26735523f, -0.09754662f, -0.05378118f, -0.06328425f,
      0.34502932f, -0.25215074f, -0.15944624f, 0.5553399f, -0.6145757f, 0.18494835f,
      0.39640406f, -0.63216335f, 0.3441839f, 0.047483206f, 0.09427142f, -0.1737934f,
      0.4011637f, -0.34686726f, 0.0149202645f, 0.071953f, 0.14071807f, -0.6450207f,
      1.007508f, -0.8680986f, 0.30162174f, 0.14608094f, -0.15868586f, -0.12987922f,
      0.44437847f, -0.49947822f, 0.2361524f, -0.23587719f, 0.48510718f, -0.7615265f,
      0.80057275f, -0.39095294f, -0.17878845f, 0.35217905f, -0.019696355f, -0.4214931f,
      0.6671766f, -0.8124213f, 0.07252841f, -0.4325707f, 0.18600549f, -0.74713266f,
      0.42116067f, -0.17580628f, -0.02963224f, 0.018996745f, 0.7966606f, -0.5288634f,
      0.82572764f, 0.023796886f, -0.33110246f, 0.38822705f, -0.2599408f, -0.39432427f,
      -0.10684404f, -0.27349013f, -0.2082121f, -0.4453954f, 0.9001538f, -1.0466835f,
      1.1084088f, -0.2889049f, 0.5075067f, -0.17985332f, 0.6800866f, -0.5599561f,
      0.49504465f, -0.36123353f, -0.033428162f, -0.510507f, -0.15348487f, -0.14832301f,
      -0.64423573f, 0.74647236f, -0.47166783f, 0.37735605f, 0.6902127f, -0.41649383f,
      0.8335767f, -0.45583978f, 0.5160787f, -0.709245f, 0.54963005f, -0.7624198f,
      0.562992f, -0.4048181f, 0.698572f, -0.72415084f, 0.6498722f, -0.5962167f,
      -0.02238758f, 0.15859982f, -0.082835466f, 0.36643806f, 0.3968544f, 0.13858667f,
      0.36622557f, -0.3686605f, 0.089552484f, -0.91455233f, -0.1825365f, -0.6302587f,
      -0.16163196f, 0.024421804f, 0.47532076f, 0.27253854f, 0.6995263f, 0.408913f,
      -0.036413357f, 0.40713745f, -0.7147756f, 0.18024096f, -0.6894833f, -0.013093837f,
      -0.032500356f, -0.35593444f}},
    {"dark and quieter",
     {{"level_db", -6.0}, {"tone", -1.0}},
     false,
     {0.10111137f, -0.10305121f, -0.038799874f, 0.18925875f, -0.2462447f, 0.21294644f,
      -0.11373005f, -0.24674693f, 0.37515223f, -0.26964313f, 0.013893998f, 0.10735416f,
      -0.0059736613f, -0.015955126f, -0.073809445f, 0.23802836f, -0.3381055f, 0.11964958f,
      0.2532267f, -0.47100314f, 0.3608626f, -0.025762498f, -0.096066274f, 0.0880781f,
      0.11813831f, -0.2587096f, 0.23046532f, -0.18558134f, 0.19203919f, -0.38305685f,
      0.6232852f, -0.5655131f, 0.2614642f, 0.10058498f, -0.21965773f, 0.03691864f,
      0.31700662f, -0.5158946f, 0.42929268f, -0.30392176f, 0.268082f, -0.3159251f,
      0.41469017f, -0.24878614f, -0.03998201f, 0.1838479f, -0.04137451f, -0.25957254f,
      0.6346181f, -0.6435888f, 0.29056013f, -0.16011487f, -0.014649709f, -0.24415222f,
      0.23409499f, -0.26746175f, 0.059178837f, -0.024482584f, 0.25780803f, -0.24010159f,
      0.45076096f, -0.017525075f, -0.20721756f, 0.41225722f, -0.22575346f, -0.1569468f,
      0.21728261f, -0.42211032f, 0.1402947f, -0.38517156f, 0.54687506f, -0.756f,
      0.7691722f, -0.39036283f, 0.26532403f, -0.017965682f, 0.30937916f, -0.2682881f,
      0.33893272f, -0.085996754f, -0.123392396f, 0.030277403f, -0.14204542f, -0.095617115f,
      -0.21596983f, 0.19177409f, -0.25664142f, 0.08653519f, 0.35770792f, -0.37952054f,
      0.57534117f, -0.31111112f, 0.34458354f, -0.2847915f, 0.33087093f, -0.37095192f,
      0.24619348f, -0.107066914f, 0.15024519f, -0.16209388f, 0.22874565f, -0.25073713f,
      0.03240685f, -0.010889386f, 0.00025947762f, -0.024245115f, 0.35383752f, -0.22635283f,
      0.46288657f, -0.36305666f, 0.35851702f, -0.5495307f, 0.20212586f, -0.4254546f,
      -0.03850182f, -0.0053598345f, -0.031449534f, 0.23134388f, 0.042600647f, 0.37676334f,
      -0.20622738f, 0.4534619f, -0.42443863f, 0.28178328f, -0.33977738f, 0.045937415f,
      -0.033709858f, -0.2231009f}},
    {"second output, short release",
     {{"blend", 0.7}, {"release_ms", 30.0}, {"release_noise", 1.0}},
     false,
     {0.42934f, -0.35835174f, 0.13267912f, 0.11094839f, -0.34734258f, 0.42692292f,
      -0.34734258f, -0.0703066f, 0.23846999f, -0.2734752f, 0.3222562f, -0.2638573f,
      0.33928785f, -0.012656108f, -0.17624266f, 0.6136811f, -0.35261458f, 0.31414515f,
      0.4530908f, -0.35380664f, 0.6527486f, -0.05507967f, 0.62514055f, 0.306636f,
      -0.048130944f, 0.22237796f, 0.31691834f, 0.52517205f, 0.18498266f, -0.353613f,
      1.3167127f, -0.23532312f, 0.27973065f, 0.30990666f, 0.29498142f, 0.6524336f,
      0.035644956f, 0.10846189f, 0.8012787f, 0.12239149f, 0.56463504f, -0.36253414f,
      1.0531746f, 0.31250656f, -0.2683895f, 0.67567027f, 0.34531963f, 0.3816136f,
      0.3329038f, -0.3254332f, 0.6139856f, -0.015218347f, -0.015169129f, -0.23527306f,
      0.66059524f, 0.26621073f, -0.02352281f, -0.10001239f, 1.0854466f, 0.36988637f,
      -0.06390473f, 0.3816374f, 0.49313748f, 0.030072644f, -0.318111f, 0.011838049f,
      -0.09705728f, -0.029066503f, -0.12703323f, -0.5271276f, 0.62440056f, -0.00042766333f,
      -0.01041548f, -0.14661911f, 0.9375182f, -0.25860724f, -0.25311008f, 0.14545134f,
      0.21900904f, -0.43210417f, -0.01368551f, -0.7099052f, -0.41654012f, 0.06654316f,
      -0.7576692f, 0.2746244f, 0.5429155f, -0.01902254f, -0.423286f, 0.3278155f,
      1.0827444f, -0.53711164f, 0.024086654f, -0.49776793f, 0.018322483f, 0.27008796f,
      0.17747943f, -0.75843513f, 0.5414911f, -0.10450078f, -0.02773811f, -0.03643418f,
      -0.015893936f, -0.40704685f, 0.038975615f, 0.90648264f, -0.03287515f, 0.19843933f,
      0.29298332f, -0.43996298f, 0.17684853f, -0.21106845f, -0.9847409f, -0.50301003f,
      0.16161478f, 0.025015399f, 0.31639516f, 0.4615528f, 0.119473025f, 0.3758933f,
      0.6526958f, 0.041328143f, -0.95383245f, 0.30595118f, -0.6926336f, 0.038541816f,
      0.39227605f, -0.5917976f}},
    {"humanized, hard curve",
     {{"humanize", 1.0}, {"vel_curve", 0.5}},
     false,
     {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.3412631f,
      -0.30237323f, 0.28276843f, -0.20613821f, 0.17595091f, -0.074673876f, 0.039049845f,
      0.069563724f, -0.10452338f, 0.20190215f, 0.0010723025f, 0.62577987f, -0.52082396f,
      0.006026566f, -0.17333527f, 0.6855011f, -0.4667173f, -0.09615356f, -0.08933592f,
      0.5137413f, -0.15962872f, -0.3625345f, 0.115214705f, 0.22976224f, 0.19199002f,
      -0.62309694f, 0.300415f, 0.020523f, 0.43580958f, -0.70673096f, 0.3059344f,
      0.014111829f, 0.4563403f, -0.5510425f, 0.08930679f, 0.19853011f, 0.2831406f,
      -0.24317011f, -0.24473582f, 0.4300306f, 0.070095345f, 0.036816154f, -0.42358798f,
      0.39930362f, -0.09558537f, -0.14712183f, -0.76092654f, 0.13458495f, -0.020227581f,
      -0.063678175f, -0.39925307f, 0.22621182f, 0.9866112f, -0.26481736f, 0.20777941f,
      0.0772925f, 0.464147f, 0.17342213f, -0.46379268f, -0.2880507f, 0.51687753f,
      -0.6399528f, -0.0051804483f, -0.7402818f, 0.53273153f, 0.19528306f, -0.48365685f,
      0.4080336f, 0.28812894f, 0.6206642f, 0.02332253f, -0.57613313f, 0.9314853f,
      -0.08299683f, -0.36817336f, -0.10443652f, -0.5809282f, 0.4641912f, -0.68663263f,
      -0.3484525f, 0.5253794f, -0.12506749f, 0.91773736f, -0.4403131f, 0.60296327f,
      0.49122944f, -0.21496703f, 0.06993453f, -0.1289088f, -0.05160795f, 0.16270459f,
      -0.44408113f, 0.35936671f, 0.20125082f, -0.26995856f, 0.29937154f, -0.7987424f,
      0.62205994f, -0.36138174f, 0.1387075f, 0.46057606f, 0.10098088f, 0.77386236f,
      -0.2148984f, 0.023301408f, -0.1966343f, -0.5239907f, -0.5468204f, -0.34629902f,
      -0.47598964f, 0.6455784f, -0.30513078f, 0.97836614f, 0.14309488f, 0.63691735f,
      0.14163728f, -0.18062912f, -0.0878889f, -0.27492705f, -0.34721774f, -0.11870304f,
      -0.14730513f, 0.07101293f}},
};

// The first value is 0.5 x 0.9043 = 0.4522 for velocity 100; the case with tone 0.6 multiplies it
// by 1.4389, the tilt's response to the first sample. The case without legato shares its first 47
// values with the defaults and parts from them when the second note is plucked instead of
// hammered. The case with a locked string follows the defaults for its first 94 values.
const golden::Case kFrettedCases[] = {
    {"defaults",
     {},
     false,
     {0.45216537f, -0.07093425f, -0.45206296f, 0.08041855f, 0.45175618f, -0.089873664f,
      -0.4512454f, 0.09928663f, 0.45053127f, -0.10864449f, -0.44961432f, 0.117934555f,
      0.44849503f, -0.1271741f, -0.4471716f, 0.1363718f, 0.4456419f, -0.14551584f,
      -0.44390875f, 0.15459427f, 0.44197515f, -0.16359526f, -0.4398442f, 0.17250688f,
      0.4375189f, -0.18133916f, -0.43499902f, 0.19010738f, 0.4322781f, -0.19879942f,
      -0.42935926f, 0.20740302f, 0.42624617f, -0.215906f, -0.42294252f, 0.22429605f,
      0.41945216f, -0.2325753f, -0.41577595f, 0.24076389f, 0.4119039f, -0.24885252f,
      -0.40783966f, 0.25683102f, 0.40358946f, -0.264689f, -0.39915916f, 0.2867265f,
      0.5280856f, -0.22296861f, -0.62782496f, -0.2104314f, 0.100088716f, 0.15819147f,
      0.25151697f, 0.2736334f, -0.085493565f, -0.54842466f, -0.34730488f, 0.30737466f,
      0.49155337f, 0.21864213f, -0.12830696f, -0.44930992f, -0.33747327f, 0.14566195f,
      0.4161113f, 0.32508525f, -0.017345367f, -0.42288205f, -0.40129343f, 0.035536014f,
      0.35957143f, 0.39258796f, 0.09468604f, -0.37030435f, -0.44029483f, -0.07679324f,
      0.28078339f, 0.43580398f, 0.20085415f, -0.2948241f, -0.45207658f, -0.18436942f,
      0.18463856f, 0.4520706f, 0.29460022f, -0.20111865f, -0.43588224f, -0.28055254f,
      0.07708394f, 0.4403618f, 0.370135f, -0.09497462f, -0.27141887f, 0.12282106f,
      0.34023982f, 0.26123816f, -0.018711567f, -0.3455927f, -0.3242848f, 0.033465505f,
      0.295246f, 0.31705537f, 0.057155162f, -0.31271988f, -0.332003f, 0.0037861466f,
      0.27429366f, 0.30218595f, 0.054954886f, -0.30354375f, -0.32858407f, -0.003836602f,
      0.2680775f, 0.3117066f, 0.07248902f, -0.29973286f, -0.3449422f, -0.030510709f,
      0.25710475f, 0.33788335f, 0.11098866f, -0.26931018f, -0.33741525f, -0.08638084f,
      0.17128956f, 0.29920503f}},
    {"every note plucked",
     {{"legato", 0.0}},
     false,
     {0.45216537f, -0.07093425f, -0.45206296f, 0.08041855f, 0.45175618f, -0.089873664f,
      -0.4512454f, 0.09928663f, 0.45053127f, -0.10864449f, -0.44961432f, 0.117934555f,
      0.44849503f, -0.1271741f, -0.4471716f, 0.1363718f, 0.4456419f, -0.14551584f,
      -0.44390875f, 0.15459427f, 0.44197515f, -0.16359526f, -0.4398442f, 0.17250688f,
      0.4375189f, -0.18133916f, -0.43499902f, 0.19010738f, 0.4322781f, -0.19879942f,
      -0.42935926f, 0.20740302f, 0.42624617f, -0.215906f, -0.42294252f, 0.22429605f,
      0.41945216f, -0.2325753f, -0.41577595f, 0.24076389f, 0.4119039f, -0.24885252f,
      -0.40783966f, 0.25683102f, 0.40358946f, -0.264689f, -0.39915916f, 0.62950844f,
      0.36234796f, -0.5400223f, -0.8418213f, -0.09445119f, 0.37383294f, -0.0713478f,
      0.071303785f, 0.7053858f, 0.42849863f, -0.49410602f, -0.8147099f, -0.10485184f,
      0.26650685f, -0.17821305f, 0.07910612f, 0.75811f, 0.46988708f, -0.40849042f,
      -0.7249236f, -0.15654266f, 0.095314726f, -0.21104644f, 0.15709232f, 0.7064338f,
      0.4439402f, -0.25853947f, -0.59055865f, -0.22543642f, -0.068709865f, -0.23878534f,
      0.19278769f, 0.64995897f, 0.44129586f, -0.119417235f, -0.47093835f, -0.26669288f,
      -0.19689533f, -0.2764557f, 0.19089845f, 0.58758044f, 0.4506653f, 0.0071056783f,
      -0.3598927f, -0.28201276f, -0.29433796f, -0.31947154f, 0.40427768f, 0.7051064f,
      -0.024338156f, 0.41615033f, -0.009903088f, -0.7571618f, -0.12078221f, -0.17691784f,
      -0.37842864f, 0.7393552f, 0.7017833f, -0.28840083f, 0.105039105f, -0.013468757f,
      -0.8217933f, -0.040721208f, 0.27052045f, -0.19958344f, 0.58812994f, 0.36886525f,
      -0.52868867f, 0.19271001f, -0.01250501f, -0.76362425f, 0.21911842f, 0.35769707f,
      -0.23754725f, 0.45320034f, 0.2576206f, -0.50384253f, 0.035483345f, -0.05772309f,
      -0.4662171f, 0.3384527f}},
    {"slides",
     {{"slide_ms", 80.0}, {"tone", 0.6}},
     false,
     {0.65061474f, 0.07956909f, -0.56719136f, -0.062081486f, 0.5705625f, 0.04963775f,
      -0.5734285f, -0.03715819f, 0.57603675f, 0.02467607f, -0.57838595f, -0.012210861f,
      0.58047545f, -0.00026224554f, -0.5823009f, 0.012757629f, 0.58385676f, -0.025259614f,
      -0.5851455f, 0.037751615f, 0.58616954f, -0.050216377f, -0.5869322f, 0.062635586f,
      0.5874364f, -0.07502291f, -0.5876806f, 0.087401785f, 0.58765256f, -0.09975591f,
      -0.58735484f, 0.11206812f, 0.5867908f, -0.12432058f, -0.5859644f, 0.13649432f,
      0.5848799f, -0.14859119f, -0.5835374f, 0.16064113f, 0.58191985f, -0.17263168f,
      -0.5800301f, 0.18454856f, 0.5778751f, -0.1963766f, -0.57546186f, 0.22721411f,
      0.753803f, -0.06360705f, -0.749002f, -0.4294373f, 0.031395793f, 0.17860715f,
      0.29610702f, 0.43788967f, 0.05714345f, -0.6815623f, -0.5981892f, 0.2382178f,
      0.61970395f, 0.42149106f, -0.016531572f, -0.5592318f, -0.5369375f, 0.039282463f,
      0.47301042f, 0.5256334f, 0.13360462f, -0.48752323f, -0.58690286f, -0.10988715f,
      0.36691153f, 0.58124274f, 0.27404624f, -0.3857525f, -0.60057425f, -0.25226793f,
      0.23810634f, 0.6008952f, 0.3975272f, -0.26012385f, -0.5771191f, -0.37904063f,
      0.094588324f, 0.58338964f, 0.49642238f, -0.11842133f, -0.51794684f, -0.48238513f,
      -0.05476503f, 0.52977943f, 0.5646279f, 0.03060472f, -0.3975399f, 0.040166534f,
      0.38858452f, 0.42460218f, 0.10269481f, -0.40011504f, -0.47605702f, -0.083398655f,
      0.3032636f, 0.4712352f, 0.19788674f, -0.33920917f, -0.47006428f, -0.11778754f,
      0.2750722f, 0.44890216f, 0.19018945f, -0.3285414f, -0.46334183f, -0.12647715f,
      0.26432925f, 0.45751715f, 0.2133415f, -0.31662446f, -0.47782007f, -0.1638535f,
      0.24011032f, 0.48302466f, 0.26420203f, -0.26615486f, -0.44926715f, -0.22082186f,
      0.12818722f, 0.4026712f}},
    {"second string",
     {{"fret_noise", 1.0}, {"string_lock", 2.0}},
     false,
     {0.45216537f, -0.07093425f, -0.45206296f, 0.08041855f, 0.45175618f, -0.089873664f,
      -0.4512454f, 0.09928663f, 0.45053127f, -0.10864449f, -0.44961432f, 0.117934555f,
      0.44849503f, -0.1271741f, -0.4471716f, 0.1363718f, 0.4456419f, -0.14551584f,
      -0.44390875f, 0.15459427f, 0.44197515f, -0.16359526f, -0.4398442f, 0.17250688f,
      0.4375189f, -0.18133916f, -0.43499902f, 0.19010738f, 0.4322781f, -0.19879942f,
      -0.42935926f, 0.20740302f, 0.42624617f, -0.215906f, -0.42294252f, 0.22429605f,
      0.41945216f, -0.2325753f, -0.41577595f, 0.24076389f, 0.4119039f, -0.24885252f,
      -0.40783966f, 0.25683102f, 0.40358946f, -0.264689f, -0.39915916f, 0.2867265f,
      0.5280856f, -0.22296861f, -0.62782496f, -0.2104314f, 0.100088716f, 0.15819147f,
      0.25151697f, 0.2736334f, -0.085493565f, -0.54842466f, -0.34730488f, 0.30737466f,
      0.49155337f, 0.21864213f, -0.12830696f, -0.44930992f, -0.33747327f, 0.14566195f,
      0.4161113f, 0.32508525f, -0.017345367f, -0.42288205f, -0.40129343f, 0.035536014f,
      0.35957143f, 0.39258796f, 0.09468604f, -0.37030435f, -0.44029483f, -0.07679324f,
      0.28078339f, 0.43580398f, 0.20085415f, -0.2948241f, -0.45207658f, -0.18436942f,
      0.18463856f, 0.4520706f, 0.29460022f, -0.20111865f, -0.43588224f, -0.28055254f,
      0.07708394f, 0.4403618f, 0.370135f, -0.09497462f, -0.14892714f, -0.172803f,
      -0.5228402f, 0.69825625f, 0.6665844f, -0.4663812f, -0.08148323f, -0.22940601f,
      -0.63298094f, 0.6344965f, 0.677727f, -0.36429578f, 0.031167895f, -0.19852446f,
      -0.69182646f, 0.49877757f, 0.58749f, -0.31261623f, 0.14756249f, -0.12152614f,
      -0.7063507f, 0.3936554f, 0.4991266f, -0.29562792f, 0.229798f, -0.0447703f,
      -0.6955145f, 0.31847745f, 0.41857004f, -0.2816549f, 0.26360393f, 0.003721714f,
      -0.59778106f, 0.21606338f}},
};

TEST(KeshBlock, GoldenOutputs) {
  // Velocities lie on both sides of the split at 80, so both layers sound. 60, 64 and 55 fall in
  // the middle zone and 67 and 72 in the top one, and repeated notes in a zone and layer move its
  // round robin on.
  const std::vector<MidiEvent> keys = {on(0, 60, 70), on(200, 64, 110), on(700, 67, 90), off(1500, 60),
                                       on(1800, 55, 127), off(2400, 64), on(2600, 72, 40), off(3000, 67)};
  // Shared by all the cases, which is possible because a Rig takes it as const; round robin
  // positions and voices belong to the player.
  const auto generic = golden_keys();
  golden::check("sampled (generic)", kGenericCases,
                [&](const golden::Case& c) { return render_golden(generic, keys, c); });
  // Notes over 30 ms apart: overlapping ones on a string play legato.
  const std::vector<MidiEvent> riff = {on(0, 52), on(1500, 54), off(2000, 52), on(3000, 59, 120), off(3300, 54),
                                       off(3900, 59)};
  // 54 enters 1500 frames after 52, which is 31.25 ms and just outside the chord time, while 52 is
  // held until 2000. Moving the notes closer together would make them a chord, and the legato path
  // would no longer be covered.
  const auto guitar = two_strings();
  golden::check("sampled (fretted)", kFrettedCases,
                [&](const golden::Case& c) { return render_golden(guitar, riff, c); });
}

}  // namespace brovane::sampled::process_test
