// Kesh's blocks: instruments published into the slot as the loader would, events at their
// frames, the output stage and the meter tap.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/devices/sampled/player/player.hpp"
#include "engine/devices/sampled/sampled_processor.hpp"
#include "tests/devices/sampled/player_fixtures.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane::sampled::process_test {

using namespace player_fixtures;

MidiEvent on(std::uint32_t t, std::uint8_t key, std::uint8_t vel = 100, std::uint8_t channel = 0) {
  return MidiEvent{t, static_cast<std::uint8_t>(0x90 | channel), key, vel};
}
MidiEvent off(std::uint32_t t, std::uint8_t key) { return MidiEvent{t, 0x80, key, 0}; }
MidiEvent cc(std::uint32_t t, std::uint8_t n) { return MidiEvent{t, 0xB0, n, 0}; }

struct Rig {
  std::unique_ptr<SampledPlayer> p = sampled_new();
  std::vector<float> left, right;
  std::uint64_t position = 0;

  explicit Rig(std::shared_ptr<const LoadedInstrument> inst = single_tone(), ParamMap params = {}) {
    sampled_set_sample_rate(*p, static_cast<float>(kRate));
    sampled_set_params(*p, params);
    publish(std::move(inst));
  }
  void publish(std::shared_ptr<const LoadedInstrument> inst) {
    p->slot->load_key = inst ? inst->load_key : 0;
    p->slot->instrument.store(std::move(inst));
  }
  // One block; the transport moves on unless `stopped`.
  void block(std::size_t n, std::vector<MidiEvent> events = {}, bool stopped = false) {
    left.assign(n, 0.0f);
    right.assign(n, 0.0f);
    ProcessContext c;
    c.events = events;
    c.position = position;
    sampled_process(*p, left, right, c);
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
  built.articulations.push_back(articulation("a", ArticulationKind::sustain, {cosine_zone(60, {cosine_layer(1, 127, {1000}, 0)}, 30, 90)}));
  built.articulations.push_back(articulation("b", ArticulationKind::sustain, {cosine_zone(60, {cosine_layer(1, 127, {2000}, 1)}, 30, 90)}));
  built.articulations.push_back(articulation("hit", ArticulationKind::oneshot, {cosine_zone(60, {cosine_layer(1, 127, {3000}, 2)}, 30, 90)}));
  built.articulations[1].keyswitch = 24;
  built.articulations[2].keyswitch = 25;
  Rig rig(finish(std::move(built)));
  rig.block(256, {on(0, 24), off(10, 24)});
  EXPECT_EQ(rig.active(), 0u);
  EXPECT_EQ(rig.p->articulation, 1u);
  EXPECT_EQ(rig.slot(2), 1.0f);
  rig.block(256, {on(0, 60), on(100, 60, 0)});  // velocity 0: a note-off
  ASSERT_EQ(rig.active(), 1u);
  EXPECT_TRUE(rig.p->voices.voices[0].releasing);
  EXPECT_EQ(rig.slot(24), 1.0f);

  // All notes off lets a one-shot finish; all sound off stops everything within 5 ms.
  Rig two(rig.p->instrument);
  two.block(256, {on(0, 61), on(1, 25), on(2, 62), cc(3, 123)});
  ASSERT_EQ(two.active(), 2u);
  EXPECT_TRUE(two.p->voices.voices[0].releasing);
  EXPECT_EQ(two.p->voices.voices[1].kind, ArticulationKind::oneshot);
  EXPECT_FALSE(two.p->voices.voices[1].releasing);
  two.block(256, {cc(8, 120)});
  EXPECT_EQ(two.active(), 0u);
  for (std::size_t i = 8 + 241; i < 256; ++i) ASSERT_EQ(two.left[i], 0.0f) << i;
  EXPECT_NE(two.left[8 + 238], 0.0f);
}

TEST(KeshBlock, LongBlocksRunInChunksAndEventsStartOnTheirFrame) {
  for (std::uint32_t t : {0u, 4095u, 4096u, 8191u, 8192u, 9999u}) {
    Rig rig;
    rig.block(10000, {on(t, 60)});
    for (std::uint32_t i = 0; i < t; ++i) ASSERT_EQ(rig.left[i], 0.0f) << t;
    EXPECT_NEAR(rig.left[t], 0.5f * (100.0f / 127.0f * 0.45f + 0.55f), 1e-6) << t;
  }
  // An event past the block is handled at its end.
  Rig late;
  late.block(10000, {on(12000, 60)});
  EXPECT_EQ(late.active(), 1u);
  EXPECT_EQ(late.left[9999], 0.0f);
  late.block(1);
  EXPECT_NE(late.left[0], 0.0f);
  // level_db 0 to -36 ramps linearly over the first 4096-frame chunk, then holds.
  Rig ramp(dc_tone());
  ramp.block(16, {on(0, 60, 127)});
  ASSERT_TRUE(sampled_set_param(*ramp.p, kLevelDb, -36.0));
  ramp.block(10000);
  const float g = std::pow(10.0f, -36.0f / 20.0f);
  for (std::size_t j : {0u, 1000u, 2047u, 4095u}) {
    EXPECT_NEAR(ramp.left[j] / 0.5f, 1.0f + (g - 1.0f) * float(j + 1) / 4096.0f, 1e-5) << j;
  }
  EXPECT_NEAR(ramp.left[4095] / 0.5f, 0.015849f, 1e-6);
  EXPECT_NEAR(ramp.left[9999] / 0.5f, 0.015849f, 1e-6);
}

// The tilt's gain at f: the one-pole low-pass L = c / (1 - (1 - c) z^-1) at 700 Hz, the
// highs raised and the lows lowered by 6 dB x tone.
double tilt_db(double f, double tone) {
  const double c = 1.0 - std::exp(-2.0 * std::numbers::pi * 700.0 / kRate);
  const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * f / kRate);
  const std::complex<double> lp = c / (1.0 - (1.0 - c) * z);
  const double up = std::pow(10.0, 6.0 * tone / 20.0), down = std::pow(10.0, -6.0 * tone / 20.0);
  return 20.0 * std::log10(std::abs((1.0 - lp) * up + lp * down));
}

