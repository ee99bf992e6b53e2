/*
 * Answers an empty span, so callers iterate over no specs here.
 */
#include "engine/spec/spec_families.hpp"

namespace brovane::specs {

std::span<const BuiltinSpec> dynamics_and_tone_specs() { return {}; }

}  // namespace brovane::specs
