#include "engine/devices/dynamics/deesser/split_filter.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace brovane {
namespace {

constexpr float kStateGuard = 1e-20f;

inline float settled(float z) {
  const float a = std::fabs(z);
  return a >= kStateGuard && a <= std::numeric_limits<float>::max() ? z : 0.0f;
}

void check_states(DeEsserSections& sections) {
  for (BiquadSection& s : sections) {
    s.z1 = settled(s.z1);
    s.z2 = settled(s.z2);
  }
}

}  // namespace

void split_run_scalar(DeEsserSections& s, std::uint32_t& phase, const float* left,
                      const float* right, const SplitBands& out, std::size_t n) {
  std::size_t i = 0;
  while (i < n) {
    const std::size_t run = std::min<std::size_t>(n - i, kSplitCheckPeriod - phase);
    for (const std::size_t end = i + run; i < end; ++i) {
      const float xl = left[i];
      const float xr = right[i];
      out.low_l[i] = s[1].process(s[0].process(xl));
      out.low_r[i] = s[3].process(s[2].process(xr));
      out.high_l[i] = s[5].process(s[4].process(xl));
      out.high_r[i] = s[7].process(s[6].process(xr));
    }
    phase += static_cast<std::uint32_t>(run);
    if (phase == kSplitCheckPeriod) {
      check_states(s);
      phase = 0;
    }
  }
}

}  // namespace brovane
