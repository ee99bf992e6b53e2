/*
 * Builds the synth's whole parameter table while compiling. Short row patterns are listed by
 * section, and one walk over the sections, for_each_row, expands them into numbered rows. That
 * walk runs three times: to count the characters of the numbered texts, to write those texts into
 * one constant buffer, and to fill the rows with views into that buffer. The passes agree only
 * because they visit rows, and id before help, in the same order. A parallel table of range and
 * curve data is then derived from the rows, and static_asserts tie row numbers to the header's
 * constants.
 */
#include "engine/devices/zarv/zarv_param_rows.hpp"

#include "engine/dsp/kernels/vector_math.hpp"

namespace brovane::zarv {
namespace {

// A row of a repeated section: '#' in the id or help stands for the section's number (from
// 1), '%' for the step number of a row that repeats `steps` times within each copy. Rows of
// the sections that are not repeated hold neither.
struct RowPattern {
  // May hold the markers. The expanded form is what kFirstCopies matches and what the
  // static_asserts further down look up, so renaming a pattern can mean changing those too.
  std::string_view id;
  // More than a label: kRowPositions picks a row's curve by comparing this text exactly with "Hz",
  // "s" and "ms". Changing the unit can therefore change the curve stored for the row.
  std::string_view unit;
  std::string_view help;
  // Must stay below max, or kRowPositions stops the build. For "Hz" and "s" rows the sign matters
  // as well, since only a minimum above zero gets the logarithmic curve.
  double min;
  double max;
  // Shared by all copies of a repeated section unless kFirstCopies replaces it for copy 1. For the
  // `_pos` row of an effect it must be the unit's index plus one, which fx_slices_match checks.
  double default_value;
  // Zero means a single row per copy, which is why most patterns can leave this last member out.
  // With 16, the one pattern "lfo#_s%" yields lfo1_s1 to lfo1_s16 in copy 1, and the same for each
  // further copy.
  std::size_t steps = 0;
};

// Globals (rows 0-18).
constexpr RowPattern kGlobals[] = {
    {"level_db", "dB",
     "output level, after the effects. Above -3 dBFS the output is soft-clipped, never hard",
     -36, 24, -6},
    {"voices", "voices", "polyphony limit (poly mode)", 1, 32, 12},
    {"mode", "enum",
     "poly, mono (retriggers envelopes), legato (overlapping notes slide without retriggering)",
     0, 2, 0},
    {"glide_ms", "ms", "portamento time between notes; 0 = off", 0, 3000, 0},
    {"glide_legato", "bool", "glide only between overlapping notes", 0, 1, 0},
    {"bend_range", "st", "pitch-bend range in semitones", 0, 24, 2},
    {"pitch", "st",
     "transpose all oscillators; modulate for pitch sweeps (amount 1 = 48 st)", -24, 24, 0},
    {"fine", "cents",
     "fine tune all oscillators; modulate for vibrato (amount 0.1 = +/-20 cents)", -100, 100, 0},
    {"velocity_amp", "",
     "how much velocity controls loudness: 0 = every note full level", 0, 1, 0.6},
    {"routing", "enum", "serial (filter1 into filter2) or parallel", 0, 1, 0},
    {"filter_balance", "",
     "parallel: 0 = filter1 only, 0.5 = both, 1 = filter2 only. serial: below 0.5 mixes filter1's "
     "own output back in", 0, 1, 0.5},
    {"macro1", "",
     "macro knob 1, a modulation source; presets map it to their most useful control", 0, 1, 0},
    {"macro2", "", "macro knob 2", 0, 1, 0},
    {"macro3", "", "macro knob 3", 0, 1, 0},
    {"macro4", "", "macro knob 4", 0, 1, 0},
    {"chaos_rate", "Hz",
     "speed of the chaos source: a smooth, never-repeating wander between -1 and 1", 0.02, 30, 1},
    {"mpe_bend_range", "st",
     "per-note pitch-bend range for notes arriving on their own MIDI channel", 0, 96, 48},
    {"mono_below", "Hz",
     "keep everything below this frequency mono (centred) at the output; 0 = off. 120-150 for "
     "basses with a wide top", 0, 500, 0},
    {"soft_clip", "bool",
     "output safety: above -3 dBFS the signal eases into full scale instead of going over. Off = "
     "plain output that can exceed 0 dBFS", 0, 1, 1},
};

// One oscillator, as oscillators 2 and 3 start; oscillator 1 differs (kFirstCopies).
constexpr RowPattern kOscillator[] = {
    {"osc#_on", "bool", "oscillator on/off", 0, 1, 0},
    {"osc#_table", "enum", "wavetable by name or index (synth_tables lists them)", 0, 162, 0},
    {"osc#_pos", "", "position in the wavetable: sweeps through its frames", 0, 1, 0},
    {"osc#_octave", "oct", "octave shift", -4, 4, 0},
    {"osc#_semi", "st", "semitone shift", -12, 12, 0},
    {"osc#_fine", "cents", "fine tune", -100, 100, 0},
    {"osc#_level", "", "level", 0, 1, 0.7},
    {"osc#_pan", "", "pan", -1, 1, 0},
    {"osc#_phase", "", "start phase of each note", 0, 1, 0},
    {"osc#_phase_rand", "",
     "random start phase: 1 = free (smooth pads, natural unison), 0 = every note identical (tight "
     "bass, drums)", 0, 1, 1},
    {"osc#_unison", "voices", "stacked detuned copies", 1, 16, 1},
    {"osc#_detune", "", "unison spread: 1 = +/-100 cents, 0.2 = classic supersaw", 0, 1, 0.2},
    {"osc#_blend", "",
     "level of the detuned copies against the centre: 0 = centre only, 1 = all equal", 0, 1, 0.8},
    {"osc#_width", "",
     "stereo spread of the unison copies: up to 1 they fan out from the centre, 2 = every detuned "
     "copy hard left or right (the widest stack)", 0, 2, 0.8},
    {"osc#_warp", "enum",
     "off, sync, bend_plus, bend_minus, pwm, mirror, fm, ring, phase_dist, quantize", 0, 9, 0},
    {"osc#_warp_amt", "", "warp depth", 0, 1, 0},
    {"osc#_warp_src", "enum",
     "modulator for fm and ring warp: osc1, osc2, osc3, sub (it need not be switched on)", 0, 3, 0},
    {"osc#_route", "enum", "filter1, filter2, both, direct (skips the filters)", 0, 3, 0},
};

// Neither source repeats, so both share one section with a copy count of 1 and their ids carry no
// marker. The section starts at row 73 because 19 globals and 3 x 18 oscillator rows come before
// it.
constexpr RowPattern kSubAndNoise[] = {
    // Sub oscillator (rows 73-78).
    {"sub_on", "bool", "sub oscillator on/off", 0, 1, 0},
    {"sub_shape", "enum", "sine, triangle, saw, square", 0, 3, 0},
    {"sub_octave", "oct", "octaves below the note", -3, 0, -1},
    {"sub_level", "", "level", 0, 1, 0.6},
    {"sub_pan", "", "pan", -1, 1, 0},
    {"sub_route", "enum", "filter1, filter2, both, direct", 0, 3, 3},
    // Noise (rows 79-85).
    {"noise_on", "bool", "noise source on/off", 0, 1, 0},
    {"noise_type", "enum",
     "white, pink, brown, digital (stepped, pitch follows the note)", 0, 3, 0},
    {"noise_level", "", "level", 0, 1, 0.3},
    {"noise_pan", "", "pan", -1, 1, 0},
    {"noise_width", "", "stereo width: 0 = mono noise", 0, 1, 1},
    {"noise_color", "", "tone: negative darkens (low-pass), positive thins (high-pass)", -1, 1, 0},
    {"noise_route", "enum", "filter1, filter2, both, direct", 0, 3, 0},
};

// One filter; both start alike.
constexpr RowPattern kFilter[] = {
    {"filter#_on", "bool", "filter on/off", 0, 1, 0},
    {"filter#_type", "enum",
     "lp12, lp24, hp12, hp24, bp, notch, peak, ladder, comb, formant", 0, 9, 0},
    {"filter#_cutoff", "Hz",
     "cutoff (comb: pitch of the comb; formant: 1000 = natural vowel, higher = smaller mouth)",
     20, 20000, 20000},
    {"filter#_res", "", "resonance (comb: feedback; formant: sharpness)", 0, 1, 0.1},
    {"filter#_drive", "", "saturation into the filter", 0, 1, 0},
    {"filter#_keytrack", "",
     "cutoff follows the note: 1 = one octave per octave, centred on C4", -1, 1, 0},
    {"filter#_morph", "", "formant: vowel a-e-i-o-u; comb: damping; peak: boost", 0, 1, 0},
    {"filter#_mix", "", "dry/wet", 0, 1, 1},
};

// One modulation envelope; envelope 1 shapes the level and differs (kFirstCopies).
constexpr RowPattern kEnvelope[] = {
    {"env#_attack_ms", "ms", "modulation envelope #: attack", 0, 10000, 2},
    {"env#_hold_ms", "ms", "hold at peak before the decay", 0, 5000, 0},
    {"env#_decay_ms", "ms", "decay time to the sustain level", 1, 15000, 400},
    {"env#_sustain", "", "sustain level", 0, 1, 0},
    {"env#_release_ms", "ms", "release time to silence", 1, 15000, 200},
    {"env#_attack_curve", "",
     "attack shape: 0 linear, positive rises fast then eases, negative starts slow", -1, 1, 0},
    {"env#_decay_curve", "",
     "decay shape: positive drops fast then eases (natural), 0 linear, negative holds then falls",
     -1, 1, 0.5},
    {"env#_release_curve", "", "release shape, as decay", -1, 1, 0.5},
};

// One LFO: its settings, then the sixteen drawn steps.
constexpr RowPattern kLfo[] = {
    {"lfo#_shape", "enum",
     "sine, triangle, saw_up, saw_down, square, sample_hold, smooth_random, steps (drawn: "
     "lfo#_s1..s16)", 0, 7, 0},
    {"lfo#_rate", "Hz", "rate when sync is off", 0.01, 100, 2},
    {"lfo#_sync", "enum",
     "tempo-synced cycle length: off, 4/1, 2/1, 1/1, 1/2, 1/2t, 1/4d, 1/4, 1/4t, 1/8d, 1/8, 1/8t, "
     "1/16d, 1/16, 1/16t, 1/32", 0, 15, 0},
    {"lfo#_retrig", "bool",
     "restart on each note; 0 = free running (follows the song position when synced)", 0, 1, 1},
    {"lfo#_poly", "bool", "one LFO per voice instead of one shared by all notes", 0, 1, 0},
    {"lfo#_phase", "", "start phase", 0, 1, 0},
    {"lfo#_fade_ms", "ms", "fade-in time after the note starts (delayed vibrato)", 0, 10000, 0},
    {"lfo#_smooth", "",
     "steps shape: 0 = hard steps, 1 = straight lines between the points", 0, 1, 0},
    {"lfo#_steps", "steps", "how many of s1..s16 make one cycle", 2, 16, 8},
    {"lfo#_s%", "", "step/point value for the steps shape", -1, 1, 0, 16},
};

// One modulation slot.
constexpr RowPattern kModSlot[] = {
    {"mod#_src", "enum",
     "source: none, env1-4, lfo1-4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, "
     "macro1-4, chaos, follower (the synth's own level), note_pressure, note_slide", 0, 22, 0},
    {"mod#_dst", "enum",
     "destination: any continuous parameter by name (fx_params lists them), or none", 0, 255, 0},
    {"mod#_amt", "", "depth: 1 moves the destination across its whole range", -1, 1, 0},
    {"mod#_via", "enum",
     "optional second source that scales the depth (e.g. modwheel for vibrato amount)", 0, 22, 0},
};

// The effect units in unit order, each its `_on` row, its `_pos` row, then its settings.
constexpr RowPattern kEffects[] = {
    // Effect unit 0: dist (rows 362-369).
    {"fx_dist_on", "bool", "distortion on/off", 0, 1, 0},
    {"fx_dist_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 1},
    {"fx_dist_type", "enum",
     "soft (tape), tube, hard clip, fuzz, fold, bitcrush, diode, sinefold, downsample, asym",
     0, 9, 0},
    {"fx_dist_drive_db", "dB", "drive; the output is level-compensated", 0, 36, 12},
    {"fx_dist_tone_hz", "Hz", "low-pass after the shaper", 500, 20000, 20000},
    {"fx_dist_mix", "", "dry/wet", 0, 1, 1},
    {"fx_dist_pre_hz", "Hz",
     "high-pass before the shaper: keeps the low end from fuzzing out", 20, 2000, 20},
    {"fx_dist_dynamics", "",
     "1 = output follows the input's level exactly, so drive changes tone and not loudness",
     0, 1, 0},
    // Effect unit 1: filter (rows 370-375).
    {"fx_filter_on", "bool",
     "effects-rack filter (after the voices, shared by all notes) on/off", 0, 1, 0},
    {"fx_filter_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 2},
    {"fx_filter_type", "enum", "lp, hp, bp, notch", 0, 3, 0},
    {"fx_filter_cutoff", "Hz", "cutoff", 20, 20000, 2000},
    {"fx_filter_res", "", "resonance", 0, 1, 0.2},
    {"fx_filter_mix", "", "dry/wet", 0, 1, 1},
    // Effect unit 2: chorus (rows 376-382).
    {"fx_chorus_on", "bool", "chorus on/off", 0, 1, 0},
    {"fx_chorus_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 3},
    {"fx_chorus_rate_hz", "Hz", "modulation rate", 0.05, 8, 0.6},
    {"fx_chorus_depth_ms", "ms", "modulation depth", 0, 10, 3},
    {"fx_chorus_delay_ms", "ms", "base delay", 1, 40, 12},
    {"fx_chorus_feedback", "", "feedback", 0, 0.9, 0},
    {"fx_chorus_mix", "", "dry/wet", 0, 1, 0.4},
    // Effect unit 3: phaser (rows 383-390).
    {"fx_phaser_on", "bool", "phaser on/off", 0, 1, 0},
    {"fx_phaser_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 4},
    {"fx_phaser_rate_hz", "Hz", "sweep rate", 0.02, 10, 0.4},
    {"fx_phaser_depth", "", "sweep depth", 0, 1, 0.7},
    {"fx_phaser_center_hz", "Hz", "centre of the sweep", 100, 8000, 900},
    {"fx_phaser_feedback", "", "feedback", 0, 0.95, 0.4},
    {"fx_phaser_mix", "", "dry/wet", 0, 1, 0.5},
    {"fx_phaser_stages", "steps",
     "all-pass stages: 4 = classic two-notch swirl, 8 = dense", 2, 8, 6},
    // Effect unit 4: flanger (rows 391-397).
    {"fx_flanger_on", "bool", "flanger on/off", 0, 1, 0},
    {"fx_flanger_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 5},
    {"fx_flanger_rate_hz", "Hz", "sweep rate", 0.02, 10, 0.25},
    {"fx_flanger_depth_ms", "ms", "sweep depth", 0, 8, 2},
    {"fx_flanger_delay_ms", "ms", "base delay", 0.1, 10, 1.5},
    {"fx_flanger_feedback", "", "feedback (negative = hollow)", -0.95, 0.95, 0.5},
    {"fx_flanger_mix", "", "dry/wet", 0, 1, 0.5},
    // Effect unit 5: eq (rows 398-406).
    {"fx_eq_on", "bool", "three-band EQ on/off", 0, 1, 0},
    {"fx_eq_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 6},
    {"fx_eq_low_hz", "Hz", "low shelf frequency", 30, 800, 120},
    {"fx_eq_low_db", "dB", "low shelf gain", -18, 18, 0},
    {"fx_eq_mid_hz", "Hz", "mid bell frequency", 100, 10000, 1000},
    {"fx_eq_mid_db", "dB", "mid bell gain", -18, 18, 0},
    {"fx_eq_mid_q", "Q", "mid bell width", 0.2, 8, 0.8},
    {"fx_eq_high_hz", "Hz", "high shelf frequency", 1000, 18000, 7000},
    {"fx_eq_high_db", "dB", "high shelf gain", -18, 18, 0},
    // Effect unit 6: comp (rows 407-416).
    {"fx_comp_on", "bool", "compressor on/off", 0, 1, 0},
    {"fx_comp_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 7},
    {"fx_comp_mode", "enum",
     "compressor (one band) or multiband (three bands, squeezes loud parts down and lifts quiet "
     "detail up: the aggressive, hyped sound on basses and leads)", 0, 1, 0},
    {"fx_comp_amount", "",
     "multiband: depth of both the downward and upward compression", 0, 1, 0.5},
    {"fx_comp_threshold_db", "dB", "compressor: threshold", -60, 0, -18},
    {"fx_comp_ratio", ":1", "compressor: ratio", 1, 20, 3},
    {"fx_comp_attack_ms", "ms", "attack", 0.1, 200, 10},
    {"fx_comp_release_ms", "ms", "release", 10, 2000, 120},
    {"fx_comp_makeup_db", "dB", "make-up gain", -12, 24, 0},
    {"fx_comp_mix", "", "dry/wet", 0, 1, 1},
    // Effect unit 7: delay (rows 417-427).
    {"fx_delay_on", "bool", "delay on/off", 0, 1, 0},
    {"fx_delay_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 8},
    {"fx_delay_time_ms", "ms", "delay time when sync is off", 1, 2000, 350},
    {"fx_delay_sync", "enum",
     "tempo-synced time: off, 4/1 ... 1/4, 1/8d, 1/8, 1/8t, 1/16 ... 1/32", 0, 15, 0},
    {"fx_delay_feedback", "", "feedback", 0, 0.95, 0.35},
    {"fx_delay_ping_pong", "bool", "ping-pong", 0, 1, 0},
    {"fx_delay_low_cut", "Hz", "high-pass on repeats", 20, 2000, 150},
    {"fx_delay_high_cut", "Hz", "low-pass on repeats", 500, 20000, 7000},
    {"fx_delay_mix", "", "dry/wet", 0, 1, 0.25},
    {"fx_delay_diffusion", "",
     "smear each repeat a little more than the last: echoes melt into a wash", 0, 1, 0},
    {"fx_delay_duck", "",
     "turn the repeats down while notes are playing, so they bloom in the gaps", 0, 1, 0},
    // Effect unit 8: reverb (rows 428-435).
    {"fx_reverb_on", "bool", "hall reverb on/off", 0, 1, 0},
    {"fx_reverb_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 9},
    {"fx_reverb_size", "", "room size / decay", 0, 1, 0.6},
    {"fx_reverb_damping", "", "high-frequency damping", 0, 1, 0.4},
    {"fx_reverb_predelay_ms", "ms", "pre-delay", 0, 200, 20},
    {"fx_reverb_low_cut", "Hz", "high-pass on the wet signal", 20, 1000, 200},
    {"fx_reverb_width", "", "stereo width", 0, 1, 1},
    {"fx_reverb_mix", "", "dry/wet", 0, 1, 0.2},
    // Effect unit 9: shimmer (rows 436-447).
    {"fx_shimmer_on", "bool", "long reverb with shimmer and freeze on/off", 0, 1, 0},
    {"fx_shimmer_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 10},
    {"fx_shimmer_decay_s", "s", "time for the tail to die away", 0.3, 40, 6},
    {"fx_shimmer_size", "", "size of the space", 0, 1, 0.8},
    {"fx_shimmer_damping", "", "high-frequency damping", 0, 1, 0.3},
    {"fx_shimmer_amount", "",
     "how much of the tail is fed back pitch-shifted: the rising halo", 0, 1, 0.4},
    {"fx_shimmer_pitch", "enum",
     "interval of the shimmer: octave, fifth, two_octaves, octave_down", 0, 3, 0},
    {"fx_shimmer_mod", "", "slow movement inside the tail", 0, 1, 0.3},
    {"fx_shimmer_freeze", "bool",
     "hold the current tail forever and stop taking new sound", 0, 1, 0},
    {"fx_shimmer_predelay_ms", "ms", "pre-delay", 0, 250, 20},
    {"fx_shimmer_low_cut", "Hz", "high-pass on the wet signal", 20, 1000, 180},
    {"fx_shimmer_mix", "", "dry/wet", 0, 1, 0.3},
    // Effect unit 10: dimension (rows 448-452).
    {"fx_dimension_on", "bool", "dimension (wide stereo thickening) on/off", 0, 1, 0},
    {"fx_dimension_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 11},
    {"fx_dimension_amount", "", "depth of the thickening", 0, 1, 0.6},
    {"fx_dimension_rate_hz", "Hz", "movement rate", 0.05, 4, 0.35},
    {"fx_dimension_mix", "", "amount added", 0, 1, 0.6},
    // Effect unit 11: shifter (rows 453-459).
    {"fx_shifter_on", "bool", "frequency shifter / ring modulator on/off", 0, 1, 0},
    {"fx_shifter_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 12},
    {"fx_shifter_hz", "Hz",
     "shift every partial by this many Hz (not a pitch shift: harmonics go inharmonic). Small "
     "values = endless phasing", -2000, 2000, 20},
    {"fx_shifter_mode", "enum",
     "shift (single sideband) or ring (ring modulator at the same frequency)", 0, 1, 0},
    {"fx_shifter_feedback", "", "feedback: spirals of shifted copies", 0, 0.9, 0},
    {"fx_shifter_spread", "", "1 = the right channel shifts the opposite way", 0, 1, 0},
    {"fx_shifter_mix", "", "dry/wet", 0, 1, 0.5},
    // Effect unit 12: resonator (rows 460-466).
    {"fx_resonator_on", "bool", "resonator (strings tuned to the played note) on/off", 0, 1, 0},
    {"fx_resonator_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 13},
    {"fx_resonator_tune", "st",
     "offset of the resonating strings from the played note", -24, 24, 0},
    {"fx_resonator_chord", "enum",
     "how the five strings are tuned: unison, octaves, fifths, major, minor, sus", 0, 5, 2},
    {"fx_resonator_decay", "", "ring time", 0, 1, 0.5},
    {"fx_resonator_damping", "", "high-frequency damping", 0, 1, 0.3},
    {"fx_resonator_mix", "", "dry/wet", 0, 1, 0.4},
    // Effect unit 13: gate (rows 467-473).
    {"fx_gate_on", "bool", "tempo-synced gate on/off", 0, 1, 0},
    {"fx_gate_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 14},
    {"fx_gate_rate", "enum",
     "cycle length: 4/1, 2/1, 1/1, 1/2, 1/2t, 1/4d, 1/4, 1/4t, 1/8d, 1/8, 1/8t, 1/16d, 1/16, "
     "1/16t, 1/32", 1, 15, 13},
    {"fx_gate_pattern", "enum",
     "16-step pattern: eighths, sixteenths, offbeat, gallop, tresillo, syncopated, broken, rolling",
     0, 7, 3},
    {"fx_gate_depth", "", "how far closed steps are turned down", 0, 1, 1},
    {"fx_gate_smooth", "", "edge softness", 0, 1, 0.1},
    {"fx_gate_mix", "", "dry/wet", 0, 1, 1},
    // Effect unit 14: tape (rows 474-476).
    {"fx_tape_on", "bool", "tape stop on/off", 0, 1, 0},
    {"fx_tape_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 15},
    {"fx_tape_stop", "",
     "0 = running, 1 = stopped. Sweep it up (macro, envelope, automation) for a tape-stop or pitch "
     "dive; back to 0 resumes", 0, 1, 0},
    // Effect unit 15: wah (rows 477-486).
    {"fx_wah_on", "bool", "auto-wah on/off", 0, 1, 0},
    {"fx_wah_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 16},
    {"fx_wah_low_hz", "Hz", "where the filter sits with no signal", 100, 2000, 350},
    {"fx_wah_range", "", "octaves the filter travels at full level", 0, 5, 2.5},
    {"fx_wah_sensitivity", "", "how easily playing opens it", 0, 1, 0.5},
    {"fx_wah_res", "", "resonance: the quack", 0, 1, 0.55},
    {"fx_wah_direction", "enum", "up (opens when you play hard) or down", 0, 1, 0},
    {"fx_wah_type", "enum", "bp (classic wah) or lp (fatter, keeps the low end)", 0, 1, 0},
    {"fx_wah_speed_ms", "ms", "how fast it falls back", 5, 1000, 120},
    {"fx_wah_mix", "", "dry/wet", 0, 1, 1},
    // Effect unit 16: pump (rows 487-494).
    {"fx_pump_on", "bool", "pump (tempo-synced volume shaper) on/off", 0, 1, 0},
    {"fx_pump_pos", "slot", "place in the effects chain, 1 = first", 1, 17, 17},
    {"fx_pump_rate", "enum",
     "cycle length: 4/1, 2/1, 1/1, 1/2, 1/2t, 1/4d, 1/4, 1/4t, 1/8d, 1/8, 1/8t, 1/16d, 1/16, "
     "1/16t, 1/32", 1, 15, 7},
    {"fx_pump_shape", "enum",
     "sidechain (duck on the beat), hard, swell, reverse, offbeat, chop, tremolo", 0, 6, 0},
    {"fx_pump_depth", "", "how far it ducks", 0, 1, 0.8},
    {"fx_pump_smooth", "", "edge softness", 0, 1, 0.2},
    {"fx_pump_mix", "", "dry/wet", 0, 1, 1},
    {"fx_pump_trigger", "enum",
     "tempo (the shape, on the beat) or sidechain (ducks when the key signal plays; needs a "
     "sidechain source, otherwise it stays on tempo)", 0, 1, 0},
};

// Where a section's first copy starts differently from the others.
struct FirstCopyRow {
  // The finished id, with its number filled in, not the pattern: "osc1_on" and not "osc#_on". An
  // id that matches no row has no effect, so a renamed pattern needs the same change here.
  std::string_view id;
  std::string_view help;  // empty: the pattern's
  // Written whenever the id matches, even if only the help text is meant to differ. That is why
  // env1_attack_ms repeats the pattern's own value of 2.
  double default_value;
};

// By the pattern's help, warp source 1 is osc2, so oscillator 1 does not start with itself as
// modulator, as the shared default of 0 would have it. Envelope 1 starts at full sustain, where
// the other envelopes start at 0.
constexpr FirstCopyRow kFirstCopies[] = {
    {"osc1_on", "", 1},
    {"osc1_warp_src", "", 1},
    {"env1_attack_ms", "amp envelope: attack", 2},
    {"env1_decay_ms", "", 300},
    {"env1_sustain", "", 1},
    {"env1_release_ms", "", 120},
};

// A block of patterns and how often the whole block is repeated. The span does not own its
// patterns; it refers to the constant arrays above.
struct Section {
  std::span<const RowPattern> rows;
  // Counts whole blocks: all rows of copy 1 come before the first row of copy 2. Raising it moves
  // each later section down by one block per extra copy.
  std::size_t copies;
};

// Row order is part of the patch format: the processor, the modulation matrix, the effect
// rack and the panels compute row numbers from the section starts in the header.
constexpr Section kLayout[] = {
    {kGlobals, 1},        {kOscillator, 3}, {kSubAndNoise, 1},           {kFilter, 2},
    {kEnvelope, 4},       {kLfo, 4},        {kModSlot, kModSlotCount},   {kEffects, 1},
};

// Decides whether a text needs room in the shared buffer. All three passes ask this same question,
// so they agree on which texts are stored there; a text without a marker keeps pointing at its
// literal.
constexpr bool has_number(std::string_view text) {
  return text.find('#') != std::string_view::npos || text.find('%') != std::string_view::npos;
}

// Decimal length of n: digits(7) is 1 and digits(32) is 1 + digits(3) = 2. Zero counts as one
// digit, which matches the single '0' that write_number produces.
constexpr std::size_t digits(std::size_t n) { return n < 10 ? 1 : 1 + digits(n / 10); }

// Length of the text after expansion, without writing it. It must agree with write_numbered
// character for character, because the views in kRows are cut from the buffer by this length.
constexpr std::size_t numbered_size(std::string_view text, std::size_t copy, std::size_t step) {
  std::size_t size = 0;
  // A marker counts as the width of its number and any other character as 1. For "lfo#_s%" with
  // copy 4 and step 16 that is 5 plain characters + 1 + 2 = 8, the length of "lfo4_s16".
  for (char c : text) size += c == '#' ? digits(copy) : c == '%' ? digits(step) : 1;
  return size;
}

// Calls emit(pattern, copy, step) for every row in table order; copy and step count from 1.
template <class Emit>
constexpr void for_each_row(Emit&& emit) {
  // The nesting fixes the row numbers: section, then copy, then pattern, then step. For example,
  // osc3_on lands at 19 + 2 x 18 = 55, after the globals and two full oscillator blocks.
  for (const Section& section : kLayout) {
    for (std::size_t copy = 1; copy <= section.copies; ++copy) {
      for (const RowPattern& row : section.rows) {
        // A plain row is emitted once with step 0, and the loop below then runs zero times for it.
        // A stepped row skips this call, so no row is emitted twice.
        if (row.steps == 0) emit(row, copy, std::size_t{0});
        for (std::size_t step = 1; step <= row.steps; ++step) emit(row, copy, step);
      }
    }
  }
}

// Characters of every numbered id and help text.
constexpr std::size_t kNumberedChars = [] {
  // First pass. The buffer is a fixed array, so its size has to be a constant before any text can
  // be written into it.
  std::size_t total = 0;
  for_each_row([&](const RowPattern& row, std::size_t copy, std::size_t step) {
    // Counted per emitted row, since the length depends on the number. "mod#_src" takes 8
    // characters for slots 1 to 9 and 9 for slots 10 to 32, so 9 x 8 + 23 x 9 = 279 over the 32
    // slots.
    if (has_number(row.id)) total += numbered_size(row.id, copy, step);
    // Few help texts carry a marker: the envelope attack and the LFO shape. A '#' or '%' added to
    // any help text is taken as a marker too, so neither can be used there as an ordinary
    // character.
    if (has_number(row.help)) total += numbered_size(row.help, copy, step);
  });
  return total;
}();

// Holds the expanded texts with no separator or terminator between them. A single text can be read
// only through a view that carries its length, never as a C string.
struct NumberedText {
  std::array<char, kNumberedChars> chars{};
};

// Writes n in decimal and returns how many characters it used, so the caller can move on. No
// terminator is added, and the caller must have left digits(n) characters of room.
constexpr std::size_t write_number(char* out, std::size_t n) {
  const std::size_t count = digits(n);
  // Fills from the right, because n % 10 gives the last digit first. For n = 16 the count is 2:
  // out[1] becomes '6', n drops to 1, then out[0] becomes '1'.
  for (std::size_t i = count; i-- > 0; n /= 10) out[i] = static_cast<char>('0' + n % 10);
  return count;
}

// Copies the text with its markers replaced and returns the length written. That length has to
// equal numbered_size for the same arguments, so a new marker must be added to both functions and
// to has_number.
constexpr std::size_t write_numbered(char* out, std::string_view text, std::size_t copy,
                                     std::size_t step) {
  std::size_t at = 0;
  for (char c : text) {
    if (c == '#') {
      at += write_number(out + at, copy);
    } else if (c == '%') {
      at += write_number(out + at, step);
    } else {
      out[at++] = c;
    }
  }
  return at;
}

// The numbered texts, back to back in table order (constant data: the rows point into it).
constexpr NumberedText kNumberedText = [] {
  // Second pass. The buffer has static storage, which is what lets the constant rows keep pointers
  // into it after the compile-time evaluation ends.
  NumberedText text;
  std::size_t at = 0;
  for_each_row([&](const RowPattern& row, std::size_t copy, std::size_t step) {
    // The id goes in before the help text of the same row. kRows reads the buffer back in this
    // order, so swapping these two lines alone would give rows the wrong characters.
    if (has_number(row.id)) at += write_numbered(text.chars.data() + at, row.id, copy, step);
    if (has_number(row.help)) at += write_numbered(text.chars.data() + at, row.help, copy, step);
  });
  return text;
}();

}  // namespace

// Third pass, and the finished table. Ids and help texts are views, either of string literals or
// of kNumberedText, so the rows own no text and need no set-up when the program starts.
constexpr std::array<ParamSpec, kParamCount> kRows = [] {
  std::array<ParamSpec, kParamCount> rows{};
  std::size_t count = 0;
  // Read position in kNumberedText. Nothing in the buffer marks where a text begins, so this has
  // to advance exactly as the writing pass did.
  std::size_t at = 0;
  // Returns the finished form of a text. One with a marker becomes a view of the next piece of the
  // buffer; the characters are already there, and only their length is worked out again.
  const auto numbered = [&](std::string_view text, std::size_t copy, std::size_t step) {
    // Must leave the read position alone, because the writing pass stored nothing for a text
    // without a marker.
    if (!has_number(text)) return text;
    const std::size_t size = numbered_size(text, copy, step);
    const std::string_view made(kNumberedText.chars.data() + at, size);
    at += size;
    return made;
  };
  for_each_row([&](const RowPattern& row, std::size_t copy, std::size_t step) {
    ParamSpec& out = rows[count++];
    // Each call to numbered with a marked text moves the read position, so the id has to be
    // fetched before the help text, and each of them just once per row.
    out.id = numbered(row.id, copy, step);
    out.unit = row.unit;
    out.help = numbered(row.help, copy, step);
    out.min = row.min;
    out.max = row.max;
    out.default_value = row.default_value;
    // Runs after the row is filled from its pattern, because it compares the finished id and
    // overwrites values already set.
    for (const FirstCopyRow& first : kFirstCopies) {
      if (first.id != out.id) continue;
      // For env1_attack_ms this drops the numbered text "modulation envelope 1: attack" in favour
      // of the amp envelope's. The dropped text keeps its place in the buffer and was already
      // stepped over, so the rows after it still line up.
      if (!first.help.empty()) out.help = first.help;
      out.default_value = first.default_value;
    }
  });
  // A throw reached during constant evaluation is a compile error, so this works as a build check.
  // It catches a table with fewer rows than kParamCount, and a read position that did not end
  // exactly at the end of the buffer. A row too many already fails at the indexing above.
  if (count != kParamCount || at != kNumberedChars) throw "zarv: row layout does not add up";
  return rows;
}();

namespace {

// For each row, its range as floats plus the curve and the precomputed factors that go with it.
// Entry r belongs to row r of kRows. A row that matches neither unit test below keeps the default
// curve of UnitPosition.
constexpr std::array<UnitPosition, kParamCount> kRowPositions = [] {
  std::array<UnitPosition, kParamCount> out{};
  for (std::size_t r = 0; r < kParamCount; ++r) {
    const ParamSpec& p = kRows[r];
    UnitPosition& m = out[r];
    m.lo = static_cast<float>(p.min);
    m.hi = static_cast<float>(p.max);
    // Compared after narrowing to float, so two doubles that become the same float are rejected as
    // well. The negated form also rejects NaN. Together with the positive minimum required below,
    // it keeps the logarithm of the ratio above zero, so dividing by it is sound.
    if (!(m.hi > m.lo)) throw "zarv: a row's range is empty";
    // A logarithmic scale cannot start at or below zero. Cutoffs from 20 Hz qualify, while
    // mono_below (from 0) and fx_shifter_hz (from -2000) fail the test and keep the default curve
    // although their unit is "Hz".
    if ((p.unit == "Hz" || p.unit == "s") && p.min > 0) {
      m.curve = UnitCurve::log;
      m.inv_lo = 1.0f / m.lo;
      // One over the number of octaves in the range. For a cutoff from 20 to 20000 the ratio is
      // 1000, about 9.97 octaves, so the factor is about 0.1.
      m.inv_log2_ratio = 1.0f / kernels::log2_scalar(m.hi * m.inv_lo);
    } else if (p.unit == "ms") {
      // Applies to times in milliseconds whatever their minimum, including the many that start at
      // 0, where a logarithm would not work.
      m.curve = UnitCurve::cubic;
    }
  }
  return out;
}();


// The header's row counts are the strides from one copy to the next. Adding a pattern here without
// raising its count would make computed row numbers drift further with each copy, so the build
// stops instead.
static_assert(std::size(kOscillator) == kOscRowCount && std::size(kFilter) == kFilterRowCount &&
              std::size(kEnvelope) == kEnvRowCount && std::size(kModSlot) == kModSlotRowCount);
// The last LFO pattern stands for 16 rows, so the array length alone is not the stride: 10
// patterns - 1 + 16 steps = 25 rows. The stepped row has to stay last for this sum to hold.
static_assert(std::size(kLfo) - 1 + kLfo[std::size(kLfo) - 1].steps == kLfoRowCount);

// Looks a row up in the finished table, after numbering. A row number past the end is not a valid
// constant expression, so it breaks the build as well.
constexpr bool row_is(std::size_t row, std::string_view id) { return kRows[row].id == id; }

// Checking the first and the third copy covers both the section's start and its stride: rows 19
// and 19 + 2 x 18 = 55.
static_assert(row_is(kOscFirstRow, "osc1_on") &&
              row_is(kOscFirstRow + 2 * kOscRowCount, "osc3_on"));
// These two are literal row numbers, so they need editing by hand when rows are added to or
// removed from the globals or the oscillators.
static_assert(row_is(73, "sub_on") && row_is(79, "noise_on"));
// The filters start at row 86, after the 13 sub and noise rows, and filter2_on sits one block of 8
// further on, at row 94.
static_assert(row_is(kFilterFirstRow + kFilterRowCount, "filter2_on"));
static_assert(row_is(kEnvFirstRow + 3 * kEnvRowCount, "env4_attack_ms"));
// The very last LFO row: start 134 + 3 x 25 for the earlier copies + 24 = 233. It holds only if
// the sixteen steps were expanded in each copy.
static_assert(row_is(kLfoFirstRow + 3 * kLfoRowCount + kLfoRowCount - 1, "lfo4_s16"));
// The last slot ends at 234 + 4 x 31 + 3 = 361. Since the id names mod32, this also ties
// kModSlotCount to 32.
static_assert(row_is(kModSlotFirstRow, "mod1_src") &&
              row_is(kModSlotFirstRow + kModSlotRowCount * (kModSlotCount - 1) + 3, "mod32_via"));
// Pins both ends of the effects section, rows 362 and 494, and with the latter the total of 495
// rows.
static_assert(row_is(kFxFirstRow, "fx_dist_on") && row_is(kParamCount - 1, "fx_pump_trigger"));
// The host sends the whole map for these rows; it finds them by position.
static_assert(row_is(411, "fx_comp_threshold_db") && row_is(415, "fx_comp_makeup_db"));
// Literal positions inside the reverb's slice, which starts at row 428. Inserting a setting before
// the width row, or anywhere earlier in the table, shifts them and fails here.
static_assert(row_is(430, "fx_reverb_size") && row_is(434, "fx_reverb_width"));

// Checks that the header's unit bounds and the names in FX_UNITS describe the same slices as the
// effect rows above. The bounds are offsets from kFxFirstRow, and there is one more of them than
// there are units, the last marking the end.
constexpr bool fx_slices_match() {
  for (std::size_t k = 0; k < kFxUnitCount; ++k) {
    // Each slice must open with its `_on` row followed directly by its `_pos` row. The filter
    // unit, for example, has bound 8, so these are rows 370 and 371.
    const ParamSpec& on = kRows[kFxFirstRow + kFxUnitBounds[k]];
    const ParamSpec& pos = kRows[kFxFirstRow + kFxUnitBounds[k] + 1];
    // Where the suffix begins. For "dist" it is 3 + 4 = 7, and "fx_dist_on" from character 7 on is
    // "_on".
    const std::size_t prefix = 3 + FX_UNITS[k].size();  // "fx_" + unit name
    // The unit name is compared only in the `_on` id; for the `_pos` id the suffix must start at
    // the same offset. The last condition makes the default chain follow unit order: dist 1,
    // filter 2, up to pump 17, so no two units start in the same place.
    if (on.id.substr(0, 3) != "fx_" || on.id.substr(3, FX_UNITS[k].size()) != FX_UNITS[k] ||
        on.id.substr(prefix) != "_on" || pos.id.substr(prefix) != "_pos" ||
        pos.default_value != static_cast<double>(k + 1)) {
      return false;
    }
  }
  // The closing bound must reach the end of the table, 362 + 133 = 495, so no effect row is left
  // outside the last unit's slice.
  return kFxFirstRow + kFxUnitBounds[kFxUnitCount] == kParamCount;
}
static_assert(fx_slices_match());

}  // namespace

// Uses the same index as param_rows(): entry r gives the range and curve of row r, so a row number
// found in one table is valid in the other.
constexpr std::array<UnitPosition, kParamCount> kUnitPositions = kRowPositions;

// Hands out a read-only view of the constant table in patch-format order. The table has static
// storage, so the span stays valid for the whole run and the caller has nothing to free.
std::span<const ParamSpec> param_rows() { return kRows; }

}  // namespace brovane::zarv
