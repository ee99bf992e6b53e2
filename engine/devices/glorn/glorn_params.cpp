/*
 * Holds Glorn's parameter table and answers questions about it by name or row number. A name is
 * turned into a row through an index; the row's unit text then decides whether its value is
 * continuous, whole, a switch or a choice, and for a choice the name selects an option list.
 * Values are plain numbers, a choice being the position in its list, so the order of rows and of
 * options is part of the data's meaning. The data is constant and the index is filled on first
 * use, so no set-up call is needed.
 */
#include "engine/devices/glorn/glorn_params.hpp"

#include <unordered_map>

namespace brovane {
namespace {

// Help texts shared by several rows.
constexpr std::string_view kOscWaveHelp =
    "triangle, sharktooth, saw, square, wide_pulse, narrow_pulse, variable (osc 1 and 2: a "
    "continuous sweep set by shape)";
// The default 0.5 lies about midway between saw and square, which is where an oscillator starts
// when switched to the variable wave. Osc 3 has no variable wave, so only the pulse part applies
// to osc3_shape.
constexpr std::string_view kOscShapeHelp =
    "variable wave: 0 triangle, 0.33 saw, 0.66 square, 1 narrow pulse; on the pulse waves it "
    "widens or narrows the pulse";
// Stored as an index, not a footage: the list runs 32, 16, 8, 4, 2, so the default 2 means 8 foot.
// A raw 8 passed to glorn_apply_changes is clamped to 4, the 2 foot setting, hence the two ways of
// entry in this text.
constexpr std::string_view kOscOctaveHelp =
    "footage: 32, 16, 8, 4, 2 (8 = the played note). glorn_patch takes the footage (8 or \"8\"); "
    "fx_set takes it by name or as the index 0-4";
// Rows with this text have the unit "st", so values are rounded to whole semitones; anything finer
// belongs in the fine rows. Seven semitones is a ratio of 2^(7/12), about 1.498.
constexpr std::string_view kOscSemiHelp = "semitone offset (7 = a fifth up)";
// Measured in cents and not rounded. The table sets osc 2 to +6 and osc 3 to -5; at 440 Hz, +6
// cents is about 441.5 Hz, which beats roughly 1.5 times a second against an undetuned oscillator.
constexpr std::string_view kOscFineHelp =
    "fine detune; a few cents between oscillators is the fat, beating sound";
// 40 dB is a factor of 100, so the stated time ends within 1% of the distance: falling from 1 to a
// sustain of 0.25, the level is 0.25 + 0.75 / 100 = 0.2575 when the decay time is up. The rows
// start at 1 ms, so a clamped time is never 0.
constexpr std::string_view kEnvDecayHelp =
    "decay: time to fall 40 dB of the way to the sustain level (exponential)";
// The amp envelope's default is 1, which leaves its decay no distance to cover, so a held note
// does not fade; the filter envelope's 0.25 leaves a clear fall.
constexpr std::string_view kEnvSustainHelp = "sustain level";
constexpr std::string_view kEnvReleaseHelp = "release: time to fall 40 dB after the key is let go";
constexpr std::string_view kEnvLoopHelp =
    "loop attack and decay while the key is held (a pulsing envelope)";
constexpr std::string_view kEnvVelocityHelp = "how much velocity scales this envelope";
constexpr std::string_view kLfoShapeHelp =
    "triangle, square, saw_up, saw_down, sine, sample_hold, smooth_random";
// The limits of 0.02 and 50 Hz are cycles of 50 s and 20 ms; the 5.5 Hz default of LFO 1 is a
// cycle of about 182 ms.
constexpr std::string_view kLfoRateHelp = "rate when sync is off";
// Lists the divisions in the order of kSyncDivisions. Index 0 is off, which is the LFO default and
// brings the Hz rate into play. A d means dotted and a t triplet, so 1/4d lasts one and a half
// quarters and 1/4t two thirds of one.
constexpr std::string_view kLfoSyncHelp =
    "tempo-locked cycle: off, 4/1, 2/1, 1/1, 1/2, 1/4d, 1/4, 1/4t, 1/8d, 1/8, 1/8t, 1/16, 1/16t, "
    "1/32";
constexpr std::string_view kLfoRetrigHelp = "restart the cycle on each new note";
// Spelled as in kModSources: a route's "from" is matched against those words, so a source added
// there needs its word here too, and a higher maximum in the six src rows.
constexpr std::string_view kModSrcHelp =
    "source: none, lfo1, lfo2, osc3, filter_env, amp_env, noise, velocity, keytrack, modwheel, "
    "aftertouch";
// Mirrors kModDestinations for the dst rows. Choosing none stores 0, which also marks the matrix
// row as free.
constexpr std::string_view kModDstHelp =
    "destination: none, pitch, osc2_pitch, cutoff, resonance, wave, pwm, amp, drive";
// Worked through: the default mod1 amount of 0.02 is 0.02 * 24 = 0.48 semitones, and 0.2 on the
// cutoff is 0.2 * 5 = 1 octave.
constexpr std::string_view kModAmountHelp =
    "depth. pitch: 1 = 24 st (0.02 = a gentle vibrato); cutoff: 1 = 5 octaves; "
    "wave/pwm/resonance/drive: 1 = the whole range";
// mod1_wheel defaults to on while the modwheel row defaults to 0, so by this rule the default
// vibrato route is not heard until the wheel is raised.
constexpr std::string_view kModWheelHelp =
    "depth follows the mod wheel (the classic: wheel up for vibrato or filter wobble)";
// Shared by arp_rate and seq_rate and ordered as kStepRates; there is no off here, so index 0 is
// already 1/4, and the default 4 is 1/16.
constexpr std::string_view kStepRateHelp = "step length: 1/4, 1/8d, 1/8, 1/8t, 1/16, 1/16t, 1/32";
constexpr std::string_view kStepNoteHelp = "step pitch in semitones from the held key";
// Defaults to 1 on all sixteen steps with every note at 0, so an untouched pattern repeats the
// held key.
constexpr std::string_view kStepOnHelp = "step plays (0 = rest)";
constexpr std::string_view kStepTieHelp = "hold into the next step without a new attack";
constexpr std::string_view kStepAccentHelp = "accent: louder with more filter envelope";
constexpr std::string_view kStepGlideHelp = "slide from this step into the next";

}  // namespace

// Units: "st", "oct", "steps" are whole values, "bool" a switch, "enum" a choice whose
// names come from glorn_enum_names; "" is a plain fraction or amount.
constinit const std::array<ParamSpec, kGlornParamCount> kGlornParamRows = {{
    // Global
    /* 0 */ {"level_db", "dB",
             "output level after the effects; above -3 dBFS it eases into full scale instead of "
             "clipping",
             -36.0, 12.0, -6.0},
    /* 1 */
    {"voicing", "enum",
     "mono (one note, every oscillator) or duo (two notes held: the lower on osc 1, osc 3 and the "
     "sub, the higher on osc 2, through one filter)",
     0.0, 1.0, 0.0},
    /* 2 */ {"priority", "enum", "mono note priority: last, low or high", 0.0, 2.0, 0.0},
    /* 3 */ {"glide_ms", "ms", "glide (portamento) time between notes; 0 = off", 0.0, 5000.0, 0.0},
    /* 4 */
    {"glide_mode", "enum", "always, or legato (only when the new note overlaps the last)", 0.0, 1.0,
     0.0},
    /* 5 */
    {"glide_curve", "enum",
     "linear (constant time, straight in pitch) or exponential (fast then settling, the classic RC "
     "slide)",
     0.0, 1.0, 1.0},
    /* 6 */ {"bend_range", "st", "pitch-bend range", 0.0, 24.0, 2.0},
    /* 7 */
    {"modwheel", "",
     "the panel's mod wheel; the played wheel (CC1) is added. Matrix rows marked wheel scale with "
     "it",
     0.0, 1.0, 0.0},
    /* 8 */
    {"age", "",
     "analog instability: slow pitch drift of each oscillator and the cutoff; 0 = perfectly stable",
     0.0, 1.0, 0.2},
    /* 9 */ {"transpose", "st", "transpose everything", -24.0, 24.0, 0.0},
    /* 10 */ {"tune", "cents", "master tune", -100.0, 100.0, 0.0},
    /* 11 */
    {"env_trigger", "enum",
     "retrigger (every new note restarts both envelopes from where they are) or legato (only a "
     "note after silence does)",
     0.0, 1.0, 0.0},
    // Oscillators: osc N at 12 + 5(N-1) + k, k = wave, shape, octave, semi, fine
    /* 12 */ {"osc1_wave", "enum", kOscWaveHelp, 0.0, 6.0, 2.0},
    /* 13 */ {"osc1_shape", "", kOscShapeHelp, 0.0, 1.0, 0.5},
    /* 14 */ {"osc1_octave", "enum", kOscOctaveHelp, 0.0, 4.0, 2.0},
    /* 15 */ {"osc1_semi", "st", kOscSemiHelp, -12.0, 12.0, 0.0},
    /* 16 */ {"osc1_fine", "cents", kOscFineHelp, -100.0, 100.0, 0.0},
    /* 17 */ {"osc2_wave", "enum", kOscWaveHelp, 0.0, 6.0, 2.0},
    /* 18 */ {"osc2_shape", "", kOscShapeHelp, 0.0, 1.0, 0.5},
    /* 19 */ {"osc2_octave", "enum", kOscOctaveHelp, 0.0, 4.0, 2.0},
    /* 20 */ {"osc2_semi", "st", kOscSemiHelp, -12.0, 12.0, 0.0},
    /* 21 */ {"osc2_fine", "cents", kOscFineHelp, -100.0, 100.0, 6.0},
    /* 22 */ {"osc3_wave", "enum", kOscWaveHelp, 0.0, 5.0, 0.0},
    /* 23 */ {"osc3_shape", "", kOscShapeHelp, 0.0, 1.0, 0.5},
    /* 24 */ {"osc3_octave", "enum", kOscOctaveHelp, 0.0, 4.0, 2.0},
    /* 25 */ {"osc3_semi", "st", kOscSemiHelp, -12.0, 12.0, 0.0},
    /* 26 */ {"osc3_fine", "cents", kOscFineHelp, -100.0, 100.0, -5.0},
    // Oscillator switches, sub and noise
    /* 27 */
    {"osc2_sync", "bool", "hard-sync osc 2 to osc 1: sweep osc 2's pitch for the tearing sync lead",
     0.0, 1.0, 0.0},
    /* 28 */
    {"osc3_lfo", "bool",
     "osc 3 low range: it runs at sub-audio rates (about 0.1-30 Hz) as a modulation source, the "
     "classic trick; its rate is set by its octave, semi and fine",
     0.0, 1.0, 0.0},
    /* 29 */
    {"osc3_keytrack", "bool",
     "osc 3 follows the keyboard; off = it stays on one pitch (drones, fixed-rate modulation)", 0.0,
     1.0, 1.0},
    /* 30 */ {"sub_octave", "enum", "sub oscillator: -1 or -2 octaves below osc 1", 0.0, 1.0, 0.0},
    /* 31 */ {"sub_wave", "enum", "sub oscillator: square or sine", 0.0, 1.0, 0.0},
    /* 32 */ {"noise_type", "enum", "white or pink noise", 0.0, 1.0, 0.0},
    // Mixer
    /* 33 */ {"mix_osc1", "", "osc 1 level in the mixer", 0.0, 1.0, 0.8},
    /* 34 */ {"mix_osc2", "", "osc 2 level", 0.0, 1.0, 0.8},
    /* 35 */ {"mix_osc3", "", "osc 3 level", 0.0, 1.0, 0.0},
    /* 36 */ {"mix_sub", "", "sub oscillator level", 0.0, 1.0, 0.0},
    /* 37 */ {"mix_noise", "", "noise level", 0.0, 1.0, 0.0},
    /* 38 */
    {"feedback", "",
     "the overdrive loop: the filtered output fed back into the mixer. Low = thicker and warmer, "
     "high = growl and grit",
     0.0, 1.0, 0.0},
    // Filter
    /* 39 */ {"cutoff", "Hz", "ladder filter cutoff", 20.0, 20000.0, 1200.0},
    /* 40 */
    {"resonance", "",
     "emphasis; it self-oscillates from about 0.9 (a pure tone at the cutoff, which plays in tune "
     "with key tracking full)",
     0.0, 1.0, 0.15},
    /* 41 */
    {"slope", "enum",
     "6, 12, 18 or 24 dB per octave (the ladder's four taps); glorn_patch takes the dB, fx_set the "
     "name or index 0-3",
     0.0, 3.0, 3.0},
    /* 42 */
    {"drive", "",
     "multidrive: saturation into the filter, oversampled. 0.2 warm, 0.5 hairy, 1 fuzz", 0.0, 1.0,
     0.15},
    /* 43 */
    {"keytrack", "enum",
     "cutoff follows the keyboard: off, third, two_thirds, full (one octave per octave, from C4)",
     0.0, 3.0, 1.0},
    /* 44 */
    {"env_amount", "", "filter envelope depth, bipolar: 1 = +6 octaves at the envelope's peak",
     -1.0, 1.0, 0.4},
    /* 45 */
    {"bass_comp", "bool",
     "passband compensation: keeps the low end as resonance rises (off = the classic thinning)",
     0.0, 1.0, 0.0},
    /* 46 */
    {"filter_velocity", "",
     "velocity opens the cutoff: 1 = an octave either side of a medium touch", 0.0, 1.0, 0.2},
    // Filter envelope, then the amp envelope (same six rows)
    /* 47 */
    {"fenv_attack_ms", "ms", "filter envelope: attack, the time to the peak", 0.0, 10000.0, 1.0},
    /* 48 */ {"fenv_decay_ms", "ms", kEnvDecayHelp, 1.0, 10000.0, 320.0},
    /* 49 */ {"fenv_sustain", "", kEnvSustainHelp, 0.0, 1.0, 0.25},
    /* 50 */ {"fenv_release_ms", "ms", kEnvReleaseHelp, 1.0, 10000.0, 220.0},
    /* 51 */ {"fenv_loop", "bool", kEnvLoopHelp, 0.0, 1.0, 0.0},
    /* 52 */ {"fenv_velocity", "", kEnvVelocityHelp, 0.0, 1.0, 0.3},
    /* 53 */
    {"aenv_attack_ms", "ms", "amp envelope: attack, the time to the peak", 0.0, 10000.0, 1.0},
    /* 54 */ {"aenv_decay_ms", "ms", kEnvDecayHelp, 1.0, 10000.0, 300.0},
    /* 55 */ {"aenv_sustain", "", kEnvSustainHelp, 0.0, 1.0, 1.0},
    /* 56 */ {"aenv_release_ms", "ms", kEnvReleaseHelp, 1.0, 10000.0, 110.0},
    /* 57 */ {"aenv_loop", "bool", kEnvLoopHelp, 0.0, 1.0, 0.0},
    /* 58 */ {"aenv_velocity", "", kEnvVelocityHelp, 0.0, 1.0, 0.3},
    // LFO 1, then LFO 2
    /* 59 */ {"lfo1_shape", "enum", kLfoShapeHelp, 0.0, 6.0, 0.0},
    /* 60 */ {"lfo1_rate", "Hz", kLfoRateHelp, 0.02, 50.0, 5.5},
    /* 61 */ {"lfo1_sync", "enum", kLfoSyncHelp, 0.0, 13.0, 0.0},
    /* 62 */ {"lfo1_retrig", "bool", kLfoRetrigHelp, 0.0, 1.0, 0.0},
    /* 63 */ {"lfo2_shape", "enum", kLfoShapeHelp, 0.0, 6.0, 0.0},
    /* 64 */ {"lfo2_rate", "Hz", kLfoRateHelp, 0.02, 50.0, 0.4},
    /* 65 */ {"lfo2_sync", "enum", kLfoSyncHelp, 0.0, 13.0, 0.0},
    /* 66 */ {"lfo2_retrig", "bool", kLfoRetrigHelp, 0.0, 1.0, 0.0},
    // Modulation matrix: row N at 67 + 4(N-1) + k, k = src, dst, amount, wheel
    /* 67 */ {"mod1_src", "enum", kModSrcHelp, 0.0, 10.0, 1.0},
    /* 68 */ {"mod1_dst", "enum", kModDstHelp, 0.0, 8.0, 1.0},
    /* 69 */ {"mod1_amount", "", kModAmountHelp, -1.0, 1.0, 0.02},
    /* 70 */ {"mod1_wheel", "bool", kModWheelHelp, 0.0, 1.0, 1.0},
    /* 71 */ {"mod2_src", "enum", kModSrcHelp, 0.0, 10.0, 0.0},
    /* 72 */ {"mod2_dst", "enum", kModDstHelp, 0.0, 8.0, 0.0},
    /* 73 */ {"mod2_amount", "", kModAmountHelp, -1.0, 1.0, 0.0},
    /* 74 */ {"mod2_wheel", "bool", kModWheelHelp, 0.0, 1.0, 0.0},
    /* 75 */ {"mod3_src", "enum", kModSrcHelp, 0.0, 10.0, 0.0},
    /* 76 */ {"mod3_dst", "enum", kModDstHelp, 0.0, 8.0, 0.0},
    /* 77 */ {"mod3_amount", "", kModAmountHelp, -1.0, 1.0, 0.0},
    /* 78 */ {"mod3_wheel", "bool", kModWheelHelp, 0.0, 1.0, 0.0},
    /* 79 */ {"mod4_src", "enum", kModSrcHelp, 0.0, 10.0, 0.0},
    /* 80 */ {"mod4_dst", "enum", kModDstHelp, 0.0, 8.0, 0.0},
    /* 81 */ {"mod4_amount", "", kModAmountHelp, -1.0, 1.0, 0.0},
    /* 82 */ {"mod4_wheel", "bool", kModWheelHelp, 0.0, 1.0, 0.0},
    /* 83 */ {"mod5_src", "enum", kModSrcHelp, 0.0, 10.0, 0.0},
    /* 84 */ {"mod5_dst", "enum", kModDstHelp, 0.0, 8.0, 0.0},
    /* 85 */ {"mod5_amount", "", kModAmountHelp, -1.0, 1.0, 0.0},
    /* 86 */ {"mod5_wheel", "bool", kModWheelHelp, 0.0, 1.0, 0.0},
    /* 87 */ {"mod6_src", "enum", kModSrcHelp, 0.0, 10.0, 0.0},
    /* 88 */ {"mod6_dst", "enum", kModDstHelp, 0.0, 8.0, 0.0},
    /* 89 */ {"mod6_amount", "", kModAmountHelp, -1.0, 1.0, 0.0},
    /* 90 */ {"mod6_wheel", "bool", kModWheelHelp, 0.0, 1.0, 0.0},
    // Arpeggiator
    /* 91 */
    {"arp_on", "bool", "arpeggiator on: held notes play one at a time, locked to the tempo", 0.0,
     1.0, 0.0},
    /* 92 */ {"arp_mode", "enum", "up, down, up_down, order (as played), random", 0.0, 4.0, 0.0},
    /* 93 */ {"arp_octaves", "oct", "octave range", 1.0, 4.0, 1.0},
    /* 94 */ {"arp_rate", "enum", kStepRateHelp, 0.0, 6.0, 4.0},
    /* 95 */
    {"arp_gate", "", "note length as a fraction of a step; 1 = legato (with glide, notes slide)",
     0.05, 1.0, 0.5},
    /* 96 */
    {"arp_swing", "",
     "delay of every second step, as a fraction of a step (0.17 = a light shuffle, 0.33 = triplet "
     "swing)",
     0.0, 0.5, 0.0},
    /* 97 */
    {"arp_latch", "bool",
     "keep playing after the keys are let go; a new chord replaces the old one", 0.0, 1.0, 0.0},
    // Sequencer
    /* 98 */
    {"seq_on", "bool",
     "step sequencer on: a held key plays the pattern transposed to it (overrides the arpeggiator)",
     0.0, 1.0, 0.0},
    /* 99 */ {"seq_rate", "enum", kStepRateHelp, 0.0, 6.0, 4.0},
    /* 100 */ {"seq_length", "steps", "steps in the pattern", 1.0, 16.0, 16.0},
    /* 101 */ {"seq_gate", "", "note length as a fraction of a step", 0.05, 1.0, 0.5},
    /* 102 */
    {"seq_swing", "", "delay of every second step, as a fraction of a step", 0.0, 0.5, 0.0},
    /* 103 */
    {"seq_latch", "bool", "keep running after the key is let go (the next key transposes it)", 0.0,
     1.0, 0.0},
    // Steps: step N at 104 + 5(N-1) + k, k = note, on, tie, accent, glide
    /* 104 */ {"seq_s1_note", "st", kStepNoteHelp, -24.0, 24.0, 0.0},
    /* 105 */ {"seq_s1_on", "bool", kStepOnHelp, 0.0, 1.0, 1.0},
    /* 106 */ {"seq_s1_tie", "bool", kStepTieHelp, 0.0, 1.0, 0.0},
    /* 107 */ {"seq_s1_accent", "bool", kStepAccentHelp, 0.0, 1.0, 0.0},
    /* 108 */ {"seq_s1_glide", "bool", kStepGlideHelp, 0.0, 1.0, 0.0},
    /* 109 */ {"seq_s2_note", "st", kStepNoteHelp, -24.0, 24.0, 0.0},
    /* 110 */ {"seq_s2_on", "bool", kStepOnHelp, 0.0, 1.0, 1.0},
    /* 111 */ {"seq_s2_tie", "bool", kStepTieHelp, 0.0, 1.0, 0.0},
    /* 112 */ {"seq_s2_accent", "bool", kStepAccentHelp, 0.0, 1.0, 0.0},
    /* 113 */ {"seq_s2_glide", "bool", kStepGlideHelp, 0.0, 1.0, 0.0},
    /* 114 */ {"seq_s3_note", "st", kStepNoteHelp, -24.0, 24.0, 0.0},
    /* 115 */ {"seq_s3_on", "bool", kStepOnHelp, 0.0, 1.0, 1.0},
    /* 116 */ {"seq_s3_tie", "bool", kStepTieHelp, 0.0, 1.0, 0.0},
    /* 117 */ {"seq_s3_accent", "bool", kStepAccentHelp, 0.0, 1.0, 0.0},
    /* 118 */ {"seq_s3_glide", "bool", kStepGlideHelp, 0.0, 1.0, 0.0},
    /* 119 */ {"seq_s4_note", "st", kStepNoteHelp, -24.0, 24.0, 0.0},
    /* 120 */ {"seq_s4_on", "bool", kStepOnHelp, 0.0, 1.0, 1.0},
    /* 121 */ {"seq_s4_tie", "bool", kStepTieHelp, 0.0, 1.0, 0.0},
    /* 122 */ {"seq_s4_accent", "bool", kStepAccentHelp, 0.0, 1.0, 0.0},
    /* 123 */ {"seq_s4_glide", "bool", kStepGlideHelp, 0.0, 1.0, 0.0},
    /* 124 */ {"seq_s5_note", "st", kStepNoteHelp, -24.0, 24.0, 0.0},
    /* 125 */ {"seq_s5_on", "bool", kStepOnHelp, 0.0, 1.0, 1.0},
    /* 126 */ {"seq_s5_tie", "bool", kStepTieHelp, 0.0, 1.0, 0.0},
    /* 127 */ {"seq_s5_accent", "bool", kStepAccentHelp, 0.0, 1.0, 0.0},
    /* 128 */ {"seq_s5_glide", "bool", kStepGlideHelp, 0.0, 1.0, 0.0},
    /* 129 */ {"seq_s6_note", "st", kStepNoteHelp, -24.0, 24.0, 0.0},
    /* 130 */ {"seq_s6_on", "bool", kStepOnHelp, 0.0, 1.0, 1.0},
    /* 131 */ {"seq_s6_tie", "bool", kStepTieHelp, 0.0, 1.0, 0.0},
    /* 132 */ {"seq_s6_accent", "bool", kStepAccentHelp, 0.0, 1.0, 0.0},
    /* 133 */ {"seq_s6_glide", "bool", kStepGlideHelp, 0.0, 1.0, 0.0},
    /* 134 */ {"seq_s7_note", "st", kStepNoteHelp, -24.0, 24.0, 0.0},
    /* 135 */ {"seq_s7_on", "bool", kStepOnHelp, 0.0, 1.0, 1.0},
    /* 136 */ {"seq_s7_tie", "bool", kStepTieHelp, 0.0, 1.0, 0.0},
    /* 137 */ {"seq_s7_accent", "bool", kStepAccentHelp, 0.0, 1.0, 0.0},
    /* 138 */ {"seq_s7_glide", "bool", kStepGlideHelp, 0.0, 1.0, 0.0},
    /* 139 */ {"seq_s8_note", "st", kStepNoteHelp, -24.0, 24.0, 0.0},
    /* 140 */ {"seq_s8_on", "bool", kStepOnHelp, 0.0, 1.0, 1.0},
    /* 141 */ {"seq_s8_tie", "bool", kStepTieHelp, 0.0, 1.0, 0.0},
    /* 142 */ {"seq_s8_accent", "bool", kStepAccentHelp, 0.0, 1.0, 0.0},
    /* 143 */ {"seq_s8_glide", "bool", kStepGlideHelp, 0.0, 1.0, 0.0},
    /* 144 */ {"seq_s9_note", "st", kStepNoteHelp, -24.0, 24.0, 0.0},
    /* 145 */ {"seq_s9_on", "bool", kStepOnHelp, 0.0, 1.0, 1.0},
    /* 146 */ {"seq_s9_tie", "bool", kStepTieHelp, 0.0, 1.0, 0.0},
    /* 147 */ {"seq_s9_accent", "bool", kStepAccentHelp, 0.0, 1.0, 0.0},
    /* 148 */ {"seq_s9_glide", "bool", kStepGlideHelp, 0.0, 1.0, 0.0},
    /* 149 */ {"seq_s10_note", "st", kStepNoteHelp, -24.0, 24.0, 0.0},
    /* 150 */ {"seq_s10_on", "bool", kStepOnHelp, 0.0, 1.0, 1.0},
    /* 151 */ {"seq_s10_tie", "bool", kStepTieHelp, 0.0, 1.0, 0.0},
    /* 152 */ {"seq_s10_accent", "bool", kStepAccentHelp, 0.0, 1.0, 0.0},
    /* 153 */ {"seq_s10_glide", "bool", kStepGlideHelp, 0.0, 1.0, 0.0},
    /* 154 */ {"seq_s11_note", "st", kStepNoteHelp, -24.0, 24.0, 0.0},
    /* 155 */ {"seq_s11_on", "bool", kStepOnHelp, 0.0, 1.0, 1.0},
    /* 156 */ {"seq_s11_tie", "bool", kStepTieHelp, 0.0, 1.0, 0.0},
    /* 157 */ {"seq_s11_accent", "bool", kStepAccentHelp, 0.0, 1.0, 0.0},
    /* 158 */ {"seq_s11_glide", "bool", kStepGlideHelp, 0.0, 1.0, 0.0},
    /* 159 */ {"seq_s12_note", "st", kStepNoteHelp, -24.0, 24.0, 0.0},
    /* 160 */ {"seq_s12_on", "bool", kStepOnHelp, 0.0, 1.0, 1.0},
    /* 161 */ {"seq_s12_tie", "bool", kStepTieHelp, 0.0, 1.0, 0.0},
    /* 162 */ {"seq_s12_accent", "bool", kStepAccentHelp, 0.0, 1.0, 0.0},
    /* 163 */ {"seq_s12_glide", "bool", kStepGlideHelp, 0.0, 1.0, 0.0},
    /* 164 */ {"seq_s13_note", "st", kStepNoteHelp, -24.0, 24.0, 0.0},
    /* 165 */ {"seq_s13_on", "bool", kStepOnHelp, 0.0, 1.0, 1.0},
    /* 166 */ {"seq_s13_tie", "bool", kStepTieHelp, 0.0, 1.0, 0.0},
    /* 167 */ {"seq_s13_accent", "bool", kStepAccentHelp, 0.0, 1.0, 0.0},
    /* 168 */ {"seq_s13_glide", "bool", kStepGlideHelp, 0.0, 1.0, 0.0},
    /* 169 */ {"seq_s14_note", "st", kStepNoteHelp, -24.0, 24.0, 0.0},
    /* 170 */ {"seq_s14_on", "bool", kStepOnHelp, 0.0, 1.0, 1.0},
    /* 171 */ {"seq_s14_tie", "bool", kStepTieHelp, 0.0, 1.0, 0.0},
    /* 172 */ {"seq_s14_accent", "bool", kStepAccentHelp, 0.0, 1.0, 0.0},
    /* 173 */ {"seq_s14_glide", "bool", kStepGlideHelp, 0.0, 1.0, 0.0},
    /* 174 */ {"seq_s15_note", "st", kStepNoteHelp, -24.0, 24.0, 0.0},
    /* 175 */ {"seq_s15_on", "bool", kStepOnHelp, 0.0, 1.0, 1.0},
    /* 176 */ {"seq_s15_tie", "bool", kStepTieHelp, 0.0, 1.0, 0.0},
    /* 177 */ {"seq_s15_accent", "bool", kStepAccentHelp, 0.0, 1.0, 0.0},
    /* 178 */ {"seq_s15_glide", "bool", kStepGlideHelp, 0.0, 1.0, 0.0},
    /* 179 */ {"seq_s16_note", "st", kStepNoteHelp, -24.0, 24.0, 0.0},
    /* 180 */ {"seq_s16_on", "bool", kStepOnHelp, 0.0, 1.0, 1.0},
    /* 181 */ {"seq_s16_tie", "bool", kStepTieHelp, 0.0, 1.0, 0.0},
    /* 182 */ {"seq_s16_accent", "bool", kStepAccentHelp, 0.0, 1.0, 0.0},
    /* 183 */ {"seq_s16_glide", "bool", kStepGlideHelp, 0.0, 1.0, 0.0},
    // Output and effects
    /* 184 */
    {"out_drive", "",
     "output saturation after the filter and amp (oversampled): weight and glue, then grit", 0.0,
     1.0, 0.0},
    /* 185 */ {"delay_on", "bool", "tape delay on", 0.0, 1.0, 0.0},
    /* 186 */
    {"delay_sync", "enum",
     "tempo-locked time: off, 4/1, 2/1, 1/1, 1/2, 1/4d, 1/4, 1/4t, 1/8d, 1/8, 1/8t, 1/16, 1/16t, "
     "1/32",
     0.0, 13.0, 9.0},
    /* 187 */ {"delay_ms", "ms", "delay time when sync is off", 10.0, 2000.0, 350.0},
    /* 188 */
    {"delay_feedback", "", "repeats; each one a little darker and dirtier", 0.0, 0.95, 0.35},
    /* 189 */ {"delay_mix", "", "echo level", 0.0, 1.0, 0.22},
    /* 190 */ {"delay_tone", "Hz", "low-pass inside the echo loop", 500.0, 12000.0, 3500.0},
    /* 191 */ {"spring_on", "bool", "spring reverb on", 0.0, 1.0, 0.0},
    /* 192 */ {"spring_decay", "", "length of the spring's tail", 0.0, 1.0, 0.5},
    /* 193 */ {"spring_mix", "", "reverb level", 0.0, 1.0, 0.2},
    /* 194 */ {"spring_tone", "", "darker to brighter, more drip", 0.0, 1.0, 0.5},
}};

// The view through which other code reads the table. It and the table are constinit, fixed before
// any dynamic initialiser runs, so static initialisers elsewhere may use it. Row numbers are
// positions: the modulation code computes 67 + 4r + field and the step rows follow 104 + 5(N-1) +
// k, so a row inserted before those blocks shifts them and the constants must move too. The three
// numbers in a row are minimum, maximum and default; cutoff runs from 20 to 20000 and defaults to
// 1200.
constinit const std::span<const ParamSpec> GLORN_PARAMS{kGlornParamRows};

namespace {

using Options = std::span<const std::string_view>;

// In these lists a word's position is the stored value, so reordering or inserting changes what
// existing numbers mean, and the row's maximum must stay one below the list's length: two names
// here, maximum 1.
constexpr std::string_view kVoicing[] = {"mono", "duo"};
constexpr std::string_view kPriority[] = {"last", "low", "high"};
constexpr std::string_view kGlideMode[] = {"always", "legato"};
constexpr std::string_view kGlideCurve[] = {"linear", "exponential"};
constexpr std::string_view kEnvTrigger[] = {"retrigger", "legato"};
// variable stays last so that osc 3 can take the first six names as its own list.
constexpr std::string_view kWaves[] = {"triangle",   "sharktooth",   "saw",     "square",
                                       "wide_pulse", "narrow_pulse", "variable"};
// Each entry halves the footage before it and so sounds an octave higher: index 2 (8) is the
// played note, index 0 two octaves below it and index 4 two above.
constexpr std::string_view kFootages[] = {"32", "16", "8", "4", "2"};
// The minus is part of the name; glorn_enum_value relies on that when it adds one to a bare "1" or
// "2".
constexpr std::string_view kSubOctave[] = {"-1", "-2"};
constexpr std::string_view kSubWave[] = {"square", "sine"};
constexpr std::string_view kNoiseType[] = {"white", "pink"};
// Each step adds 6 dB per octave, so index i means 6 * (i + 1); the default 3 gives 24.
constexpr std::string_view kSlope[] = {"6", "12", "18", "24"};
// Going by the row's help, full moves the cutoff an octave for each octave played, so with third,
// three octaves up from C4 raise it by one.
constexpr std::string_view kKeytrack[] = {"off", "third", "two_thirds", "full"};
// lfo1_shape and lfo2_shape take these. osc1_shape has the same ending but is a plain fraction,
// which the unit check in glorn_enum_names keeps apart.
constexpr std::string_view kLfoShapes[] = {"triangle", "square",      "saw_up",       "saw_down",
                                           "sine",     "sample_hold", "smooth_random"};
// Fourteen entries, matching the maximum of 13 on the LFO and delay rows; delay_sync's default 9
// is 1/8.
constexpr std::string_view kSyncDivisions[] = {"off",  "4/1",  "2/1",   "1/1",  "1/2",
                                               "1/4d", "1/4",  "1/4t",  "1/8d", "1/8",
                                               "1/8t", "1/16", "1/16t", "1/32"};
// Index 0 must be none, because glorn_free_mod_slot takes a source of 0 as an empty row; index 1,
// lfo1, is the default source of mod1.
constexpr std::string_view kModSources[] = {"none",       "lfo1",     "lfo2",      "osc3",
                                            "filter_env", "amp_env",  "noise",     "velocity",
                                            "keytrack",   "modwheel", "aftertouch"};
// As with the sources, 0 has to mean none; index 1, pitch, completes the default vibrato route of
// mod1.
constexpr std::string_view kModDestinations[] = {
    "none", "pitch", "osc2_pitch", "cutoff", "resonance", "wave", "pwm", "amp", "drive"};
constexpr std::string_view kArpMode[] = {"up", "down", "up_down", "order", "random"};
// Numbered apart from kSyncDivisions: 1/8 is 2 here but 9 there, so an index cannot be carried
// from one to the other.
constexpr std::string_view kStepRates[] = {"1/4", "1/8d", "1/8", "1/8t", "1/16", "1/16t", "1/32"};

// Ties a parameter name, or the ending of one, to its option list; the span only points at the
// static arrays above, so no list is copied or owned.
struct NamedOptions {
  std::string_view name;
  Options options;
};

// Exact names first (first match wins), then the name endings.
constexpr NamedOptions kByName[] = {
    {"slope", kSlope},
    {"voicing", kVoicing},
    {"priority", kPriority},
    {"sub_wave", kSubWave},
    {"keytrack", kKeytrack},
    {"arp_mode", kArpMode},
    {"arp_rate", kStepRates},
    {"seq_rate", kStepRates},
    {"glide_mode", kGlideMode},
    {"sub_octave", kSubOctave},
    {"noise_type", kNoiseType},
    {"delay_sync", kSyncDivisions},
    {"glide_curve", kGlideCurve},
    {"env_trigger", kEnvTrigger},
    {"osc3_wave", Options(kWaves).first(6)},  // no variable wave on osc 3
};

// Reached only when no exact name matched. sub_wave, sub_octave and osc3_wave end in _wave or
// _octave too and would get the wrong list from here, so their entries above must stay. No name
// can have two of these endings, so their order is free.
constexpr NamedOptions kBySuffix[] = {
    {"_wave", kWaves},         {"_octave", kFootages}, {"_shape", kLfoShapes},
    {"_sync", kSyncDivisions}, {"_src", kModSources},  {"_dst", kModDestinations},
};

Options options_of(std::string_view name) {
  for (const NamedOptions& entry : kByName) {
    if (entry.name == name) return entry.options;
  }
  for (const NamedOptions& entry : kBySuffix) {
    if (name.ends_with(entry.name)) return entry.options;
  }
  return {};
}

}  // namespace

// Matching is exact and case-sensitive, so "Cutoff" finds nothing; the aliases are for option
// words, not for parameter names.
std::optional<std::size_t> glorn_param_row(std::string_view name) {
  using Index = std::unordered_map<std::string_view, std::size_t>;
  // Built once under the static-initialisation guard; never destroyed, since other
  // threads may still look names up while the process exits.
  static const Index& index = *[] {
    // Keys are views into the constant table, so the index copies no text.
    auto* made = new Index;
    made->reserve(kGlornParamCount);
    for (std::size_t row = 0; row < kGlornParamRows.size(); ++row) {
      // emplace keeps the first row if a name occurs twice, so the later row could no longer be
      // reached by name.
      made->emplace(kGlornParamRows[row].id, row);
    }
    return made;
  }();
  const auto found = index.find(name);
  if (found == index.end()) return std::nullopt;
  return found->second;
}

std::optional<std::span<const std::string_view>> glorn_enum_names(std::uint64_t row) {
  if (row >= kGlornParamRows.size()) return std::nullopt;
  const ParamSpec& spec = kGlornParamRows[row];
  // The unit is tested before the name, because osc2_sync, a switch, and osc1_shape, a fraction,
  // have endings that options_of would match to the sync divisions and the LFO shapes.
  if (spec.unit != "enum") return std::nullopt;
  const Options options = options_of(spec.id);
  // An enum row that no rule covers gets no names here, though glorn_param_kind still calls it a
  // Choice; a new enum row therefore needs an entry in kByName or a matching ending.
  if (options.empty()) return std::nullopt;
  return options;
}

// Reads the kind from the unit text, so a misspelt or new whole-valued unit falls through to
// Continuous and is stored unrounded. The row is not checked: callers must pass one below
// kGlornParamCount, such as a result of glorn_param_row. seq_length, in "steps", is Stepped;
// osc2_fine, in "cents", is Continuous and keeps 6.5.
ParamKind glorn_param_kind(std::size_t row) {
  const std::string_view unit = kGlornParamRows[row].unit;
  if (unit == "st" || unit == "oct" || unit == "steps") return ParamKind::Stepped;
  if (unit == "bool") return ParamKind::Switch;
  if (unit == "enum") return ParamKind::Choice;
  return ParamKind::Continuous;
}

// Wider than ParamKind::Stepped: switches and choices count too, so glorn_apply_changes rounds
// them, and 0.5 on a switch becomes 1.
bool glorn_param_is_stepped(std::size_t row) { return glorn_param_kind(row) != ParamKind::Continuous; }

}  // namespace brovane
