// Description rows of the dynamics devices: compressors, gate, de-esser, limiter, multiband
// and transient shaping, clipper, the three-band squash and the pump.
#include <array>

#include "engine/catalog/spec_families.hpp"

namespace brovane::specs {
namespace {

// The three numbers that end a row are minimum, maximum and default: threshold_db runs from -60 to
// 0 and starts at -18. With the defaults, a -6 dB signal is 12 dB over the threshold, ratio 3
// leaves 4 dB of that, so it comes out near -14 dB, 8 dB down. range_db can use 60 for "no limit"
// because even the extreme case, 0 dB input with threshold -60 and ratio 20, asks for only 57 dB.
// Lowering range_db to 6 would cap the example at 6 dB of reduction.
constexpr ParamSpec kCompressorParams[] = {
    {"threshold_db", "dB", "level above which gain reduction starts", -60, 0, -18},
    {"ratio", ":1", "compression ratio", 1, 20, 3},
    {"attack_ms", "ms", "attack time", 0.1, 200, 10},
    {"release_ms", "ms", "release time", 10, 2000, 120},
    {"knee_db", "dB", "soft knee width", 0, 24, 6},
    {"makeup_db", "dB", "make-up gain", -12, 24, 0},
    {"mix", "", "dry/wet (parallel compression below 1)", 0, 1, 1},
    {"range_db", "dB",
         "most gain reduction allowed; 60 = no limit. With a sidechain key and a low threshold "
         "this is the ducking depth",
         0, 60, 60},
    {"key_hpf_hz", "Hz",
         "high-pass on what the detector hears (its own input or the sidechain key); 20 = off",
         20, 2000, 20},
    {"key_listen", "bool",
         "hear the detector signal (the filtered key) instead of the compressed audio, for "
         "setting the key filter",
         0, 1, 0},
};

// range_db has the opposite sign to the compressor's row of the same name: here it is a negative
// gain (-40 means 40 dB down when closed), there a positive amount of reduction. A value copied
// from one device to the other falls outside the range or changes meaning. At 0 the closed gate
// attenuates nothing.
constexpr ParamSpec kGateParams[] = {
    {"threshold_db", "dB", "opens above this level", -80, 0, -45},
    {"range_db", "dB", "attenuation when closed", -80, 0, -40},
    {"attack_ms", "ms", "opening time", 0.1, 50, 1},
    {"hold_ms", "ms", "hold before closing", 0, 500, 60},
    {"release_ms", "ms", "closing time", 5, 1000, 120},
};

// amount_db is a positive cap on the reduction, so 0 turns the effect off whatever the threshold.
// Only the band above freq is turned down, which is why the split cannot go below 2000 Hz, where
// it would start to reach the body of a voice.
constexpr ParamSpec kDeesserParams[] = {
    {"freq", "Hz", "split frequency", 2000, 12000, 6000},
    {"threshold_db", "dB", "sibilance threshold", -60, 0, -30},
    {"amount_db", "dB", "maximum reduction", 0, 24, 8},
};

// gain_db comes before the ceiling, so it adds loudness and reduction together: a -6 dB peak with
// gain_db 8 arrives at +2 dB and must be held down by 3 dB to meet the default ceiling of -1.
// Attack has no row because the look-ahead time is fixed.
constexpr ParamSpec kLimiterParams[] = {
    {"gain_db", "dB", "input gain", -12, 24, 0},
    {"ceiling_db", "dB", "output ceiling", -12, 0, -1},
    {"release_ms", "ms", "release time", 10, 1000, 120},
};

// The two crossover ranges don't overlap: low_freq stops at 500 Hz and high_freq starts at 800 Hz,
// so no pair of legal values can swap the bands or leave the mid band empty. Keep that gap if
// either range is widened. The defaults are not neutral: a band peaking at 0 dB is 20 dB over its
// threshold and ratio 2 brings it to about -10 dB. Ratio 1 makes a band pass uncompressed.
constexpr ParamSpec kMultibandParams[] = {
    {"low_freq", "Hz", "low/mid crossover", 40, 500, 150},
    {"high_freq", "Hz", "mid/high crossover", 800, 10000, 3000},
    {"low_threshold_db", "dB", "low band threshold", -60, 0, -20},
    {"low_ratio", ":1", "low band ratio", 1, 10, 2},
    {"low_gain_db", "dB", "low band output gain", -12, 12, 0},
    {"mid_threshold_db", "dB", "mid band threshold", -60, 0, -20},
    {"mid_ratio", ":1", "mid band ratio", 1, 10, 2},
    {"mid_gain_db", "dB", "mid band output gain", -12, 12, 0},
    {"high_threshold_db", "dB", "high band threshold", -60, 0, -20},
    {"high_ratio", ":1", "high band ratio", 1, 10, 2},
    {"high_gain_db", "dB", "high band output gain", -12, 12, 0},
    {"attack_ms", "ms", "attack (all bands)", 0.5, 200, 15},
    {"release_ms", "ms", "release (all bands)", 20, 1000, 150},
};

// Both rows are signed and centred on 0, which leaves the sound as it is. There is no threshold
// row because the shaping does not depend on level, so quiet and loud hits are treated alike.
constexpr ParamSpec kTransientParams[] = {
    {"attack_db", "dB", "boost or soften the hit", -12, 12, 0},
    {"sustain_db", "dB", "lengthen or shorten the tail", -12, 12, 0},
};

// There is no threshold row: the threshold is fixed, and input_db decides how far the signal goes
// over it, with output_db taking the level back. Its default of 6 means some drive from the start.
// attack_us is in microseconds, unlike attack_ms elsewhere, so the default 200 is 0.2 ms. ratio is
// a continuous range that snaps, so 9 acts as 8 and 17 as 20; both ends of the range are
// themselves legal steps.
constexpr ParamSpec kFetParams[] = {
    {"input_db", "dB",
         "drive into the fixed threshold: more input means more compression and more colour",
         -12, 36, 6},
    {"output_db", "dB", "output level after compression", -36, 12, 0},
    {"attack_us", "us",
         "attack in microseconds: 20 grabs the very front of a transient, 800 lets some snap "
         "through",
         20, 800, 200},
    {"release_ms", "ms",
         "release: 50 ms is the fast, breathing setting, 1100 ms the smooth one",
         50, 1100, 250},
    {"ratio", ":1", "4, 8, 12 or 20 (snaps to the nearest)", 4, 20, 4},
    {"all", "bool",
         "all ratios at once: harder than 20:1 with an odd knee that over-compresses loud hits, "
         "slower attack, faster release, more distortion and pumping (drum smash)",
         0, 1, 0},
    {"mix", "", "dry/wet; below 1 is parallel compression", 0, 1, 1},
};

constexpr ParamSpec kOptoParams[] = {
    {"peak_reduction", "",
         "how hard the light cell is driven; the only compression control (0 = none)",
         0, 1, 0.4},
    {"gain_db", "dB", "make-up gain", -12, 30, 0},
    {"limit", "bool",
         "0 compress (gentle ratio, wide knee), 1 limit (higher ratio, firmer knee)",
         0, 1, 0},
    {"warmth", "",
         "tube colour of the output stage, mostly even harmonics: 0 clean, 1 obvious",
         0, 1, 0.3},
    {"mix", "", "dry/wet", 0, 1, 1},
};

// release_s is in seconds while attack_ms is in milliseconds, so a release of 300 ms is entered as
// 0.3. auto_release defaults to 1, so changing release_s has no effect until auto_release is set
// to 0. The three stepped rows take any value in range and snap it: ratio 9 becomes 10, and attack
// 25 becomes 30. Their minimum, maximum and default are all real steps, so the limits shown are
// values the device can use.
constexpr ParamSpec kBusCompParams[] = {
    {"threshold_db", "dB", "level above which gain reduction starts", -40, 0, -10},
    {"ratio", ":1", "2, 4 or 10 (snaps to the nearest)", 2, 10, 4},
    {"attack_ms", "ms",
         "0.1, 0.3, 1, 3, 10 or 30 ms (snaps to the nearest); 10-30 keeps the punch on a mix",
         0.1, 30, 10},
    {"release_s", "s",
         "0.1, 0.3, 0.6 or 1.2 s (snaps to the nearest); ignored while auto_release is on",
         0.1, 1.2, 0.6},
    {"auto_release", "bool",
         "program-dependent release: fast after single hits, slow under sustained compression "
         "(the usual mix-bus setting)",
         0, 1, 1},
    {"makeup_db", "dB", "make-up gain", -6, 18, 0},
    {"mix", "", "dry/wet; below 1 is parallel compression", 0, 1, 1},
    {"sc_hpf_hz", "Hz",
         "high-pass on what the detector hears (its input or the sidechain key); 20 = off, 60-150 "
         "stops kick and bass pumping the mix",
         20, 500, 20},
};

// The ceiling holds before output_db, not after it: with ceiling_db -1 and output_db 3, clipped
// peaks leave at +2 dB. Keep output_db at or below 0 when the ceiling has to be the final peak
// level. delta replaces the normal output with the removed part, so it is a listening aid that
// must go back to 0 afterwards.
constexpr ParamSpec kClipperParams[] = {
    {"input_db", "dB", "drive into the clipper", -12, 24, 0},
    {"ceiling_db", "dB", "nothing comes out above this (before the output trim)", -24, 0, -1},
    {"shape", "", "0 hard clip, up to 1 soft: the width of the knee below the ceiling", 0, 1, 0.3},
    {"output_db", "dB", "output trim after clipping", -24, 6, 0},
    {"delta", "bool",
         "hear only what is being clipped off (input minus output), to set the drive by ear",
         0, 1, 0},
};

// Multiband Squash: the three-band squash (not part of the rack).
constexpr std::array<ParamSpec, 5> kOttParams = {{
    {"amount", "", "depth of both the downward and the upward compression", 0, 1, 0.5},
    {"attack_ms", "ms", "attack (the low band is slower, the high band faster)", 0.1, 200, 10},
    {"release_ms", "ms", "release", 10, 2000, 120},
    {"makeup_db", "dB", "output gain", -12, 24, 0},
    {"mix", "", "dry/wet", 0, 1, 1},
}};

// The split points of 120 Hz and 2500 Hz appear only in this text because they are fixed;
// kOttParams has no crossover rows, unlike kMultibandParams. The text also names the parameters of
// that array, so a renamed or removed row has to be changed here by hand.
constexpr std::string_view kOttDescription =
    "Three-band upward and downward compressor for the aggressive, hyped sound on basses, leads "
    "and drums. In each band it squeezes loud parts down and lifts quiet detail up; the bands "
    "split at 120 Hz and 2500 Hz. amount sets the depth of both directions, attack_ms and "
    "release_ms the timing (the low band is slower, the high band faster), makeup_db the output "
    "gain and mix the parallel blend. Small amounts on a bus, full amounts for sound design.";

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

// The rate and shape codes repeat those in kPumpParams and nothing ties the two together, so edit
// them as a pair. The rate codes do not fall steadily in length: reading t as triplet and d as
// dotted, 5 (1/2t) lasts 1.33 beats but 6 (1/4d) lasts 1.5, and the same happens at 8 and 9 and
// again at 11 and 12. A sweep of rate therefore steps back at those places.
constexpr std::string_view kPumpDescription =
    "Tempo-synced volume shaper: ducks and swells the sound once per cycle, the sidechain pump "
    "without a compressor. rate is the cycle length: 1 = 4 bars, 3 = 1 bar, 7 = 1/4 (the "
    "default), 10 = 1/8, 15 = 1/32. shape 0 sidechain (duck on the beat), 1 hard duck, 2 swell, 3 "
    "reverse, 4 offbeat, 5 chop, 6 tremolo. depth sets how far it ducks, smooth softens the "
    "edges, mix blends dry and wet. trigger 1 ducks whenever the sidechain key plays (route the "
    "kick to it) instead of on the beat; without a sidechain it stays on tempo. Place it last on "
    "basses, pads and full mixes.";

// A row joins an id, a display name, the long text, the parameter array and a flag. The flag is
// false throughout this table, whose devices process sound; in the instrument table it is true for
// the devices played from notes. The array size is left out, so a new row is counted
// automatically, but its parameter array must be declared above. The id and display name can
// differ widely: "ott" is shown as Multiband Squash, while "multiband" is a separate device.
constexpr BuiltinSpec kDynamicsSpecsSpecs[] = {
    {"compressor", "Compressor",
     "Feed-forward stereo-linked compressor with soft knee and parallel mix. Takes a sidechain "
     "key from another track or bus (fx_sidechain, or duck for the usual kick-ducks-bass move); "
     "key_hpf_hz filters what the detector hears, range_db caps the gain reduction.",
     kCompressorParams, false},
    {"gate", "Gate",
     "Noise gate / expander. Takes a sidechain key from another track or bus (fx_sidechain), so "
     "one track can open another.",
     kGateParams, false},
    {"deesser", "De-esser",
     "Split-band de-esser: compresses only the band above `freq` when sibilance crosses the "
     "threshold.",
     kDeesserParams, false},
    {"limiter", "Limiter",
     "Look-ahead brickwall limiter (5 ms). Push `gain_db` into `ceiling_db` for loudness.",
     kLimiterParams, false},
    {"multiband", "Multiband Compressor",
     "Three-band compressor (crossovers at low_freq and high_freq). For controlling low end on a "
     "bass or the mix bus, taming harsh upper mids only when they jump out, or gluing a master. "
     "Takes a sidechain key (fx_sidechain): each band then follows the same band of the key.",
     kMultibandParams, false},
    {"transient", "Transient Shaper",
     "Level-independent attack and sustain control. More attack for punch on drums, less sustain "
     "to dry up room or ring.",
     kTransientParams, false},
    {"fet", "FET Compressor",
     "Fast, aggressive character compressor: the first compressor in a vocal chain to catch "
     "peaks, and the one that smashes drums. Turn `input_db` up to drive it into its fixed "
     "threshold (more input = more compression and more colour), bring `output_db` down to match. "
     "Attack in microseconds (20-800), release 50-1100 ms, ratio 4/8/12/20, and `all` for every "
     "ratio at once (over-compression, distortion and pumping; use it in parallel with mix "
     "0.3-0.5). Harmonic colour rises with gain reduction.",
     kFetParams, false},
    {"opto", "Opto Compressor",
     "Slow, smooth, program-dependent leveller (light-dependent cell): about 10 ms attack, then a "
     "fast ~60 ms release of half the reduction and a slow 1-5 s tail that gets longer the longer "
     "and harder it was working. One control does the work: `peak_reduction`; `gain_db` makes it "
     "back up. `limit` 1 for a firmer ratio. Put it after a fast compressor to level a vocal or "
     "bass; `warmth` adds subtle tube colour.",
     kOptoParams, false},
    {"buscomp", "Bus Compressor",
     "VCA mix-bus glue compressor, stereo linked and feed-forward. Ratio 2/4/10, attack "
     "0.1/0.3/1/3/10/30 ms, release 0.1/0.3/0.6/1.2 s or auto_release (fast after hits, slow "
     "under sustained compression). For 1-3 dB of glue on a mix or drum bus, or slammed in "
     "parallel (mix < 1). sc_hpf_hz keeps the low end from pumping it. Takes a sidechain key "
     "(fx_sidechain).",
     kBusCompParams, false},
    {"clipper", "Clipper",
     "4x oversampled soft/hard clipper with a ceiling that is never exceeded. Shaves peaks off "
     "drums, 808s or a whole mix before the limiter so the limiter works less. `input_db` drives "
     "it, `shape` 0 hard to 1 soft, `delta` 1 plays only what is being clipped off. 48 samples of "
     "latency (1 ms at 48 kHz, compensated).",
     kClipperParams, false},
    {"ott", "Multiband Squash", kOttDescription, kOttParams, false},
    {"pump", "Pump", kPumpDescription, kPumpParams, false},
};

}  // namespace

// The tables above have internal linkage, so this function is how other source files reach them.
// The span points at static storage and copies nothing: it stays valid for the whole run, and
// callers must not try to free or change the rows.
std::span<const BuiltinSpec> dynamics_specs() { return kDynamicsSpecsSpecs; }

}  // namespace brovane::specs
