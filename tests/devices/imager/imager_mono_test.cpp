// The imager's bass mono: two high-pass sections on the side signal from 20 Hz up, run as
// a four-frame block recursion that must match the sections frame by frame.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "engine/devices/modulation/imager/side_highpass.hpp"
#include "engine/dsp/biquad.hpp"
#include "tests/devices/imager/imager_fixture.hpp"

namespace brovane {
namespace {

using namespace imager_test;

// A side-only input (L = s, R = -s) or a mid-only one (L = R = s).
Stereo side_signal(const std::vector<float>& s) {
  std::vector<float> neg(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) neg[i] = -s[i];
  return Stereo(s, neg);
}

double side_gain_db(double mono_below, double freq) {
  const std::size_t n = 96000;
  const Stereo in = side_signal(sine(n, 0.5, freq, kRate));
  StereoImager im = make_imager({{"mono_below", mono_below}});
  Stereo out = in;
  run(im, out);
  return gain_db(in.l, out.l, n / 2, n);  // after the filter settles
}

TEST(ImagerMono, SideHighPassCutsTheLowEnd) {
  struct Case {
    double mono_below;
    double freq;
    double gain_db;
    double tolerance;
  };
  const Case cases[] = {
      {100.0, 50.0, -24.61, 0.05},  // two sections at 100 Hz, an octave below
      {100.0, 1000.0, 0.0, 0.01},
      {20.0, 20.0, -6.02, 0.05},    // on at 20 Hz: -3 dB per section at its corner
      {400.0, 100.0, -48.3, 0.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.mono_below << " Hz at " << c.freq << " Hz");
    EXPECT_NEAR(side_gain_db(c.mono_below, c.freq), c.gain_db, c.tolerance);
  }
}

TEST(ImagerMono, BelowTwentyHertzIsOffAndTheMidIsUntouched) {
  const std::vector<float> s = sine(24000, 0.5, 20.0, kRate);
  for (const double off : {0.0, 19.0}) {
    StereoImager im = make_imager({{"mono_below", off}});
    Stereo out = side_signal(s);
    const Stereo in = out;
    run(im, out);
    EXPECT_EQ(out.l, in.l) << off;
    EXPECT_EQ(out.r, in.r) << off;
  }
  StereoImager im = make_imager({{"mono_below", 100.0}});
  const Stereo mid(sine(24000, 0.5, 50.0, kRate));
  Stereo out = mid;
  run(im, out);
  EXPECT_EQ(out.l, mid.l);
  EXPECT_EQ(out.r, mid.r);
}

// Two BiquadSections frame by frame, in doubles as the reference.
std::vector<double> sections_reference(const BiquadCoeffs& c, const std::vector<float>& x) {
  double z[4] = {};
  std::vector<double> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    double v = x[i];
    for (int s = 0; s < 2; ++s) {
      const double out = c.b0 * v + z[2 * s];
      z[2 * s] = c.b1 * v - c.a1 * out + z[2 * s + 1];
      z[2 * s + 1] = c.b2 * v - c.a2 * out;
      v = out;
    }
    y[i] = v;
  }
  return y;
}

TEST(ImagerMono, BlockRecursionMatchesTheSectionsAndItsScalarTwin) {
  const std::vector<float> x = noise(20000, 0.7, 9);
  for (const float freq : {20.0f, 120.0f, 400.0f}) {
    SCOPED_TRACE(freq);
    const BiquadCoeffs c = design_biquad(BiquadKind::HighPass, 48000.0f, freq, 0.707f, 0.0f);
    const std::vector<double> ref = sections_reference(c, x);
    SideHighpass vec, sca;
    vec.set(c, c);
    sca.set(c, c);
    std::vector<float> yv(x.size()), ys(x.size());
    // Pieces of odd lengths cut groups of four in every place.
    std::size_t pos = 0;
    for (std::size_t k = 0; pos < x.size(); ++k) {
      const std::size_t len = std::min<std::size_t>(1 + (k * 5) % 11, x.size() - pos);
      side_highpass_run(vec, x.data() + pos, yv.data() + pos, len);
      side_highpass_run_scalar(sca, x.data() + pos, ys.data() + pos, len);
      pos += len;
    }
    EXPECT_EQ(yv, ys);
    // As close to exact as the two sections in single precision are.
    BiquadSection a{c}, b{c};
    double worst = 0.0, sections = 0.0;
    for (std::size_t i = 0; i < x.size(); ++i) {
      worst = std::max(worst, std::fabs(yv[i] - ref[i]));
      sections = std::max(sections, std::fabs(b.process(a.process(x[i])) - ref[i]));
    }
    EXPECT_LT(worst, sections + 1e-6);
  }
}

}  // namespace
}  // namespace brovane
