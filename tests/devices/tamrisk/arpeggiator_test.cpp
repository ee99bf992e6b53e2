/*
 * Runs the arpeggiator inside a real processor and checks the notes that come out, sample by
 * sample. A Rig feeds timed key events and settings through in blocks and collects the result in
 * its out list; the helpers reduce that list to step times, note numbers or a check that ons and
 * offs pair up. Times follow from 48000 samples a second: at 120 beats a minute a beat is 24000
 * samples, so the default rate of 0.25 beat makes 6000-sample steps. Calls to run continue from
 * where the last one ended, so settings, tempo or position changed between two calls act in
 * mid-stream.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "tests/devices/tamrisk/player_fixture.hpp"

namespace brovane::tamrisk {
namespace {

using fixtures::note_off;
using fixtures::note_on;
using fixtures::Played;
using fixtures::Rig;

// Gives one time per step. Ons that share a time with the one before them are merged, so a step
// that strikes a whole chord counts once.
std::vector<std::uint64_t> step_times(const Rig& rig) {
  std::vector<std::uint64_t> t;
  for (const Played& p : rig.ons()) {
    if (t.empty() || t.back() != p.time) t.push_back(p.time);
  }
  return t;
}

std::vector<int> on_notes(const Rig& rig) {
  std::vector<int> v;
  for (const Played& p : rig.ons()) v.push_back(p.note);
  return v;
}

// Every off ends a sounding note and every note ends.
void expect_balanced(const Rig& rig) {
  // A note looked up for the first time starts as false, so an off that comes before any on for
  // its note fails too.
  std::map<int, bool> on;
  for (const Played& p : rig.out) {
    if (p.off()) {
      EXPECT_TRUE(on[p.note]) << "off for a silent note " << int(p.note) << " at " << p.time;
      on[p.note] = false;
    } else if (p.on()) {
      EXPECT_FALSE(on[p.note]) << "on over a sounding note " << int(p.note) << " at " << p.time;
      on[p.note] = true;
    }
  }
  for (const auto& [note, sounding] : on) EXPECT_FALSE(sounding) << note;
}

TEST(Arpeggiator, StoppedStepsFromTheChordEqualInEveryBlockSize) {
  std::vector<Played> first;
  // Sizes 1 and 7 put block edges inside steps and notes, while 1024 holds several events in one
  // block. The first size's output becomes the reference for the others.
  for (const std::uint32_t block : {1u, 7u, 256u, 1024u}) {
    Rig rig;
    rig.block = block;
    rig.set({{"arp", 1}});
    // The release at 35000 falls between the steps at 31000 and 37000, so six steps play: the five
    // chord notes and the first one again.
    rig.run(40000, {note_on(1000, 48), note_off(35000, 48)});
    const auto t = step_times(rig);
    ASSERT_GE(t.size(), 5u);
    for (std::size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i], 1000 + 6000 * i) << block;
    // Up through the chord, 3600-sample notes.
    const std::vector<int> notes = on_notes(rig);
    EXPECT_EQ(std::vector<int>(notes.begin(), notes.begin() + 6), (std::vector<int>{45, 60, 64, 67, 71, 45}));
    // The first off comes at 1000 + 0.6 * 6000 = 4600, from the default gate of 0.6.
    EXPECT_EQ(rig.out[1], (Played{4600, 0x80, 45, 0}));
    expect_balanced(rig);
    if (first.empty()) {
      first = rig.out;
    } else {
      EXPECT_EQ(rig.out, first) << block;
    }
  }
}

TEST(Arpeggiator, OrdersOverOctaves) {
  struct Case {
    double mode;
    std::vector<int> positions;  // into L, L + 12
  };
  // Up, down, and up-and-down. The last turns without repeating its end notes, so 5 is followed by
  // 4, and 0 by 1.
  const Case cases[] = {{1, {0, 1, 2, 3, 4, 5, 0}}, {2, {5, 4, 3, 2, 1, 0, 5}}, {3, {0, 1, 2, 3, 4, 5, 4, 3, 2, 1, 0, 1}}};
  for (const Case& c : cases) {
    Rig rig;
    // No added bass, three voices and plain triads give exactly three held notes, which the
    // arithmetic on positions below depends on.
    rig.set({{"arp", c.mode}, {"arp_octaves", 2}, {"bass", 0}, {"voices", 3}, {"complexity", 0}});
    // The first step is at 0 and the end of the run is excluded, so this length gives exactly one
    // step for each position.
    rig.run(6000 * c.positions.size(), {note_on(0, 48)});
    const std::vector<int> held(rig.tool->keys[48].notes.begin(), rig.tool->keys[48].notes.begin() + rig.tool->keys[48].count);
    ASSERT_EQ(held.size(), 3u);
    std::vector<int> expected;
    // Position 4, for example, is 4 % 3 = 1 and 4 / 3 = 1: the second held note, an octave up.
    for (const int p : c.positions) expected.push_back(held[static_cast<std::size_t>(p % 3)] + 12 * (p / 3));
    EXPECT_EQ(on_notes(rig), expected) << c.mode;
  }
}

TEST(Arpeggiator, PlayingFollowsTheSongGrid) {
  Rig rig;
  rig.playing = true;
  rig.set({{"arp", 1}});
  // While the song plays, a key pressed at 7000 waits for the next grid line, 2 * 6000 = 12000,
  // instead of starting a grid of its own as it does when stopped.
  rig.run(20000, {note_on(7000, 48)});
  EXPECT_EQ(step_times(rig), (std::vector<std::uint64_t>{12000, 18000}));
  // The counter is the grid index: steps 2 and 3 have played.
  EXPECT_EQ(rig.tool->arp_step, 4u);
}

TEST(Arpeggiator, RhythmPatternOnTheSongBeats) {
  Rig rig;
  rig.playing = true;
  rig.set({{"arp", 6}});
  rig.run(96000, {note_on(0, 48)});
  // In 6000-sample steps the hits fall on 0, 3, 6, 10 and 13 of the 16 that fill these four beats.
  EXPECT_EQ(step_times(rig), (std::vector<std::uint64_t>{0, 18000, 36000, 60000, 78000}));
  std::vector<int> velocities;
  std::vector<std::uint64_t> lengths;
  // Any value but 0 will do here: the first step is at time 0, and a start of 0 would drop its
  // velocity.
  std::uint64_t last = 1;
  for (const Played& p : rig.ons()) {
    if (p.time != last) velocities.push_back(p.velocity);
    last = p.time;
    // The first later off of the same note ends it, so the search stops there; without the break,
    // offs of later steps would be measured too.
    for (const Played& q : rig.out) {
      if (q.off() && q.note == p.note && q.time > p.time) {
        lengths.push_back(q.time - p.time);
        break;
      }
    }
  }
  EXPECT_EQ(velocities, (std::vector<int>{100, 82, 90, 85, 92}));
  std::sort(lengths.begin(), lengths.end());
  lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
  EXPECT_EQ(lengths, (std::vector<std::uint64_t>{5280, 7200}));
}

TEST(Arpeggiator, LoopsJumpsAndTempoChangesKeepTheSteps) {
  // Playing: two seconds, then back to the song's start.
  Rig loop;
  loop.playing = true;
  loop.set({{"arp", 5}});
  loop.run(96000, {note_on(0, 48)});
  loop.position = 0;
  // Only the song position jumps back; output times run on. 96000 and 48000 samples give 16 and 8
  // steps, 24 in all, with no gap or double step at the jump.
  loop.run(48000);
  auto t = step_times(loop);
  ASSERT_EQ(t.size(), 24u);
  for (std::size_t i = 1; i < t.size(); ++i) EXPECT_EQ(t[i] - t[i - 1], 6000u) << i;

  // A tempo change, stopped and playing: the next steps 8000 apart, none early.
  for (const bool playing : {false, true}) {
    Rig rig;
    rig.playing = playing;
    rig.set({{"arp", 5}});
    rig.run(24000, {note_on(0, 48)});
    // At 90 beats a minute a beat is 32000 samples and a quarter of it 8000. The gap that spans
    // the change has only a lower bound, since it may mix both tempos.
    rig.tempo = 90;
    rig.run(48000);
    t = step_times(rig);
    for (std::size_t i = 1; i < t.size(); ++i) {
      EXPECT_GE(t[i] - t[i - 1], 6000u) << playing << " " << i;
      if (t[i - 1] >= 24000) {
        EXPECT_EQ(t[i] - t[i - 1], 8000u) << playing << " " << i;
      }
    }
  }
}

TEST(Arpeggiator, AbsurdTemposStillEnd) {
  Rig rig;
  // A step is now far shorter than a sample. The run must still return, with at most one step time
  // for each of its 512 samples.
  rig.tempo = 1e300;
  rig.set({{"arp", 1}});
  rig.sink_capacity = 4096;
  rig.run(512, {note_on(0, 48)});
  const auto t = step_times(rig);
  EXPECT_LE(t.size(), 512u);
  for (std::size_t i = 1; i < t.size(); ++i) EXPECT_GT(t[i], t[i - 1]);
}

TEST(Arpeggiator, ReleasedChordsStopAfterTheirNotes) {
  Rig rig;
  rig.set({{"arp", 1}});
  // Both keys are up at 9000, so steps play at 0 and 6000 and the one due at 12000 never comes.
  rig.run(20000, {note_on(0, 48), note_on(100, 55), note_off(9000, 48), note_off(9000, 55)});
  // Two chords merge into one list without repeats.
  const auto notes = on_notes(rig);
  EXPECT_TRUE(std::is_sorted(notes.begin(), notes.end()));
  EXPECT_EQ(step_times(rig).size(), 2u);
  EXPECT_FALSE(rig.tool->arp_running);
  expect_balanced(rig);
  // A new chord starts a new run from its own time.
  rig.clear();
  // 21000 is no multiple of 6000; a run that kept the old grid would first play at 24000.
  rig.run(4000, {note_on(21000, 50)});
  EXPECT_EQ(step_times(rig).front(), 21000u);
}

// Keys, settings and sink sizes from a fixed sequence: whatever the overflow, every on
// meets its off and no off lands on a silent note.
TEST(Arpeggiator, LongKeyStreamsNeverHangOrDoubleEnd) {
  std::uint32_t x = 12345;
  // Gives a number from 0 to n - 1. The seed is fixed, so a failure repeats exactly. The low eight
  // bits are dropped because in a generator that wraps at a power of two they repeat after few
  // steps.
  auto next = [&](std::uint32_t n) {
    x = x * 1664525u + 1013904223u;
    return (x >> 8) % n;
  };
  Rig rig;
  rig.block = 97;
  std::vector<bool> down(128);
  for (int round = 0; round < 120; ++round) {
    rig.sink_capacity = 1 + next(12);
    if (round % 10 == 0) {
      // Braced lists are evaluated from left to right, so the draws keep their order and the
      // sequence stays the same with any compiler.
      rig.set({{"strum_ms", static_cast<double>(next(3) * 15)},
               {"humanize_ms", static_cast<double>(next(2) * 20)},
               {"latch", static_cast<double>(next(2))},
               {"arp", static_cast<double>(next(7))},
               {"arp_rate", 0.0625 * (1 + next(4))},
               {"strum_dir", static_cast<double>(next(3))}});
    }
    std::vector<fixtures::Sent> events;
    for (int e = 0; e < 6; ++e) {
      const int key = 40 + static_cast<int>(next(40));
      const std::uint64_t at = rig.now + next(rig.block * 3);
      // A key that is down is released about half the time and otherwise struck again, so repeated
      // ons without an off between them are covered as well.
      if (down[key] && next(2)) {
        events.push_back(note_off(at, key));
        down[key] = false;
      } else {
        events.push_back(note_on(at, key, 1 + static_cast<int>(next(127))));
        down[key] = true;
      }
    }
    rig.run(rig.block * 3, events);
  }
  std::vector<fixtures::Sent> ups;
  for (int k = 0; k < 128; ++k) {
    if (down[k]) ups.push_back(note_off(rig.now, k));
  }
  rig.sink_capacity = 3;
  rig.run(1000, ups);
  // A latched chord sounds on after its keys are up, so latch has to go off before the long run
  // can end every note.
  rig.set({{"latch", 0}});
  rig.run(96000);
  expect_balanced(rig);
}

}  // namespace
}  // namespace brovane::tamrisk
