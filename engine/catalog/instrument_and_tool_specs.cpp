// Spec rows of the instruments and tools: glorn, thrumel, sampled (Kesh), snib, dolvek
// and tamrisk.
#include <array>

#include "engine/dsp/glorn/glorn_params.hpp"
#include "engine/catalog/spec_families.hpp"

namespace brovane::specs {
namespace {

// ---- glorn (its rows live with the synthesizer) ----

constexpr std::string_view kGlornDescription =
    "Signature analog-style mono/duo synth in the classic 70s American monosynth tradition: 3 "
    "band-limited oscillators (triangle, sharktooth, saw, square, wide/narrow pulse, variable; osc "
    "3 doubles as an LFO), sub and noise, a mixer with an overdrive feedback path, a "
    "self-oscillating 4-pole ladder low-pass (6-24 dB, drive, key tracking), two snappy ADSRs, two "
    "LFOs, a six-row mod matrix with mod-wheel depth, glide, mono or duo paraphonic voicing, an "
    "arpeggiator, a 16-step sequencer (accent, glide, tie, rest), output drive, tape delay and "
    "spring reverb. Program it with glorn_patch (presets, params), read it with glorn_describe; "
    "glorn_presets lists 120+ factory sounds; glorn_arp and glorn_seq drive the pattern section.";

// ---- thrumel: the kit bus controls are its parameters ----

constexpr std::string_view kThrumelDescription =
    "Sampled drum machine that plays kits from the kit library, one pad per MIDI note. Each pad "
    "has velocity layers and round robins, its own pitch, envelope, filters, EQ, compressor, "
    "transient shaper, saturation and choke group; each microphone of a multi-mic kit has its "
    "own level, pan and mute. The sixteen parameters are the kit bus: level_db, glue (0 off, 0.3 "
    "gentle, 0.7 squashed), room with room_size and room_decay_s, humanize_ms and humanize_vel, "
    "layer_xfade, polyphony, rr_mode (0 cycle in order, 1 random), a four-band bus EQ, parallel "
    "compression and bus_drive. A kit's mix offsets them unless the kit plays raw. Load a kit "
    "with thrumel_kit_load, list kits with thrumel_kits, install packs with "
    "thrumel_pack_install; thrumel_mix picks a mix, thrumel_pad_set and thrumel_mic_set edit "
    "pads and mics, thrumel_sample_assign puts your own samples on a pad and thrumel_kit_save "
    "keeps the result as a user kit.";

// The numbers in the comments are the array positions and are kept by hand, so inserting a row
// means renumbering those after it. The array size is written out too: one row too many stops the
// build, so change 16 along with the list and the words "sixteen parameters" in the text above.
// The defaults leave the kit bus nearly neutral: glue, room, humanize, EQ, parallel and drive are
// all 0, and only level_db pulls down by 3 dB. room_size and room_decay_s have working defaults
// but are not heard while room is 0. humanize_ms only delays hits, which is why its minimum is 0.
constexpr std::array<ParamSpec, 16> kThrumelParams = {{
    /* 0 */ {"level_db", "dB", "kit output level", -36.0, 6.0, -3.0},
    /* 1 */
    {"glue", "", "glue compressor on the whole kit: 0 off, 0.3 gentle, 0.7 squashed", 0.0, 1.0,
     0.0},
    /* 2 */
    {"room", "",
     "room send return: how much of the kit is heard in a small room (each pad's `room` sets its "
     "share)",
     0.0, 1.0, 0.0},
    /* 3 */ {"room_size", "", "size of the room", 0.0, 1.0, 0.35},
    /* 4 */ {"room_decay_s", "s", "room decay time", 0.2, 4.0, 0.8},
    /* 5 */
    {"humanize_ms", "ms", "random lateness per hit, 0 = off. 2-6 ms loosens a programmed beat", 0.0,
     20.0, 0.0},
    /* 6 */
    {"humanize_vel", "", "random velocity per hit (1 = up to +-24), 0 = off", 0.0, 1.0, 0.0},
    /* 7 */
    {"layer_xfade", "vel",
     "crossfade width between velocity layers in velocity steps; 0 = hard switch", 0.0, 32.0, 0.0},
    /* 8 */
    {"polyphony", "voices", "voices before the quietest one is stolen (it fades, never clicks)",
     4.0, 64.0, 32.0},
    /* 9 */
    {"rr_mode", "enum", "round robins: 0 cycle in order, 1 random (never the same twice in a row)",
     0.0, 1.0, 0.0},
    /* 10 */
    {"bus_low_db", "dB", "kit bus EQ: low shelf at 90 Hz (weight)", -12.0, 12.0, 0.0},
    /* 11 */
    {"bus_mid_db", "dB", "kit bus EQ: bell at 450 Hz (cut for less box, add for wood)", -12.0, 12.0,
     0.0},
    /* 12 */
    {"bus_presence_db", "dB", "kit bus EQ: bell at 3.5 kHz (attack and snap)", -12.0, 12.0, 0.0},
    /* 13 */
    {"bus_air_db", "dB", "kit bus EQ: high shelf at 10 kHz (air, cymbal shine)", -12.0, 12.0, 0.0},
    /* 14 */
    {"parallel", "",
     "parallel compression: a hard-squashed copy of the kit mixed under it (sustain, density, "
     "excitement)",
     0.0, 1.0, 0.0},
    /* 15 */
    {"bus_drive", "",
     "kit bus saturation/clipper, 4x oversampled: rounds off the peaks so the kit sits denser at "
     "the same loudness",
     0.0, 1.0, 0.0},
}};

// ---- sampled (display name Kesh) ----

constexpr std::string_view kKeshDescription =
    "Sampled instrument player: one multi-sampled instrument from the instruments folder, up to "
    "64 voices. Articulations change by keyswitch; velocity layers, round robins and the "
    "recorded release and fret noises play as the instrument defines them. Fretted instruments "
    "(guitar, bass) play through a string-and-fret model: with legato on, overlapping notes on "
    "one string become hammer-ons, pull-offs or slides (slide_ms slides where no transition was "
    "recorded); string_lock 0 lets the player pick the strings, 1..N puts every note on that "
    "string (1 = highest); chan_strings maps MIDI channels 1..N to strings. tone tilts the sound "
    "around 700 Hz (-1 dark, 1 bright), blend mixes the two outputs of instruments recorded with "
    "two (DI and amp, close and room), vel_curve sets the velocity response and humanize adds a "
    "little timing, velocity and pitch variation. Instruments load in the background.";

// Several rows depend on others. slide_ms matters only with legato on and where the instrument has
// no recorded transition; blend matters only for instruments recorded with two outputs.
// string_lock and chan_strings apply to fretted instruments and both count from the highest
// string, so 1 is the thinnest string in either. The upper limit of 8 is fixed and does not follow
// the number of strings on the loaded instrument. release_ms is the time to fall by 60 dB, not to
// silence: with an even fade in decibels, the default 120 ms is down 30 dB after 60 ms.
constexpr std::array<ParamSpec, 12> kKeshParams = {{
    /* 0 */ {"level_db", "dB", "output level", -36.0, 12.0, 0.0},
    /* 1 */
    {"tone", "",
     "tilt EQ around 700 Hz: -1 dark (lows up, highs down 6 dB), 0 as recorded, 1 bright", -1.0,
     1.0, 0.0},
    /* 2 */
    {"release_ms", "ms", "how long a note takes to die away after it is let go (60 dB)", 5.0,
     2000.0, 120.0},
    /* 3 */
    {"legato", "bool",
     "overlapping notes on one string play as hammer-ons / pull-offs / slides (fretted); 0 = every "
     "note is plucked",
     0.0, 1.0, 1.0},
    /* 4 */
    {"slide_ms", "ms",
     "legato without a recorded transition: 0 = the new note starts without its pluck; above 0 "
     "the ringing note slides there over this time",
     0.0, 400.0, 0.0},
    /* 5 */
    {"release_noise", "",
     "level of the recorded release sounds at note-off (string release, finger off the string)",
     0.0, 1.0, 0.5},
    /* 6 */
    {"fret_noise", "", "level of fret and slide noises when the hand moves along the neck", 0.0,
     1.0, 0.4},
    /* 7 */
    {"humanize", "",
     "random timing (up to 6 ms late), velocity and a few cents of pitch per note; 0 = exact", 0.0,
     1.0, 0.0},
    /* 8 */
    {"vel_curve", "",
     "velocity response: -1 soft (needs harder playing for the loud layers), 0 linear, 1 hard "
     "(loud layers come early)",
     -1.0, 1.0, 0.0},
    /* 9 */
    {"string_lock", "enum",
     "fretted: 0 = the player picks strings; 1..N = every note on that string (1 = highest "
     "string)",
     0.0, 8.0, 0.0},
    /* 10 */
    {"chan_strings", "bool",
     "fretted: MIDI channels 1..N play strings 1..N (1 = highest string), for string-per-channel "
     "controllers",
     0.0, 1.0, 0.0},
    /* 11 */
    {"blend", "",
     "instruments recorded with two outputs (DI and amp, close and room): 0 the first only, 1 the "
     "second only, between = a mix",
     0.0, 1.0, 0.0},
}};

// ---- snib ----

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

// split sets how many pads there are: counting C2 as note 36, the default 60 leaves 24 pads and
// the maximum 84 leaves 48, the full number of slices. slice counts from 0, so 47 is the last one.
// stutter and wobble_rate use different codes for the same note value: 1/8 is 1 in stutter but 3
// in wobble_rate. cutoff, resonance and wobble do nothing audible while filter is 0. comp starts
// at 0.35, so the default sound is already compressed. delay_feedback stops at 0.9, below 1, so
// the repeats die away. The default delay_sync of 0.75 beats is 375 ms at 120 BPM.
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

// ---- dolvek ----

constexpr std::string_view kDolvekDescription =
    "Amp matcher: plays a rig, an amp and cabinet matched to the tone of a recording, on a "
    "guitar or bass DI. A rig is a starting rig (a built-in voicing for guitar or bass), a rig "
    "captured from a song with dolvek_capture (fitted gain stages, sag, a 60-band cabinet curve "
    "and a match report), or a Neural Amp Modeler capture (a .nam file) with an optional "
    "cabinet. The controls are offsets on the captured tone: gain, bass, mid, treble, presence "
    "and tight (+ tighter, - looser and fuller) at 0 play the rig as captured; cab_blend 0 "
    "bypasses the cabinet; input_db makes up for a quiet DI; ab 1 plays the target section the "
    "rig was matched to, at matched loudness. Put it first on the instrument's track. List rigs "
    "with dolvek_rigs, load one (or a .nam capture) with dolvek_load, keep it with dolvek_save, "
    "set the tone with dolvek_set and compare with dolvek_ab. No latency unless its amp model "
    "runs at another sample rate than the session.";

// The tone rows are offsets, so 0 means the captured tone and not a flat or silent setting.
// cab_blend is the exception: its neutral value is 1, and 0 removes the cabinet, so resetting the
// whole device to zeros would change the sound. input_db and gain are separate on purpose:
// input_db corrects the level of the DI before the rig, while gain moves away from the captured
// amount. With ab at 1 the target section is heard instead of the instrument, so the other
// controls cannot be judged until it is back at 0.
constexpr std::array<ParamSpec, 10> kDolvekParams = {{
    /* 0 */
    {"gain", "dB", "more or less gain than the captured rig (0 = as captured)", -24.0, 24.0, 0.0},
    /* 1 */
    {"bass", "dB", "tone stack bass, on top of the captured tone", -12.0, 12.0, 0.0},
    /* 2 */ {"mid", "dB", "tone stack mid", -12.0, 12.0, 0.0},
    /* 3 */ {"treble", "dB", "tone stack treble", -12.0, 12.0, 0.0},
    /* 4 */ {"presence", "dB", "presence (upper-mid bite)", -12.0, 12.0, 0.0},
    /* 5 */
    {"tight", "", "low-end tightness ahead of the gain: + tighter (less flub), - looser and fuller",
     -1.0, 1.0, 0.0},
    /* 6 */
    {"cab_blend", "", "captured cabinet response: 1 = all of it, 0 = bypassed (the bare amp)", 0.0,
     1.0, 1.0},
    /* 7 */ {"level_db", "dB", "output level", -24.0, 12.0, 0.0},
    /* 8 */
    {"input_db", "dB",
     "input trim: a quiet DI drives the rig less than it was captured for; raise this to "
     "compensate",
     -24.0, 24.0, 0.0},
    /* 9 */
    {"ab", "bool",
     "A/B: 0 = your instrument through the rig, 1 = the target section it was captured from, at "
     "matched loudness",
     0.0, 1.0, 0.0},
}};

// ---- tamrisk ----

constexpr std::string_view kTamriskDescription =
    "Signature chord instrument (a MIDI effect ahead of the track's instrument): one key plays a "
    "full, voiced chord from a curated set for a genre and mood. Set it up with tamrisk_set (set, "
    "key, voicing, bass, strum, arp ...), read the key map with tamrisk_describe, write "
    "progressions to clips with tamrisk_write.";

// Many rows use a special value for "the set's own": 0 in voicing, voices, register, range_lo and
// range_hi, but -1 in bass, where 0 already means no bass note. The codes of top are chord degrees
// (1, 3, 5, 7, 9), not a running count. base_note stops at 104 because the key map spans two
// octaves: 104 + 23 = 127, the highest MIDI note. arp_pattern is used only when arp is 6. At the
// default arp_rate of 0.25 beats a step lasts 125 ms at 120 BPM, and arp_gate 0.6 makes each note
// 75 ms long.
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

// The flag that ends a row is true for the four devices that turn notes into sound and false for
// the other two: dolvek processes the signal of a guitar or bass, and tamrisk is a MIDI effect
// that needs an instrument after it. Set it by what the device does, not by its place in this
// table. The id and the display name are separate: "sampled" is shown as Kesh, so search by id in
// code and by name in the interface. The size 6 must grow with the list. constinit requires the
// whole table to be built at compile time, so reading it during start-up does not depend on
// initialisation order.
constinit const std::array<BuiltinSpec, 6> kSpecs = {{
    {"glorn", "Glorn", kGlornDescription, kGlornParamRows, true},
    {"thrumel", "Thrumel", kThrumelDescription, kThrumelParams, true},
    {"sampled", "Kesh", kKeshDescription, kKeshParams, true},
    {"snib", "Snib", kSnibDescription, kSnibParams, true},
    {"dolvek", "Dolvek", kDolvekDescription, kDolvekParams, false},
    {"tamrisk", "Tamrisk", kTamriskDescription, kTamriskParams, false},
}};

}  // namespace

// The std::array converts to a span over its own elements, so nothing is copied and the view lasts
// as long as the program. The texts and parameter arrays that the rows refer to are also static in
// this file or come from the synthesizer's header, so following a row is valid at any time. The
// rows keep the order written in kSpecs; a caller that needs one device should look for its id
// rather than rely on a position, which changes when a row is inserted.
std::span<const BuiltinSpec> instrument_and_tool_specs() { return kSpecs; }

}  // namespace brovane::specs
