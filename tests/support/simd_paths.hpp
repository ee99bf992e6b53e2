#pragma once
// The vector paths a test runs a kernel on: each from `from` up to `widest` (the widest
// the kernel has) that this machine runs, so every path a user's machine may take is
// tested wherever the suite runs on a machine that has it.
#include <vector>

#include "engine/dsp/simd/simd_path.hpp"

namespace brovane::testing {

inline std::vector<SimdPath> simd_paths(SimdPath from, SimdPath widest = SimdPath::Avx512) {
  std::vector<SimdPath> out;
  for (auto p : {SimdPath::Scalar, SimdPath::Sse2, SimdPath::Avx2, SimdPath::Avx512}) {
    if (p >= from && p <= widest && p <= simd_machine_path()) out.push_back(p);
  }
  return out;
}

// Takes a path for the scope, then goes back to the process's choice.
class SimdPathScope {
 public:
  explicit SimdPathScope(SimdPath p) { simd_use_path(p); }
  ~SimdPathScope() { simd_use_chosen_path(); }
  SimdPathScope(const SimdPathScope&) = delete;
  SimdPathScope& operator=(const SimdPathScope&) = delete;
};

}  // namespace brovane::testing