TEST(KeshBlock, ToneTiltsAroundSevenHundredHertz) {
  for (double f : {100.0, 10000.0}) {
    Rig rig(single_tone(f), {{"tone", 1.0}});
    rig.block(4800, {on(0, 60, 127)});
    rig.block(4800);
    const double measured = 20.0 * std::log10(tone_amplitude(rig.left.data(), 4800, f) / 0.5);
    EXPECT_NEAR(measured, tilt_db(f, 1.0), 0.05) << f;
    EXPECT_LT(measured * (f < 700 ? 1.0 : -1.0), -4.5) << f;
    // Back to 0: the next chunk still filters while the tone ramps down, then plain gain.
    ASSERT_TRUE(sampled_set_param(*rig.p, kTone, 0.0));
    rig.block(256);
    EXPECT_NE(rig.p->tone_state[0], 0.0f);
    rig.block(256);
    EXPECT_EQ(rig.p->tone_state[0], 0.0f);
  }
}

TEST(KeshBlock, BlendMixesTwoOutputs) {
  LoadedInstrument built;
  LoadedZone zone = cosine_zone(60, {cosine_layer(1, 127, {}, 0)});
  zone.layers[0].samples.push_back(cosine_sample(1000.0, 48000, 2000.0));
  built.articulations.push_back(articulation("a", ArticulationKind::sustain, {zone}));
  built.output_count = 2;
  Rig rig(finish(std::move(built)), {{"blend", 0.5}});
  rig.block(4800, {on(0, 60, 127)});
  EXPECT_NEAR(tone_amplitude(rig.left.data(), 4800, 1000.0) / 0.5, 0.7071, 1e-4);
  EXPECT_NEAR(tone_amplitude(rig.left.data(), 4800, 2000.0) / 0.5, 0.7071, 1e-4);
  ASSERT_TRUE(sampled_set_param(*rig.p, kBlend, 1.0));
  rig.block(480);
  EXPECT_NEAR(rig.p->blend, 0.5f + 0.5f * 480.0f / 1440.0f, 1e-6);
  for (int i = 0; i < 10; ++i) rig.block(1440);
  rig.block(4800);
  EXPECT_LT(tone_amplitude(rig.left.data(), 4800, 1000.0), 1e-4);
  EXPECT_NEAR(tone_amplitude(rig.left.data(), 4800, 2000.0) / 0.5, 1.0, 1e-4);
}

