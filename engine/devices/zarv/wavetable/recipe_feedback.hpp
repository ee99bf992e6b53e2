#pragma once
// The feedback passes of an fm cycle, written for any step so that the tests can drive them.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "engine/devices/zarv/wavetable/recipe_lanes.hpp"
#include "engine/devices/zarv/wavetable/recipe_render.hpp"

namespace brovane::zarv::recipe_detail {

[[gnu::always_inline]] inline bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// The feedback passes over one cycle: each sample hears the two before it, so they run one
// sample at a time; two passes settle the history and the third is kept. step(n, y1, y2)
// gives sample n after y1 and y2. Before pass 0 reaches sample i, ready(i) readies the
// inputs of samples [i, i + w), w the width of V, a block ahead of the chain so that the
// vector work overlaps it. Once a pass's last two samples match the pass before at the same
// point, the rest of it repeats that pass, and so does every later pass (it starts where the
// one before did): the rest is copied and the passes end. Returns the kept pass, in a or b.
template <class V, class Ready, class Step>
[[gnu::always_inline]] inline const float* feedback_passes(Ready&& ready, Step&& step, float* a, float* b) {
  constexpr std::size_t w = recipe_lanes::width<V>;
  static_assert(kCycleLength % w == 0);
  float y1 = 0.0f, y2 = 0.0f;
  ready(std::size_t{0});
  for (std::size_t i = 0; i < kCycleLength; i += w) {
    if (i + w < kCycleLength) ready(i + w);
    for (std::size_t n = i; n < i + w; ++n) {
      const float y = step(n, y1, y2);
      y2 = y1;
      y1 = y;
      a[n] = y;
    }
  }
  float* prev = a;
  float* cur = b;
  for (int pass = 1; pass < 3; ++pass) {
    for (std::size_t n = 0; n < kCycleLength; ++n) {
      if (n >= 2 && same_bits(y1, prev[n - 1]) && same_bits(y2, prev[n - 2])) {
        std::copy(prev + n, prev + kCycleLength, cur + n);
        return cur;
      }
      const float y = step(n, y1, y2);
      y2 = y1;
      y1 = y;
      cur[n] = y;
    }
    std::swap(prev, cur);
  }
  return prev;
}

}  // namespace brovane::zarv::recipe_detail
