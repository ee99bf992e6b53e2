// Description rows of the modulation devices: chorus, phaser, flanger, tremolo, stereo
// imager, frequency shifter, auto-wah and gater.
#include <array>

#include "engine/catalog/spec_families.hpp"

namespace brovane::specs {
namespace {

// Feedback stops at 0.9 because a loop that returns its full level would not die away. The limits
// apply to one value at a time: nothing in the table ties depth_ms to delay_ms. This device has no
// description constant; its text sits directly in its row of kModulationSpecsSpecs.
constexpr ParamSpec kChorusParams[] = {
    {"rate_hz", "Hz", "modulation rate", 0.05, 8, 0.8},
    {"depth_ms", "ms", "modulation depth", 0, 10, 3},
    {"delay_ms", "ms", "base delay", 1, 40, 12},
    {"feedback", "", "feedback", 0, 0.9, 0},
    {"mix", "", "wet level", 0, 1, 0.4},
};

// phaser
constexpr std::string_view kPhaserDescription =
    "Stereo phaser: 2-12 all-pass stages swept by an LFO, free (rate_hz) or locked to the song "
    "(sync in beats per cycle). feedback sharpens the notches, center_hz sets where they "
    "sweep, spread offsets the right side for width. Slow and subtle on keys and guitars, deep "
    "on pads and drums.";

// sync takes over from rate_hz as soon as it is above 0: sync 4 at 120 BPM gives a 2 s cycle,
// while the free default of 0.4 Hz takes 2.5 s. At full depth, 2.5 octaves around an 800 Hz centre
// reach from about 141 to 4525 Hz. feedback may be negative here, so its neutral point is 0, in
// the middle of the range.
constexpr ParamSpec kPhaserParams[] = {
    {"stages", "stages",
     "all-pass stages: 2 is subtle, 4-6 the classic swirl, 8-12 deep and vocal", 2, 12, 6},
    {"rate_hz", "Hz", "sweep rate when sync is 0", 0.02, 10, 0.4},
    {"sync", "beats",
     "sweep cycle locked to the song in beats (1 = a quarter note, 4 = a bar); 0 = free", 0, 16, 0},
    {"depth", "", "how far the notches sweep (up to ±2.5 octaves)", 0, 1, 0.7},
    {"feedback", "", "resonance: sharper, ringing notches; negative moves them", -0.9, 0.9, 0.3},
    {"center_hz", "Hz", "middle of the sweep", 100, 4000, 800},
    {"spread", "deg", "right channel's sweep offset; 0 = mono, 180 = opposite", 0, 180, 90},
    {"mix", "", "dry/wet; 0.5 gives the deepest notches", 0, 1, 0.5},
};

// flanger
constexpr std::string_view kFlangerDescription =
    "Flanger: a 0.1-10 ms delay swept by an LFO (free or synced), with positive or negative "
    "feedback. through_zero gives the deep tape-style cancellation (10 ms latency, "
    "compensated). The jet sweep on drums, guitars and risers.";

// delay_ms is the top of the sweep and depth moves down from it, so a longer delay lowers the
// comb: mixed equally with the dry signal, 2.5 ms puts the first notch at 1 / (2 x 0.0025 s) = 200
// Hz, and 10 ms puts it at 50 Hz. The 10 ms of latency belongs to through_zero, which is off by
// default.
constexpr ParamSpec kFlangerParams[] = {
    {"delay_ms", "ms", "longest delay of the sweep (sets how low the comb reaches)", 0.1, 10, 2.5},
    {"rate_hz", "Hz", "sweep rate when sync is 0", 0.02, 10, 0.25},
    {"sync", "beats", "sweep cycle locked to the song in beats; 0 = free", 0, 16, 0},
    {"depth", "", "how far the delay sweeps down from delay_ms", 0, 1, 0.8},
    {"feedback", "", "resonance; positive is metallic, negative hollow", -0.95, 0.95, 0.5},
    {"through_zero", "bool",
     "tape-style flanging: the sweep passes through zero for the deep cancellation (adds 10 ms "
     "of latency, compensated)", 0, 1, 0},
    {"spread", "deg", "right channel's sweep offset; 0 = mono jet, 90 = wide", 0, 180, 0},
    {"mix", "", "dry/wet; 0.5 gives the deepest comb", 0, 1, 0.5},
};

// tremolo
constexpr std::string_view kTremoloDescription =
    "Tremolo and auto-pan: the level rises and falls with an LFO, free (rate_hz) or locked to "
    "the song (sync in beats per cycle). shape 0 sine, 1 triangle, 2 square, 3 saw (falling); "
    "depth sets how far the level dips (1 = down to silence) and smooth_ms rounds the corners "
    "of the square and saw so they do not click. phase offsets the right side: 0 is a plain "
    "tremolo, 180 an auto-pan. A square at 1/16 (sync 0.25) cuts a pad into a rhythm. No "
    "latency; mix blends with the dry signal.";

// sync counts beats per cycle, so smaller numbers are faster: 0.25 at 120 BPM lasts 125 ms, or 8
// cycles a second. smooth_ms matters for shapes 2 and 3, whose level jumps would click; the
// default sine has no corners to round. mix starts at 1 because any dry signal fills the dips, so
// depth 1 would no longer reach silence.
constexpr ParamSpec kTremoloParams[] = {
    {"rate_hz", "Hz", "speed when sync is 0", 0.05, 20, 4},
    {"sync", "beats",
     "cycle locked to the song in beats (0.5 = 1/8, 0.25 = 1/16); 0 = free", 0, 16, 0},
    {"depth", "", "how far the level dips; 1 = all the way to silence", 0, 1, 0.6},
    {"shape", "enum", "0 sine, 1 triangle, 2 square, 3 saw (falling)", 0, 3, 0},
    {"phase", "deg", "right channel's offset; 0 = tremolo, 180 = auto-pan", 0, 180, 0},
    {"smooth_ms", "ms", "rounds the corners of the square and saw so they do not click", 0, 20, 2},
    {"mix", "", "dry/wet", 0, 1, 1},
};

// The defaults leave the sound as it was: width 1 keeps the sides, mono_below 0 is off and the
// trim is 0 dB. Widening can raise peaks: a sound on the left alone (1, 0) has mid 0.5 and side
// 0.5, so width 2 turns it into (1.5, -0.5). output_db can take that rise back.
constexpr ParamSpec kImagerParams[] = {
    {"width", "", "side level multiplier", 0, 2, 1},
    {"mono_below", "Hz", "make everything below this mono; 0 = off", 0, 400, 0},
    {"output_db", "dB", "output trim", -12, 12, 0},
};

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

// The shift range and mode codes repeat those in kShifterParams, so change both together. As an
// example of the inharmonic result, partials at 100, 200 and 300 Hz shifted by 20 Hz become 120,
// 220 and 320 Hz, no longer multiples of one note. Ring modulation at 20 Hz instead turns a 440 Hz
// tone into 420 and 460 Hz.
constexpr std::string_view kShifterDescription =
    "Frequency shifter and ring modulator: moves every partial by the same number of hertz, so "
    "harmonics go inharmonic (not a pitch shift). shift_hz runs from -2000 to 2000 Hz: a few "
    "hertz give endless phasing, larger shifts metallic, bell-like and detuned tones. mode 0 "
    "frequency shift (single sideband), 1 ring modulator at the same frequency. feedback builds "
    "spirals of shifted copies, spread 1 shifts the right channel the opposite way for width, mix "
    "blends dry and wet.";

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

// range is in octaves, so it multiplies low_hz: with the defaults and direction 0, full level
// takes the filter from 350 Hz to 350 x 2^2.5, about 1980 Hz. The direction and type codes must
// agree with the rows of kAutowahParams.
constexpr std::string_view kAutowahDescription =
    "Envelope-following auto-wah: the harder you play, the further a resonant filter sweeps from "
    "low_hz, up to range octaves at full level. direction 0 up (opens when you play hard), 1 "
    "down; type 0 band-pass (the classic wah), 1 low-pass (keeps the low end). sensitivity sets "
    "how easily playing opens it, res the quack, speed_ms how fast it falls back, mix blends dry "
    "and wet. For funk guitar, clavinet, bass and synth stabs.";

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

// The pieces of the literal are joined with nothing between them, which is why a piece that ends
// between words carries its own trailing space. Closing for the last fifth means that an open step
// sounds for four fifths of its length, so two open steps in a row are still heard as separate
// hits. Pattern codes run from 0 but rate codes from 1, so 0 is a valid pattern and not a valid
// rate.
constexpr std::string_view kGaterDescription =
    "Tempo-synced rhythmic gate that opens and closes the sound on a 16-step pattern. rate is the "
    "step length: 1 = 4 bars, 3 = 1 bar, 7 = 1/4, 10 = 1/8, 13 = 1/16 (the default: one pattern "
    "per bar), 15 = 1/32. pattern 0 eighths, 1 sixteenths, 2 offbeat, 3 gallop, 4 tresillo, 5 "
    "syncopated, 6 broken, 7 rolling; every open step closes for its last fifth. depth sets how "
    "far closed steps are turned down, smooth softens the edges, mix blends dry and wet. It "
    "follows the song position while the transport plays and runs freely when it stops. Chops "
    "pads, vocals and risers into rhythm.";

// The parameter tables here are a mix of plain arrays and std::array with different lengths; both
// fit the same field, so a new device may use either form. The closing flag is false because these
// devices process sound, while the instrument tables set it to true.
constexpr BuiltinSpec kModulationSpecsSpecs[] = {
    {"chorus", "Chorus",
     "Stereo chorus / doubler. Short delay_ms with feedback gets flanger-like; rate near 0.3 with "
     "depth 5 thickens pads and backing vocals.",
     kChorusParams, false},
    {"phaser", "Phaser", kPhaserDescription, kPhaserParams, false},
    {"flanger", "Flanger", kFlangerDescription, kFlangerParams, false},
    {"tremolo", "Tremolo / Auto-pan", kTremoloDescription, kTremoloParams, false},
    {"imager", "Stereo Imager",
     "Stereo width (mid/side) and bass mono. width 0 = mono, 1 = unchanged, 2 = double the sides. "
     "mono_below keeps the low end centred.",
     kImagerParams, false},
    {"shifter", "Frequency Shifter", kShifterDescription, kShifterParams, false},
    {"autowah", "Auto-Wah", kAutowahDescription, kAutowahParams, false},
    {"gater", "Gater", kGaterDescription, kGaterParams, false},
};

}  // namespace

// The span takes its length from the array, so a device added to the table reaches callers with no
// count to update here.
std::span<const BuiltinSpec> modulation_specs() { return kModulationSpecsSpecs; }

}  // namespace brovane::specs
