/*
 * Feeds timed MIDI notes to a chord player through a rig and checks the notes it sends, their
 * sample times and velocities, and the values it shows on its meter tap. Event times count samples
 * from the rig's start across successive runs, so a note-off at 300 belongs to the second run of
 * 256. Parameters set between runs act from the next block, as the latch test relies on. The later
 * tests reach into the processor itself to fill its queue, reset it, load state or call it with no
 * rig in between.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "engine/dsp/tap.hpp"
#include "tests/devices/tamrisk/player_fixture.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane::tamrisk {
namespace {

using fixtures::note_off;
using fixtures::note_on;
using fixtures::Played;
using fixtures::Rig;

// The tap slots read here carry masks and indices stored as floats. A float holds whole numbers up
// to 2^24 exactly, so masks of 12 or 16 bits can be compared with EXPECT_EQ.
float board(const Rig& rig, std::size_t slot) { return rig.tool->meter_tap()->level(slot); }

// The keyboard rows fit white keys first and black keys after them: 48, 60 and 71 give slots 0, 7
// and 13, while 49, 61 and 70 give 14, 19 and 23. In the pad layout the slots jump instead: 42 is
// slot 6, 43 is slot 14 and 48 goes back to slot 7. Keys 47, 72, 35 and 52 lie just past the ends
// of the two ranges.
TEST(ChordPlayer, TriggerKeysMapToChordSlots) {
  struct Case {
    bool pads;
    int key;
    int slot;  // -1: outside
  };
  const Case cases[] = {{false, 48, 0},  {false, 49, 14}, {false, 60, 7},  {false, 61, 19}, {false, 70, 23},
                        {false, 71, 13}, {false, 47, -1}, {false, 72, -1}, {true, 36, 0},   {true, 42, 6},
                        {true, 43, 14},  {true, 47, 18},  {true, 48, 7},   {true, 51, 10},  {true, 35, -1},
                        {true, 52, -1}};
  for (const Case& c : cases) {
    Rig rig;
    rig.set({{"layout", c.pads ? 1.0 : 0.0}, {"outside", 0}});
    rig.run(256, {note_on(10, c.key)});
    // Tap slot 10 holds the chord slot plus one and keeps 0 for none, so the -1 of an outside key
    // becomes 0 without a special case.
    EXPECT_EQ(board(rig, 10), static_cast<float>(c.slot + 1)) << c.pads << " " << c.key;
    if (c.slot < 0) {
      // The release is played as well, because with outside at 0 neither the press nor the release
      // may reach the output.
      rig.run(256, {note_off(300, c.key)});
      EXPECT_TRUE(rig.out.empty()) << c.key;
    } else {
      // The chord slots are split over two 12-bit masks. Chord slot 14 is bit 14 - 12 = 2 of tap
      // slot 9, which reads as 4.
      EXPECT_EQ(board(rig, c.slot < 12 ? 8 : 9), static_cast<float>(1u << (c.slot % 12)));
    }
  }
}

TEST(ChordPlayer, DefaultKeyPlaysTheFirstMapRow) {
  Rig rig;
  EXPECT_EQ(board(rig, 10), 0.0f);
  for (std::size_t s = 0; s < 8; ++s) EXPECT_EQ(board(rig, s), 0.0f);
  rig.run(256, {note_on(5, 48, 99)});
  // This is an A minor ninth: A (45) in the bass, then C, E, G and B.
  EXPECT_EQ(rig.notes_on_at(5), (std::vector<int>{45, 60, 64, 67, 71}));
  // The velocity parameter is untouched here, so the struck 99 reaches each chord note.
  for (const Played& p : rig.ons()) EXPECT_EQ(p.velocity, 99);
  // Sounding notes and the held key on the board.
  EXPECT_EQ(board(rig, 45 / 16), static_cast<float>(1u << (45 % 16)));
  // The held-key masks start at tap slot 13 and take 16 keys each, like the note masks that start
  // at slot 0; 48 / 16 = 3 gives the second term.
  EXPECT_EQ(board(rig, 13 + 3), 1.0f);  // key 48 is bit 0 of slot 16
}

// With mode 0, outside decides what a key without a chord does: 0 drops it, 1 passes it unchanged
// and 2 moves it into the scale. Mode 1 moves keys into the scale even with outside at 0. A tie
// goes down: 30 is one semitone from both 29 and 31 and becomes 29.
TEST(ChordPlayer, OutsideKeysAndScaleLock) {
  struct Case {
    double outside;
    double mode;
    int key;
    int expected;  // -1: nothing
  };
  // C major.
  const Case cases[] = {{0, 0, 30, -1}, {1, 0, 30, 30}, {1, 0, 61, 61}, {2, 0, 30, 29}, {0, 1, 61, 60},
                        {0, 1, 66, 65}, {0, 1, 60, 60}, {0, 1, 48, 48}};
  for (const Case& c : cases) {
    Rig rig;
    // Raising base_note to 72 puts the chord keys above the keys struck here, so 48 and 61 no
    // longer trigger chords. The velocity of 50 differs from the struck 77, which shows which of
    // the two is sent.
    rig.set({{"key", 0}, {"scale", 0}, {"outside", c.outside}, {"mode", c.mode}, {"velocity", 50}, {"base_note", 72}});
    rig.run(256, {note_on(0, c.key, 77)});
    if (c.expected < 0) {
      EXPECT_TRUE(rig.out.empty());
      continue;
    }
    ASSERT_EQ(rig.out.size(), 1u) << c.key;
    // Single notes keep their own velocity on channel 1.
    EXPECT_EQ(rig.out[0], (Played{0, 0x90, static_cast<std::uint8_t>(c.expected), 77})) << c.key;
    // The release has to end the note that was sent, not the key that was struck: letting go of
    // key 61 in mode 1 ends note 60.
    rig.run(256, {note_off(300, c.key)});
    EXPECT_EQ(rig.out.back(), (Played{300, 0x80, static_cast<std::uint8_t>(c.expected), 0}));
  }
}

// strum_ms is the gap between neighbouring voices, not the length of the whole strum: 20 ms is 960
// samples at 48000 and 882 at 44100. The bass stays out of the strum, so with strum_dir 1 it
// starts at 0 together with the top voice.
TEST(ChordPlayer, StrumTimesInBothDirections) {
  struct Case {
    float rate;
    double dir;
    double bass;
    std::vector<std::uint64_t> delays;  // in note order, lowest first
  };
  const Case cases[] = {
      {48000, 0, 0, {0, 960, 1920, 2880}},
      {48000, 1, 0, {2880, 1920, 960, 0}},
      {48000, 1, 1, {0, 2880, 1920, 960, 0}},
      {44100, 0, 0, {0, 882, 1764, 2646}},
  };
  for (const Case& c : cases) {
    Rig rig(c.rate);
    rig.set({{"strum_ms", 20}, {"strum_dir", c.dir}, {"bass", c.bass}, {"voices", 4}, {"voicing", 1}});
    rig.run(4096, {note_on(100, 48)});
    std::vector<Played> ons = rig.ons();
    // The delays are listed by pitch, while a downward strum plays the highest note first, so the
    // notes are sorted before they are paired with them.
    std::sort(ons.begin(), ons.end(), [](const Played& a, const Played& b) { return a.note < b.note; });
    ASSERT_EQ(ons.size(), c.delays.size());
    for (std::size_t i = 0; i < ons.size(); ++i) EXPECT_EQ(ons[i].time, 100 + c.delays[i]) << i;
  }
  // Alternate: up, then down.
  Rig rig;
  rig.set({{"strum_ms", 20}, {"strum_dir", 2}, {"bass", 0}, {"voices", 4}, {"voicing", 1}});
  // The first strum has started its last voice by 2880, so a time of 4000 or later is enough to
  // pick out the second chord. That one runs downward: its top note starts at 4000 and its lowest
  // at 6880, still inside the run.
  rig.run(8192, {note_on(0, 48), note_off(4000, 48), note_on(4000, 50)});
  std::vector<Played> second;
  for (const Played& p : rig.ons()) {
    if (p.time >= 4000) second.push_back(p);
  }
  std::sort(second.begin(), second.end(), [](const Played& a, const Played& b) { return a.note < b.note; });
  ASSERT_EQ(second.size(), 4u);
  EXPECT_EQ(second.front().time, 4000u + 2880u);
  EXPECT_EQ(second.back().time, 4000u);
}

TEST(ChordPlayer, ReleasingBeforeAStrummedNoteSoundsCancelsIt) {
  Rig rig;
  rig.set({{"strum_ms", 20}, {"bass", 0}, {"voices", 4}, {"voicing", 1}});
  // The run goes on past 2880, the start of the last voice, so a voice that was not cancelled
  // would show up in the counts.
  rig.run(4096, {note_on(0, 48), note_off(1000, 48)});
  // Two voices sounded (0 and 960) and were ended; the others never sound.
  int ons = 0, offs = 0;
  for (const Played& p : rig.out) {
    ons += p.on();
    offs += p.off();
  }
  EXPECT_EQ(ons, 2);
  EXPECT_EQ(offs, 2);
  EXPECT_TRUE(rig.sounding().empty());
}

TEST(ChordPlayer, AccentShapesTheVoices) {
  Rig rig;
  rig.set({{"accent", 1}, {"velocity", 100}});
  // The key is struck at 10 but the velocity parameter is 100, and the results below follow the
  // parameter. Full accent then gives 90 to the lowest note, 80 to the inner ones and 118 to the
  // top.
  rig.run(256, {note_on(0, 48, 10)});
  std::vector<Played> ons = rig.ons();
  std::sort(ons.begin(), ons.end(), [](const Played& a, const Played& b) { return a.note < b.note; });
  ASSERT_EQ(ons.size(), 5u);
  EXPECT_EQ(ons[0].velocity, 90);
  for (std::size_t i = 1; i + 1 < ons.size(); ++i) EXPECT_EQ(ons[i].velocity, 80);
  EXPECT_EQ(ons.back().velocity, 118);
}

// The generator's draws from its seed, worked through by hand: lateness is
// floor(1440 r) and the velocity change 20 (2r - 1), timing draw first for each note.
TEST(ChordPlayer, HumanizeDrawsInNoteOrder) {
  Rig rig;
  rig.set({{"humanize_ms", 30}, {"humanize_vel", 1}, {"velocity", 100}});
  rig.run(2048, {note_on(0, 48)});
  std::vector<Played> ons = rig.ons();
  std::sort(ons.begin(), ons.end(), [](const Played& a, const Played& b) { return a.note < b.note; });
  ASSERT_EQ(ons.size(), 5u);
  std::uint32_t x = 2654435769u;
  auto draw = [&] {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    // Dropping the low 8 bits leaves 24, which a float holds exactly, so a draw stays below 1.
    // That is why the lateness can't exceed 1439.
    return static_cast<float>(x >> 8) / 16777216.0f;
  };
  for (const Played& p : ons) {
    // Timing and velocity are drawn in separate statements to fix their order. Swapping them, or
    // visiting the notes in another order, would hand each value a different draw.
    const auto late = static_cast<std::uint64_t>(48000.0f * 30.0f * draw() / 1000.0f);
    const double vel = 100 + (2.0 * draw() - 1.0) * 20.0;
    EXPECT_EQ(p.time, late);
    EXPECT_LE(p.time, 1439u);
    EXPECT_EQ(p.velocity, static_cast<int>(std::round(vel)));
    EXPECT_GE(p.velocity, 80);
    EXPECT_LE(p.velocity, 120);
  }
  // Fixed numbers anchor the loop above, which repeats the formula. The first draw is about
  // 0.3166, and 1440 times that is 455.9, floored to 455. The second is about 0.8757, which adds
  // 15.03 to 100.
  EXPECT_EQ(ons[0].time, 455u);
  EXPECT_EQ(ons[0].velocity, 115);
}

TEST(ChordPlayer, CountsSharedNotesAndRetriggers) {
  Rig rig;
  rig.set({{"key", 0}, {"scale", 0}, {"outside", 1}, {"base_note", 72}});
  // Two single-note holders for one note, one on channel 16.
  rig.run(256, {note_on(0, 40), note_on(10, 40, 90, 15), note_off(20, 40)});
  // The release at 20 takes away only the channel 1 holder. The note sounds on until the channel
  // 16 holder lets go at 300.
  EXPECT_EQ(rig.sounding().count(40), 1u);
  EXPECT_EQ(rig.out[1], (Played{10, 0x80, 40, 0}));  // the shared note struck again
  EXPECT_EQ(rig.out[2], (Played{10, 0x90, 40, 90}));
  rig.run(256, {note_off(300, 40, 15)});
  EXPECT_TRUE(rig.sounding().empty());

  // A chord key struck twice: off then on at one offset for every note.
  Rig again;
  again.run(512, {note_on(0, 48), note_on(300, 48)});
  std::vector<Played> at300;
  for (const Played& p : again.out) {
    if (p.time == 300) at300.push_back(p);
  }
  ASSERT_EQ(at300.size(), 10u);
  // All five offs come before the first on. An off sent after the on of the same note would cut
  // the new strike.
  for (std::size_t i = 0; i < 5; ++i) EXPECT_TRUE(at300[i].off());
  for (std::size_t i = 5; i < 10; ++i) EXPECT_TRUE(at300[i].on());
}

TEST(ChordPlayer, AllNotesOffEndsEverythingAndPasses) {
  Rig rig;
  rig.run(256, {note_on(0, 48), note_on(5, 52)});
  rig.clear();
  // Controller 123 is all notes off. It arrives on channel 6 and still ends chords played on
  // channel 1, then passes through after their offs. The release at 310 finds nothing left to end,
  // so the controller stays last.
  rig.run(256, {{300, 0xB5, 123, 0}, note_off(310, 48)});
  ASSERT_FALSE(rig.out.empty());
  EXPECT_EQ(rig.out.back().status, 0xB5);
  EXPECT_EQ(rig.out.back().note, 123);
  for (std::size_t i = 0; i + 1 < rig.out.size(); ++i) EXPECT_TRUE(rig.out[i].off());
  EXPECT_TRUE(rig.sounding().empty());
  // Every note that sounded got exactly one off.
  EXPECT_EQ(rig.out.size(), 1u + static_cast<std::size_t>(std::count_if(rig.out.begin(), rig.out.end(),
                                                                          [](const Played& p) { return p.off(); })));
}

TEST(ChordPlayer, LatchHoldsUntilTheNextChordOrSwitchOff) {
  Rig rig;
  rig.set({{"latch", 1}});
  rig.run(256, {note_on(0, 48), note_off(100, 48)});
  EXPECT_EQ(rig.sounding().size(), 5u);
  rig.run(256, {note_on(400, 50)});
  // The next chord ends the latched one at its own time.
  const std::vector<int> first = rig.notes_on_at(0);
  for (const Played& p : rig.out) {
    if (p.time == 400 && p.off()) {
      EXPECT_NE(std::find(first.begin(), first.end(), p.note), first.end()) << int(p.note);
    }
  }
  // Whatever the two chords share, only the notes started at 400 may remain.
  EXPECT_EQ(rig.sounding().size(), rig.notes_on_at(400).size());
  rig.run(256, {note_off(600, 50)});
  EXPECT_FALSE(rig.sounding().empty());
  // Both keys are already up, so only the latch keeps this chord sounding. Switching it off must
  // release the chord without any further key event.
  rig.set({{"latch", 0}});
  rig.run(256);
  EXPECT_TRUE(rig.sounding().empty());
  EXPECT_EQ(rig.out.back().time, 768u);  // the start of the next block
}

TEST(ChordPlayer, ResetEndsSoundingNotesAtTheNextBlock) {
  Rig rig;
  rig.run(256, {note_on(0, 48)});
  // reset() has no output list to write to, so the offs go out at sample 256, when the next block
  // begins. The release at 300 must not add a second set.
  rig.tool->reset();
  rig.clear();
  rig.run(256, {note_off(300, 48)});
  ASSERT_EQ(rig.out.size(), 5u);
  for (const Played& p : rig.out) {
    EXPECT_TRUE(p.off());
    EXPECT_EQ(p.time, 256u);
  }
}

TEST(ChordPlayer, AFullOutputListDelaysNotesInsteadOfLosingThem) {
  // Each chord needs several events, more than these lists take at once. The 1024 samples are
  // played in 16 blocks of 64, which gives held-back events later blocks to go out in.
  for (const std::size_t capacity : {1u, 2u, 3u}) {
    Rig rig;
    rig.sink_capacity = capacity;
    rig.block = 64;
    rig.run(1024, {note_on(0, 48), note_on(10, 50), note_off(20, 48), note_on(30, 48), note_off(40, 50)});
    rig.run(1024, {note_off(1100, 48)});
    EXPECT_TRUE(rig.sounding().empty()) << capacity;
    std::map<int, int> state;
    for (const Played& p : rig.out) {
      if (p.off()) {
        // A note missing from the map reads as 0, so an off that overtakes its own delayed on
        // fails here.
        EXPECT_EQ(state[p.note], 1) << "an off for a silent note " << int(p.note);
      }
      state[p.note] = p.on() ? 1 : 0;
    }
  }
}

TEST(ChordPlayer, AFullQueueStrikesAtOnceAndSkipsArpNotesWithoutRoomForTheirOff) {
  Rig rig;
  rig.set({{"strum_ms", 20}});
  // Far-future offs of nothing fill the queue.
  rig.tool->queue.fill({1u << 30, 100, 0, 255, false});
  rig.tool->queue_len = kQueueNotes;
  // With no room to queue the later voices of the strum, all five are struck at 0 instead of being
  // lost. Their release works without the queue too.
  rig.run(256, {note_on(0, 48)});
  EXPECT_EQ(rig.notes_on_at(0).size(), 5u);
  rig.run(256, {note_off(300, 48)});
  EXPECT_TRUE(rig.sounding().empty());
  rig.set({{"strum_ms", 0}, {"arp", 1}});
  rig.clear();
  rig.run(20000, {note_on(600, 50)});
  // An arp note needs a queued off to end it. Without room for one it is not started, since it
  // would hang.
  EXPECT_TRUE(rig.out.empty());
}

TEST(ChordPlayer, PrepareKeepsTheRateFinite) {
  struct Case {
    float rate;
    float expected;
  };
  // Infinity falls back to 1000 like NaN and the rates that are too low, rather than being held at
  // some upper limit.
  const Case cases[] = {{0, 1000},
                        {500, 1000},
                        {44100, 44100},
                        {std::numeric_limits<float>::quiet_NaN(), 1000},
                        {std::numeric_limits<float>::infinity(), 1000}};
  for (const Case& c : cases) {
    TamriskProcessor tool;
    tool.prepare(c.rate, 1024);
    EXPECT_EQ(tool.sample_rate, c.expected);
    EXPECT_EQ(tool.meter_tap()->sample_rate.load(), c.expected);
  }
}

TEST(ChordPlayer, LoadStateWaitsForTheNextParameterMap) {
  Rig rig;
  const auto before = rig.tool->plan.chords;
  rig.tool->load_state(R"({"set":"pop"})");
  EXPECT_EQ(rig.tool->state.set, "pop");
  // The new set name is stored at once while the chords in use stay byte for byte the same.
  EXPECT_EQ(std::memcmp(&before, &rig.tool->plan.chords, sizeof before), 0);
  rig.tool->load_state(std::nullopt);
  EXPECT_EQ(rig.tool->state.set, "deep-house");
}

TEST(ChordPlayer, NoAllocationOnTheAudioThread) {
  Rig rig;
  rig.set({{"strum_ms", 10}, {"humanize_ms", 5}, {"arp", 1}});
  auto model = build_tamrisk_model("tamrisk", rig.params, R"({"set":"pop"})");
  std::vector<MidiEvent> storage(64);
  const MidiEvent in[] = {{0, 0x90, 48, 100, 3}, {30, 0x90, 50, 90, 3}, {60, 0x80, 48, 0, 3}};
  ProcessContext ctx;
  // The model, the event storage and the input are built before the scope opens, so only the
  // processor's own work is counted. Frees count as well: taking the new model in block 5 must not
  // release the old one here.
  testing::AllocationScope scope;
  for (int b = 0; b < 20; ++b) {
    MidiEventSink sink(storage.data(), storage.size());
    // Only the first block has input. The other 19 let strummed, humanized and arp notes come due,
    // with a model change and a reset on the way.
    rig.tool->process_notes(256, ctx, b == 0 ? std::span<const MidiEvent>(in) : std::span<const MidiEvent>(), false,
                            sink);
    if (b == 5) rig.tool->message(*model);
    if (b == 10) rig.tool->reset();
  }
  EXPECT_EQ(scope.counts().allocations, 0u);
  EXPECT_EQ(scope.counts().frees, 0u);
}

}  // namespace
}  // namespace brovane::tamrisk
