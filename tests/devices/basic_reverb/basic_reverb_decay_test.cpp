// The basic reverb's decay measured on its impulse response: the reverberation time of an
// octave band from the Schroeder curve (-5 to -35 dB fit), against size and damping, and
// the settings the combs could not survive.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "engine/dsp/biquad.hpp"
#include "tests/devices/basic_reverb/basic_reverb_fixture.hpp"

namespace brovane {
namespace {

using namespace basic_reverb_test;

// The octave band around `center` (four band-pass sections, Q = sqrt 2: skirts steep
// enough that the longer decays below the band do not lead the fit) of x, in doubles.
std::vector<double> octave_band(const std::vector<float>& x, double center) {
  const BiquadCoeffs c = design_biquad(BiquadKind::BandPass, 48000.0f,
                                       static_cast<float>(center), 1.4142f, 0.0f);
  std::vector<double> y(x.begin(), x.end());
  for (int pass = 0; pass < 4; ++pass) {
    double z1 = 0.0, z2 = 0.0;
    for (double& v : y) {
      const double out = c.b0 * v + z1;
      z1 = c.b1 * v - c.a1 * out + z2;
      z2 = c.b2 * v - c.a2 * out;
      v = out;
    }
  }
  return y;
}

// T60 in seconds from the backward-integrated energy, fitted between -5 and -35 dB.
double t60(const std::vector<float>& ir, double center) {
  const std::vector<double> y = octave_band(ir, center);
  std::vector<double> energy(y.size() + 1, 0.0);
  for (std::size_t i = y.size(); i-- > 0;) energy[i] = energy[i + 1] + y[i] * y[i];
  double sx = 0, sy = 0, sxx = 0, sxy = 0, count = 0;
  for (std::size_t i = 0; i < y.size(); ++i) {
    const double db = 10.0 * std::log10(energy[i] / energy[0]);
    if (db > -5.0) continue;
    if (db < -35.0) break;
    const double t = static_cast<double>(i) / kRate;
    sx += t;
    sy += db;
    sxx += t * t;
    sxy += t * db;
    ++count;
  }
  const double slope = (count * sxy - sx * sy) / (count * sxx - sx * sx);  // dB per second
  return -60.0 / slope;
}

double band_t60(const ParamMap& params, double center, double seconds = 6.0) {
  ParamMap p = params;
  p["mix"] = 1.0;
  BasicReverb r = make_reverb(p);
  const Stereo ir = impulse_response(r, static_cast<std::size_t>(seconds * kRate));
  return t60(ir.l, center);
}

TEST(BasicReverbDecay, ReverberationTimeFollowsTheSize) {
  struct Case {
    const char* name;
    ParamMap params;
    double t60;
  };
  const Case cases[] = {
      {"defaults", {}, 1.58},
      {"small", {{"size", 0.3}}, 0.95},
      {"large and bright", {{"size", 0.9}, {"damping", 0.2}}, 4.5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_NEAR(band_t60(c.params, 1000.0, 10.0), c.t60, 0.08 * c.t60);
  }
}

TEST(BasicReverbDecay, DampingShortensTheHighs) {
  const double bright = band_t60({{"size", 0.9}, {"damping", 0.2}}, 4000.0, 10.0);
  const double dark = band_t60({{"size", 0.9}, {"damping", 0.8}}, 4000.0, 10.0);
  EXPECT_NEAR(dark / bright, 0.5, 0.06);
}

TEST(BasicReverbDecay, OutOfRangeSettingsAreClampedOrTakeTheDefaults) {
  const Stereo in(noise(20000, 0.5, 5), noise(20000, 0.5, 6));
  const auto render = [&in](const ParamMap& p) {
    BasicReverb r = make_reverb(p);
    Stereo out = in;
    run(r, out);
    return out;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  const Stereo edge = render({{"size", 1.0}, {"damping", 0.0}});
  const Stereo beyond = render({{"size", 5.0}, {"damping", -3.0}});
  EXPECT_EQ(beyond.l, edge.l);
  EXPECT_EQ(render({{"damping", 7.0}}).l, render({{"damping", 1.0}}).l);
  const Stereo defaults = render({});
  const Stereo bad = render({{"size", nan}, {"damping", inf}, {"width", nan}, {"mix", -inf},
                             {"predelay_ms", nan}, {"low_cut", nan}});
  EXPECT_EQ(bad.l, defaults.l);
  EXPECT_EQ(bad.r, defaults.r);

  // Size 1.5 would make the comb feedback above 1: clamped, the tail stays finite and
  // decays.
  ParamMap big{{"size", 1.5}, {"mix", 1.0}};
  BasicReverb r = make_reverb(big);
  const Stereo ir = impulse_response(r, 20 * 48000);
  for (float v : ir.l) ASSERT_TRUE(std::isfinite(v));
  EXPECT_LT(mean_square(ir.l, 19 * 48000, 20 * 48000), 1e-3 * mean_square(ir.l, 48000, 2 * 48000));
}

}  // namespace
}  // namespace brovane