TEST(KeshBlock, APublishedInstrumentFadesTheOldNotesWhileNewOnesPlayIt) {
  Rig rig(single_tone(1000.0));
  rig.block(256, {on(0, 60, 127)});
  auto next = single_tone(2000.0);
  next->load_key = 2;
  const auto first = rig.p->instrument;
  rig.publish(next);
  rig.block(1200, {on(0, 60, 127)});
  EXPECT_EQ(rig.p->previous, first);
  EXPECT_EQ(rig.p->instrument, next);
  EXPECT_TRUE(rig.p->voices.voices[0].old);
  EXPECT_FLOAT_EQ(rig.p->voices.voices[0].fade_rate, 1.0f / 576.0f);
  EXPECT_GT(tone_amplitude(rig.left.data(), 480, 1000.0), 0.01);        // still fading
  EXPECT_LT(tone_amplitude(rig.left.data() + 576, 576, 1000.0), 1e-6);  // gone after 12 ms
  EXPECT_NEAR(tone_amplitude(rig.left.data() + 576, 576, 2000.0), 0.5, 1e-4);
  EXPECT_EQ(rig.active(), 1u);
  EXPECT_EQ(rig.slot(0), 1.0f);
  // A second swap lets the first instrument go into the release ring, not on this thread.
  rig.publish(single_tone(3000.0));
  rig.block(64);
  EXPECT_EQ(rig.p->previous, next);
  EXPECT_EQ(first.use_count(), 2);  // here and in the release ring
  EXPECT_EQ(rig.p->slot->released.drain(), 1u);
  EXPECT_EQ(first.use_count(), 1);
  // A key set but not yet delivered shows as pending.
  rig.p->slot->load_key = 99;
  rig.block(16);
  EXPECT_EQ(rig.slot(0), 0.5f);
}

std::shared_ptr<LoadedInstrument> two_strings() {
  LoadedInstrument inst;
  std::vector<LoadedZone> zones;
  for (std::uint8_t s = 0; s < 6; ++s) {
    const std::uint8_t open = std::array<std::uint8_t, 6>{40, 45, 50, 55, 59, 64}[s];
    LoadedZone z = cosine_zone(open, {cosine_layer(1, 127, {1000}, s)}, open, static_cast<std::uint8_t>(open + 24));
    z.string = s;
    zones.push_back(std::move(z));
  }
  inst.articulations.push_back(articulation("pluck", ArticulationKind::sustain, zones));
  LoadedArticulation hammer = articulation("hammer", ArticulationKind::legato, zones);
  hammer.via = LegatoVia::hammer;
  inst.articulations.push_back(hammer);
  inst.string_count = 6;
  inst.string_notes = {40, 45, 50, 55, 59, 64};
  inst.frets = 24;
  return finish(std::move(inst));
}

TEST(KeshBlock, MeterSlotsAndKeyPeaks) {
  Rig none(nullptr);
  none.block(64);
  EXPECT_EQ(none.slot(0), 0.0f);
  Rig rig(two_strings());
  rig.block(256, {on(10, 52)});
  EXPECT_EQ(rig.p->profile, 1);
  EXPECT_EQ(rig.slot(4), 2.0f);   // fret 2
  EXPECT_EQ(rig.slot(10), 3.0f);  // string 2: fret + 1
  EXPECT_GT(rig.slot(18), 0.0f);
  EXPECT_EQ(rig.slot(9), 0.0f);
  EXPECT_EQ(rig.slot(1), 1.0f);
  EXPECT_EQ(rig.slot(25), 2.0f);  // the zone of string 2
  EXPECT_EQ(rig.slot(28), 1.0f);
  EXPECT_GT(rig.slot(3), 0.3f);
  const MeterRing& lane = rig.p->meter.tap->lane(0);
  ASSERT_EQ(lane.length(), 128u);
  EXPECT_EQ(lane.write_count(), 128u);
  for (std::size_t k = 0; k < 128; ++k) EXPECT_EQ(lane.at(k) > 0.0f, k == 52) << k;
  rig.block(256, {on(0, 40)});  // an open string leaves slot 4
  EXPECT_EQ(rig.slot(4), 2.0f);
  EXPECT_EQ(rig.slot(8), 1.0f);
  EXPECT_EQ(rig.slot(28), 2.0f);
}

