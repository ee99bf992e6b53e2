#include "engine/devices/dynamics/deesser/split_filter.hpp"

#include <algorithm>

#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {
namespace {

using simd::f32x4;

// One section of each cascade side by side: lanes {left low, right low, left high, right
// high} of sections `first`, first + 2, first + 4, first + 6 (first 0: the first section
// of each cascade, 1: the second).
struct SectionLanes {
  f32x4 b0, b1, b2, a1, a2, z1, z2;

  SectionLanes(const DeEsserSections& s, std::size_t first) {
    const BiquadSection& p = s[first];
    const BiquadSection& q = s[first + 2];
    const BiquadSection& u = s[first + 4];
    const BiquadSection& v = s[first + 6];
    b0 = f32x4{p.c.b0, q.c.b0, u.c.b0, v.c.b0};
    b1 = f32x4{p.c.b1, q.c.b1, u.c.b1, v.c.b1};
    b2 = f32x4{p.c.b2, q.c.b2, u.c.b2, v.c.b2};
    a1 = f32x4{p.c.a1, q.c.a1, u.c.a1, v.c.a1};
    a2 = f32x4{p.c.a2, q.c.a2, u.c.a2, v.c.a2};
    z1 = f32x4{p.z1, q.z1, u.z1, v.z1};
    z2 = f32x4{p.z2, q.z2, u.z2, v.z2};
  }

  void save(DeEsserSections& s, std::size_t first) const {
    for (std::size_t k = 0; k < 4; ++k) {
      s[first + 2 * k].z1 = z1[k];
      s[first + 2 * k].z2 = z2[k];
    }
  }

  // The transposed direct form II of BiquadSection::process, lane by lane.
  [[gnu::always_inline]] f32x4 step(f32x4 x) {
    const f32x4 y = b0 * x + z1;
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    return y;
  }

  void settle() {
    z1 = kernels::settle_state4(z1);
    z2 = kernels::settle_state4(z2);
  }
};

void settle_states(DeEsserSections& sections) {
  for (BiquadSection& s : sections) {
    s.z1 = kernels::settle_state_scalar(s.z1);
    s.z2 = kernels::settle_state_scalar(s.z2);
  }
}

// Runs body(i) for i in [0, n) and settle() after every frame that completes a check
// period of the running count.
template <class Body, class Settle>
[[gnu::always_inline]] inline void checked_frames(std::uint32_t& phase, std::size_t n, Body&& body,
                                                  Settle&& settle) {
  std::size_t i = 0;
  while (i < n) {
    const std::size_t run = std::min<std::size_t>(n - i, kSplitCheckPeriod - phase);
    for (const std::size_t end = i + run; i < end; ++i) body(i);
    phase += static_cast<std::uint32_t>(run);
    if (phase == kSplitCheckPeriod) {
      settle();
      phase = 0;
    }
  }
}

}  // namespace

void split_run(DeEsserSections& s, std::uint32_t& phase, const float* left, const float* right,
               const SplitBands& out, std::size_t n) {
  SectionLanes first(s, 0);
  SectionLanes second(s, 1);
  checked_frames(
      phase, n,
      [&](std::size_t i) {
        const f32x4 x = f32x4{left[i], right[i], left[i], right[i]};
        const f32x4 y = second.step(first.step(x));
        out.low_l[i] = y[0];
        out.low_r[i] = y[1];
        out.high_l[i] = y[2];
        out.high_r[i] = y[3];
      },
      [&] {
        first.settle();
        second.settle();
      });
  first.save(s, 0);
  second.save(s, 1);
}

void split_run_scalar(DeEsserSections& s, std::uint32_t& phase, const float* left,
                      const float* right, const SplitBands& out, std::size_t n) {
  checked_frames(
      phase, n,
      [&](std::size_t i) {
        out.low_l[i] = s[1].process(s[0].process(left[i]));
        out.low_r[i] = s[3].process(s[2].process(right[i]));
        out.high_l[i] = s[5].process(s[4].process(left[i]));
        out.high_r[i] = s[7].process(s[6].process(right[i]));
      },
      [&] { settle_states(s); });
}

}  // namespace brovane
