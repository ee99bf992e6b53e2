// The voice devices' vector sums against their scalar twins, bit for bit, at every length
// the detector and the mark search use (whole eights and tails).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "engine/devices/voice/voice_kernels.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane {
namespace {

float bits_equal(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

TEST(VoiceKernels, DotProductMatchesItsScalarTwin) {
  const std::vector<float> a = device_test::noise(300, 0.7, 3), b = device_test::noise(300, 0.9, 4);
  for (std::size_t n : {0u, 1u, 7u, 8u, 9u, 48u, 128u, 134u, 258u, 300u}) {
    const float v = kernels::dot_product(a.data(), b.data(), n);
    const float s = kernels::dot_product_scalar(a.data(), b.data(), n);
    EXPECT_TRUE(bits_equal(v, s)) << n << " " << v << " " << s;
  }
  double exact = 0.0;
  for (std::size_t i = 0; i < 258; ++i) exact += static_cast<double>(a[i]) * b[i];
  EXPECT_NEAR(kernels::dot_product(a.data(), b.data(), 258), exact, 1e-4);
}

TEST(VoiceKernels, EightTapReadMatchesItsScalarTwin) {
  const std::vector<float> taps = device_test::noise(64, 0.5, 5), x = device_test::noise(64, 1.0, 6);
  for (std::size_t k = 0; k + 8 <= 64; k += 8) {
    EXPECT_TRUE(bits_equal(kernels::dot8(taps.data() + k, x.data() + k),
                           kernels::dot8_scalar(taps.data() + k, x.data() + k)));
  }
}

}  // namespace
}  // namespace brovane