// Live playing with the transport stopped: the chord test counts the frames processed,
// so notes 200 ms apart are no chord and play legato; notes 10 ms apart are one.
TEST(KeshBlock, ChordTestCountsProcessedFrames) {
  for (bool apart : {true, false}) {
    Rig rig(two_strings());
    rig.block(256, {on(0, 55)}, true);
    if (apart) {
      for (int i = 0; i < 38; ++i) rig.block(256, {}, true);
      rig.block(256, {on(0, 57)}, true);
    } else {
      rig.block(256, {on(224, 57)}, true);
    }
    const StringSlot& s = rig.p->fretted.strings[3];
    EXPECT_EQ(s.note, apart ? 57 : 55) << apart;
    EXPECT_EQ(s.held_count, apart ? 1 : 0) << apart;
  }
}

// The same phrase in blocks of 1, 7, 256 and mixed sizes gives the same samples.
TEST(KeshBlock, BlockSizesDoNotChangeTheOutput) {
  const std::vector<MidiEvent> phrase = {on(0, 52), on(300, 55, 90), off(1500, 52), on(2000, 57), off(2900, 55),
                                         cc(3300, 123), on(3400, 59, 127)};
  const auto inst = two_strings();
  auto render = [&](const std::vector<std::size_t>& sizes) {
    Rig rig(inst, {{"tone", 0.4}, {"level_db", -3.0}, {"humanize", 0.5}});
    std::vector<float> out;
    std::size_t at = 0, k = 0, e = 0;
    while (at < 4096) {
      const std::size_t n = std::min(sizes[k++ % sizes.size()], 4096 - at);
      std::vector<MidiEvent> events;
      for (; e < phrase.size() && phrase[e].time < at + n; ++e) {
        MidiEvent x = phrase[e];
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
    std::vector<float> l, r;
    std::size_t i = 0, k = 0, at = 0;
    while (at < 4096) {
      const std::size_t n = std::min(sizes[k++ % sizes.size()], 4096 - at);
      l.insert(l.end(), o.begin() + i, o.begin() + i + n);
      r.insert(r.end(), o.begin() + i + n, o.begin() + i + 2 * n);
      i += 2 * n;
      at += n;
    }
    l.insert(l.end(), r.begin(), r.end());
    return l;
  };
  const std::vector<std::size_t> whole = {256};
  const auto reference = split(render(whole), whole);
  for (const std::vector<std::size_t>& sizes : {std::vector<std::size_t>{1}, {7}, {3, 250, 64, 1, 17}}) {
    EXPECT_EQ(split(render(sizes), sizes), reference) << sizes.size();
  }
}

TEST(KeshBlock, ProcessingNeverAllocates) {
  SampledProcessor proc;
  proc.prepare(48000.0f, 1024);
  SampledPlayer& p = proc.player();
  auto publish = [&](std::shared_ptr<const LoadedInstrument> i) {
    p.slot->load_key = i->load_key;
    p.slot->instrument.store(std::move(i));
  };
  publish(two_strings());
  std::vector<float> l(1024), r(1024);
  const std::vector<MidiEvent> events = {on(0, 52), on(5, 57), on(10, 64, 90, 0), off(500, 57), cc(700, 120)};
  ProcessContext c;
  c.events = events;
  proc.process(l.data(), r.data(), 1024, c);
  publish(single_tone());
  ProcessContext c2;
  c2.events = events;
  auto third = single_tone(3000.0);
  {
    testing::AllocationScope scope;
    proc.process(l.data(), r.data(), 1024, c2);  // takes up the second instrument
    (void)proc.set_param(0, -6.0);
    proc.reset();                                // lets the first go into the ring
    proc.process(l.data(), r.data(), 1024, c2);
    EXPECT_EQ(scope.counts().allocations, 0u);
    EXPECT_EQ(scope.counts().frees, 0u);
  }
  EXPECT_EQ(p.slot->released.drain(), 1u);
}

}  // namespace brovane::sampled::process_test
