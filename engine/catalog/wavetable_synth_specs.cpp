/*
 * Supplies the catalog rows of seven stand-alone effects and of the zarv synthesizer. Parameter
 * tables come first, then the long descriptions, and wavetable_synth_specs() at the end joins them
 * and returns a view of the result. The effects' tables and texts are compile-time constants,
 * while zarv's table comes from a call to zarv_params(), so the joined list is built at run time,
 * once. The tables state their row counts by hand, so adding or removing a row means changing the
 * count as well. Many ranges and choice numbers appear both in a table and in its description and
 * have to be changed together.
 */
#include "engine/catalog/spec_families.hpp"

#include <array>

#include "engine/dsp/zarv/zarv_params.hpp"

namespace brovane::specs {
namespace {

// The standalone effects run one effect unit each; their rows are the unit's settings, in the
// order the unit reads them.

// Shimmer Reverb: the rack's shimmer unit.
constexpr std::array<ParamSpec, 10> kShimmerParams = {{
    {"decay_s", "s", "time for the tail to die away", 0.3, 40, 6},
    {"size", "", "size of the space", 0, 1, 0.8},
    {"damping", "", "high-frequency damping", 0, 1, 0.3},
    {"shimmer", "", "how much of the tail is fed back pitch-shifted: the rising halo", 0, 1, 0.4},
    {"pitch", "enum", "0 octave up, 1 fifth up, 2 two octaves up, 3 octave down", 0, 3, 0},
    {"mod", "", "slow movement inside the tail", 0, 1, 0.3},
    {"freeze", "bool", "hold the current tail and stop taking new sound", 0, 1, 0},
    {"predelay_ms", "ms", "pre-delay", 0, 250, 20},
    {"low_cut", "Hz", "high-pass on the wet signal", 20, 1000, 180},
    {"mix", "", "dry/wet (use 1.0 on a bus)", 0, 1, 0.3},
}};

// Multiband Squash: the three-band squash (not part of the rack).
constexpr std::array<ParamSpec, 5> kOttParams = {{
    {"amount", "", "depth of both the downward and the upward compression", 0, 1, 0.5},
    {"attack_ms", "ms", "attack (the low band is slower, the high band faster)", 0.1, 200, 10},
    {"release_ms", "ms", "release", 10, 2000, 120},
    {"makeup_db", "dB", "output gain", -12, 24, 0},
    {"mix", "", "dry/wet", 0, 1, 1},
}};

// Distortion: the rack's drive unit.
constexpr std::array<ParamSpec, 6> kDistortionParams = {{
    {"type", "enum",
     "0 soft (tape), 1 tube, 2 hard clip, 3 fuzz, 4 fold, 5 bitcrush, 6 diode, 7 sine fold, 8 "
     "downsample, 9 asymmetric", 0, 9, 1},
    {"drive_db", "dB", "drive; the output is level-compensated", 0, 36, 12},
    {"tone_hz", "Hz", "low-pass after the shaper", 500, 20000, 20000},
    {"mix", "", "dry/wet", 0, 1, 1},
    {"pre_hz", "Hz", "high-pass before the shaper", 20, 2000, 20},
    {"dynamics", "",
     "1 = output follows the input's level, so drive changes tone and not loudness", 0, 1, 0},
}};

// Frequency Shifter: the rack's frequency shifter unit.
constexpr std::array<ParamSpec, 5> kShifterParams = {{
    {"shift_hz", "Hz",
     "shift every partial by this many Hz (not a pitch shift). Small values = endless phasing",
     -2000, 2000, 20},
    {"mode", "enum", "0 frequency shift, 1 ring modulator", 0, 1, 0},
    {"feedback", "", "feedback", 0, 0.9, 0},
    {"spread", "", "1 = the right channel shifts the opposite way", 0, 1, 0},
    {"mix", "", "dry/wet", 0, 1, 0.5},
}};

// Gater: the rack's gate unit.
constexpr std::array<ParamSpec, 5> kGaterParams = {{
    {"rate", "enum",
     "cycle length: 1 = 4 bars, 2 = 2 bars, 3 = 1 bar, 4 = 1/2, 5 = 1/2t, 6 = 1/4d, 7 = 1/4, 8 = "
     "1/4t, 9 = 1/8d, 10 = 1/8, 11 = 1/8t, 12 = 1/16d, 13 = 1/16, 14 = 1/16t, 15 = 1/32",
     1, 15, 13},
    {"pattern", "enum",
     "16-step pattern: 0 eighths, 1 sixteenths, 2 offbeat, 3 gallop, 4 tresillo, 5 syncopated, 6 "
     "broken, 7 rolling", 0, 7, 3},
    {"depth", "", "how far closed steps are turned down", 0, 1, 1},
    {"smooth", "", "edge softness", 0, 1, 0.1},
    {"mix", "", "dry/wet", 0, 1, 1},
}};

// Auto-Wah: the rack's wah unit.
constexpr std::array<ParamSpec, 8> kAutowahParams = {{
    {"low_hz", "Hz", "where the filter sits with no signal", 100, 2000, 350},
    {"range", "oct.", "octaves the filter travels at full level", 0, 5, 2.5},
    {"sensitivity", "", "how easily playing opens it", 0, 1, 0.5},
    {"res", "", "resonance: the quack", 0, 1, 0.55},
    {"direction", "enum", "0 up (opens when you play hard), 1 down", 0, 1, 0},
    {"type", "enum", "0 band-pass (classic wah), 1 low-pass (keeps the low end)", 0, 1, 0},
    {"speed_ms", "ms", "how fast it falls back", 5, 1000, 120},
    {"mix", "", "dry/wet", 0, 1, 1},
}};

// Pump: the rack's pump unit.
constexpr std::array<ParamSpec, 6> kPumpParams = {{
    {"rate", "enum",
     "cycle length: 1 = 4 bars, 2 = 2 bars, 3 = 1 bar, 4 = 1/2, 5 = 1/2t, 6 = 1/4d, 7 = 1/4, 8 = "
     "1/4t, 9 = 1/8d, 10 = 1/8, 11 = 1/8t, 12 = 1/16d, 13 = 1/16, 14 = 1/16t, 15 = 1/32", 1, 15, 7},
    {"shape", "enum",
     "0 sidechain (duck on the beat), 1 hard duck, 2 swell, 3 reverse, 4 offbeat, 5 chop, 6 "
     "tremolo", 0, 6, 0},
    {"depth", "", "how far it ducks", 0, 1, 0.8},
    {"smooth", "", "edge softness", 0, 1, 0.2},
    {"mix", "", "dry/wet", 0, 1, 1},
    {"trigger", "enum",
     "0 tempo, 1 sidechain (ducks when its sidechain source plays, e.g. the kick, instead of on "
     "the beat)", 0, 1, 0},
}};

// In fx_<unit>_on and fx_<unit>_pos, <unit> stands for one of the names in the brackets, so the
// reverb is switched with fx_reverb_on and moved with fx_reverb_pos. The brackets hold 17 names,
// matching the count in the first sentence; a new effect changes both. The parameters described
// here are defined by the table from zarv_params(), so this text has to follow changes made there.
constexpr std::string_view kZarvDescription =
    "Polyphonic wavetable synthesizer with three unison oscillators, two filters, a 32-slot "
    "modulation matrix and a rack of 17 effects. Each oscillator plays one of 160 built-in "
    "wavetables or three custom ones (position sweeps the frames), with up to 16 detuned unison "
    "copies and ten warp modes; a sub oscillator and a noise source join them, routed into "
    "filter1, filter2, both or direct. mode 0 poly (voices sets the polyphony), 1 mono, 2 legato; "
    "routing 0 serial, 1 parallel. Four envelopes (env1 shapes the level), four LFOs with tempo "
    "sync and drawn steps, four macros and MPE per-note pressure and slide feed the matrix. The "
    "effects (dist, filter, chorus, phaser, flanger, eq, comp, delay, reverb, shimmer, dimension, "
    "shifter, resonator, gate, tape, wah, pump) switch with fx_<unit>_on and reorder with "
    "fx_<unit>_pos. Program it with synth_patch (preset, params, mods, fx_order; the reply "
    "describes the sound) and save sounds with synth_preset_save.";

// The pitch shift sits inside the feedback path, so it adds up with each pass: with pitch 1, a 220
// Hz tone returns near 330 Hz, then near 495 Hz, which makes the halo rise. Mix 1.0 suits a send
// because the dry sound already reaches the output by its own path. The 0.3 to 40 s span repeats
// the limits of the decay_s row.
constexpr std::string_view kShimmerDescription =
    "Long shimmer reverb whose tail is partly fed back pitch-shifted, for rising halos behind "
    "pads, vocals and guitars. decay_s sets how long the tail lasts (0.3 to 40 s), size and "
    "damping shape the space, shimmer sets how much of the tail is pitch-shifted: pitch 0 octave "
    "up, 1 fifth up, 2 two octaves up, 3 octave down. mod keeps the tail moving, freeze holds the "
    "current tail forever and stops taking new sound, predelay_ms and low_cut keep the dry sound "
    "clear. Use mix 1.0 on a bus or send, lower as an insert.";

// The split points are stated here and have no row in the table, so they cannot be set: a 60 Hz
// bass note falls in the low band, 1 kHz in the middle one and 8 kHz in the high one. Because
// timing differs per band, an attack_ms of 10 is not the attack of all three.
constexpr std::string_view kOttDescription =
    "Three-band upward and downward compressor for the aggressive, hyped sound on basses, leads "
    "and drums. In each band it squeezes loud parts down and lifts quiet detail up; the bands "
    "split at 120 Hz and 2500 Hz. amount sets the depth of both directions, attack_ms and "
    "release_ms the timing (the low band is slower, the high band faster), makeup_db the output "
    "gain and mix the parallel blend. Small amounts on a bus, full amounts for sound design.";

// The ten types match the type row's range of 0 to 9. With pre_hz at 150, a 60 Hz fundamental goes
// round the shaper and stays clean while the harmonics above are driven. The defaults put pre_hz
// at its lowest value and tone_hz at its highest, so both filters start out of the way.
constexpr std::string_view kDistortionDescription =
    "Distortion with ten shaping types and level-compensated drive. type 0 soft (tape), 1 tube, 2 "
    "hard clip, 3 fuzz, 4 fold, 5 bitcrush, 6 diode, 7 sine fold, 8 downsample, 9 asymmetric. "
    "drive_db pushes the shaper while the loudness stays about the same; tone_hz is a low-pass "
    "after the shaper; pre_hz is a high-pass before it whose low band bypasses the shaper, "
    "keeping basses tight; dynamics 1 makes the output follow the input's level, so drive changes "
    "tone and not loudness; mix blends dry and wet.";

// Adding hertz breaks the ratios between partials: 100, 200 and 300 Hz shifted by 20 become 120,
// 220 and 320, no longer multiples of one note. With spread at 1 the right channel gets 80, 180
// and 280 instead. A ring modulator yields sum and difference together, so 200 Hz gives both 180
// and 220. The feedback row stops at 0.9, short of a loop that repeats at full level.
constexpr std::string_view kShifterDescription =
    "Frequency shifter and ring modulator: moves every partial by the same number of hertz, so "
    "harmonics go inharmonic (not a pitch shift). shift_hz runs from -2000 to 2000 Hz: a few "
    "hertz give endless phasing, larger shifts metallic, bell-like and detuned tones. mode 0 "
    "frequency shift (single sideband), 1 ring modulator at the same frequency. feedback builds "
    "spirals of shifted copies, spread 1 shifts the right channel the opposite way for width, mix "
    "blends dry and wet.";

// Since an open step shuts for its last fifth, two open steps in a row are still heard as separate
// hits and not as one long note. Following the song position keeps the pattern on the same beats
// wherever playback starts. A depth of 0 turns closed steps down by nothing, so the pattern is no
// longer heard.
constexpr std::string_view kGaterDescription =
    "Tempo-synced rhythmic gate that opens and closes the sound on a 16-step pattern. rate is the "
    "step length: 1 = 4 bars, 3 = 1 bar, 7 = 1/4, 10 = 1/8, 13 = 1/16 (the default: one pattern "
    "per bar), 15 = 1/32. pattern 0 eighths, 1 sixteenths, 2 offbeat, 3 gallop, 4 tresillo, 5 "
    "syncopated, 6 broken, 7 rolling; every open step closes for its last fifth. depth sets how "
    "far closed steps are turned down, smooth softens the edges, mix blends dry and wet. It "
    "follows the song position while the transport plays and runs freely when it stops. Chops "
    "pads, vocals and risers into rhythm.";

constexpr std::string_view kAutowahDescription =
    "Envelope-following auto-wah: the harder you play, the further a resonant filter sweeps from "
    "low_hz, up to range octaves at full level. direction 0 up (opens when you play hard), 1 "
    "down; type 0 band-pass (the classic wah), 1 low-pass (keeps the low end). sensitivity sets "
    "how easily playing opens it, res the quack, speed_ms how fast it falls back, mix blends dry "
    "and wet. For funk guitar, clavinet, bass and synth stabs.";

// At 120 BPM the default rate 7 ducks every 500 ms, once per beat, and rate 3 every two seconds.
// The rate numbers have the same labels as in the gater table, so a change to one list should be
// made in the other. Choosing trigger 1 before a sidechain is routed does not silence the effect,
// because it falls back to the tempo.
constexpr std::string_view kPumpDescription =
    "Tempo-synced volume shaper: ducks and swells the sound once per cycle, the sidechain pump "
    "without a compressor. rate is the cycle length: 1 = 4 bars, 3 = 1 bar, 7 = 1/4 (the "
    "default), 10 = 1/8, 15 = 1/32. shape 0 sidechain (duck on the beat), 1 hard duck, 2 swell, 3 "
    "reverse, 4 offbeat, 5 chop, 6 tremolo. depth sets how far it ducks, smooth softens the "
    "edges, mix blends dry and wet. trigger 1 ducks whenever the sidechain key plays (route the "
    "kick to it) instead of on the beat; without a sidechain it stays on tempo. Place it last on "
    "basses, pads and full mixes.";

}  // namespace

// The local static is set up by the first call, and the language guarantees this happens once even
// if several threads arrive together. It also means zarv_params() does not run during program
// start-up, when data in another source file might not be initialised yet. The 8 must match the
// rows below. Ids and titles can differ, as with "ott" and "Multiband Squash". The closing flag is
// true just for zarv, the synthesizer, and false for the effects.
std::span<const BuiltinSpec> wavetable_synth_specs() {
  // Built on first use: the zarv row points at its table in another file.
  static const std::array<BuiltinSpec, 8> specs = {{
      {"shimmer", "Shimmer Reverb", kShimmerDescription, kShimmerParams, false},
      {"ott", "Multiband Squash", kOttDescription, kOttParams, false},
      {"distortion", "Distortion", kDistortionDescription, kDistortionParams, false},
      {"shifter", "Frequency Shifter", kShifterDescription, kShifterParams, false},
      {"gater", "Gater", kGaterDescription, kGaterParams, false},
      {"autowah", "Auto-Wah", kAutowahDescription, kAutowahParams, false},
      {"pump", "Pump", kPumpDescription, kPumpParams, false},
      {"zarv", "Zarv", kZarvDescription, zarv_params(), true},
  }};
  // The span refers to the static array, so it stays valid after the return and later calls give
  // the same rows. Without static the array would end with the call and leave the span dangling.
  return specs;
}

}  // namespace brovane::specs
