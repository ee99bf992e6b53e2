// Description rows of snib, the sample slicer.
#include <array>

#include "engine/catalog/spec_families.hpp"

namespace brovane::specs {
namespace {

// Several numbers here are repeated from kSnibParams and must change with it: 48 slices match a
// slice parameter counted from 0 to 47, and the keymap, play and filter codes match their rows.
// The text also gives the order of the chain after the voices: filter, drive, crush, squash, comp,
// delay, reverb. So the echoes and the tail are made from sound that is already compressed.
constexpr std::string_view kSnibDescription =
    "Sample slicer: cuts a recording (a vocal, a loop, a whole song) into up to 48 slices by sung "
    "notes, transients or a beat grid and plays them from MIDI. keymap 0 split (pads from C2 pick "
    "and play a cut, keys from split up play the selected cut as a melody), 1 slices (every key "
    "from C2 its own slice), 2 keys (the selected cut across the whole keyboard); with pitch_lock "
    "on, slices are retuned from their sung pitch so the key you press is the note you hear. play "
    "0 gate, 1 oneshot, 2 loop; stutter retriggers the cut in time with the tempo; mono and "
    "glide_ms make legato lines. After the voices: a filter (0 off, 1 low-pass, 2 high-pass, 3 "
    "band-pass) with a tempo-synced wobble, drive, crush, then squash, comp, a ping-pong delay and "
    "a reverb. Cut audio with snib (a file and range, how notes, transients or grid), edit slices "
    "with snib_slice and hear one with snib_audition.";

// Some rows wait on others. cutoff, resonance and wobble shape a filter that is off by default;
// delay_sync and delay_feedback are unheard while delay is 0; root matters with pitch_lock 0 or
// for a slice without a pitch. comp and width start above 0, so the default sound is already
// lightly processed. The tempo codes are not sorted by speed, as the triplets come last: at 120
// BPM stutter 3 repeats every 62.5 ms, 4 every 166.7 ms and 5 every 83.3 ms. Likewise wobble_rate
// 5 (333 ms) falls between 2 (500 ms) and 3 (250 ms).
constexpr std::array<ParamSpec, 30> kSnibParams = {{
    /* 0 */ {"level_db", "dB", "output level", -36.0, 6.0, -3.0},
    /* 1 */
    {"keymap", "enum",
     "0 split (pads from C2 pick and play a cut, keys from `split` up play that cut as a melody), "
     "1 slices (every key from C2 its own slice), 2 keys (the selected cut across the whole "
     "keyboard)",
     0.0, 2.0, 0.0},
    /* 2 */
    {"split", "note", "split mode: first key that plays the selected cut (below it are the pads)",
     48.0, 84.0, 60.0},
    /* 3 */
    {"slice", "", "the selected cut (the one the keys play), counted from 0", 0.0, 47.0, 0.0},
    /* 4 */
    {"pitch_lock", "bool",
     "1: slices are retuned from their sung pitch, so the key you press is the note you hear and "
     "pads land on a semitone. 0: raw, `root` plays the cut as recorded",
     0.0, 1.0, 1.0},
    /* 5 */
    {"root", "note",
     "with pitch_lock 0 (or a slice with no pitch): the key that plays a cut as recorded", 36.0,
     84.0, 60.0},
    /* 6 */
    {"transpose", "st", "moves every note, semitones (+12 = the chipmunk octave up)", -24.0, 24.0,
     0.0},
    /* 7 */
    {"play", "enum",
     "0 gate (plays while held, stops at the end of the slice), 1 oneshot (always the whole "
     "slice), 2 loop (loops the slice while held)",
     0.0, 2.0, 0.0},
    /* 8 */ {"attack_ms", "ms", "fade in of each note", 0.0, 500.0, 1.0},
    /* 9 */ {"release_ms", "ms", "fade out after the key is let go", 5.0, 3000.0, 60.0},
    /* 10 */
    {"glide_ms", "ms", "pitch glide between notes (mono, or a voice taking a new note)", 0.0, 800.0,
     0.0},
    /* 11 */
    {"mono", "bool",
     "1: one voice, legato: a new key moves the sounding cut instead of restarting it (pads still "
     "swap the cut)",
     0.0, 1.0, 0.0},
    /* 12 */
    {"stutter", "enum",
     "retrigger the cut while held, tempo-synced: 0 off, 1 1/8, 2 1/16, 3 1/32, 4 1/8 triplet, 5 "
     "1/16 triplet",
     0.0, 5.0, 0.0},
    /* 13 */
    {"reverse", "bool", "play every cut backwards (each slice can also be reversed on its own)",
     0.0, 1.0, 0.0},
    /* 14 */
    {"velocity", "", "how much velocity sets loudness: 0 every hit full, 1 fully dynamic", 0.0, 1.0,
     0.6},
    /* 15 */ {"filter", "enum", "0 off, 1 low-pass, 2 high-pass, 3 band-pass", 0.0, 3.0, 0.0},
    /* 16 */ {"cutoff", "Hz", "filter cutoff", 40.0, 20000.0, 8000.0},
    /* 17 */ {"resonance", "", "filter resonance", 0.0, 1.0, 0.2},
    /* 18 */
    {"wobble", "", "tempo-synced LFO on the cutoff, in octaves up to 5 (dubstep wobble)", 0.0, 1.0,
     0.0},
    /* 19 */
    {"wobble_rate", "enum", "wobble speed: 0 1/1, 1 1/2, 2 1/4, 3 1/8, 4 1/16, 5 1/4 triplet", 0.0,
     5.0, 3.0},
    /* 20 */ {"drive", "", "saturation, level-matched: warmth to grit", 0.0, 1.0, 0.0},
    /* 21 */ {"crush", "", "bit and sample-rate reduction: lo-fi to destroyed", 0.0, 1.0, 0.0},
    /* 22 */
    {"squash", "", "multiband upward and downward compression: the hyped, in-your-face EDM vocal",
     0.0, 1.0, 0.0},
    /* 23 */
    {"comp", "", "one-knob compressor: evens the cuts out and keeps them up front (0 off)", 0.0,
     1.0, 0.35},
    /* 24 */ {"delay", "", "tempo-synced ping-pong delay, wet level", 0.0, 1.0, 0.0},
    /* 25 */
    {"delay_sync", "beats",
     "delay time in beats (0.25 = 1/16, 0.5 = 1/8, 0.75 = dotted 1/8, 1 = 1/4)", 0.125, 2.0, 0.75},
    /* 26 */ {"delay_feedback", "", "delay repeats", 0.0, 0.9, 0.35},
    /* 27 */ {"reverb", "", "reverb, wet level", 0.0, 1.0, 0.0},
    /* 28 */ {"reverb_size", "", "small plate to big hall", 0.0, 1.0, 0.5},
    /* 29 */ {"width", "", "stereo spread of the voices", 0.0, 1.0, 0.3},
}};

// The row stores no copy of the rows in kSnibParams by hand, so a parameter is edited in one
// table, while its mention in the description is separate text. The flag is true because snib is
// played from MIDI like the other instruments.
constexpr BuiltinSpec kSnibSpecsSpecs[] = {
    {"snib", "Snib", kSnibDescription, kSnibParams, true},
};

}  // namespace

// The table has internal linkage through the unnamed namespace, so this function is how other
// source files reach it. The elements are const: callers can read the ranges and defaults but not
// adjust them.
std::span<const BuiltinSpec> snib_specs() { return kSnibSpecsSpecs; }

}  // namespace brovane::specs
