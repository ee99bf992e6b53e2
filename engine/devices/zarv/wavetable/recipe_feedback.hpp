#pragma once
// The feedback passes of an fm cycle, written for any step so that the tests can drive them.
#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "engine/devices/zarv/wavetable/recipe_kinds.hpp"
#include "engine/devices/zarv/wavetable/recipe_lanes.hpp"
#include "engine/devices/zarv/wavetable/recipe_render.hpp"

namespace brovane::zarv::recipe_detail {

[[gnu::always_inline]] inline bool same_bits(float a, float b) {
  return std::bit_cast<std::uint32_t>(a) == std::bit_cast<std::uint32_t>(b);
}

// The feedback passes over one cycle: each sample hears the two before it, so they run one
// sample at a time; two passes settle the history and the third is kept. step(n, y1, y2)
// gives sample n after y1 and y2, reading inputs that ready(i) readies for samples
// [i, i + w), w the width of V.
//
// Passes 1 and 2, pass 0 being in a and (y1, y2) its last two samples; the inputs of the
// samples below `readied` (a multiple of w) are ready, and the others are readied as the
// passes reach them. Once a pass's last two samples match the pass before at the same
// point, the rest of it repeats that pass, and so does every later pass (it starts where the
// one before did): the rest is copied and the passes end. Returns the kept pass, in a or b.
template <class V, class Ready, class Step>
[[gnu::always_inline]] inline const float* later_feedback_passes(Ready&& ready, Step&& step, float* a, float* b,
                                                                float y1, float y2, std::size_t readied) {
  constexpr std::size_t w = recipe_lanes::width<V>;
  float* prev = a;
  float* cur = b;
  for (int pass = 1; pass < 3; ++pass) {
    for (std::size_t n = 0; n < kCycleLength; ++n) {
      if (n >= 2 && same_bits(y1, prev[n - 1]) && same_bits(y2, prev[n - 2])) {
        std::copy(prev + n, prev + kCycleLength, cur + n);
        return cur;
      }
      if (n == readied) {
        ready(n);
        readied += w;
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

// All three passes, pass 0 readying each block of inputs a block ahead of the chain so that
// the vector work overlaps it.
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
  return later_feedback_passes<V>(ready, step, a, b, y1, y2, kCycleLength);
}

// Pass 0 on eight lanes: the cycle in eight stretches side by side, lane l starting out of
// rest kLead samples before its stretch (lane 0 at the start), lane_step(n, y1, y2) giving
// each lane's sample n (whole floats) as step gives it. Each sample depends only on the two
// before it, so past a point where a lane's last two samples meet those the lane before
// gave, the lane is the pass itself. A stretch whose lane meets nothing in its lead runs one
// sample at a time from the pass before it until it meets its lane. Pass 0 goes to a and the
// lanes' samples to lanes[s * 8 + l] (8 kLaneSteps floats). Returns how far ready(i) has
// readied the inputs of step (a multiple of 8).
inline constexpr std::size_t kStretch = kCycleLength / 8;
inline constexpr std::size_t kLead = kStretch / 2;
inline constexpr std::size_t kLaneSteps = kLead + kStretch;

template <class LaneStep, class Ready, class Step>
[[gnu::always_inline]] inline std::size_t stretched_first_pass(LaneStep&& lane_step, Ready&& ready, Step&& step,
                                                               float* a, float* lanes) {
  using recipe_lanes::f32x8;
  f32x8 start = recipe_lanes::fill<f32x8>(0.0f);
  for (std::size_t l = 1; l < 8; ++l) start[l] = static_cast<float>(l * kStretch - kLead);
  f32x8 y1 = recipe_lanes::fill<f32x8>(0.0f), y2 = y1;
  for (std::size_t s = 0; s < kLaneSteps; ++s) {
    const f32x8 y = lane_step(start + recipe_lanes::fill<f32x8>(static_cast<float>(s)), y1, y2);
    y2 = y1;
    y1 = y;
    recipe_lanes::store(lanes + s * 8, y);
  }
  for (std::size_t n = 0; n < kStretch; ++n) a[n] = lanes[n * 8];
  std::size_t readied = 0;
  for (std::size_t k = 1; k < 8; ++k) {
    const std::size_t base = k * kStretch, end = base + kStretch, first = base - kLead;
    auto lane = [lanes, first, k](std::size_t n) RECIPE_INLINE { return lanes[(n - first) * 8 + k]; };
    auto meets = [&lane](std::size_t n, float h1, float h2) RECIPE_INLINE {
      return same_bits(h1, lane(n - 1)) && same_bits(h2, lane(n - 2));
    };
    std::size_t n = first + 2;
    while (n <= base && !meets(n, a[n - 1], a[n - 2])) ++n;
    if (n > base) {
      float h1 = a[base - 1], h2 = a[base - 2];
      for (n = base; n < end && !meets(n, h1, h2); ++n) {
        for (; readied <= n; readied += 8) ready(readied);
        const float y = step(n, h1, h2);
        h2 = h1;
        h1 = y;
        a[n] = y;
      }
    } else {
      n = base;
    }
    for (; n < end; ++n) a[n] = lane(n);
  }
  return readied;
}

// The three feedback passes of eight cycles side by side, sample n of lane l at n * 8 + l:
// step(n, y1, y2) gives sample n of every lane after y1 and y2 (lanes of f32x8). Pass 0
// runs from rest into kept, its state noted in marks (kFeedbackMarkFloats) every
// kFeedbackMark samples. Pass 1 runs until its state at a mark is pass 0's there in every
// lane: from that mark on it is pass 0, so it ends where pass 0 did, and pass 2, starting
// there as pass 1 did, repeats pass 1. Pass 2 is then worked out only up to the mark, over
// pass 0's samples; otherwise wholly. kept ends as the third pass.
inline constexpr std::size_t kFeedbackMark = 64;
inline constexpr std::size_t kFeedbackMarkFloats = kCycleLength / kFeedbackMark * 16;

template <class Step>
[[gnu::always_inline]] inline void feedback_lane_passes(Step&& step, float* kept, float* marks) {
  using recipe_lanes::f32x8;
  constexpr std::size_t marks_count = kCycleLength / kFeedbackMark;
  f32x8 y1 = recipe_lanes::fill<f32x8>(0.0f), y2 = y1;
  // Samples [from, to) of a pass, kept unless out is null.
  auto steps = [&](std::size_t from, std::size_t to, float* out) RECIPE_INLINE {
    for (std::size_t n = from; n < to; ++n) {
      const f32x8 y = step(n, y1, y2);
      y2 = y1;
      y1 = y;
      if (out != nullptr) recipe_lanes::store(out + n * 8, y);
    }
  };
  auto same = [](f32x8 v, const float* noted) RECIPE_INLINE {
    return std::memcmp(&v, noted, sizeof v) == 0;
  };
  for (std::size_t b = 0; b < marks_count; ++b) {
    recipe_lanes::store(marks + b * 16, y1);
    recipe_lanes::store(marks + b * 16 + 8, y2);
    steps(b * kFeedbackMark, (b + 1) * kFeedbackMark, kept);
  }
  const f32x8 end1 = y1, end2 = y2;
  for (std::size_t b = 0; b < marks_count; ++b) {
    if (same(y1, marks + b * 16) && same(y2, marks + b * 16 + 8)) {
      y1 = end1;
      y2 = end2;
      steps(0, b * kFeedbackMark, kept);
      return;
    }
    steps(b * kFeedbackMark, (b + 1) * kFeedbackMark, nullptr);
  }
  steps(0, kCycleLength, kept);
}

}  // namespace brovane::zarv::recipe_detail
