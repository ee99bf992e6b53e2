// Description rows of tamrisk, the chord instrument.
#include <array>

#include "engine/catalog/spec_families.hpp"

namespace brovane::specs {
namespace {

// Constant data that describes the tamrisk device: a text for the whole device, a table of its
// parameters, and one row that ties the two to its id and display name. Nothing is computed here;
// tamrisk_specs() hands out a view of that row, and the rest stays private to this file. The text
// leans on the numbering in the parameter table, so the two have to be edited together. Adjacent
// string pieces join with nothing between them, so each wrapped piece carries its own trailing
// space.
constexpr std::string_view kTamriskDescription =
    "Signature chord instrument (a MIDI effect ahead of the track's instrument): one key plays a "
    "full, voiced chord from a curated set for a genre and mood. Set it up with tamrisk_set (set, "
    "key, voicing, bass, strum, arp ...), read the key map with tamrisk_describe, write "
    "progressions to clips with tamrisk_write.";

// The three numbers in each row are lowest, highest and default value: key runs 0 to 11 and starts
// at 9, which is A. The bound 27 must match the rows: one too many fails to compile, while one too
// few leaves an empty row at the end without an error. Scale numbers are tamrisk's own: 4 is
// dorian here but phrygian in the Vocal Tune list. base_note stops at 104 because two octaves of
// trigger keys then end at 104 + 23 = 127, the top MIDI note.
constexpr std::array<ParamSpec, 27> kTamriskParams = {{
    /* 0 */
    {"key", "enum",
     "tonic as a pitch class: 0 C, 1 C#/Db, 2 D ... 9 A, 10 Bb, 11 B (tamrisk_set takes names)",
     0.0, 11.0, 9.0},
    /* 1 */
    {"scale", "enum",
     "0 major, 1 minor, 2 harmonic minor, 3 melodic minor, 4 dorian, 5 phrygian, 6 lydian, 7 "
     "mixolydian, 8 major pentatonic, 9 minor pentatonic, 10 blues, 11 locrian",
     0.0, 11.0, 4.0},
    /* 2 */
    {"voicing", "enum",
     "0 producer (the set's own), 1 close, 2 open, 3 spread, 4 drop2, 5 drop3, 6 shell, 7 quartal",
     0.0, 7.0, 0.0},
    /* 3 */
    {"voices", "", "chord voices besides the bass, 3-6; 0 = the set's", 0.0, 6.0, 0.0},
    /* 4 */
    {"bass", "enum",
     "bass note under the chord: 0 off, 1 an octave below, 2 two octaves below, -1 the set's "
     "choice",
     -1.0, 2.0, -1.0},
    /* 5 */
    {"top", "enum",
     "which chord tone goes on top: 0 any (smoothest), 1 root, 3 the 3rd, 5 the 5th, 7 the 7th, 9 "
     "the highest tension",
     0.0, 9.0, 0.0},
    /* 6 */
    {"register", "note", "MIDI note the chords centre on (60 = C4); 0 = the set's", 0.0, 84.0, 0.0},
    /* 7 */
    {"range_lo", "note",
     "lowest chord voice (the bass may go lower); 0 = the set's (about E3: lower thirds turn to "
     "mud)",
     0.0, 72.0, 0.0},
    /* 8 */ {"range_hi", "note", "highest chord voice; 0 = the set's", 0.0, 108.0, 0.0},
    /* 9 */
    {"lead", "bool", "voice leading: each chord takes the inversion nearest the last one", 0.0, 1.0,
     1.0},
    /* 10 */
    {"complexity", "enum",
     "0 triads, 1 sevenths, 2 as the set writes them, 3 one tension more, 4 two more (jazzier)",
     0.0, 4.0, 2.0},
    /* 11 */
    {"base_note", "note",
     "lowest trigger key (48 = C3): its white keys play the 7 chords, the next octave's the richer "
     "7, black keys the colour chords",
     0.0, 104.0, 48.0},
    /* 12 */
    {"layout", "enum",
     "0 keyboard, 1 pads: 16 pads from note 36 (C1) play main 1-7, colour 1-5, rich 1-4", 0.0, 1.0,
     0.0},
    /* 13 */
    {"outside", "enum",
     "keys outside the map: 0 chords only (ignored), 1 pass through, 2 scale lock (snapped into "
     "the key)",
     0.0, 2.0, 1.0},
    /* 14 */
    {"mode", "enum",
     "0 chords, 1 scale lock only: no chords, every note snaps to the key (for melodies)", 0.0, 1.0,
     0.0},
    /* 15 */ {"velocity", "", "0 = as played; 1-127 a fixed velocity", 0.0, 127.0, 0.0},
    /* 16 */ {"accent", "", "top voice louder, inner voices softer", 0.0, 1.0, 0.0},
    /* 17 */
    {"strum_ms", "ms", "time between the voices of a chord; 0 = struck together", 0.0, 250.0, 0.0},
    /* 18 */
    {"strum_dir", "enum", "0 up (low to high), 1 down, 2 alternate", 0.0, 2.0, 0.0},
    /* 19 */ {"humanize_ms", "ms", "random lateness per voice, 0 = off", 0.0, 30.0, 0.0},
    /* 20 */
    {"humanize_vel", "", "random velocity per voice (1 = up to +-20), 0 = off", 0.0, 1.0, 0.0},
    /* 21 */
    {"latch", "bool", "hold: chords keep sounding after the key is released, until the next chord",
     0.0, 1.0, 0.0},
    /* 22 */
    {"arp", "enum",
     "arpeggiator: 0 off, 1 up, 2 down, 3 up-down, 4 random, 5 repeat the chord, 6 rhythm pattern",
     0.0, 6.0, 0.0},
    /* 23 */
    {"arp_rate", "beats",
     "step length in beats: 1 = 1/4, 0.5 = 1/8, 0.25 = 1/16, 1/3 = 1/8 triplet; synced to the "
     "tempo",
     0.0625, 2.0, 0.25},
    /* 24 */ {"arp_octaves", "", "octaves the arpeggio climbs", 1.0, 4.0, 1.0},
    /* 25 */ {"arp_gate", "", "note length as a share of the step", 0.05, 1.0, 0.6},
    /* 26 */
    {"arp_pattern", "enum",
     "rhythm for arp 6: 0 held, 1 half, 2 quarters, 3 eighths, 4 pulse, 5 offbeat, 6 deep stab, 7 "
     "two-step, 8 gospel push, 9 lazy, 10 jazz comp, 11 afro 3-3-2, 12 log-drum keys, 13 funk "
     "16ths, 14 two and four, 15 bossa, 16 anthem eighths, 17 neo-soul comp, 18 offbeat push, 19 "
     "church triplets",
     0.0, 19.0, 6.0},
}};

// The fields are id, display name, description, parameter table and a flag. The flag is false
// here, while the synth, drums, click and thrumel rows set it to true; tamrisk only feeds notes to
// the track's own instrument.
constexpr BuiltinSpec kTamriskSpecsSpecs[] = {
    {"tamrisk", "Tamrisk", kTamriskDescription, kTamriskParams, false},
};

}  // namespace

// The array converts to a span whose length comes from the array type, so a further row needs no
// change here. The rows have static storage, so the view stays valid for the whole run.
std::span<const BuiltinSpec> tamrisk_specs() { return kTamriskSpecsSpecs; }

}  // namespace brovane::specs
