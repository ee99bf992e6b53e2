/*
 * Yields an empty span; a loop over it runs zero times.
 */
#include "engine/spec/spec_families.hpp"

namespace brovane::specs {

std::span<const BuiltinSpec> wavetable_synth_specs() { return {}; }

}  // namespace brovane::specs
