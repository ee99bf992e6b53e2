#pragma once
// The colour devices' processor factory, asked by the registry for ids that have no
// processor of their own in the device table.
#include <memory>
#include <string_view>

#include "engine/processor.hpp"

namespace brovane {

// A new processor for "bassenh", "tubeeq" or "retro" (the whole id, byte for byte), or
// none (and nothing allocated) for any other text.
std::unique_ptr<Processor> create_color_processor(std::string_view id);

}  // namespace brovane
