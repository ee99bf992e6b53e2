// Spot checks of the space, voice, small instrument, vocoder and phaser/flanger/tremolo
// rows: for each device its name, instrument flag and row count, the host-visible first
// sentence of its description, and a handful of rows (first, last and the awkward ones in between:
// quotes, non-ASCII text, negative or fractional ranges, rarer units) with all six fields.
#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>

#include "engine/builtin_spec.hpp"

namespace brovane::space_voice_instrument_rows_test {
namespace {

// Compares fourteen devices of the catalogue with values written out here, using two tables walked
// by separate tests. kDevices pins a device's identity and checks its description by first
// sentence, ending and total length, so the text between is not repeated. kRows picks single rows
// by index and compares their six fields. It has the first and last row of each device, so
// together with the row counts it notices parameters added, dropped or moved at either end. The
// last test covers the block of note switches in tune, which kRows samples with one row.
struct DeviceCase {
  std::string_view id;
  std::string_view name;
  bool instrument;
  std::size_t rows;
  // Has to include the closing full stop, because the test subtracts 1 from its size to get the
  // position of that stop.
  std::string_view first_sentence;  // what hosts show, up to the first ". "
  std::string_view ending;          // the paragraph's last words
  // Length in bytes, as string_view counts it. A character outside ASCII takes more than one byte
  // in UTF-8.
  std::size_t description_bytes;
};

// The id is the lookup key and the name is compared separately, so the two need not resemble each
// other. Three entries, synth, drums and click, are instruments; the other eleven must have the
// flag off.
const DeviceCase kDevices[] = {
    {"delay", "Delay", false, 14,
     "Styled stereo echo: style 0 digital (clean), 1 tape (saturation, wow and flutter, "
     "repeats that darken), 2 analog (dark, a little lo-fi), 3 space echo (three playback "
     "heads, pick them with heads), 4 ping-pong.",
     "(the classic vocal throw), width spreads them.", 555},
    {"reverb", "Reverb", false, 14,
     "Algorithmic reverb: algo 1 plate (vocals, snares), 2 hall (big and smooth), 3 room "
     "(tight, drums), 4 chamber (dense and warm), 5 space (huge, slowly evolving tails up to "
     "100 s, for pads and ambient washes), 0 classic (the original).",
     "duck lets it bloom in the gaps.", 550},
    {"synth", "Basic Synth", true, 8, "16-voice subtractive synth.",
     "wave 0 saw, 1 square, 2 sine, 3 triangle.", 69},
    {"tune", "Vocal Tune", false, 37,
     "Real-time pitch correction for a lead vocal or any monophonic line, to sing through "
     "while tracking or to leave on in the mix.",
     "for fixing individual notes of a recorded take use audio_tune instead.", 728},
    {"drums", "Drum Kit", true, 12,
     "Twelve synthesized drum pads on the General MIDI notes: kick 36, rim 37, snare 38, "
     "clap 39, low tom 41, closed hat 42, mid tom 45, open hat 46, high tom 48, crash 49, "
     "ride 51, perc 56.",
     "kit 0 Studio, 1 Deep, 2 Electro, 3 Dusty. Program it with pattern_set.", 255},
    {"click", "Click", true, 5,
     "The metronome as a track: a click on every beat of the session's tempo and meter maps "
     "(an eighth-note click in 17/8, the bar's first beat accented), with its own fader, "
     "mute, solo, inserts and output.",
     "print it to audio with click_bounce.", 406},
    {"voice", "Voice Shifter", false, 13,
     "Real-time pitch and formant shifting for vocal character: deeper or higher voices, "
     "chipmunk, gender flips, an octave-down double, a monotone robot.",
     "Put it early in the chain, after any tuning.", 525},
    {"resonance", "Resonance Suppressor", false, 11,
     "Dynamic resonance suppressor: finds the frequencies that ring or stick out of the "
     "sound moment to moment (harsh 2-5 kHz on a vocal, boxy room modes, cymbal fizz, "
     "whistling guitar) and pulls only those down, leaving the rest of the tone alone.",
     "\"it's harsh at 3k\" is depth 5-8 with focus 2-6 kHz. Latency: one frame (about 21 ms "
     "at 48 kHz), compensated.",
     565},
    {"rider", "Vocal Rider", false, 6,
     "Rides the vocal's gain toward a target level in real time, before compression, like "
     "an engineer riding the fader: quiet words come up, loud ones come down, at most "
     "range_db either way, at speed_ms.",
     "(and bypasses the device) so they can be seen and edited.", 417},
    {"halftime", "Halftime / Stutter", false, 7,
     "Tempo-synced rhythm effect on whatever plays through it: halftime (the window plays at "
     "half speed, an octave down: the half-time drop), stutter (the first slice repeats, 1/4 "
     "to 1/32), reverse (slices played backwards) and tape stop (slows to a halt).",
     "is length 4 with pattern \".......x\" (or active automated on for that bar only). No "
     "latency. On a bus or the master it does the whole mix.",
     578},
    {"vocoder", "Quile", false, 28,
     "Vocoder with its own synth: the track's voice shapes a carrier so the carrier speaks "
     "the words.",
     "The vocoder command sets all of this up in one step.", 796},
    {"phaser", "Phaser", false, 8,
     "Stereo phaser: 2-12 all-pass stages swept by an LFO, free (rate_hz) or locked to the "
     "song (sync in beats per cycle).",
     "Slow and subtle on keys and guitars, deep on pads and drums.", 282},
    {"flanger", "Flanger", false, 8,
     "Flanger: a 0.1-10 ms delay swept by an LFO (free or synced), with positive or "
     "negative feedback.",
     "The jet sweep on drums, guitars and risers.", 222},
    {"tremolo", "Tremolo / Auto-pan", false, 7,
     "Tremolo and auto-pan: the level rises and falls with an LFO, free (rate_hz) or locked "
     "to the song (sync in beats per cycle).",
     "A square at 1/16 (sync 0.25) cuts a pad into a rhythm. No latency; mix blends with the "
     "dry signal.",
     478},
};

TEST(SpaceVoiceInstrumentRows, DeviceNameFlagCountAndDescription) {
  for (const DeviceCase& c : kDevices) {
    SCOPED_TRACE(c.id);
    const BuiltinSpec* spec = find_builtin_spec(c.id);
    // Ends the whole test at the first unknown id, before spec is read; the devices further down
    // are then not checked.
    ASSERT_NE(spec, nullptr);
    EXPECT_EQ(spec->id, c.id);
    EXPECT_EQ(spec->name, c.name);
    EXPECT_EQ(spec->instrument, c.instrument);
    EXPECT_EQ(spec->params.size(), c.rows);

    // The search below looks for a full stop and a blank together, so dots inside numbers, such as
    // 0.1-10 ms in flanger's first sentence, do not end it. The first sentence of synth has 27
    // bytes, so there the match must be at 26.
    const std::string_view d = spec->description;
    // substr stops at the end of the text, so a description shorter than the expected sentence
    // gives a mismatch and no out-of-range read. Position 0 is valid even for an empty text.
    EXPECT_EQ(d.substr(0, c.first_sentence.size()), c.first_sentence);
    // The summary must end exactly there: no earlier full stop followed by a blank.
    EXPECT_EQ(d.find(". "), c.first_sentence.size() - 1);
    // The subtraction in the next line is unsigned. With an ending longer than the text it would
    // wrap to a huge position and substr would throw std::out_of_range, so the test stops here
    // first.
    ASSERT_GE(d.size(), c.ending.size());
    EXPECT_EQ(d.substr(d.size() - c.ending.size()), c.ending);
    // Covers the part between first sentence and ending by its length: an edit there that adds or
    // removes bytes fails here. synth has no such part: 27 bytes, a blank and 41 bytes make 69.
    EXPECT_EQ(d.size(), c.description_bytes);
  }
}

// One expected row together with its position. Help comes before the three numbers, so an entry
// runs id, unit, help, min, max, default.
struct RowCase {
  std::string_view device;
  // Zero-based position in the spec's params. As it is stored with the row, entries can stand in
  // any order and leave gaps, but inserting a parameter into a device means renumbering that
  // device's later entries.
  std::size_t index;
  std::string_view id;
  std::string_view unit;
  // Compared byte for byte, so characters such as … and ± must be encoded alike here and in the
  // device's own table.
  std::string_view help;
  double min;
  double max;
  double default_value;
};

// Long help texts are split over adjacent literals, which the language joins without adding
// anything, so a blank at the seam has to be inside one of the quotes. Some bounds follow from the
// help: halftime's pattern ends at 255 because eight windows have one bit each. Its example 136 is
// 8 + 128, so bits 3 and 7, the 4th and 8th window.
const RowCase kRows[] = {
    {"delay", 0, "time_ms", "ms", "delay time when sync is 0", 1, 2000, 350},
    {"delay", 1, "sync", "beats",
     "tempo-synced time in beats; 0 = free. 0.25 = 1/16, 0.5 = 1/8, 0.75 = dotted 1/8, 1 = "
     "1/4, 1.5 = dotted 1/4, 1/3 = 1/8 triplet, 2/3 = 1/4 triplet", 0, 4, 0},
    {"delay", 8, "feel", "%",
     "swing between repeat pairs: + lays the second back (33 = triplet swing), - pushes it",
     -50, 50, 0},
    {"delay", 13, "heads", "enum",
     "space echo playback heads: 0 '1', 1 '2', 2 '3', 3 '1+2', 4 '2+3', 5 '1+3', 6 '1+2+3' "
     "(multiples of the time)", 0, 6, 6},
    {"reverb", 0, "size", "",
     "room dimensions: bigger spaces have sparser, later echoes (in classic it also sets the "
     "decay)", 0, 1, 0.6},
    {"reverb", 7, "decay_s", "s",
     "time for the tail to fall 60 dB (not used by classic, where size sets it)", 0.1, 100, 1.8},
    {"reverb", 9, "high_cut", "Hz",
     "low-pass on the reverb: darker, further away; 20 kHz = off", 1000, 20000, 20000},
    {"reverb", 13, "duck", "",
     "reverb ducks while the dry signal plays and blooms in the gaps (1 = up to 24 dB)", 0, 1, 0},
    {"synth", 0, "wave", "enum", "0 saw, 1 square, 2 sine, 3 triangle", 0, 3, 0},
    {"synth", 6, "resonance", "Q", "filter resonance", 0.3, 8, 0.8},
    {"synth", 7, "gain_db", "dB", "output level", -36, 6, -12},
    {"tune", 0, "mode", "enum",
     "0 live: no added latency, for tracking through it. 1 mix: looks ahead 10-20 ms for "
     "cleaner note starts", 0, 1, 0},
    {"tune", 3, "key", "enum",
     "root note 0-11 (C=0 … B=11), or by name (\"A\", \"Bb\", \"F#\")", 0, 11, 0},
    {"tune", 12, "reference_hz", "Hz", "tuning reference: the frequency of A4", 415, 466, 440},
    {"tune", 22, "range_low", "note",
     "lowest note (MIDI number) that is corrected; below it the voice passes as sung", 24, 108, 24},
    {"tune", 30, "note_fs", "enum",
     "custom scale: 0 off (never a target), 1 on (a target), 2 bypass (sung near this note it "
     "is left exactly as sung)", 0, 2, 1},
    {"tune", 36, "detune", "cents",
     "offset of the whole target grid from the reference, for a track that was recorded sharp "
     "or flat", -100, 100, 0},
    {"drums", 0, "kit", "enum",
     "0 Studio, 1 Deep (long low kick), 2 Electro (hard, bright), 3 Dusty (short, dark)", 0, 3, 0},
    {"drums", 3, "tone", "", "darker (-) or brighter (+) noise and cymbals", -1, 1, 0},
    {"drums", 11, "gain_db", "dB", "output level", -36, 6, -6},
    {"click", 0, "sound", "enum",
     "0 Beep (sine, like the transport metronome), 1 Wood (wood block), 2 Tick (short and "
     "bright, cuts through loud headphones), 3 Bell (low clang)", 0, 3, 0},
    {"click", 3, "subdivision", "",
     "clicks per beat: 1 beats only, 2 eighths in 4/4, 3 triplets, 4 sixteenths (subdivisions "
     "are quieter)", 1, 4, 1},
    {"click", 4, "level_db", "dB",
     "level of a beat click (the fader comes after this)", -36, 6, -6},
    {"voice", 0, "pitch", "st",
     "pitch shift in semitones (fractions allowed): -12 an octave down, +12 an octave up",
     -12, 12, 0},
    {"voice", 4, "key", "enum",
     "root note 0-11 (C=0 … B=11) for quantize when not following the project; settable by "
     "name (\"A\", \"Bb\")", 0, 11, 0},
    {"voice", 7, "robot_note", "enum",
     "the one note robot mode sings, 0-11 (C=0 … A=9 … B=11); settable by name", 0, 11, 9},
    {"voice", 12, "voice", "enum",
     "pitch range the detector searches: 0 low (60-440 Hz), 1 mid (90-720 Hz), 2 high "
     "(140-1200 Hz), 3 instrument; set it to the singer's register if the shift jumps an octave",
     0, 3, 1},
    {"resonance", 0, "depth_db", "dB",
     "how much a resonance is pulled down at most: 3 subtle, 6 clear, 10+ heavy", 0, 24, 6},
    {"resonance", 7, "stereo", "enum",
     "0 stereo (linked), 1 mid/side (each on its own), 2 mid only, 3 side only; settable by "
     "name", 0, 3, 0},
    {"resonance", 10, "output_db", "dB", "output trim", -12, 12, 0},
    {"rider", 0, "target_db", "dB",
     "the level the voice is ridden toward (RMS dBFS; about where it sits in the mix before "
     "compression)", -40, -6, -18},
    {"rider", 5, "voice_only", "bool",
     "measure through an 80 Hz high-pass so rumble and pops do not count", 0, 1, 1},
    {"halftime", 0, "mode", "enum",
     "0 halftime (half speed, an octave down), 1 stutter (repeat the first slice), 2 reverse "
     "(each slice played backwards), 3 tape stop (slows to a halt); settable by name", 0, 3, 0},
    {"halftime", 2, "slice_beats", "beats",
     "stutter / reverse slice: 1 = 1/4 note, 0.5 = 1/8, 0.25 = 1/16, 0.125 = 1/32",
     0.0625, 2, 0.25},
    {"halftime", 4, "pattern", "steps",
     "which of every eight windows are affected, one bit per window (bit 0 = the first): 255 "
     "all, 128 only the 8th, 136 the 4th and 8th; or a string like \"...x...x\"", 0, 255, 255},
    {"halftime", 6, "smooth_ms", "ms", "crossfade at every jump, so slices do not click", 1, 20, 4},
    {"vocoder", 0, "carrier", "enum",
     "what speaks: synth (the built-in one) or sidechain (another track, set with "
     "fx_sidechain; falls back to the synth while nothing is routed)", 0, 1, 0},
    {"vocoder", 4, "octave", "oct", "moves the carrier up or down whole octaves", -2, 2, 0},
    {"vocoder", 13, "bands", "bands",
     "how many bands: 8-12 is the vintage robot, 20 and up reads like speech", 8, 32, 20},
    {"vocoder", 23, "gate_db", "dB",
     "voice level under which the carrier shuts (keeps spill and room noise from playing it)",
     -90, -20, -60},
    {"vocoder", 27, "output_db", "dB", "output level", -24, 24, 0},
    {"phaser", 0, "stages", "stages",
     "all-pass stages: 2 is subtle, 4-6 the classic swirl, 8-12 deep and vocal", 2, 12, 6},
    {"phaser", 3, "depth", "", "how far the notches sweep (up to ±2.5 octaves)", 0, 1, 0.7},
    {"phaser", 4, "feedback", "",
     "resonance: sharper, ringing notches; negative moves them", -0.9, 0.9, 0.3},
    {"phaser", 7, "mix", "", "dry/wet; 0.5 gives the deepest notches", 0, 1, 0.5},
    {"flanger", 0, "delay_ms", "ms",
     "longest delay of the sweep (sets how low the comb reaches)", 0.1, 10, 2.5},
    {"flanger", 5, "through_zero", "bool",
     "tape-style flanging: the sweep passes through zero for the deep cancellation (adds 10 ms "
     "of latency, compensated)", 0, 1, 0},
    {"flanger", 7, "mix", "", "dry/wet; 0.5 gives the deepest comb", 0, 1, 0.5},
    {"tremolo", 0, "rate_hz", "Hz", "speed when sync is 0", 0.05, 20, 4},
    {"tremolo", 3, "shape", "enum", "0 sine, 1 triangle, 2 square, 3 saw (falling)", 0, 3, 0},
    {"tremolo", 6, "mix", "", "dry/wet", 0, 1, 1},
};

// An entry whose device or index does not exist ends the test. A field that merely differs is
// recorded, and the remaining fields and rows are still compared.
TEST(SpaceVoiceInstrumentRows, SpotRowsMatchAllSixFields) {
  for (const RowCase& c : kRows) {
    // The device belongs in the message because ids repeat between devices: phaser, flanger and
    // tremolo each have a mix row.
    SCOPED_TRACE(std::string(c.device) + " row " + std::to_string(c.index));
    const BuiltinSpec* spec = find_builtin_spec(c.device);
    ASSERT_NE(spec, nullptr);
    // The index is checked against the spec itself and not against the count in kDevices, so a
    // device that lost rows is reported here before params is read out of range.
    ASSERT_LT(c.index, spec->params.size());
    const ParamSpec& p = spec->params[c.index];
    EXPECT_EQ(p.id, c.id);
    EXPECT_EQ(p.unit, c.unit);
    EXPECT_EQ(p.help, c.help);
    // The numbers must be equal as doubles, with no tolerance. 0.1 has no exact binary form, so
    // the spec has to arrive at the same rounded value.
    EXPECT_EQ(p.min, c.min);
    EXPECT_EQ(p.max, c.max);
    EXPECT_EQ(p.default_value, c.default_value);
  }
}

// The custom-scale switches of the pitch correction run C to B in one block of twelve.
TEST(SpaceVoiceInstrumentRows, TuneNoteSwitchesInPitchClassOrder) {
  // The position in this list is the pitch class, C = 0 to B = 11, and the row is 24 plus that
  // number. note_fs stands at 6 and so belongs to row 30, which is where kRows has it as well.
  constexpr std::string_view kNotes[] = {"note_c",  "note_cs", "note_d",  "note_ds",
                                         "note_e",  "note_f",  "note_fs", "note_g",
                                         "note_gs", "note_a",  "note_as", "note_b"};
  const BuiltinSpec* tune = find_builtin_spec("tune");
  ASSERT_NE(tune, nullptr);
  // The switches fill rows 24 to 35 and detune follows at 36, which makes 37. This is an ASSERT
  // because the next line reads params[24] without a check.
  ASSERT_EQ(tune->params.size(), 37u);
  // The first switch serves as the reference for the others. The wording itself is pinned by
  // kRows, which spells it out for row 30; since the twelve texts must be equal, that covers the
  // whole block.
  const std::string_view help = tune->params[24].help;
  for (std::size_t i = 0; i < 12; ++i) {
    const ParamSpec& p = tune->params[24 + i];
    SCOPED_TRACE(p.id);
    EXPECT_EQ(p.id, kNotes[i]);
    EXPECT_EQ(p.unit, "enum");
    EXPECT_EQ(p.help, help);
    EXPECT_EQ(p.min, 0);
    EXPECT_EQ(p.max, 2);
    // By the help text kRows gives for row 30, 1 means on, so an untouched custom scale has the
    // twelve notes as targets.
    EXPECT_EQ(p.default_value, 1);
  }
}

}  // namespace
}  // namespace brovane::space_voice_instrument_rows_test
