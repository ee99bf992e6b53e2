// Glorn's pattern generator driven the way the processor drives it, block by block:
// arpeggio orders, the grid with swing, gate and tempo changes, ties, glides, accents,
// latches, the host transport, meter sections, and loops of the song position.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/devices/glorn/glorn_pattern.hpp"
#include "engine/devices/glorn/glorn_synth.hpp"

namespace brovane::glorn_pattern_test {
namespace {

using Kind = PatternEventKind;

struct Key {
  std::size_t at;          // frame in the block
  std::uint8_t note;
  std::uint8_t velocity;   // 0 lets the key go
};

struct Transport {
  bool playing = false;
  std::uint64_t position = 0;
  double tempo = 120.0;
  const TempoMap* map = nullptr;
};

// The generator with the processor's order per block: configuration, switches, clock,
// then events up to each key and to the block's end.
struct PatternRun {
  GlornValues values;
  GlornPattern p;
  std::uint64_t free_clock = 0;
  bool was_playing = false;
  std::vector<PatternEvent> events;
  std::vector<std::int32_t> shown;  // the step on show after each event

  explicit PatternRun(const ParamMap& params) : values(glorn_read_values(params)) {}

  void drain(std::uint64_t limit) {
    while (const std::optional<PatternEvent> e = glorn_seq_step(p, limit)) {
      events.push_back(*e);
      shown.push_back(p.shown_step);
    }
  }

  void block(std::size_t n, const std::vector<Key>& keys = {}, const Transport& t = {}) {
    glorn_pattern_configure(p, values);
    if (glorn_pattern_switch(p) == PatternSwitch::TurnedOff) glorn_pattern_clear(p);
    PatternClock clock;
    clock.tempo_bpm = t.tempo;
    clock.playing = t.playing;
    clock.was_playing = was_playing;
    clock.position = t.position;
    clock.free_clock = free_clock;
    clock.frames = n;
    clock.timeline = t.map;
    glorn_pattern_clock(p, clock);
    was_playing = t.playing;
    const std::uint64_t base = t.playing ? t.position : free_clock;
    for (const Key& k : keys) {
      drain(base + k.at);
      if (k.velocity > 0) {
        glorn_pattern_key_down(p, k.note, k.velocity, base + k.at, t.playing);
      } else {
        glorn_pattern_key_up(p, k.note);
      }
    }
    drain(base + n);
    if (!t.playing) free_clock += n;
  }

  // Stopped-host blocks of 256 up to `frames` in all, keys at absolute frames.
  void run_free(std::size_t frames, std::vector<Key> keys = {}) {
    const std::size_t start = free_clock;
    for (std::size_t pos = start; pos < start + frames; pos += 256) {
      const std::size_t n = std::min<std::size_t>(256, start + frames - pos);
      std::vector<Key> here;
      for (const Key& k : keys) {
        if (k.at >= pos && k.at < pos + n) here.push_back({k.at - pos, k.note, k.velocity});
      }
      block(n, here);
    }
  }

