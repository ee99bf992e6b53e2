// The imager's width on signals: exact pass-through where nothing changes, the side
// scaled by the width, the correlation and side-to-mid ratio it gives and the meters that
// read them, and the output trim.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/devices/imager/imager_fixture.hpp"

namespace brovane {
namespace {

using namespace imager_test;

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

// In single precision (l + r) / 2 + (l - r) / 2 misses l by an ulp in most frames; the
// neutral setting must not.
TEST(ImagerWidth, NeutralSettingAndMonoInputPassBitForBit) {
  const Stereo in = decorrelated_noise(9000, 0.9);
  {
    StereoImager im = make_imager({});
    Stereo out = in;
    run(im, out);
    EXPECT_TRUE(same_bits(out.l, in.l));
    EXPECT_TRUE(same_bits(out.r, in.r));
  }
  const Stereo mono(noise(9000, 0.9, 7));
  for (const double width : {0.0, 0.5, 1.0, 1.37, 2.0}) {
    for (const double mono_below : {0.0, 100.0}) {
      SCOPED_TRACE(::testing::Message() << "width " << width << " mono_below " << mono_below);
      StereoImager im = make_imager({{"width", width}, {"mono_below", mono_below}});
      Stereo out = mono;
      run(im, out);
      EXPECT_TRUE(same_bits(out.l, mono.l));
      EXPECT_TRUE(same_bits(out.r, mono.r));
    }
  }
}

TEST(ImagerWidth, SideScalesByTheWidth) {
  const std::size_t n = 96000;
  const Stereo in = decorrelated_noise(n);
  std::vector<float> mid(n), side(n);
  for (std::size_t i = 0; i < n; ++i) {
    mid[i] = static_cast<float>((static_cast<double>(in.l[i]) + in.r[i]) * 0.5);
    side[i] = static_cast<float>((static_cast<double>(in.l[i]) - in.r[i]) * 0.5);
  }
  const double in_ratio_db = 10.0 * std::log10(mean_square(side, 0, n) / mean_square(mid, 0, n));
  ASSERT_NEAR(in_ratio_db, 0.0, 0.05);
  struct Case {
    double width;
    double ratio_db;     // side-to-mid power of the output
    double correlation;  // (1 - w^2) / (1 + w^2)
  };
  for (const Case& c : {Case{0.5, -6.0206, 0.6}, Case{2.0, 6.0206, -0.6}, Case{1.0, 0.0, 0.0}}) {
    SCOPED_TRACE(c.width);
    StereoImager im = make_imager({{"width", c.width}});
    Stereo out = in;
    run(im, out);
    std::vector<float> out_mid(n), out_side(n);
    for (std::size_t i = 0; i < n; ++i) {
      const double w = c.width;
      ASSERT_NEAR(out.l[i], mid[i] + w * side[i], 1e-6) << i;
      ASSERT_NEAR(out.r[i], mid[i] - w * side[i], 1e-6) << i;
      out_mid[i] = (out.l[i] + out.r[i]) * 0.5f;
      out_side[i] = (out.l[i] - out.r[i]) * 0.5f;
    }
    const double ratio_db =
        10.0 * std::log10(mean_square(out_side, 0, n) / mean_square(out_mid, 0, n));
    EXPECT_NEAR(ratio_db - in_ratio_db, 20.0 * std::log10(c.width), 1e-3);
    EXPECT_NEAR(ratio_db, c.ratio_db, 0.05);
    const double corr = mean_product(out.l, out.r, 0, n) /
                        std::sqrt(mean_square(out.l, 0, n) * mean_square(out.r, 0, n));
    EXPECT_NEAR(corr, c.correlation, 0.01);
    // The meters read the same after the 150 ms averages settle.
    EXPECT_NEAR(im.meter.tap->level(0), c.correlation, 0.05);
    EXPECT_NEAR(im.meter.tap->level(1), c.ratio_db, 0.3);
  }
}

TEST(ImagerWidth, WidthZeroIsMidOnBothSides) {
  const std::size_t n = 48000;
  const Stereo in = decorrelated_noise(n);
  StereoImager im = make_imager({{"width", 0.0}});
  Stereo out = in;
  run(im, out);
  for (std::size_t i = 0; i < n; ++i) {
    ASSERT_EQ(out.l[i], out.r[i]) << i;
    ASSERT_EQ(out.l[i], static_cast<float>((static_cast<double>(in.l[i]) + in.r[i]) * 0.5)) << i;
  }
  EXPECT_FLOAT_EQ(im.meter.tap->level(0), 1.0f);
  // No side at all: the ratio sits at its floor, far below the mid.
  EXPECT_LT(im.meter.tap->level(1), -80.0f);
}

TEST(ImagerWidth, LeftOnlyInputAtDoubleWidth) {
  const std::vector<float> x = noise(4096, 0.8, 3);
  StereoImager im = make_imager({{"width", 2.0}});
  Stereo out(x, std::vector<float>(x.size(), 0.0f));
  run(im, out);
  for (std::size_t i = 0; i < x.size(); ++i) {
    ASSERT_EQ(out.l[i], static_cast<float>(1.5 * x[i])) << i;
    ASSERT_EQ(out.r[i], static_cast<float>(-0.5 * x[i])) << i;
  }
  // Block peaks of each output, and an inverted pair reads correlation -1.
  EXPECT_FLOAT_EQ(im.meter.tap->level(2), 1.5f * static_cast<float>(peak(x, 3840, 4096)));
  EXPECT_FLOAT_EQ(im.meter.tap->level(3), 0.5f * static_cast<float>(peak(x, 3840, 4096)));
  StereoImager inv = make_imager({});
  std::vector<float> neg(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) neg[i] = -x[i];
  Stereo pair(x, neg);
  run(inv, pair);
  EXPECT_FLOAT_EQ(inv.meter.tap->level(0), -1.0f);
}

TEST(ImagerWidth, OutputTrimScalesBothChannels) {
  const Stereo in = decorrelated_noise(4800);
  for (const double db : {-12.0, -6.0, 6.0, 12.0}) {
    SCOPED_TRACE(db);
    StereoImager im = make_imager({{"output_db", db}, {"width", 1.5}});
    StereoImager ref = make_imager({{"width", 1.5}});
    Stereo out = in, plain = in;
    run(im, out);
    run(ref, plain);
    EXPECT_NEAR(gain_db(plain.l, out.l, 0, 4800), db, 1e-4);
    EXPECT_NEAR(gain_db(plain.r, out.r, 0, 4800), db, 1e-4);
    // The ratio is measured before the trim.
    EXPECT_FLOAT_EQ(im.meter.tap->level(1), ref.meter.tap->level(1));
  }
}

}  // namespace
}  // namespace brovane
