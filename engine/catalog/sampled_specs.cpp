// Description rows of sampled (display name Kesh), the sampled instrument player.
#include <array>

#include "engine/catalog/spec_families.hpp"

namespace brovane::specs {
namespace {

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

// The numbered markers give zero-based positions, so a row put in the middle means renumbering the
// ones after it. The 12 in the type must follow the number of rows: one row too many does not
// compile, but a missing row is not reported as such, since leftover elements are initialised from
// empty braces. slide_ms matters while legato is on and no transition was recorded. release_ms is
// measured to a 60 dB drop, a thousandth of the amplitude, so the default 120 ms averages half a
// dB per millisecond. string_lock accepts string numbers up to 8, with 0 kept for free choice.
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

// The id, sampled, and the display name, Kesh, differ on purpose in this row: other text refers to
// the device by both, so they are not interchangeable. The flag is true, as for the other
// instruments.
constexpr BuiltinSpec kSampledSpecs[] = {
    {"sampled", "Kesh", kKeshDescription, kKeshParams, true},
};

}  // namespace

// The table is constant data built at compile time, so this needs no setup call before it and can
// be used even while other static objects are being initialised.
std::span<const BuiltinSpec> sampled_specs() { return kSampledSpecs; }

}  // namespace brovane::specs
