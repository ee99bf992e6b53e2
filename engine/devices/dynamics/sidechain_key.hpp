#pragma once
// The key rule of the dynamics devices: the context's sidechain runs are the key of a
// whole block only when both are present and at least as long as the block.
#include <cstddef>

#include "engine/processor.hpp"

namespace brovane {

inline bool sidechain_covers(const ProcessContext& context, std::size_t frames) {
  return context.sidechain_left.has_value() && context.sidechain_right.has_value() &&
         context.sidechain_left->size() >= frames && context.sidechain_right->size() >= frames;
}

}  // namespace brovane
