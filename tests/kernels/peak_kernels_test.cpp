// Peak folds and the two-channel abs peak: vector forms against their scalar twins over
// every run shape, with NaNs, infinities and negative values in the input.
#include "engine/dsp/kernels/peak_kernels.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/kernels/kernel_cases.hpp"

namespace brovane::peak_kernels_test {
namespace {

using namespace kernel_test;

constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// Values in [-2, 2) with a NaN, an infinity and a large value sprinkled in by position.
std::vector<float> signal(std::size_t n, std::uint32_t seed) {
  Numbers numbers(seed);
  std::vector<float> v = numbers.uniform_run(n, -2.0f, 2.0f);
  // The order of the assignments decides shared positions: index 40 matches both the -inf and the
  // 7.5 rule and ends as 7.5. The first NaN is at index 5 and the first -inf at 11, so short runs
  // already meet both.
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 13 == 5) v[i] = kNaN;
    if (i % 29 == 11) v[i] = -kInf;
    if (i % 97 == 40) v[i] = 7.5f;
  }
  return v;
}

// Looser than same_bits: any two NaNs match whatever their payload, and zeros of either sign are
// equal. The fold needs this because one of its starts is NaN.
bool same_value(float a, float b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

TEST(PeakKernels, FoldMatchesScalarTwin) {
  // -inf lies below every finite sample, 1.5 falls inside the random range, and 100 is above
  // anything signal produces, so there the start itself has to survive the fold.
  for (float start : {-kInf, 0.0f, 1.5f, 100.0f, kNaN}) {
    for (std::size_t n : run_lengths()) {
      for (std::size_t offset : kOffsets) {
        const std::vector<float> x = signal(n, static_cast<std::uint32_t>(n + 31 * offset));
        const GuardedRun in = placed(x, offset);
        const float got = kernels::peak_fold(start, in.data(), n);
        const float want = kernels::peak_fold_scalar(start, in.data(), n);
        EXPECT_TRUE(same_value(got, want))
            << "start " << start << " n=" << n << " offset=" << offset << ": " << got << " vs "
            << want;
        // A NaN result is acceptable only when the start was NaN; one coming from the samples must
        // not replace a number.
        EXPECT_FALSE(std::isnan(got) && !std::isnan(start)) << "a NaN was taken";
      }
    }
  }
}

TEST(PeakKernels, AbsMinMatchesScalarTwinAndPassesOverNaNs) {
  for (std::size_t n : run_lengths()) {
    for (std::size_t offset : kOffsets) {
      std::vector<float> x = signal(n, static_cast<std::uint32_t>(n + 7 * offset));
      // Nonzero random values here are multiples of 2^-22, about 2.4e-7, so 1e-30 is far smaller
      // in magnitude. The bound on n also keeps n - 2 from wrapping around for runs of 0 and 1.
      if (n > 3) x[n - 2] = -1e-30f;  // the smallest, negative, in the tail lanes
      const GuardedRun in = placed(x, offset);
      const float got = kernels::abs_min_block(in.data(), n);
      EXPECT_EQ(got, kernels::abs_min_block_scalar(in.data(), n)) << "n=" << n;
      EXPECT_FALSE(std::isnan(got)) << "n=" << n;
      if (n > 3) EXPECT_EQ(got, 1e-30f) << "n=" << n;
    }
  }
  // With no values the minimum is +inf, the neutral start of a minimum, and the null pointer must
  // not be read.
  EXPECT_EQ(kernels::abs_min_block(nullptr, 0), kInf);
}

TEST(PeakKernels, StereoAbsMaxMatchesScalarTwin) {
  for (std::size_t n : run_lengths()) {
    for (std::size_t offset : kOffsets) {
      const std::string what = "n=" + std::to_string(n) + " offset=" + std::to_string(offset);
      const std::vector<float> l = signal(n, static_cast<std::uint32_t>(n + 1));
      std::vector<float> r = signal(n, static_cast<std::uint32_t>(n + 2));
      // Both channels carry their NaNs at the same indices, so most of them meet in pairs. This
      // overwrite separates some: at index 70 the left is NaN and the right is -0.0.
      for (std::size_t i = 0; i < n; i += 7) r[i] = -0.0f;
      const GuardedRun left = placed(l, offset);
      // The two inputs and the output start at three different offsets, so their addresses cannot
      // all share one 16-byte alignment.
      const GuardedRun right = placed(r, offset + 2);
      GuardedRun vec(offset + 1, n);
      GuardedRun ref(offset, n);
      kernels::stereo_abs_max_block(left.data(), right.data(), vec.data(), n);
      kernels::stereo_abs_max_block_scalar(left.data(), right.data(), ref.data(), n);
      EXPECT_TRUE(vec.guards_untouched()) << what;
      EXPECT_TRUE(ref.guards_untouched()) << what;
      EXPECT_TRUE(same_bits(vec.values(), ref.values())) << what;
      for (std::size_t i = 0; i < n; ++i) {
        // For NaN inputs the expected value is whatever the scalar twin gives, already compared
        // bit for bit above. The formula is checked on the remaining points.
        if (std::isnan(l[i]) || std::isnan(r[i])) continue;
        ASSERT_EQ(ref.data()[i], std::max(std::fabs(l[i]), std::fabs(r[i]))) << what << " i=" << i;
      }
      // In place over the left channel.
      GuardedRun same = placed(l, offset);
      kernels::stereo_abs_max_block(same.data(), right.data(), same.data(), n);
      EXPECT_TRUE(same_bits(same.values(), ref.values())) << what << " in place";
      EXPECT_TRUE(same.guards_untouched()) << what << " in place";
    }
  }
}

}  // namespace
}  // namespace brovane::peak_kernels_test
