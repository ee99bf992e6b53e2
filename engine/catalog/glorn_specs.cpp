// Description rows of glorn, the analog-style mono/duo synthesizer.
#include "engine/catalog/spec_families.hpp"
#include "engine/devices/glorn/glorn_params.hpp"

namespace brovane::specs {
namespace {

// ---- glorn (its rows live with the synthesizer) ----

constexpr std::string_view kGlornDescription =
    "Signature analog-style mono/duo synth in the classic 70s American monosynth tradition: 3 "
    "band-limited oscillators (triangle, sharktooth, saw, square, wide/narrow pulse, variable; osc "
    "3 doubles as an LFO), sub and noise, a mixer with an overdrive feedback path, a "
    "self-oscillating 4-pole ladder low-pass (6-24 dB, drive, key tracking), two snappy ADSRs, two "
    "LFOs, a six-row mod matrix with mod-wheel depth, glide, mono or duo paraphonic voicing, an "
    "arpeggiator, a 16-step sequencer (accent, glide, tie, rest), output drive, tape delay and "
    "spring reverb. Program it with glorn_patch (presets, params), read it with glorn_describe; "
    "glorn_presets lists 120+ factory sounds; glorn_arp and glorn_seq drive the pattern section.";

// constinit makes the build fail if the row cannot be initialised at compile time, so it is ready
// before any run-time initialiser reads it. The parameter rows come from the synthesizer's own
// header; only the text is kept here.
constinit const BuiltinSpec kGlornSpecsSpecs[] = {
    {"glorn", "Glorn", kGlornDescription, kGlornParamRows, true},
};

}  // namespace

// Returns a view of one row in static storage, so it never dangles. Callers should use the span's
// size, which follows the table.
std::span<const BuiltinSpec> glorn_specs() { return kGlornSpecsSpecs; }

}  // namespace brovane::specs
