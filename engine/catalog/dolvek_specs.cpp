// Description rows of dolvek, the amp matcher.
#include <array>

#include "engine/catalog/spec_families.hpp"

namespace brovane::specs {
namespace {

// The numbers quoted here (0 plays the rig as captured, cab_blend 0 bypasses the cabinet, ab 1
// plays the target) describe the rows below, so a changed range or meaning there has to be carried
// over into this text.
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

// The numbers in the comments are the parameter indices and must follow the order of the rows; the
// array size must match too. cab_blend is the only row whose default is not 0: the others are
// offsets, trims or a switch, so the defaults together play the rig as captured, with its full
// cabinet.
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

// An array of one, so that this family is handed out as a span like the larger ones.
constexpr BuiltinSpec kDolvekSpecsSpecs[] = {
    {"dolvek", "Dolvek", kDolvekDescription, kDolvekParams, false},
};

}  // namespace

// The span points at constants that live as long as the program, so a caller may keep it.
std::span<const BuiltinSpec> dolvek_specs() { return kDolvekSpecsSpecs; }

}  // namespace brovane::specs
