// The bus compressor's vector passes against their scalar twins, bit for bit, on runs
// whose length is not a multiple of four.
#include <gtest/gtest.h>

#include <vector>

#include "engine/devices/dynamics/buscomp/buscomp_kernels.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane {
namespace {

using device_test::noise;

TEST(BusCompressorKernels, GainComputerAndGainStageMatchTheirTwins) {
  constexpr std::size_t n = 127;
  // Levels across the knee, some silent, with thresholds and slopes that glide.
  std::vector<float> det = noise(n, 1.0, 3), threshold(n), slope(n), reduction = noise(n, 12.0, 4);
  for (std::size_t i = 0; i < n; ++i) {
    if (i % 9 == 0) det[i] = 0.0f;
    threshold[i] = -30.0f + 0.2f * static_cast<float>(i);
    slope[i] = 0.5f + 0.003f * static_cast<float>(i);
    reduction[i] = reduction[i] < 0.0f ? -reduction[i] : reduction[i];
  }
  std::vector<float> tv(n + 1, 7.0f), ts(n + 1, 7.0f);
  buscomp_kernels::gain_targets(det.data(), threshold.data(), slope.data(), tv.data(), n);
  buscomp_kernels::gain_targets_scalar(det.data(), threshold.data(), slope.data(), ts.data(), n);
  EXPECT_EQ(tv, ts);
  EXPECT_EQ(tv[n], 7.0f);

  const std::vector<float> makeup = noise(n, 2.0, 5), mix = noise(n, 1.0, 6);
  std::vector<float> lv = noise(n + 1, 1.0, 7), rv = noise(n + 1, 1.0, 8);
  std::vector<float> ls = lv, rs = rv;
  std::vector<float> level_v(n), level_s(n);
  buscomp_kernels::apply_gain(lv.data(), rv.data(), reduction.data(), makeup.data(), mix.data(),
                              level_v.data(), n);
  buscomp_kernels::apply_gain_scalar(ls.data(), rs.data(), reduction.data(), makeup.data(),
                                     mix.data(), level_s.data(), n);
  EXPECT_EQ(lv, ls);  // the frame after the run untouched in both
  EXPECT_EQ(rv, rs);
  EXPECT_EQ(level_v, level_s);
}

}  // namespace
}  // namespace brovane
