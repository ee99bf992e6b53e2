// The drive's passes: F against long double, the quotient's accuracy at full drive just
// above the switch to the midpoint tanh (where single precision is off by percents), and
// the vector passes against their scalar twins, bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "engine/devices/voice/voice/voice_drive_kernels.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane {
namespace {

long double reference_f(long double z) {
  const long double a = std::fabs(z);
  return a + std::log1p(std::exp(-2.0L * a)) - std::log(2.0L);
}

TEST(VoiceDriveKernels, AntiderivativeIsAccurateInDouble) {
  EXPECT_EQ(kernels::tanh_integral_scalar(0.0), 0.0);
  EXPECT_TRUE(std::isnan(kernels::tanh_integral_scalar(std::numeric_limits<double>::quiet_NaN())));
  for (double z : {1e-8, -3e-5, 0.01, 0.3, -0.5493, 0.55, 1.0, -2.0, 3.7, 10.0, -17.5, 30.0, 63.0, 1e3, 1e30}) {
    const long double want = reference_f(z);
    EXPECT_LE(std::fabs(kernels::tanh_integral_scalar(z) - want), 1e-12L * std::max(1.0L, std::fabs(want))) << z;
  }
}

// Pairs of pre-gained samples a little more than 1e-4 apart at 36 dB of drive: the
// quotient within 1e-6 of the true slope of F (a float F would miss by several percent).
TEST(VoiceDriveKernels, QuotientHoldsJustAboveTheSwitch) {
  const float g = std::pow(10.0f, 36.0f / 20.0f);
  std::vector<float> w, gain, makeup, blend;
  for (float base : {0.02f, 0.15f, -0.4f, 0.9f}) {
    for (float step : {1.2e-4f, 2e-4f, 5e-4f, -3e-4f}) {
      w.push_back(base);
      w.push_back(base + step / g);
    }
  }
  gain.assign(w.size(), g);
  makeup.assign(w.size(), 1.0f);
  blend.assign(w.size(), 1.0f);
  for (bool vector : {false, true}) {
    SCOPED_TRACE(vector);
    std::vector<float> out(w.size());
    float prev = 0.0f;
    (vector ? kernels::drive_block : kernels::drive_block_scalar)(w.data(), gain.data(), makeup.data(),
                                                                   blend.data(), out.data(), w.size(), prev);
    for (std::size_t i = 1; i < w.size(); i += 2) {
      const long double x = g * w[i], xp = g * w[i - 1];
      const long double want = (reference_f(x) - reference_f(xp)) / (x - xp);
      EXPECT_NEAR(out[i], want, 1e-6L * std::fabs(want) + 1e-9L) << i;
    }
    EXPECT_EQ(prev, g * w.back());
  }
}

// Drive ramps through the floor (frames with the shaper out) and beyond 24 dB; wet samples
// with steps below and above the switch; runs of several lengths with the memory carried.
TEST(VoiceDriveKernels, VectorPassesMatchTheirScalarTwins) {
  std::vector<float> drive;
  for (float d : {0.0f, 5e-5f, 1e-4f, 1.0001e-4f, 0.01f, 0.5f, 2.9f, 3.0f, 5.99f, 6.0f, 12.0f, 23.7f, 36.0f}) {
    drive.push_back(d);
  }
  for (int i = 0; i < 190; ++i) drive.push_back(i % 23 == 0 ? 0.0f : 36.0f * static_cast<float>(i) / 190.0f);
  const std::size_t n = drive.size();
  std::vector<float> g(n), k(n), u(n), g2(n), k2(n), u2(n);
  kernels::drive_coefficients(drive.data(), g.data(), k.data(), u.data(), n);
  kernels::drive_coefficients_scalar(drive.data(), g2.data(), k2.data(), u2.data(), n);
  EXPECT_EQ(std::memcmp(g.data(), g2.data(), n * 4), 0);
  EXPECT_EQ(std::memcmp(k.data(), k2.data(), n * 4), 0);
  EXPECT_EQ(std::memcmp(u.data(), u2.data(), n * 4), 0);
  EXPECT_EQ(g[1], 0.0f);
  EXPECT_EQ(u[2], 0.0f);
  EXPECT_GT(g[3], 1.0f);

  std::vector<float> wet = device_test::noise(n, 0.6, 21);
  for (std::size_t i = 40; i < 80; ++i) wet[i] = wet[39] + 1e-6f * static_cast<float>(i - 40);  // tiny steps
  wet[100] = wet[101] = 0.0f;
  for (std::size_t len : {1u, 3u, 4u, 63u, 64u, 65u, 200u}) {
    SCOPED_TRACE(len);
    if (len > n) continue;
    std::vector<float> a(len), b(len);
    float pa = 0.3f, pb = 0.3f;
    kernels::drive_block(wet.data(), g.data(), k.data(), u.data(), a.data(), len, pa);
    kernels::drive_block_scalar(wet.data(), g.data(), k.data(), u.data(), b.data(), len, pb);
    EXPECT_EQ(std::memcmp(a.data(), b.data(), len * 4), 0);
    EXPECT_EQ(pa, pb);
  }
  // In place, as the device runs it.
  std::vector<float> in_place = wet, apart(n);
  float pa = 0.0f, pb = 0.0f;
  kernels::drive_block(in_place.data(), g.data(), k.data(), u.data(), in_place.data(), n, pa);
  kernels::drive_block_scalar(wet.data(), g.data(), k.data(), u.data(), apart.data(), n, pb);
  EXPECT_EQ(std::memcmp(in_place.data(), apart.data(), n * 4), 0);
  // Frames with the shaper out pass the wet sample.
  EXPECT_EQ(apart[0], wet[0]);
  EXPECT_EQ(apart[1], wet[1]);
  EXPECT_EQ(apart[36], wet[36]);
}

}  // namespace
}  // namespace brovane
