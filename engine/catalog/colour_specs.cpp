// Description rows of the colour devices: saturator, bass enhancer, tube EQ, retro,
// distortion and amp.
#include <array>

#include "engine/catalog/spec_families.hpp"

namespace brovane::specs {
namespace {

// A row reads id, unit, help, min, max, default. Its position is the parameter index, so a row
// inserted in the middle shifts the index of each one after it: mode is 1 and tone_hz is 2.
// Choices such as mode are stored as doubles; a new one needs a higher max as well as a new number
// in the help text. By its help text punish adds 18 dB to the drive, so the default of 6 dB
// becomes 24.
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

// The description promises harmonics at 2, 3 and 4 times the note. With freq at 100 a 50 Hz note
// lies below the crossover, so its harmonics fall at 100, 150 and 200 Hz, where small speakers can
// still play them. The defaults leave the original band at 0 dB and add harmonics on top of it.
constexpr ParamSpec kBassEnhancerParams[] = {
    {"freq", "Hz", "crossover: harmonics are generated from everything below it", 40, 250, 100},
    {"harmonics", "", "amount of generated harmonics", 0, 1, 0.5},
    {"bass_db", "dB", "level of the original band below freq", -24, 6, 0},
    {"output_db", "dB", "output level", -12, 12, 0},
};

// The three frequency rows hold a choice number, not a frequency: the defaults 2, 4 and 2 mean 60
// Hz, 10 kHz and 20 kHz. Writing 60 into low_freq would be far outside its 0 to 3 range. The
// defaults are not neutral: they boost the lows by 3 and the highs by 2, set the low cut to 2 and
// add some drive.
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

// bits and rate_hz shape only the digital module, and digital, its blend, defaults to 0, so their
// defaults of 10 bits and 12000 Hz are not heard until digital is raised. Several other modules
// start above 0, so a freshly added device already colours the sound.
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

// The pieces are joined by the compiler with nothing between them, so each piece that runs on must
// end in a space; without it "2 " and "hard clip" would read "2hard clip". The type numbers repeat
// the help text of the type row, whose range of 0 to 9 gives the ten types named here, so a change
// to one belongs in both.
constexpr std::string_view kDistortionDescription =
    "Distortion with ten shaping types and level-compensated drive. type 0 soft (tape), 1 tube, 2 "
    "hard clip, 3 fuzz, 4 fold, 5 bitcrush, 6 diode, 7 sine fold, 8 downsample, 9 asymmetric. "
    "drive_db pushes the shaper while the loudness stays about the same; tone_hz is a low-pass "
    "after the shaper; pre_hz is a high-pass before it whose low band bypasses the shaper, "
    "keeping basses tight; dynamics 1 makes the output follow the input's level, so drive changes "
    "tone and not loudness; mix blends dry and wet.";

// The tone rows have no unit in their ids, so only the unit field says that they are in dB. The
// tone stack and presence start flat at 0, while gain_db starts in the middle of its range and
// level_db at -10, which leaves room for the level that the preamp gain adds.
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

// Each entry ties an id and its texts to a parameter array above; the last field is false because
// none of these is an instrument. The span takes its length from the array, so a row added to a
// plain array is picked up without a count. kDistortionParams states its size of 6, which must
// grow with it: an extra row would not compile, and a size too large would add rows with empty
// ids.
constexpr BuiltinSpec kSpecs[] = {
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
    {"bassenh", "Bass Enhancer",
     "Psychoacoustic bass: makes kick and bass audible on phones, laptops and small speakers "
     "without adding sub energy. freq is the crossover: the band below it is used to generate "
     "harmonics (2x, 3x, 4x the note) that the ear hears as the missing low note. harmonics sets "
     "how much of them; bass_db sets the level of the original low band (turn it down to save "
     "headroom while keeping the perceived bass). Use on a kick, 808 or bass track, or gently on "
     "the mix bus.",
     kBassEnhancerParams, false},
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
    {"distortion", "Distortion", kDistortionDescription, kDistortionParams, false},
    {"amp", "Amp",
     "Guitar/bass amp simulator with cabinet. model 0 clean, 1 crunch, 2 high gain. Put it first "
     "on a DI guitar or bass; also useful subtly on vocals or keys for grit.",
     kAmpParams, false},
};

}  // namespace

// Hands out a view and copies nothing. The constants are built at compile time and live as long as
// the program, so the span and the texts and rows behind it stay valid, and the call works even
// while other static objects are being initialised.
std::span<const BuiltinSpec> colour_specs() { return kSpecs; }

}  // namespace brovane::specs
