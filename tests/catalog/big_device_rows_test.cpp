// Spot checks of the big devices' rows (glorn, thrumel, sampled, snib, dolvek,
// tamrisk): the host-visible first sentence and the end of each description, and for
// each device its first, last and awkward inner rows with all six fields (backquotes in
// help texts, negative and fractional ranges, the rarer units).
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/builtin_spec.hpp"

namespace brovane {
namespace {

// Holds the built-in device specs to expected texts, numbers and parameter orders kept in tables
// here. Each test walks its table, looks the device up by id with find_builtin_spec and stops at
// once if there is no such spec, because everything after that reads through the pointer.
// Descriptions are checked at both ends, by length and for the command names they mention;
// parameters are checked as full rows at chosen positions and then as complete id lists. The tests
// share no changing state and can run in any order, but a deliberate change to a device may need
// edits in several tables.
struct DescriptionCase {
  std::string_view id;
  std::string_view first_sentence;  // what hosts show, up to the first ". "
  // Matched against the tail of the description, so it may start in the middle of a sentence, as
  // the tamrisk entry does.
  std::string_view ending;          // the paragraph's last words
  // Length of the whole description in bytes, not characters: a character outside ASCII would
  // count more than once in UTF-8.
  std::size_t bytes;
};

// One entry per device. The pieces of a text are adjacent literals that the compiler joins with
// nothing between them, so the blank at the end of a piece is part of the expected text, and
// losing one makes the comparison fail.
const DescriptionCase kDescriptions[] = {
    {"glorn",
     "Signature analog-style mono/duo synth in the classic 70s American monosynth tradition: 3 "
     "band-limited oscillators (triangle, sharktooth, saw, square, wide/narrow pulse, variable; "
     "osc 3 doubles as an LFO), sub and noise, a mixer with an overdrive feedback path, a "
     "self-oscillating 4-pole ladder low-pass (6-24 dB, drive, key tracking), two snappy ADSRs, "
     "two LFOs, a six-row mod matrix with mod-wheel depth, glide, mono or duo paraphonic "
     "voicing, an arpeggiator, a 16-step sequencer (accent, glide, tie, rest), output drive, "
     "tape delay and spring reverb.",
     "glorn_presets lists 120+ factory sounds; glorn_arp and glorn_seq drive the pattern "
     "section.",
     720},
    {"thrumel", "Sampled drum machine that plays kits from the kit library, one pad per MIDI note.",
     "thrumel_sample_assign puts your own samples on a pad and thrumel_kit_save keeps the result "
     "as a user kit.",
     910},
    {"sampled",
     "Sampled instrument player: one multi-sampled instrument from the instruments folder, up "
     "to 64 voices.",
     "Instruments load in the background.", 889},
    {"snib",
     "Sample slicer: cuts a recording (a vocal, a loop, a whole song) into up to 48 slices by "
     "sung notes, transients or a beat grid and plays them from MIDI.",
     "edit slices with snib_slice and hear one with snib_audition.", 875},
    {"dolvek",
     "Amp matcher: plays a rig, an amp and cabinet matched to the tone of a recording, on a "
     "guitar or bass DI.",
     "No latency unless its amp model runs at another sample rate than the session.", 933},
    {"tamrisk",
     "Signature chord instrument (a MIDI effect ahead of the track's instrument): one key plays "
     "a full, voiced chord from a curated set for a genre and mood.",
     "read the key map with tamrisk_describe, write progressions to clips with tamrisk_write.",
     309},
};

// The first sentence is checked twice: as a prefix, and as the place where the first full stop
// plus blank occurs. For thrumel it is 81 bytes long with its full stop at index 80, so the search
// has to return 80. An abbreviation such as "approx. " inside the sentence would be found earlier
// and fail, and a description made of that one sentence alone would fail too, since no blank
// follows its full stop.
TEST(BigDeviceRows, DescriptionsOpenWithTheirSummary) {
  for (const DescriptionCase& c : kDescriptions) {
    // Puts the device id into the failure messages below, which otherwise would show only the
    // differing values.
    SCOPED_TRACE(c.id);
    const BuiltinSpec* spec = find_builtin_spec(c.id);
    ASSERT_NE(spec, nullptr);
    const std::string_view d = spec->description;
    // A description shorter than the expected sentence is no hazard here: substr cuts the count at
    // the end of the text and the comparison simply fails.
    EXPECT_EQ(d.substr(0, c.first_sentence.size()), c.first_sentence);
    // The summary must end exactly there: no earlier full stop followed by a blank.
    EXPECT_EQ(d.find(". "), c.first_sentence.size() - 1);
    // Has to be fatal and come before the next line. The subtraction there is unsigned, so with a
    // text shorter than its ending it would wrap to a huge position and substr would throw instead
    // of reporting a plain failure.
    ASSERT_GE(d.size(), c.ending.size());
    EXPECT_EQ(d.substr(d.size() - c.ending.size()), c.ending);
    // Covers the middle of the text, which the prefix and ending checks don't read. Words added or
    // dropped there change the length and fail; a rewording of exactly the same length passes. Any
    // edit that changes a description's length needs its new byte count in the table.
    EXPECT_EQ(d.size(), c.bytes);
  }
}

TEST(BigDeviceRows, CommandNamesInDescriptions) {
  // The commands a user or an assistant is pointed to, named as the handlers claim them.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"glorn", "glorn_patch"},       {"thrumel", "thrumel_kit_load"},
      {"thrumel", "thrumel_mix"},     {"thrumel", "thrumel_pack_install"},
      {"thrumel", "thrumel_pad_set"}, {"thrumel", "thrumel_sample_assign"},
      {"snib", "snib_slice"},         {"snib", "snib_audition"},
      {"dolvek", "dolvek_load"},      {"dolvek", "dolvek_save"},
      {"dolvek", "dolvek_rigs"},      {"dolvek", "dolvek_ab"},
      {"dolvek", "dolvek_set"},       {"tamrisk", "tamrisk_set"},
  };
  // A device is looked up again for each of its commands, so the pairs can stand in any order and
  // a new command needs just one more pair.
  for (const auto& [id, command] : cases) {
    const BuiltinSpec* spec = find_builtin_spec(id);
    ASSERT_NE(spec, nullptr) << id;
    // A plain substring search: the name may stand anywhere in the description, and a longer word
    // that contains it also satisfies the check. The id and the command are streamed into the
    // message because this loop sets no trace.
    EXPECT_NE(spec->description.find(command), std::string_view::npos) << id << ": " << command;
  }
}

// One expected parameter row. The device and index say where to look, and the other six members
// are what must be found there.
struct RowCase {
  std::string_view device;
  // Counted from 0 in the device's parameter list. Inserting a parameter moves every later one up:
  // a new row at 5 in snib would turn transpose from 6 into 7, and the entries from there on would
  // need new indices here.
  std::size_t index;
  std::string_view id;
  std::string_view unit;
  // The three numbers are compared exactly, with no tolerance. Values such as 0.125 have an exact
  // binary form, but 0.2 or 0.35 do not, so the spec has to hold the same double as the literal
  // here; one rounded to float on the way would differ.
  double min;
  double max;
  double default_value;
  std::string_view help;
};

// Rows for thrumel, sampled, snib, dolvek and tamrisk, grouped by device, with the first and last
// row of each among them: 0 and 15 for thrumel, 0 and 29 for snib. The last index also fails if a
// device loses a parameter. Whole numbers like -36 may stand in for doubles inside the braces
// because they are constants that convert exactly.
const RowCase kRows[] = {
    // thrumel: the kit bus
    {"thrumel", 0, "level_db", "dB", -36, 6, -3, "kit output level"},
    {"thrumel", 2, "room", "", 0, 1, 0,
     "room send return: how much of the kit is heard in a small room (each pad's `room` sets "
     "its share)"},
    {"thrumel", 4, "room_decay_s", "s", 0.2, 4, 0.8, "room decay time"},
    {"thrumel", 6, "humanize_vel", "", 0, 1, 0,
     "random velocity per hit (1 = up to +-24), 0 = off"},
    {"thrumel", 7, "layer_xfade", "vel", 0, 32, 0,
     "crossfade width between velocity layers in velocity steps; 0 = hard switch"},
    {"thrumel", 8, "polyphony", "voices", 4, 64, 32,
     "voices before the quietest one is stolen (it fades, never clicks)"},
    {"thrumel", 9, "rr_mode", "enum", 0, 1, 0,
     "round robins: 0 cycle in order, 1 random (never the same twice in a row)"},
    {"thrumel", 12, "bus_presence_db", "dB", -12, 12, 0,
     "kit bus EQ: bell at 3.5 kHz (attack and snap)"},
    {"thrumel", 15, "bus_drive", "", 0, 1, 0,
     "kit bus saturation/clipper, 4x oversampled: rounds off the peaks so the kit sits denser "
     "at the same loudness"},
    // sampled (Kesh)
    {"sampled", 0, "level_db", "dB", -36, 12, 0, "output level"},
    {"sampled", 1, "tone", "", -1, 1, 0,
     "tilt EQ around 700 Hz: -1 dark (lows up, highs down 6 dB), 0 as recorded, 1 bright"},
    {"sampled", 2, "release_ms", "ms", 5, 2000, 120,
     "how long a note takes to die away after it is let go (60 dB)"},
    {"sampled", 3, "legato", "bool", 0, 1, 1,
     "overlapping notes on one string play as hammer-ons / pull-offs / slides (fretted); 0 = "
     "every note is plucked"},
    {"sampled", 6, "fret_noise", "", 0, 1, 0.4,
     "level of fret and slide noises when the hand moves along the neck"},
    {"sampled", 9, "string_lock", "enum", 0, 8, 0,
     "fretted: 0 = the player picks strings; 1..N = every note on that string (1 = highest "
     "string)"},
    {"sampled", 11, "blend", "", 0, 1, 0,
     "instruments recorded with two outputs (DI and amp, close and room): 0 the first only, 1 "
     "the second only, between = a mix"},
    // snib
    {"snib", 0, "level_db", "dB", -36, 6, -3, "output level"},
    {"snib", 1, "keymap", "enum", 0, 2, 0,
     "0 split (pads from C2 pick and play a cut, keys from `split` up play that cut as a "
     "melody), 1 slices (every key from C2 its own slice), 2 keys (the selected cut across the "
     "whole keyboard)"},
    {"snib", 2, "split", "note", 48, 84, 60,
     "split mode: first key that plays the selected cut (below it are the pads)"},
    {"snib", 3, "slice", "", 0, 47, 0, "the selected cut (the one the keys play), counted from 0"},
    {"snib", 4, "pitch_lock", "bool", 0, 1, 1,
     "1: slices are retuned from their sung pitch, so the key you press is the note you hear "
     "and pads land on a semitone. 0: raw, `root` plays the cut as recorded"},
    {"snib", 6, "transpose", "st", -24, 24, 0,
     "moves every note, semitones (+12 = the chipmunk octave up)"},
    {"snib", 12, "stutter", "enum", 0, 5, 0,
     "retrigger the cut while held, tempo-synced: 0 off, 1 1/8, 2 1/16, 3 1/32, 4 1/8 triplet, "
     "5 1/16 triplet"},
    {"snib", 16, "cutoff", "Hz", 40, 20000, 8000, "filter cutoff"},
    {"snib", 19, "wobble_rate", "enum", 0, 5, 3,
     "wobble speed: 0 1/1, 1 1/2, 2 1/4, 3 1/8, 4 1/16, 5 1/4 triplet"},
    {"snib", 23, "comp", "", 0, 1, 0.35,
     "one-knob compressor: evens the cuts out and keeps them up front (0 off)"},
    {"snib", 25, "delay_sync", "beats", 0.125, 2, 0.75,
     "delay time in beats (0.25 = 1/16, 0.5 = 1/8, 0.75 = dotted 1/8, 1 = 1/4)"},
    {"snib", 26, "delay_feedback", "", 0, 0.9, 0.35, "delay repeats"},
    {"snib", 29, "width", "", 0, 1, 0.3, "stereo spread of the voices"},
    // dolvek: its row order is the index order of single parameter changes
    {"dolvek", 0, "gain", "dB", -24, 24, 0,
     "more or less gain than the captured rig (0 = as captured)"},
    {"dolvek", 4, "presence", "dB", -12, 12, 0, "presence (upper-mid bite)"},
    {"dolvek", 5, "tight", "", -1, 1, 0,
     "low-end tightness ahead of the gain: + tighter (less flub), - looser and fuller"},
    {"dolvek", 6, "cab_blend", "", 0, 1, 1,
     "captured cabinet response: 1 = all of it, 0 = bypassed (the bare amp)"},
    {"dolvek", 7, "level_db", "dB", -24, 12, 0, "output level"},
    {"dolvek", 8, "input_db", "dB", -24, 24, 0,
     "input trim: a quiet DI drives the rig less than it was captured for; raise this to "
     "compensate"},
    {"dolvek", 9, "ab", "bool", 0, 1, 0,
     "A/B: 0 = your instrument through the rig, 1 = the target section it was captured from, "
     "at matched loudness"},
    // tamrisk
    {"tamrisk", 0, "key", "enum", 0, 11, 9,
     "tonic as a pitch class: 0 C, 1 C#/Db, 2 D ... 9 A, 10 Bb, 11 B (tamrisk_set takes names)"},
    {"tamrisk", 3, "voices", "", 0, 6, 0, "chord voices besides the bass, 3-6; 0 = the set's"},
    {"tamrisk", 4, "bass", "enum", -1, 2, -1,
     "bass note under the chord: 0 off, 1 an octave below, 2 two octaves below, -1 the set's "
     "choice"},
    {"tamrisk", 5, "top", "enum", 0, 9, 0,
     "which chord tone goes on top: 0 any (smoothest), 1 root, 3 the 3rd, 5 the 5th, 7 the "
     "7th, 9 the highest tension"},
    {"tamrisk", 8, "range_hi", "note", 0, 108, 0, "highest chord voice; 0 = the set's"},
    {"tamrisk", 11, "base_note", "note", 0, 104, 48,
     "lowest trigger key (48 = C3): its white keys play the 7 chords, the next octave's the "
     "richer 7, black keys the colour chords"},
    {"tamrisk", 15, "velocity", "", 0, 127, 0, "0 = as played; 1-127 a fixed velocity"},
    {"tamrisk", 17, "strum_ms", "ms", 0, 250, 0,
     "time between the voices of a chord; 0 = struck together"},
    {"tamrisk", 20, "humanize_vel", "", 0, 1, 0,
     "random velocity per voice (1 = up to +-20), 0 = off"},
    {"tamrisk", 23, "arp_rate", "beats", 0.0625, 2, 0.25,
     "step length in beats: 1 = 1/4, 0.5 = 1/8, 0.25 = 1/16, 1/3 = 1/8 triplet; synced to the "
     "tempo"},
    {"tamrisk", 25, "arp_gate", "", 0.05, 1, 0.6, "note length as a share of the step"},
    {"tamrisk", 26, "arp_pattern", "enum", 0, 19, 6,
     "rhythm for arp 6: 0 held, 1 half, 2 quarters, 3 eighths, 4 pulse, 5 offbeat, 6 deep "
     "stab, 7 two-step, 8 gospel push, 9 lazy, 10 jazz comp, 11 afro 3-3-2, 12 log-drum keys, "
     "13 funk 16ths, 14 two and four, 15 bossa, 16 anthem eighths, 17 neo-soul comp, 18 "
     "offbeat push, 19 church triplets"},
};

TEST(BigDeviceRows, SpotRowsMatchAllSixFields) {
  // The trace carries device, index and id, for example "snib row 16 cutoff", which tells apart
  // entries whose values look alike, such as the several level_db rows.
  for (const RowCase& c : kRows) {
    SCOPED_TRACE(std::string(c.device) + " row " + std::to_string(c.index) + " " +
                 std::string(c.id));
    const BuiltinSpec* spec = find_builtin_spec(c.device);
    ASSERT_NE(spec, nullptr);
    // Guards the subscript below: an index equal to the size is already one past the last row.
    // Being fatal, it ends the whole test, so the entries after it in the table go unchecked in
    // that run.
    ASSERT_LT(c.index, spec->params.size());
    const ParamSpec& p = spec->params[c.index];
    // These six checks are not fatal, so one run reports every field that differs. If the id is
    // wrong along with the rest, the likely cause is a shifted row rather than six separate edits.
    EXPECT_EQ(p.id, c.id);
    EXPECT_EQ(p.unit, c.unit);
    EXPECT_EQ(p.min, c.min);
    EXPECT_EQ(p.max, c.max);
    EXPECT_EQ(p.default_value, c.default_value);
    // Byte for byte, including backquotes, punctuation and the blanks at the joins of the
    // literals, so even a small rewording of a help text has to be repeated in the table.
    EXPECT_EQ(p.help, c.help);
  }
}

// The spot rows would miss two neighbours trading places when neither is listed, such as bass and
// mid in dolvek at 1 and 2. Comparing complete lists catches that, and a rename of an unlisted
// parameter as well.
TEST(BigDeviceRows, RowOrderOfEachDevice) {
  // Row positions are parameter indices (set_param, host parameter order), so the whole
  // order is pinned, not just the spot rows above.
  const std::pair<std::string_view, std::vector<std::string_view>> cases[] = {
      {"thrumel",
       {"level_db", "glue", "room", "room_size", "room_decay_s", "humanize_ms", "humanize_vel",
        "layer_xfade", "polyphony", "rr_mode", "bus_low_db", "bus_mid_db", "bus_presence_db",
        "bus_air_db", "parallel", "bus_drive"}},
      {"sampled",
       {"level_db", "tone", "release_ms", "legato", "slide_ms", "release_noise", "fret_noise",
        "humanize", "vel_curve", "string_lock", "chan_strings", "blend"}},
      {"snib",
       {"level_db",  "keymap",      "split",          "slice",      "pitch_lock",  "root",
        "transpose", "play",        "attack_ms",      "release_ms", "glide_ms",    "mono",
        "stutter",   "reverse",     "velocity",       "filter",     "cutoff",      "resonance",
        "wobble",    "wobble_rate", "drive",          "crush",      "squash",      "comp",
        "delay",     "delay_sync",  "delay_feedback", "reverb",     "reverb_size", "width"}},
      {"dolvek",
       {"gain", "bass", "mid", "treble", "presence", "tight", "cab_blend", "level_db", "input_db",
        "ab"}},
      {"tamrisk",
       {"key",         "scale",       "voicing",      "voices",   "bass",       "top",
        "register",    "range_lo",    "range_hi",     "lead",     "complexity", "base_note",
        "layout",      "outside",     "mode",         "velocity", "accent",     "strum_ms",
        "strum_dir",   "humanize_ms", "humanize_vel", "latch",    "arp",        "arp_rate",
        "arp_octaves", "arp_gate",    "arp_pattern"}},
  };
  for (const auto& [device, ids] : cases) {
    SCOPED_TRACE(std::string(device));
    const BuiltinSpec* spec = find_builtin_spec(device);
    ASSERT_NE(spec, nullptr);
    // Starts empty for each device, so ids from one never run into the next. It holds views, not
    // copies of the text.
    std::vector<std::string_view> got;
    for (const ParamSpec& p : spec->params) got.push_back(p.id);
    // Compares length as well as order, so a parameter appended at the end fails too, although it
    // moves no existing index. A failure prints both lists, and the first place where they part
    // shows where the row was added, dropped or moved.
    EXPECT_EQ(got, ids);
  }
}

}  // namespace
}  // namespace brovane
