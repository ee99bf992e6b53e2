/*
 * Supplies no entries: the returned span is empty, with size zero.
 */
#include "engine/spec/spec_families.hpp"

namespace brovane::specs {

std::span<const BuiltinSpec> instrument_and_tool_specs() { return {}; }

}  // namespace brovane::specs
