#pragma once
// Checks shared by the time and pitch units' tests: a unit ready to run at 48 kHz, and a
// render that must give the scalar path's bits on every vector path.
#include <gtest/gtest.h>

#include <string>

#include "tests/devices/zarv/fx_harness.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane::zarv::fx_unit_checks {

// The unit with its rate set and reset.
template <class Unit>
Unit fresh() {
  Unit u;
  u.set_sample_rate(fx_harness::kRate, 64);
  u.reset();
  return u;
}

// render() (returning a fx_harness::Stereo) on the scalar path and then on every vector
// path this machine runs: the same bits.
template <class Render>
void expect_scalar_bits(Render&& render, const std::string& what) {
  fx_harness::Stereo scalar;
  {
    testing::SimdPathScope scope(SimdPath::Scalar);
    scalar = render();
  }
  for (const SimdPath path : testing::simd_paths(SimdPath::Sse2)) {
    testing::SimdPathScope scope(path);
    const fx_harness::Stereo y = render();
    EXPECT_EQ(y.left, scalar.left) << what;
    EXPECT_EQ(y.right, scalar.right) << what;
  }
}

}  // namespace brovane::zarv::fx_unit_checks
