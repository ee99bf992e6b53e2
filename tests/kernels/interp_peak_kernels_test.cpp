// The mirror-phase interpolation peak: the same bits as its scalar twin, and the peak of
// the directly computed phases.
#include "engine/dsp/kernels/interp_peak_kernels.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "tests/support/simd_paths.hpp"
#include "tests/kernels/kernel_cases.hpp"

namespace brovane::kernels {
namespace {

using namespace kernel_test;

// Two phases of 8 taps, one forming a mirror pair with its reverse, one self-mirrored.
constexpr std::array<double, 8> kPairPhase = {0.01, -0.05, 0.12, 0.9, 0.2, -0.08, 0.03, -0.01};
constexpr std::array<double, 8> kSelfPhase = {-0.02, 0.06, -0.15, 0.61, 0.61, -0.15, 0.06, -0.02};
const MirrorPhaseTaps<4, 1, 1> kTaps = fold_mirror_phases<4, 1, 1>({kPairPhase}, {kSelfPhase});

double direct_peak(const float* x) {
  double pair = 0.0, mirror = 0.0, self = 0.0;
  for (std::size_t j = 0; j < 8; ++j) {
    pair += kPairPhase[j] * x[j];
    mirror += kPairPhase[7 - j] * x[j];
    self += kSelfPhase[j] * x[j];
  }
  return std::max({std::fabs(pair), std::fabs(mirror), std::fabs(self)});
}

TEST(InterpPeakKernel, VectorMatchesScalarAndTheDirectPhases) {
  for (SimdPath path : testing::simd_paths(SimdPath::Sse2, SimdPath::Avx2)) {
    SCOPED_TRACE(simd_path_name(path));
    const testing::SimdPathScope scope(path);
    for (std::size_t n : run_lengths()) {
      for (std::size_t offset : kOffsets) {
        SCOPED_TRACE(::testing::Message() << "n " << n << " offset " << offset);
        Numbers numbers(static_cast<std::uint32_t>(n * 7 + offset));
        const GuardedRun left = placed(numbers.uniform_run(n + 7, -2.0f, 2.0f), offset);
        const GuardedRun right = placed(numbers.uniform_run(n + 7, -1.0f, 1.0f), offset);
        GuardedRun vec(offset, n), sca(offset, n);
        stereo_interp_peak_block(kTaps, left.data(), right.data(), vec.data(), n);
        stereo_interp_peak_block_scalar(kTaps, left.data(), right.data(), sca.data(), n);
        EXPECT_TRUE(same_bits(vec.values(), sca.values()));
        EXPECT_TRUE(vec.guards_untouched());
        for (std::size_t i = 0; i < n; ++i) {
          const double want = std::max(direct_peak(left.data() + i), direct_peak(right.data() + i));
          ASSERT_NEAR(vec.data()[i], want, 1e-5) << i;
        }
      }
    }
  }
}

// A NaN point is never taken: the other channel's peak stands.
TEST(InterpPeakKernel, NanPointIsNotTaken) {
  std::vector<float> left(20, 0.5f), right(20, 0.25f);
  left[3] = std::nanf("");
  left[15] = std::nanf("");
  for (SimdPath path : testing::simd_paths(SimdPath::Sse2, SimdPath::Avx2)) {
    const testing::SimdPathScope scope(path);
    std::vector<float> vec(13), sca(13);  // one group of eight, one of four, one alone
    stereo_interp_peak_block(kTaps, left.data(), right.data(), vec.data(), 13);
    stereo_interp_peak_block_scalar(kTaps, left.data(), right.data(), sca.data(), 13);
    EXPECT_TRUE(same_bits(vec, sca)) << simd_path_name(path);
    for (float v : vec) EXPECT_FALSE(std::isnan(v));
  }
}

}  // namespace
}  // namespace brovane::kernels
