// Description rows of the vocoder (display name Quile).
#include "engine/catalog/spec_families.hpp"

namespace brovane::specs {
namespace {

// vocoder
constexpr std::string_view kVocoderDescription =
    "Vocoder with its own synth: the track's voice shapes a carrier so the carrier speaks the "
    "words. Put it on the vocal track. notes: harmony (what the vocoder command sets up: "
    "chords from the project key that move only when the melody leaves them, steady on any "
    "voice), follow (the carrier takes every sung note onto the key and stacks a chord on it: "
    "for clean, tuned leads), chord (one held chord on root), midi (notes from another track: "
    "the vocoder command's midi_from, or played live). carrier sidechain uses another track (a "
    "pad, a guitar) as the carrier instead: route it with fx_sidechain. 8-32 bands, formant "
    "shift, clarity (carrier levelling), consonants (noise on S/T/K), freeze, gate, width. No "
    "latency, so it can be sung through live. The vocoder command sets all of this up in one "
    "step.";

// A row's place here is its parameter index, so inserting, removing or reordering rows renumbers
// those after it. The last three numbers are min, max and default, and each default lies inside
// its range. In a choice row the max is the number of choices less one, and the order in the help
// text gives the values: notes lists four choices, so it runs 0 to 3, and its default 3 is
// harmony, the fourth. A new choice therefore goes at the end of the list and raises the max. The
// ranges of low_hz (up to 500) and high_hz (from 2000) don't overlap, so in-range values can't
// turn the band range upside down.
constexpr ParamSpec kVocoderParams[] = {
    {"carrier", "enum",
     "what speaks: synth (the built-in one) or sidechain (another track, set with "
     "fx_sidechain; falls back to the synth while nothing is routed)", 0, 1, 0},
    {"notes", "enum",
     "where the synth's notes come from: follow (the voice's own pitch, on the key), chord "
     "(one held chord on root), midi (played live, or another track's notes via midi_from), "
     "harmony (chords from the key that change only when the sung note leaves the chord: "
     "steady under any voice)", 0, 3, 3},
    {"chord", "enum",
     "what is stacked on each note in follow and chord: unison, octave, fifth, triad, seventh, "
     "open. Triads and sevenths are built from the key's own notes", 0, 5, 3},
    {"root", "note", "the note the held chord sits on (notes = chord)", 24, 84, 48},
    {"octave", "oct", "moves the carrier up or down whole octaves", -2, 2, 0},
    {"snap", "",
     "follow: 1 lands every sung note on the key (the robot), 0 glides exactly with the voice",
     0, 1, 1},
    {"glide_ms", "ms", "how fast the carrier moves between notes", 1, 500, 25},
    {"follow_project", "bool", "use the project's key and scale", 0, 1, 1},
    {"key", "enum", "root of the scale, C = 0 (when not following the project)", 0, 11, 0},
    {"scale", "enum",
     "major, minor, chromatic, dorian, phrygian, lydian, mixolydian, locrian, "
     "major_pentatonic, minor_pentatonic, blues, harmonic_minor, melodic_minor", 0, 12, 0},
    {"wave", "enum",
     "synth wave: saw, square, pulse (narrow, reedy, the most readable), super (five detuned "
     "saws)", 0, 3, 3},
    {"detune", "", "spread of the unison voices", 0, 1, 0.3},
    {"noise", "",
     "breath: crossfades the synth toward noise; 1 is a pure whisper with no notes in it",
     0, 1, 0.04},
    {"bands", "bands",
     "how many bands: 8-12 is the vintage robot, 20 and up reads like speech", 8, 32, 20},
    {"low_hz", "Hz", "bottom of the band range", 50, 500, 90},
    {"high_hz", "Hz", "top of the band range", 2000, 16000, 9000},
    {"formant", "st",
     "slides the voice's shape up (smaller, younger) or down (bigger, darker) without changing "
     "the notes", -12, 12, 0},
    {"sharpness", "", "how narrow each band is: low is smooth and blurred, high rings", 0, 1, 0.5},
    {"clarity", "",
     "levels the carrier band by band so the words come through whatever the carrier is; 0 "
     "keeps the carrier's own tone", 0, 1, 0.6},
    {"consonants", "", "noise takes over from the carrier on S, T, K and breaths", 0, 1, 0.6},
    {"attack_ms", "ms", "how fast the bands open", 0.5, 100, 3},
    {"release_ms", "ms", "how fast they close; long smears the words into a pad", 5, 2000, 60},
    {"freeze", "bool", "hold the vowel that is sounding now", 0, 1, 0},
    {"gate_db", "dB",
     "voice level under which the carrier shuts (keeps spill and room noise from playing it)",
     -90, -20, -60},
    {"tilt_db", "dB", "tone: darker below 0, brighter above", -12, 12, 0},
    {"width", "", "spreads neighbouring bands left and right", 0, 1, 0.35},
    {"mix", "", "dry voice to vocoded", 0, 1, 1},
    {"output_db", "dB", "output level", -24, 24, 0},
};

// An array of one, so that it converts to the span the family function returns. The params span
// takes its length from kVocoderParams, so a row added there needs no count changed here. Both
// arrays are constants of the same file, which lets this be constexpr, where zarv has to build its
// row on first use. The last field is the instrument flag: false, although the device has a synth
// of its own.
constexpr BuiltinSpec kVocoderSpecsSpecs[] = {
    {"vocoder", "Quile", kVocoderDescription, kVocoderParams, false},
};

}  // namespace

// The span is only a pointer and a length over the static array above: nothing is allocated, and
// the data outlives every caller. That matters because find_builtin_spec promises pointers that
// stay good forever; an array local to this function would break it.
std::span<const BuiltinSpec> vocoder_specs() { return kVocoderSpecsSpecs; }

}  // namespace brovane::specs
