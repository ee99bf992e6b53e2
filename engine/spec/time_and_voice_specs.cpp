/*
 * Gives back a default-constructed span, which holds no specs at all.
 */
#include "engine/spec/spec_families.hpp"

namespace brovane::specs {

std::span<const BuiltinSpec> time_and_voice_specs() { return {}; }

}  // namespace brovane::specs