  std::vector<int> ons() const {
    std::vector<int> out;
    for (const PatternEvent& e : events) {
      if (e.kind != Kind::NoteOff) out.push_back(e.note);
    }
    return out;
  }
  std::vector<std::uint64_t> times(Kind kind) const {
    std::vector<std::uint64_t> out;
    for (const PatternEvent& e : events) {
      if ((e.kind == Kind::NoteOff) == (kind == Kind::NoteOff)) out.push_back(e.time);
    }
    return out;
  }
};

std::vector<int> first(std::vector<int> v, std::size_t n) {
  v.resize(std::min(v.size(), n));
  return v;
}

ParamMap arp(ParamMap extra) {
  ParamMap p{{"arp_on", 1.0}};
  for (const auto& [k, v] : extra) p[k] = v;
  return p;
}

TEST(GlornPattern, ArpeggioOrders) {
  struct Case {
    const char* name;
    ParamMap params;
    std::vector<std::uint8_t> keys;  // pressed in this order
    std::vector<int> want;
  };
  const std::vector<std::uint8_t> gce = {67, 60, 64};
  const Case cases[] = {
      {"up", {{"arp_octaves", 2.0}}, gce, {60, 64, 67, 72, 76, 79, 60}},
      {"down", {{"arp_octaves", 2.0}, {"arp_mode", 1.0}}, gce, {79, 76, 72, 67, 64, 60, 79}},
      {"up_down", {{"arp_octaves", 2.0}, {"arp_mode", 2.0}}, gce, {60, 64, 67, 72, 76, 79, 76, 72, 67, 64, 60, 64}},
      {"order", {{"arp_octaves", 2.0}, {"arp_mode", 3.0}}, gce, {67, 60, 64, 79, 72, 76, 67}},
      {"random", {{"arp_octaves", 2.0}, {"arp_mode", 4.0}}, gce, {79, 67, 64, 67, 60, 60, 76, 64}},
      {"one note up_down", {{"arp_mode", 2.0}}, {62}, {62, 62, 62, 62}},
      {"G8 over four octaves", {{"arp_octaves", 4.0}}, {115}, {115, 127, 127, 127, 115}},
  };
  for (const Case& c : cases) {
    PatternRun r(arp(c.params));
    std::vector<Key> keys;
    for (std::uint8_t k : c.keys) keys.push_back({0, k, 100});
    r.run_free(6000 * c.want.size() - 100, keys);
    EXPECT_EQ(first(r.ons(), c.want.size()), c.want) << c.name;
  }
}

// Note-on times of a held chord, and the offs after each.
TEST(GlornPattern, GridRatesSwingAndGate) {
  struct Case {
    const char* name;
    ParamMap params;
    std::vector<std::uint64_t> ons;
    std::uint64_t note_length;
  };
  const Case cases[] = {
      {"1/16", {}, {0, 6000, 12000, 18000}, 3000},
      {"1/8d", {{"arp_rate", 1.0}}, {0, 18000, 36000, 54000}, 9000},
      {"1/8t", {{"arp_rate", 3.0}}, {0, 8000, 16000, 24000}, 4000},
      {"1/32", {{"arp_rate", 6.0}}, {0, 3000, 6000, 9000}, 1500},
      {"swing 0.5", {{"arp_swing", 0.5}, {"arp_gate", 0.05}}, {0, 9000, 12000, 21000}, 300},
      {"gate 0.05", {{"arp_gate", 0.05}}, {0, 6000, 12000, 18000}, 300},
  };
  for (const Case& c : cases) {
    PatternRun r(arp(c.params));
    r.run_free(c.ons.back() + 100, {{0, 60, 100}, {0, 64, 100}});
    const std::vector<std::uint64_t> ons = r.times(Kind::NoteOn);
    ASSERT_GE(ons.size(), c.ons.size()) << c.name;
    EXPECT_EQ(std::vector<std::uint64_t>(ons.begin(), ons.begin() + 4), c.ons) << c.name;
    const std::vector<std::uint64_t> offs = r.times(Kind::NoteOff);
    ASSERT_GE(offs.size(), 3u) << c.name;
    for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(offs[i] - ons[i], c.note_length) << c.name << " step " << i;
  }
}

TEST(GlornPattern, TempoChangeKeepsTheNextStepAndRespacesTheRest) {
  PatternRun r(arp({}));
  r.block(14000, {{0, 60, 100}});  // steps at 0, 6000, 12000 at 120 BPM
  for (int b = 0; b < 10; ++b) r.block(2000, {}, {false, 0, 150.0});
  const std::vector<std::uint64_t> ons = r.times(Kind::NoteOn);
  ASSERT_GE(ons.size(), 6u);
  EXPECT_EQ(std::vector<std::uint64_t>(ons.begin(), ons.begin() + 6),
            (std::vector<std::uint64_t>{0, 6000, 12000, 18000, 22800, 27600}));
}

TEST(GlornPattern, ArpeggioAtFullGateTiesAndGlides) {
  PatternRun r(arp({{"arp_gate", 1.0}}));
  r.run_free(20000, {{0, 60, 100}, {0, 67, 100}});
  ASSERT_EQ(r.events.size(), 4u);
  EXPECT_EQ(r.events[0].kind, Kind::NoteOn);
  EXPECT_FALSE(r.events[0].glide);
  for (std::size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(r.events[i].kind, Kind::TiedNoteOn) << i;
    EXPECT_TRUE(r.events[i].glide) << i;
  }
  EXPECT_TRUE(r.times(Kind::NoteOff).empty());
}

TEST(GlornPattern, LatchKeepsPlayingAndANewChordReplacesTheOld) {
  PatternRun r(arp({{"arp_latch", 1.0}}));
  r.run_free(36000 - 100, {{0, 60, 100}, {0, 64, 100}, {1000, 60, 0}, {1000, 64, 0}, {20000, 70, 90}, {20000, 72, 90}});
  // 60 64 60 64 while latched, then the new chord from the step at 24000.
  EXPECT_EQ(r.ons(), (std::vector<int>{60, 64, 60, 64, 70, 72}));
  EXPECT_TRUE(r.p.pattern_running);

  PatternRun unlatched(arp({}));
  unlatched.run_free(20000, {{0, 60, 100}, {7000, 60, 0}});
  EXPECT_EQ(unlatched.ons(), (std::vector<int>{60, 60}));
  EXPECT_FALSE(unlatched.p.pattern_running);
  EXPECT_EQ(unlatched.p.shown_step, -1);
}

ParamMap sequence(std::vector<std::pair<std::string, double>> extra) {
  ParamMap p{{"seq_on", 1.0}, {"seq_length", 4.0}, {"seq_gate", 0.5}};
  for (const auto& [k, v] : extra) p[k] = v;
  return p;
}

struct Expect {
  Kind kind;
  std::uint64_t time;
  int note;
};

void expect_events(const PatternRun& r, const std::vector<Expect>& want, const char* name) {
  ASSERT_GE(r.events.size(), want.size()) << name;
  for (std::size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(r.events[i].kind, want[i].kind) << name << " event " << i;
    EXPECT_EQ(r.events[i].time, want[i].time) << name << " event " << i;
    EXPECT_EQ(r.events[i].note, want[i].note) << name << " event " << i;
  }
}

TEST(GlornPattern, SequencerTiesRestsAndGlides) {
  // +0, +12 tied, rest, +7 over C4.
  PatternRun tie(sequence({{"seq_s2_note", 12.0}, {"seq_s2_tie", 1.0}, {"seq_s3_on", 0.0}, {"seq_s4_note", 7.0}}));
  tie.run_free(18100, {{0, 60, 100}});
  expect_events(tie,
                {{Kind::NoteOn, 0, 60}, {Kind::NoteOff, 3000, 60}, {Kind::NoteOn, 6000, 72}, {Kind::NoteOff, 18000, 72},
                 {Kind::NoteOn, 18000, 67}},
                "tie");
  EXPECT_EQ(tie.events.size(), 5u);

  // A glide step holds past its gate and slides into the next.
  PatternRun glide(sequence({{"seq_s1_glide", 1.0}, {"seq_s2_note", 5.0}}));
  glide.run_free(6100, {{0, 60, 100}});
  ASSERT_EQ(glide.events.size(), 2u);
  EXPECT_EQ(glide.events[1].kind, Kind::TiedNoteOn);
  EXPECT_EQ(glide.events[1].time, 6000u);
  EXPECT_EQ(glide.events[1].note, 65);
  EXPECT_TRUE(glide.events[1].glide);
}

// A step row changed between blocks (an automated note, a step switched off) plays from
// the next block on.
TEST(GlornPattern, StepRowsChangedBetweenBlocksTakeEffect) {
  PatternRun r(sequence({}));
  r.run_free(100, {{0, 60, 100}});
  r.values[glorn_row::seq_s1_note + 5 + kStepNote] = 7.0f;  // step 2 up a fifth
  r.values[glorn_row::seq_s1_note + 10 + kStepOn] = 0.0f;   // step 3 a rest
  r.run_free(18000);
  expect_events(r, {{Kind::NoteOn, 0, 60}, {Kind::NoteOff, 3000, 60}, {Kind::NoteOn, 6000, 67},
                    {Kind::NoteOff, 9000, 67}, {Kind::NoteOn, 18000, 60}},
                "changed rows");
  EXPECT_EQ(r.events.size(), 5u);
}

// Swing and a long gate push a note's end past the next step: a tied step there must not
// take that old end as its own.
TEST(GlornPattern, TiedStepKeepsNoEarlierNotesEnd) {
  PatternRun r(sequence({{"seq_swing", 0.5}, {"seq_gate", 0.9}, {"seq_s3_tie", 1.0}, {"seq_s4_note", 2.0}}));
  r.run_free(21100, {{0, 60, 100}});
  // Step 1 at 9000 would end at 14400; step 2 at 12000 cuts it and ties into step 3.
  expect_events(r,
                {{Kind::NoteOn, 0, 60}, {Kind::NoteOff, 5400, 60}, {Kind::NoteOn, 9000, 60}, {Kind::NoteOff, 12000, 60},
                 {Kind::NoteOn, 12000, 60}, {Kind::TiedNoteOn, 21000, 62}},
                "tie after swing");
  EXPECT_EQ(r.events.size(), 6u);
}

TEST(GlornPattern, SequencerVelocityAccentAndLatch) {
  PatternRun accent(sequence({{"seq_s2_accent", 1.0}}));
  accent.run_free(24000 - 100, {{0, 60, 127}});
  std::vector<int> velocities;
  for (const PatternEvent& e : accent.events) {
    if (e.kind == Kind::NoteOn) velocities.push_back(e.velocity);
  }
  EXPECT_EQ(velocities, (std::vector<int>{100, 127, 100, 100}));
  EXPECT_TRUE(accent.events[2].accent);  // on, off, the accented on
  EXPECT_FALSE(accent.events[0].accent);

  // Latched: the key is let go, the next key transposes the running pattern.
  PatternRun latch(sequence({{"seq_latch", 1.0}, {"seq_s2_note", 3.0}, {"seq_s4_note", 3.0}}));
  latch.run_free(24000 - 100, {{0, 60, 100}, {500, 60, 0}, {13000, 50, 100}, {13500, 50, 0}});
  EXPECT_EQ(latch.ons(), (std::vector<int>{60, 63, 60, 53}));
  EXPECT_EQ(latch.shown, (std::vector<std::int32_t>{0, 0, 1, 1, 2, 2, 3, 3}));
}

TEST(GlornPattern, HostTransportStartsAndRestartsTheGrid) {
  // Stopped: the first key starts at once.
  PatternRun stopped(arp({}));
  stopped.run_free(1000, {{333, 60, 100}});
  EXPECT_EQ(stopped.times(Kind::NoteOn), (std::vector<std::uint64_t>{333}));

  // Playing: a key waits for the next grid step; a key on a step starts there.
  struct Case {
    std::uint64_t key, first_on;
  };
  for (const Case& c : {Case{6001, 12000}, Case{12000, 12000}, Case{17999, 18000}}) {
    PatternRun r(arp({}));
    for (std::uint64_t pos = 0; pos < 24000; pos += 256) {
      std::vector<Key> keys;
      if (c.key >= pos && c.key < pos + 256) keys.push_back({c.key - pos, 60, 100});
      r.block(256, keys, {true, pos});
    }
    ASSERT_FALSE(r.events.empty()) << c.key;
    EXPECT_EQ(r.events[0].time, c.first_on) << c.key;
  }

  // Stopping the host restarts from step 0 at the stop, on the free clock.
  PatternRun r(sequence({{"seq_s1_note", 0.0}, {"seq_s2_note", 2.0}, {"seq_s3_note", 4.0}}));
  r.free_clock = 50000;
  for (std::uint64_t pos = 0; pos < 15000; pos += 500) r.block(500, pos == 0 ? std::vector<Key>{{0, 60, 100}} : std::vector<Key>{}, {true, pos});
  EXPECT_EQ(r.ons(), (std::vector<int>{60, 62, 64}));
  r.events.clear();
  r.block(500, {}, {false});
  ASSERT_FALSE(r.events.empty());
  EXPECT_EQ(r.events.back().time, 50000u);  // step 0 at the stop
  EXPECT_EQ(r.ons(), (std::vector<int>{60}));
}

TEST(GlornPattern, MeterChangesRestartTheSequence) {
  // 4/4 then 3/4 from bar 1 then 5/8 from bar 2: changes at beats 4 and 7 (steps 16, 28).
  const MeterChange meters[] = {{4, 4, 0}, {3, 4, 1}, {5, 8, 2}};
  const TempoMap map = build_tempo_map(120.0, 4, 4, {}, meters);
  ParamMap params = sequence({{"seq_length", 5.0}});
  PatternRun r(params);
  for (std::uint64_t pos = 0; pos < 36 * 6000; pos += 1000) {
    r.block(1000, pos == 0 ? std::vector<Key>{{0, 60, 100}} : std::vector<Key>{}, {true, pos, 120.0, &map});
  }
  // The step on show at each note-on: 0..4 repeating, starting again at steps 16 and 28.
  std::vector<std::int32_t> on_steps;
  for (std::size_t i = 0; i < r.events.size(); ++i) {
    if (r.events[i].kind == Kind::NoteOn) on_steps.push_back(r.shown[i]);
  }
  ASSERT_EQ(on_steps.size(), 36u);
  const std::vector<std::int32_t> want = {0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0,  // bar 0
                                          0, 1, 2, 3, 4, 0, 1, 2, 3, 4, 0, 1,              // bar 1
                                          0, 1, 2, 3, 4, 0, 1, 2};
  EXPECT_EQ(on_steps, want);

  // Without a map (the host bridge passes none) the count runs on.
  PatternRun plain(params);
  for (std::uint64_t pos = 0; pos < 20 * 6000; pos += 1000) {
    plain.block(1000, pos == 0 ? std::vector<Key>{{0, 60, 100}} : std::vector<Key>{}, {true, pos});
  }
  EXPECT_EQ(plain.shown.back(), 19 % 5);
}

// A loop of the song back to its start, and a jump forward, while the pattern plays.
TEST(GlornPattern, SongLoopsAndJumpsFollowTheGrid) {
  PatternRun r(arp({{"arp_gate", 0.9}}));
  std::uint64_t pos = 0;
  for (; pos < 20000; pos += 1000) r.block(1000, pos == 0 ? std::vector<Key>{{0, 60, 100}} : std::vector<Key>{}, {true, pos});
  // Sounding from 18000 until 23400; the loop goes back to 0 at 20000.
  ASSERT_TRUE(r.p.sounding);
  r.events.clear();
  for (std::uint64_t back = 0; back < 7000; back += 1000) r.block(1000, {}, {true, back});
  expect_events(r, {{Kind::NoteOff, 0, 60}, {Kind::NoteOn, 0, 60}, {Kind::NoteOff, 5400, 60}, {Kind::NoteOn, 6000, 60}},
                "loop back");

  // A jump forward plays the step at or after the new position, not every skipped one.
  r.events.clear();
  for (std::uint64_t at = 100500; at < 110500; at += 1000) r.block(1000, {}, {true, at});
  expect_events(r, {{Kind::NoteOff, 100500, 60}, {Kind::NoteOn, 102000, 60}, {Kind::NoteOff, 107400, 60},
                    {Kind::NoteOn, 108000, 60}},
                "jump");
  EXPECT_EQ(r.events.size(), 4u);
}

TEST(GlornPattern, ClearStopsEverything) {
  PatternRun r(arp({{"arp_latch", 1.0}}));
  r.run_free(7000, {{0, 60, 100}});
  EXPECT_TRUE(r.p.pattern_running);
  glorn_pattern_clear(r.p);
  EXPECT_FALSE(r.p.pattern_running);
  EXPECT_FALSE(r.p.sounding);
  EXPECT_EQ(r.p.key_count + r.p.play_count, 0u);
  EXPECT_EQ(r.p.shown_step, -1);
  r.events.clear();
  r.run_free(20000);
  EXPECT_TRUE(r.events.empty());
}

}  // namespace
}  // namespace brovane::glorn_pattern_test
