/*
 * Holds constant descriptions of the dynamics, tone and colour devices and hands them out as one
 * list. Each parameter array is tied to an id, a name and a help paragraph by an entry in kSpecs,
 * and dynamics_and_tone_specs returns a view of that table. Nothing here processes audio: ranges
 * and defaults are plain data. The order of rows within an array is part of the contract, since a
 * row's position is its parameter index. The unnamed namespace keeps these arrays apart from those
 * of the same names in the colour family.
 */
#include "engine/catalog/eq_params.hpp"
#include "engine/catalog/spec_families.hpp"

namespace brovane::specs {
namespace {

// By the usual meaning of a ratio, the defaults turn a steady -6 dB signal, 12 dB over the -18
// threshold, into one 4 dB over it, so -14 dB with 8 dB of gain reduction; the 6 dB knee no longer
// matters that far up. range_db is a positive cap on that reduction: at 6 the same signal would
// come out at -12. Two rows use an end of their range as off: range_db at 60 and key_hpf_hz at 20.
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

// range_db is negative here, unlike the compressor's row of the same id: it is the gain of the
// closed gate, so -40 lets through a hundredth of the amplitude and 0 would not attenuate at all.
// Copying a value between the two devices therefore needs a change of sign.
constexpr ParamSpec kGateParams[] = {
    {"threshold_db", "dB", "opens above this level", -80, 0, -45},
    {"range_db", "dB", "attenuation when closed", -80, 0, -40},
    {"attack_ms", "ms", "opening time", 0.1, 50, 1},
    {"hold_ms", "ms", "hold before closing", 0, 500, 60},
    {"release_ms", "ms", "closing time", 5, 1000, 120},
};

// amount_db is a positive limit on the reduction, so 0 leaves the sibilance alone and the default
// takes off at most 8 dB. freq is in Hz although its id has no suffix.
constexpr ParamSpec kDeesserParams[] = {
    {"freq", "Hz", "split frequency", 2000, 12000, 6000},
    {"threshold_db", "dB", "sibilance threshold", -60, 0, -30},
    {"amount_db", "dB", "maximum reduction", 0, 24, 8},
};

// The same rows stand in the colour family's array of this name. Each table points at the array in
// its own file, so a change made here does not reach the other one. The default mode 4 is the tube
// preamp, and low_cut_hz starts at 20, the value that means off.
constexpr ParamSpec kSaturatorParams[] = {
    {"drive_db", "dB", "input drive into the curve", 0, 36, 6},
    {"mode", "enum",
         "0 soft, 1 warm, 2 hard clip, 3 fuzz, 4 tube preamp, 5 console, 6 tape, 7 pentode, 8 "
         "transistor",
         0, 8, 4},
    {"tone_hz", "Hz", "high cut on the saturated signal", 500, 20000, 20000},
    {"mix", "", "dry/wet (parallel saturation below 1)", 0, 1, 1},
    {"output_db", "dB", "output trim", -24, 12, 0},
    {"tilt_db", "dB",
         "tone tilt around 700 Hz on the saturated signal: negative darker, positive brighter",
         -6, 6, 0},
    {"low_cut_hz", "Hz", "low cut on the saturated signal; 20 = off", 20, 1000, 20},
    {"punish", "bool", "18 dB of extra drive, for crushed and destroyed sounds", 0, 1, 0},
    {"auto_gain", "bool", "keep the output about as loud as the input whatever the drive", 0, 1, 1},
    {"oversample", "enum", "0 = 2x, 1 = 4x (cleaner top end on hard modes, more CPU)", 0, 1, 0},
};

// The gain comes before the ceiling: a peak at -3 dB with gain_db 6 reaches +3, and the default
// ceiling of -1 then calls for 4 dB of reduction. The ceiling's range ends at 0, so no setting
// allows peaks above full scale.
constexpr ParamSpec kLimiterParams[] = {
    {"gain_db", "dB", "input gain", -12, 24, 0},
    {"ceiling_db", "dB", "output ceiling", -12, 0, -1},
    {"release_ms", "ms", "release time", 10, 1000, 120},
};

// Same rows as the colour family's amp, held separately. In linear terms the default gain_db of 24
// is a factor of about 16 and the default level_db of -10 one of about 0.32. model is a choice
// number and cab a switch, both stored as doubles like the rest.
constexpr ParamSpec kAmpParams[] = {
    {"model", "enum", "0 clean, 1 crunch, 2 high gain", 0, 2, 1},
    {"gain_db", "dB", "preamp gain", 0, 48, 24},
    {"bass", "dB", "tone stack bass", -12, 12, 0},
    {"mid", "dB", "tone stack mid", -12, 12, 0},
    {"treble", "dB", "tone stack treble", -12, 12, 0},
    {"presence", "dB", "presence (4 kHz)", -12, 12, 0},
    {"cab", "bool", "speaker cabinet on/off", 0, 1, 1},
    {"level_db", "dB", "output level", -36, 12, -10},
};

// The two crossover ranges do not overlap: low_freq ends at 500 and high_freq starts at 800, so
// values within range always keep the mid band at least 300 Hz wide. Widening either range could
// let the crossovers meet or swap. After them come threshold, ratio and gain for each band in
// turn, at indices 2 to 4 for low, 5 to 7 for mid and 8 to 10 for high; attack and release are
// shared.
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

constexpr ParamSpec kImagerParams[] = {
    {"width", "", "side level multiplier", 0, 2, 1},
    {"mono_below", "Hz", "make everything below this mono; 0 = off", 0, 400, 0},
    {"output_db", "dB", "output trim", -12, 12, 0},
};

// Both rows are signed and start at 0, so the defaults ask for no change. There is no threshold
// row because the shaper is described as independent of level: a quiet hit is shaped like a loud
// one.
constexpr ParamSpec kTransientParams[] = {
    {"attack_db", "dB", "boost or soften the hit", -12, 12, 0},
    {"sustain_db", "dB", "lengthen or shorten the tail", -12, 12, 0},
};

// feedback stops at 0.9 because a loop with a gain of 1 would never die away. At 0.9 a repeat has
// fallen to about a third after ten passes (0.9 to the tenth is 0.35). The default of 0 gives a
// plain chorus, and mix at 0.4 keeps the wet level below full.
constexpr ParamSpec kChorusParams[] = {
    {"rate_hz", "Hz", "modulation rate", 0.05, 8, 0.8},
    {"depth_ms", "ms", "modulation depth", 0, 10, 3},
    {"delay_ms", "ms", "base delay", 1, 40, 12},
    {"feedback", "", "feedback", 0, 0.9, 0},
    {"mix", "", "wet level", 0, 1, 0.4},
};

// attack_us is in microseconds while the other compressors here use milliseconds: the default 200
// is 0.2 ms, and the slowest setting, 800, is still under 1 ms. There is no threshold row, as the
// threshold is fixed and input_db pushes the signal into it. ratio accepts any number from 4 to
// 20, but its help text promises a snap to the nearest step, so 9 acts as 8 and 15 as 12.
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

// There are no attack, release or ratio rows: the timing depends on the programme and limit picks
// between two ratios. peak_reduction has an empty unit because it is a plain 0 to 1 amount, not
// decibels. Its default of 0.4 already compresses, while gain_db starts at 0, so the level lost is
// not made up until the user turns it up.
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

// release_s is in seconds, so the default 0.6 equals 600 in the compressor's release_ms. It has no
// effect at first, because auto_release starts at 1 and the help text says that it overrides the
// fixed time. ratio, attack_ms and release_s snap to fixed steps, for example attack 5 to 3 and
// release 0.5 to 0.6. Their ranges end exactly on the first and last step, so widening a range
// alone would add no new setting.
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

// The ceiling applies before output_db, so the trim can lift the result above it: a ceiling of -1
// with a trim of +6 lets peaks reach +5 dB. To keep the ceiling as the final limit the trim must
// stay at 0 or below. shape widens the knee downwards from the ceiling, so a softer setting also
// touches peaks that lie a little under it.
constexpr ParamSpec kClipperParams[] = {
    {"input_db", "dB", "drive into the clipper", -12, 24, 0},
    {"ceiling_db", "dB", "nothing comes out above this (before the output trim)", -24, 0, -1},
    {"shape", "", "0 hard clip, up to 1 soft: the width of the knee below the ceiling", 0, 1, 0.3},
    {"output_db", "dB", "output trim after clipping", -24, 6, 0},
    {"delta", "bool",
         "hear only what is being clipped off (input minus output), to set the drive by ear",
         0, 1, 0},
};

// Same rows as the colour family's tube EQ, held separately. The two atten rows take positive
// numbers for a cut, so low_atten_db 12 is the strongest cut, not a boost. The figure is a dial
// setting more than a measured depth: by the help text, 10 on its own cuts about 6 dB. Boost and
// cut are separate rows so that both can act at once.
constexpr ParamSpec kTubeEqParams[] = {
    {"low_freq", "enum",
         "low section frequency: 0 = 20 Hz, 1 = 30 Hz, 2 = 60 Hz, 3 = 100 Hz",
         0, 3, 2},
    {"low_boost_db", "dB", "low shelf boost at low_freq", 0, 12, 3},
    {"low_atten_db", "dB",
         "cut shelf above low_freq (on its own a 10 dB setting cuts about 6 dB); with the boost "
         "it tightens the low end: bottom up, mud down",
         0, 12, 2},
    {"high_freq", "enum",
         "high boost frequency: 0 = 3k, 1 = 4k, 2 = 5k, 3 = 8k, 4 = 10k, 5 = 12k, 6 = 16k",
         0, 6, 4},
    {"high_boost_db", "dB", "high bell boost at high_freq", 0, 12, 2},
    {"high_bw", "", "high boost width: 0 sharp, 1 broad", 0, 1, 0.6},
    {"high_atten_freq", "enum", "high cut shelf frequency: 0 = 5k, 1 = 10k, 2 = 20k", 0, 2, 2},
    {"high_atten_db", "dB", "high shelf cut at high_atten_freq", 0, 12, 0},
    {"drive", "", "tube warmth: subtle even harmonics, more on louder signals", 0, 1, 0.25},
    {"output_db", "dB", "output level", -12, 12, 0},
};

// Same rows as the colour family's retro, held separately. wobble_rate_hz covers slow movement
// only: the default 0.6 is one swing in about 1.7 seconds and the lowest setting, 0.1, one in 10
// seconds. tone is the one signed amount among the plain 0 to 1 rows, and its default of -0.15 is
// slightly dark.
constexpr ParamSpec kRetroParams[] = {
    {"noise", "", "noise level (crackle, hiss or hum)", 0, 1, 0.15},
    {"noise_type", "enum", "0 vinyl crackle, 1 tape hiss, 2 hum 50 Hz, 3 hum 60 Hz", 0, 3, 0},
    {"wobble", "", "wow and flutter depth (pitch drift)", 0, 1, 0.2},
    {"wobble_rate_hz", "Hz",
         "speed of the slow pitch drift (wow); flutter stays fast",
         0.1, 6, 0.6},
    {"distort", "", "soft drive", 0, 1, 0.15},
    {"digital", "", "blend of the bit-crushed, down-sampled signal", 0, 1, 0},
    {"bits", "bits", "bit depth of the digital module", 4, 16, 10},
    {"rate_hz", "Hz", "sample rate of the digital module", 1000, 48000, 12000},
    {"space", "", "short dark room", 0, 1, 0.1},
    {"magnetic", "", "tape: saturation, head bump, softer top and dropouts", 0, 1, 0.2},
    {"tone", "", "master tone: negative darker, positive thinner", -1, 1, -0.15},
    {"magnitude", "", "scales every module at once", 0, 1, 1},
    {"mix", "", "dry/wet", 0, 1, 1},
    {"output_db", "dB", "output level", -12, 12, 0},
};

// Same rows as the colour family's bass enhancer, held separately. bass_db stops at -24, which
// still leaves about 6 percent of the original band's amplitude, so that band can be turned far
// down but not removed.
constexpr ParamSpec kBassEnhancerParams[] = {
    {"freq", "Hz", "crossover: harmonics are generated from everything below it", 40, 250, 100},
    {"harmonics", "", "amount of generated harmonics", 0, 1, 0.5},
    {"bass_db", "dB", "level of the original band below freq", -24, 6, 0},
    {"output_db", "dB", "output level", -12, 12, 0},
};

// The arrays must be declared before this table, since each entry stores a span over one of them
// and not a copy. eq is the exception: its rows come from EQ_PARAMS in an included header. The ids
// are matched as text elsewhere; create_builtin_processor compares "compressor" and "limiter"
// exactly, so renaming either here would part the description from its processor. Choice numbers
// and limits are repeated in the paragraphs and have to be kept in step with the rows. The eq text
// holds a character outside ASCII, so its length in bytes is larger than its count of characters.
constexpr BuiltinSpec kSpecs[] = {
    {"eq", "EQ",
     "Parametric EQ with up to 24 bands (b1…b24). Each band: on, type (bell, low/high shelf, "
     "low/high cut, notch, band-pass, tilt), freq, gain, Q, slope for cuts, stereo placement "
     "(stereo/left/right/mid/side) and an optional dynamic range that compresses or expands just "
     "that band. Setting any property of a band turns it on; eq_band_add picks a free band for "
     "you. Zero latency, minimum phase.",
     EQ_PARAMS, false},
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
    {"saturator", "Saturator",
     "Saturation and distortion with nine characters (mode): 0 soft (smooth, the original tape "
     "curve), 1 warm (asymmetric, the original tube curve), 2 hard clip, 3 fuzz, 4 tube preamp "
     "(even harmonics, rounds the top), 5 console (transformer weight, the lows saturate first), "
     "6 tape (soft top, head bump, glues), 7 pentode (aggressive, bites), 8 transistor (hard, "
     "buzzy fuzz). drive_db pushes into the curve; punish adds 18 dB more for destruction. After "
     "the curve: tilt_db (dark to bright), low_cut_hz and tone_hz (high cut). mix below 1 for "
     "parallel saturation. auto_gain keeps the loudness about the same as drive changes, so judge "
     "the colour, not the volume. Oversampled 2x (oversample 0) or 4x (oversample 1).",
     kSaturatorParams, false},
    {"limiter", "Limiter",
     "Look-ahead brickwall limiter (5 ms). Push `gain_db` into `ceiling_db` for loudness.",
     kLimiterParams, false},
    {"amp", "Amp",
     "Guitar/bass amp simulator with cabinet. model 0 clean, 1 crunch, 2 high gain. Put it first "
     "on a DI guitar or bass; also useful subtly on vocals or keys for grit.",
     kAmpParams, false},
    {"multiband", "Multiband Compressor",
     "Three-band compressor (crossovers at low_freq and high_freq). For controlling low end on a "
     "bass or the mix bus, taming harsh upper mids only when they jump out, or gluing a master. "
     "Takes a sidechain key (fx_sidechain): each band then follows the same band of the key.",
     kMultibandParams, false},
    {"imager", "Stereo Imager",
     "Stereo width (mid/side) and bass mono. width 0 = mono, 1 = unchanged, 2 = double the sides. "
     "mono_below keeps the low end centred.",
     kImagerParams, false},
    {"transient", "Transient Shaper",
     "Level-independent attack and sustain control. More attack for punch on drums, less sustain "
     "to dry up room or ring.",
     kTransientParams, false},
    {"chorus", "Chorus",
     "Stereo chorus / doubler. Short delay_ms with feedback gets flanger-like; rate near 0.3 with "
     "depth 5 thickens pads and backing vocals.",
     kChorusParams, false},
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
    {"tubeeq", "Tube EQ",
     "Passive-style program EQ with tube warmth, for weight and air that never sounds harsh. Low "
     "section: pick low_freq (0 = 20, 1 = 30, 2 = 60, 3 = 100 Hz), then low_boost_db raises a "
     "shelf there and low_atten_db cuts a shelf a little higher; use both together for the "
     "classic tight, deep low end (the bottom comes up, the mud just above goes down). High "
     "section: high_boost_db is a bell at high_freq (0 = 3k, 1 = 4k, 2 = 5k, 3 = 8k, 4 = 10k, 5 = "
     "12k, 6 = 16k) whose width is high_bw (0 sharp, 1 broad); high_atten_db is a gentle shelf "
     "cut at high_atten_freq (0 = 5k, 1 = 10k, 2 = 20k) to smooth the very top. drive adds subtle "
     "even harmonics. Kick, bass, vocals, the mix bus and the master.",
     kTubeEqParams, false},
    {"retro", "Retro",
     "Lo-fi colour box for vintage texture on anything: samples, keys, drums, vocals, the whole "
     "beat. Six modules, each off at 0: noise (noise_type 0 vinyl crackle, 1 tape hiss, 2 hum 50 "
     "Hz, 3 hum 60 Hz; generated, plays only while the transport runs), wobble (wow and flutter, "
     "wobble_rate_hz sets the slow drift; free-running, not tempo-synced), distort (soft drive), "
     "digital (bit depth `bits` and sample-rate reduction `rate_hz`), space (a short dark room) "
     "and magnetic (tape saturation, head bump, top-end loss and random dropouts). tone darkens "
     "(negative) or thins (positive) the result; magnitude scales every module at once; mix "
     "blends with the dry signal. 6 ms latency, compensated.",
     kRetroParams, false},
    {"bassenh", "Bass Enhancer",
     "Psychoacoustic bass: makes kick and bass audible on phones, laptops and small speakers "
     "without adding sub energy. freq is the crossover: the band below it is used to generate "
     "harmonics (2x, 3x, 4x the note) that the ear hears as the missing low note. harmonics sets "
     "how much of them; bass_db sets the level of the original low band (turn it down to save "
     "headroom while keeping the perceived bass). Use on a kick, 808 or bass track, or gently on "
     "the mix bus.",
     kBassEnhancerParams, false},
};

}  // namespace

// Returns the entries in the order written above. Only this function lies outside the unnamed
// namespace, so it is the one way for other files to reach the table. The view stays valid for the
// whole run, as it points at compile-time constants, and no caller has to free or copy anything.
std::span<const BuiltinSpec> dynamics_and_tone_specs() { return kSpecs; }

}  // namespace brovane::specs
