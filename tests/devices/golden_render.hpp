#pragma once
// Renders a golden case through a registry processor: prepared at the golden rate, given
// the case's parameters, then the golden input in 256-frame blocks (with the golden key
// as sidechain when the case asks for it).
#include <cstddef>
#include <span>

#include "engine/processor.hpp"
#include "tests/support/golden.hpp"

namespace brovane::device_test {

inline golden::Stereo render_golden(Processor& p, const golden::Case& c) {
  static const golden::Stereo input = golden::golden_input();
  static const golden::Stereo key = golden::golden_key();
  p.prepare(golden::kSampleRate, 256);
  p.set_params(c.params);
  golden::Stereo out = input;
  constexpr std::size_t kBlock = 256;
  for (std::size_t pos = 0; pos < out.left.size(); pos += kBlock) {
    ProcessContext ctx;
    if (c.sidechain) {
      ctx.sidechain_left = std::span<const float>(key.left.data() + pos, kBlock);
      ctx.sidechain_right = std::span<const float>(key.right.data() + pos, kBlock);
    }
    p.process(out.left.data() + pos, out.right.data() + pos, kBlock, ctx);
  }
  return out;
}

}  // namespace brovane::device_test
