// Description rows of the space devices: delay, reverb and shimmer reverb.
#include <array>

#include "engine/catalog/spec_families.hpp"

namespace brovane::specs {
namespace {

// delay
constexpr std::string_view kDelayDescription =
    "Styled stereo echo: style 0 digital (clean), 1 tape (saturation, wow and flutter, repeats "
    "that darken), 2 analog (dark, a little lo-fi), 3 space echo (three playback heads, pick "
    "them with heads), 4 ping-pong. sync > 0 locks time to tempo in beats (0.25 = 1/16, 0.5 = "
    "1/8, 0.75 = dotted 1/8, 1 = 1/4, 1.5 = dotted 1/4, 1/3 = 1/8 triplet). feel swings the "
    "repeats, low_cut/high_cut and saturation sit inside the feedback loop, wobble adds wow "
    "and flutter, duck turns the repeats down while the dry signal plays (the classic vocal "
    "throw), width spreads them.";

// sync above 0 replaces time_ms: 0.75 at 120 BPM is 0.75 x 500 = 375 ms. Feedback stays below 1 so
// that repeats fade; at the default 0.35 three trips round the loop leave about 0.043 of the
// level, or -27 dB, before the cuts. Because low_cut and high_cut sit inside the loop, they act
// again on each repeat and add up. heads applies to style 3 and ping_pong to the other styles. The
// head codes are a list of combinations, not a bit mask: 3 is heads 1+2, but 4 is 2+3.
constexpr ParamSpec kDelayParams[] = {
    {"time_ms", "ms", "delay time when sync is 0", 1, 2000, 350},
    {"sync", "beats",
     "tempo-synced time in beats; 0 = free. 0.25 = 1/16, 0.5 = 1/8, 0.75 = dotted 1/8, 1 = "
     "1/4, 1.5 = dotted 1/4, 1/3 = 1/8 triplet, 2/3 = 1/4 triplet", 0, 4, 0},
    {"feedback", "",
     "how much of each repeat comes round again: more = more repeats", 0, 0.95, 0.35},
    {"ping_pong", "bool",
     "repeats alternate left and right (any style except space echo)", 0, 1, 0},
    {"low_cut", "Hz", "high-pass inside the loop: each repeat thinner", 20, 2000, 150},
    {"high_cut", "Hz", "low-pass inside the loop: each repeat darker", 500, 20000, 7000},
    {"mix", "", "dry/wet (use 1.0 on a send bus)", 0, 1, 0.25},
    {"style", "enum", "0 digital, 1 tape, 2 analog, 3 space echo, 4 ping-pong", 0, 4, 0},
    {"feel", "%",
     "swing between repeat pairs: + lays the second back (33 = triplet swing), - pushes it",
     -50, 50, 0},
    {"saturation", "",
     "drive inside the loop: repeats thicken and compress, and high feedback stays under "
     "control", 0, 1, 0},
    {"wobble", "", "wow and flutter: slow and fast pitch drift on the repeats", 0, 1, 0},
    {"duck", "",
     "repeats duck while the dry signal plays and come back in the gaps (1 = up to 24 dB)",
     0, 1, 0},
    {"width", "", "stereo width of the repeats: 0 mono, 1 as is, 2 extra wide", 0, 2, 1},
    {"heads", "enum",
     "space echo playback heads: 0 '1', 1 '2', 2 '3', 3 '1+2', 4 '2+3', 5 '1+3', 6 '1+2+3' "
     "(multiples of the time)", 0, 6, 6},
};

// reverb
constexpr std::string_view kReverbDescription =
    "Algorithmic reverb: algo 1 plate (vocals, snares), 2 hall (big and smooth), 3 room "
    "(tight, drums), 4 chamber (dense and warm), 5 space (huge, slowly evolving tails up to "
    "100 s, for pads and ambient washes), 0 classic (the original). decay_s is the time to "
    "fall 60 dB; size sets the room's dimensions; predelay_ms (or predelay_sync in beats) "
    "keeps the dry sound clear; damping darkens the tail over time, high_cut/low_cut shape it; "
    "mod_depth/mod_rate keep long tails moving; early balances reflections against the tail; "
    "duck lets it bloom in the gaps.";

// Two rows depend on others. decay_s sets the tail for algo 1 to 5, while in algo 0 size does that
// job as well as setting the dimensions. predelay_sync above 0 replaces predelay_ms: 0.25 at 120
// BPM gives a gap of 125 ms. The default decay of 1.8 s to fall 60 dB is about 33 dB a second.
// high_cut starts at its maximum, which means off, whereas low_cut starts at 200 Hz and is already
// working. Full duck is 24 dB, down to about 0.06 of the level. On a send bus use mix 1, as the
// dry signal already has its own path.
constexpr ParamSpec kReverbParams[] = {
    {"size", "",
     "room dimensions: bigger spaces have sparser, later echoes (in classic it also sets the "
     "decay)", 0, 1, 0.6},
    {"damping", "", "how much faster the highs die than the lows", 0, 1, 0.4},
    {"predelay_ms", "ms",
     "gap before the reverb starts, keeps the dry sound clear (when predelay_sync is 0)",
     0, 500, 20},
    {"low_cut", "Hz", "high-pass on the reverb: keeps the low end clean", 20, 1000, 200},
    {"width", "", "stereo width of the reverb", 0, 1, 1},
    {"mix", "", "dry/wet (use 1.0 on a send bus)", 0, 1, 0.2},
    {"algo", "enum",
     "0 classic (the original), 1 plate, 2 hall, 3 room, 4 chamber, 5 space (huge, evolving, "
     "very long)", 0, 5, 1},
    {"decay_s", "s",
     "time for the tail to fall 60 dB (not used by classic, where size sets it)", 0.1, 100, 1.8},
    {"predelay_sync", "beats",
     "pre-delay locked to the tempo in beats (0.25 = 1/16, 0.125 = 1/32); 0 = use predelay_ms",
     0, 1, 0},
    {"high_cut", "Hz",
     "low-pass on the reverb: darker, further away; 20 kHz = off", 1000, 20000, 20000},
    {"mod_depth", "",
     "movement in the tail: smooths metallic ringing, chorus-like when high", 0, 1, 0.3},
    {"mod_rate", "Hz", "speed of that movement", 0.05, 5, 0.6},
    {"early", "",
     "early reflections against the tail: 0 tail only, 0.5 both, 1 reflections only", 0, 1, 0.5},
    {"duck", "",
     "reverb ducks while the dry signal plays and blooms in the gaps (1 = up to 24 dB)", 0, 1, 0},
};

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

// The halo rises because the shifted sound goes back into the tail and is shifted again: with
// pitch 0, a 220 Hz note feeds 440 Hz, then 880 Hz. The pitch codes are not in order of interval,
// since 3 goes down an octave after 2 has gone up two. The decay limits and pitch codes repeat
// those in kShimmerParams, so keep the two in step.
constexpr std::string_view kShimmerDescription =
    "Long shimmer reverb whose tail is partly fed back pitch-shifted, for rising halos behind "
    "pads, vocals and guitars. decay_s sets how long the tail lasts (0.3 to 40 s), size and "
    "damping shape the space, shimmer sets how much of the tail is pitch-shifted: pitch 0 octave "
    "up, 1 fifth up, 2 two octaves up, 3 octave down. mod keeps the tail moving, freeze holds the "
    "current tail forever and stops taking new sound, predelay_ms and low_cut keep the dry sound "
    "clear. Use mix 1.0 on a bus or send, lower as an insert.";

// The ids are what tells the two reverbs apart for a reader of the table: both have decay_s, size
// and damping, but with their own ranges, such as a decay of up to 100 s for reverb and 40 s for
// shimmer. A value that suits one may be out of range for the other.
constexpr BuiltinSpec kSpaceSpecsSpecs[] = {
    {"delay", "Delay", kDelayDescription, kDelayParams, false},
    {"reverb", "Reverb", kReverbDescription, kReverbParams, false},
    {"shimmer", "Shimmer Reverb", kShimmerDescription, kShimmerParams, false},
};

}  // namespace

// Callers get the rows in the order written above, as a view and not a copy, so reordering the
// table changes what they see by position.
std::span<const BuiltinSpec> space_specs() { return kSpaceSpecsSpecs; }

}  // namespace brovane::specs
