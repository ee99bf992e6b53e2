// Description rows of the voice devices: vocal tune, voice shifter, vocal rider, resonance
// suppressor and halftime.
#include "engine/catalog/spec_families.hpp"

namespace brovane::specs {
namespace {

// tune
constexpr std::string_view kTuneDescription =
    "Real-time pitch correction for a lead vocal or any monophonic line, to sing through while "
    "tracking or to leave on in the mix. Finds the sung note, moves it to the nearest note of "
    "the key (follows the project key unless told otherwise) at speed_ms, and keeps the "
    "formants so the voice does not change character. Breaths, consonants and anything within "
    "`tolerance` pass untouched. mode live adds no latency; mode mix looks ahead 10-20 ms for "
    "cleaner note starts. hard_tune is the robotic stepped effect. key, scale, mode, voice and "
    "the note_* switches can be set by name. Put it first in the chain, before compression. "
    "Use vocal_tune to set it up in one step; for fixing individual notes of a recorded take "
    "use audio_tune instead.";

// The twelve custom-scale switches, C to B, share one help line.
constexpr std::string_view kNoteStateHelp =
    "custom scale: 0 off (never a target), 1 on (a target), 2 bypass (sung near this note it "
    "is left exactly as sung)";

// Rows read as name, unit, help text, lowest value, highest value and default, so speed_ms runs
// from 0 to 400 and starts at 20. An enum's highest value has to match the last choice in its
// help: scale ends at 13 because custom is choice 13. The note_* switches count for nothing until
// scale is 13 and follow_project is off, since follow_project starts on and replaces key and
// scale. They start at 1, so a fresh custom scale accepts all twelve notes, like chromatic, until
// some are switched off. The default range 24 to 108 is wider than the detector's 60-1200 Hz, so
// it excludes nothing.
constexpr ParamSpec kTuneParams[] = {
    {"mode", "enum",
     "0 live: no added latency, for tracking through it. 1 mix: looks ahead 10-20 ms for "
     "cleaner note starts", 0, 1, 0},
    {"voice", "enum",
     "pitch range the detector searches: 0 low (bass/baritone 60-440 Hz), 1 mid (alto/tenor "
     "90-720 Hz), 2 high (soprano 140-1200 Hz), 3 instrument (60-1200 Hz)", 0, 3, 1},
    {"follow_project", "bool",
     "use the project's key and scale; off = use key and scale below", 0, 1, 1},
    {"key", "enum", "root note 0-11 (C=0 … B=11), or by name (\"A\", \"Bb\", \"F#\")", 0, 11, 0},
    {"scale", "enum",
     "0 major, 1 minor, 2 chromatic, 3 dorian, 4 phrygian, 5 lydian, 6 mixolydian, 7 locrian, "
     "8 major_pentatonic, 9 minor_pentatonic, 10 blues, 11 harmonic_minor, 12 melodic_minor, "
     "13 custom (the note_* switches); settable by name", 0, 13, 0},
    {"speed_ms", "ms",
     "retune speed: 0 = instant and robotic, 10-30 tight, 50-120 natural, 400 barely steering",
     0, 400, 20},
    {"humanize", "",
     "slows the correction on notes that are held, so sustained notes keep their life while "
     "short notes are still caught", 0, 1, 0.3},
    {"vibrato", "",
     "how much of the singer's own vibrato survives: 1 keep, 0.5 reduce, 0 flatten", 0, 1, 1},
    {"amount", "", "how far each note is moved toward its target: 1 = all the way", 0, 1, 1},
    {"tolerance", "cents",
     "notes sung this close to their target are left exactly as sung", 0, 50, 0},
    {"transpose", "st",
     "shift the whole voice in semitones (formants stay unless formant_follow)", -12, 12, 0},
    {"fine", "cents", "fine transpose", -100, 100, 0},
    {"reference_hz", "Hz", "tuning reference: the frequency of A4", 415, 466, 440},
    {"formant", "st",
     "formant shift (throat length): negative = bigger, darker voice; positive = smaller, "
     "brighter", -12, 12, 0},
    {"formant_follow", "bool",
     "formants move with the pitch correction (like speeding a tape up) instead of staying put",
     0, 1, 0},
    {"vib_depth", "cents", "added vibrato depth; 0 = none", 0, 100, 0},
    {"vib_rate_hz", "Hz", "added vibrato rate", 3, 9, 5.5},
    {"vib_delay_ms", "ms",
     "how long a note is held before the added vibrato comes in", 0, 2000, 350},
    {"mix", "", "dry/wet", 0, 1, 1},
    {"output_db", "dB", "output trim", -24, 12, 0},
    {"hard_tune", "bool",
     "the hard-tuned effect in one switch: speed 0, humanize 0, amount 100 %, vibrato "
     "flattened, whatever the knobs say", 0, 1, 0},
    {"midi_target", "bool",
     "MIDI notes arriving on the track (live, or from the track named with vocal_tune "
     "midi_from) are the only targets while held, in whichever octave is nearest; with no note "
     "held the scale applies", 0, 1, 0},
    {"range_low", "note",
     "lowest note (MIDI number) that is corrected; below it the voice passes as sung", 24, 108, 24},
    {"range_high", "note", "highest note (MIDI number) that is corrected", 24, 108, 108},
    {"note_c", "enum", kNoteStateHelp, 0, 2, 1},
    {"note_cs", "enum", kNoteStateHelp, 0, 2, 1},
    {"note_d", "enum", kNoteStateHelp, 0, 2, 1},
    {"note_ds", "enum", kNoteStateHelp, 0, 2, 1},
    {"note_e", "enum", kNoteStateHelp, 0, 2, 1},
    {"note_f", "enum", kNoteStateHelp, 0, 2, 1},
    {"note_fs", "enum", kNoteStateHelp, 0, 2, 1},
    {"note_g", "enum", kNoteStateHelp, 0, 2, 1},
    {"note_gs", "enum", kNoteStateHelp, 0, 2, 1},
    {"note_a", "enum", kNoteStateHelp, 0, 2, 1},
    {"note_as", "enum", kNoteStateHelp, 0, 2, 1},
    {"note_b", "enum", kNoteStateHelp, 0, 2, 1},
    {"detune", "cents",
     "offset of the whole target grid from the reference, for a track that was recorded sharp "
     "or flat", -100, 100, 0},
};

// voice
constexpr std::string_view kVoiceDescription =
    "Real-time pitch and formant shifting for vocal character: deeper or higher voices, "
    "chipmunk, gender flips, an octave-down double, a monotone robot. pitch moves the voice in "
    "semitones, formant changes the size of the throat independently (deeper/darker or "
    "smaller/brighter without changing the note), quantize keeps the shifted voice on the key, "
    "robot flattens every note onto robot_note, drive adds grit, mix blends with the original "
    "(0.5 for a double). Zero latency in live mode. Put it early in the chain, after any "
    "tuning.";

// Uses the same column order as the tune table, but scale stops at 12 here: choice 13, custom,
// needs the note_* switches, and this device has none. Scale numbers 0 to 12 must keep the meaning
// they have in the tune table, because the help sends the reader there instead of listing them in
// full. The key and scale rows matter once quantize is on and follow_project is off; with the
// defaults neither has any effect. robot_note names a pitch class without an octave, so its
// default 9 is an A, sung in whichever octave lies nearest the shifted voice.
constexpr ParamSpec kVoiceParams[] = {
    {"pitch", "st",
     "pitch shift in semitones (fractions allowed): -12 an octave down, +12 an octave up",
     -12, 12, 0},
    {"formant", "st",
     "formant shift (throat size), independent of pitch: negative = bigger, darker, more male; "
     "positive = smaller, brighter, more female/childlike", -12, 12, 0},
    {"quantize", "bool",
     "snap the shifted voice to the nearest note of the key, so a shifted part stays in tune",
     0, 1, 0},
    {"follow_project", "bool",
     "quantize to the project's key and scale; off = key and scale below", 0, 1, 1},
    {"key", "enum",
     "root note 0-11 (C=0 … B=11) for quantize when not following the project; settable by "
     "name (\"A\", \"Bb\")", 0, 11, 0},
    {"scale", "enum",
     "scale for quantize when not following the project: 0 major, 1 minor, 2 chromatic, 3 "
     "dorian … 12 melodic_minor (the Vocal Tune scales); settable by name", 0, 12, 0},
    {"robot", "bool",
     "robot: flatten every note onto robot_note (nearest octave to the shifted voice), "
     "stepped, no vibrato", 0, 1, 0},
    {"robot_note", "enum",
     "the one note robot mode sings, 0-11 (C=0 … A=9 … B=11); settable by name", 0, 11, 9},
    {"drive_db", "dB", "saturation after the shift for grit and character; 0 = clean", 0, 24, 0},
    {"mix", "",
     "dry/wet: 1 = only the shifted voice; 0.5 blends it with the original (doubles)", 0, 1, 1},
    {"output_db", "dB", "output trim", -24, 12, 0},
    {"mode", "enum",
     "0 live: no latency, sing through it. 1 mix: 10-20 ms look-ahead for cleaner note starts",
     0, 1, 0},
    {"voice", "enum",
     "pitch range the detector searches: 0 low (60-440 Hz), 1 mid (90-720 Hz), 2 high "
     "(140-1200 Hz), 3 instrument; set it to the singer's register if the shift jumps an octave",
     0, 3, 1},
};

// rider
constexpr std::string_view kRiderDescription =
    "Rides the vocal's gain toward a target level in real time, before compression, like an "
    "engineer riding the fader: quiet words come up, loud ones come down, at most range_db "
    "either way, at speed_ms. Breaths and silence (below gate_db) are never boosted. No "
    "latency. Put it before the compressor. rider_write renders the rides into the track's "
    "volume automation (and bypasses the device) so they can be seen and edited.";

// With the defaults, a quiet word at -30 dB is 12 dB under the -18 target but gets just the 6 dB
// that range_db allows, and lands at -24. A shout at -10 is cut by 6 dB, not 8, and lands at -16.
// Input at -55 is under the -50 gate and gets no boost, although it is furthest from the target.
// The gate blocks boosts, so if gate_db is set at or above target_db, anything quiet enough to
// need a lift is also under the gate, and the device can then only cut. A range_db of 0 leaves the
// gain still.
constexpr ParamSpec kRiderParams[] = {
    {"target_db", "dB",
     "the level the voice is ridden toward (RMS dBFS; about where it sits in the mix before "
     "compression)", -40, -6, -18},
    {"range_db", "dB", "the most it will boost or cut", 0, 18, 6},
    {"speed_ms", "ms",
     "how quickly it rides: 50-150 follows words, 200-400 follows phrases, 1000+ only slow "
     "drifts", 20, 2000, 250},
    {"gate_db", "dB",
     "below this the input is breath, noise or silence: never boosted", -80, -20, -50},
    {"output_db", "dB", "output trim", -12, 12, 0},
    {"voice_only", "bool",
     "measure through an 80 Hz high-pass so rumble and pops do not count", 0, 1, 1},
};

// resonance
constexpr std::string_view kResonanceDescription =
    "Dynamic resonance suppressor: finds the frequencies that ring or stick out of the sound "
    "moment to moment (harsh 2-5 kHz on a vocal, boxy room modes, cymbal fizz, whistling "
    "guitar) and pulls only those down, leaving the rest of the tone alone. depth_db is the "
    "most it cuts, sharpness how narrow, selectivity how much a peak must stick out, "
    "low_hz/high_hz the range it works in, delta plays what it removes. Use it where a static "
    "EQ cut would dull the sound: \"it's harsh at 3k\" is depth 5-8 with focus 2-6 kHz. "
    "Latency: one frame (about 21 ms at 48 kHz), compensated.";

// depth_db is a ceiling, not a fixed cut: at the default 6, the worst peak drops to about half its
// amplitude and milder ones lose less. selectivity decides whether a peak is touched, sharpness
// how wide the dip around it is, so a dull result can come from either. low_hz and high_hz share
// the same limits, 20 to 20000, and each limit applies to its own row; the order of the pair is
// not expressed in the table. The advice in the description for harshness at 3k, a focus of 2-6
// kHz, means low_hz 2000 and high_hz 6000.
constexpr ParamSpec kResonanceParams[] = {
    {"depth_db", "dB",
     "how much a resonance is pulled down at most: 3 subtle, 6 clear, 10+ heavy", 0, 24, 6},
    {"sharpness", "",
     "how narrow each cut is: high = surgical notches on the ringing frequency only, low = "
     "wider, smoother dips", 0, 1, 0.6},
    {"selectivity", "",
     "how far a peak has to stick out of the smoothed spectrum before it is touched: low = "
     "acts on more, high = only the worst", 0, 1, 0.5},
    {"low_hz", "Hz", "bottom of the focus range: nothing below is reduced", 20, 20000, 200},
    {"high_hz", "Hz", "top of the focus range: nothing above is reduced", 20, 20000, 16000},
    {"attack_ms", "ms", "how fast a cut comes in when a resonance appears", 1, 100, 5},
    {"release_ms", "ms", "how fast it lets go", 10, 1000, 120},
    {"stereo", "enum",
     "0 stereo (linked), 1 mid/side (each on its own), 2 mid only, 3 side only; settable by "
     "name", 0, 3, 0},
    {"delta", "bool", "listen to what is being removed (to set it up), not the result", 0, 1, 0},
    {"mix", "", "how much of the processing is applied", 0, 1, 1},
    {"output_db", "dB", "output trim", -12, 12, 0},
};

// halftime
constexpr std::string_view kHalftimeDescription =
    "Tempo-synced rhythm effect on whatever plays through it: halftime (the window plays at "
    "half speed, an octave down: the half-time drop), stutter (the first slice repeats, 1/4 to "
    "1/32), reverse (slices played backwards) and tape stop (slows to a halt). length_beats is "
    "the synced window (4 = a bar), slice_beats the stutter/reverse slice. pattern picks which "
    "of every eight windows are hit, or automate active per bar: \"halftime the last bar\" is "
    "length 4 with pattern \".......x\" (or active automated on for that bar only). No "
    "latency. On a bus or the master it does the whole mix.";

// pattern is a bit mask with the first window in the lowest bit, while the string form reads left
// to right. So "...x...x" marks windows 4 and 8, which are bits 3 and 7: 8 + 128 = 136. The mask
// spans eight windows, so its length in time follows length_beats: with 4 beats it repeats after
// 32 beats, or eight bars of 4/4, and with 1 beat after two bars. In halftime mode a 4-beat window
// uses up only 2 beats of input, so playback stays behind the incoming sound and needs no
// look-ahead. slice_beats matters to stutter and reverse.
constexpr ParamSpec kHalftimeParams[] = {
    {"mode", "enum",
     "0 halftime (half speed, an octave down), 1 stutter (repeat the first slice), 2 reverse "
     "(each slice played backwards), 3 tape stop (slows to a halt); settable by name", 0, 3, 0},
    {"length_beats", "beats",
     "the window, synced to the beat grid: 4 = one bar of 4/4, 2 = half a bar, 1 = a beat",
     0.25, 8, 4},
    {"slice_beats", "beats",
     "stutter / reverse slice: 1 = 1/4 note, 0.5 = 1/8, 0.25 = 1/16, 0.125 = 1/32",
     0.0625, 2, 0.25},
    {"active", "bool",
     "effect on; automate it per bar to throw the effect in only where wanted", 0, 1, 1},
    {"pattern", "steps",
     "which of every eight windows are affected, one bit per window (bit 0 = the first): 255 "
     "all, 128 only the 8th, 136 the 4th and 8th; or a string like \"...x...x\"", 0, 255, 255},
    {"mix", "", "dry/wet while the effect is on", 0, 1, 1},
    {"smooth_ms", "ms", "crossfade at every jump, so slices do not click", 1, 20, 4},
};

// Joins an id, a display title, a description and a parameter table into one row per device. The
// descriptions share one type and the tables share another, so the compiler will not notice if a
// row is given its neighbour's text or table; check both when adding or copying a row. The id
// "voice" names the shifter device here, while the tune and voice tables also have a parameter
// called voice for the detector range, and the two are unrelated. Being constexpr, the array needs
// its tables defined above it as constants too. The closing flag is false for these effects.
constexpr BuiltinSpec kVoiceSpecsSpecs[] = {
    {"tune", "Vocal Tune", kTuneDescription, kTuneParams, false},
    {"voice", "Voice Shifter", kVoiceDescription, kVoiceParams, false},
    {"rider", "Vocal Rider", kRiderDescription, kRiderParams, false},
    {"resonance", "Resonance Suppressor", kResonanceDescription, kResonanceParams, false},
    {"halftime", "Halftime / Stutter", kHalftimeDescription, kHalftimeParams, false},
};

}  // namespace

// Hands out a view of the array, not a copy, so a call costs nothing and allocates nothing. The
// view stays valid for the whole run because the array has static storage. Its length comes from
// the array type, which is deduced from the rows, so a device added above shows up here with no
// count to update. This function is the one name here visible to other source files, since the
// tables and texts sit in an unnamed namespace.
std::span<const BuiltinSpec> voice_specs() { return kVoiceSpecsSpecs; }

}  // namespace brovane::specs
