// design_biquad against the analog prototypes of the audio-EQ cookbook through the
// bilinear transform (prewarped at the design frequency), and BiquadSection by measurement.
#include "engine/dsp/biquad.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "tests/dsp/dsp_test_support.hpp"

namespace brovane {
namespace {

using dsptest::biquad_magnitude;
using dsptest::to_db;

// The cookbook's analog prototype at s = j*W, W = tan(w/2) / tan(w0/2).
double analytic_magnitude(BiquadKind kind, double rate, double f0, double q, double gain_db,
                          double f) {
  // The ratio of the two tangents undoes the frequency warping of the bilinear transform, so W is
  // exactly 1 at f0. There the low-pass, for example, leaves res = 1 / q^2 and a magnitude of q.
  const double W = std::tan(std::numbers::pi * f / rate) / std::tan(std::numbers::pi * f0 / rate);
  const double W2 = W * W;
  // A is the square root of the linear gain, hence the 40. At W = 1 the peak gives (A / q) / (1 /
  // (A * q)) = A^2, so 6 dB means A of about 1.41 and a gain of about 2.
  const double A = std::pow(10.0, gain_db / 40.0);
  const double rA = std::sqrt(A);
  // The squared magnitude of the denominator 1 - W^2 + jW/q, which the low-pass, high-pass and
  // band-pass share.
  const double res = (1.0 - W2) * (1.0 - W2) + (W / q) * (W / q);
  switch (kind) {
    case BiquadKind::LowPass:
      return 1.0 / std::sqrt(res);
    case BiquadKind::HighPass:
      return W2 / std::sqrt(res);
    case BiquadKind::BandPass:
      return (W / q) / std::sqrt(res);
    case BiquadKind::Peak: {
      const double n = (1.0 - W2) * (1.0 - W2) + (W * A / q) * (W * A / q);
      const double d = (1.0 - W2) * (1.0 - W2) + (W / (A * q)) * (W / (A * q));
      return std::sqrt(n / d);
    }
    case BiquadKind::LowShelf: {
      const double n = (A - W2) * (A - W2) + (rA * W / q) * (rA * W / q);
      // At W = 0 the ratio is A^2, so the result is A * A, the full gain; far above f0 it falls to
      // 1. At W = 1 both sums are equal and A remains, half the gain in dB. The high shelf swaps
      // the two sums and so mirrors this.
      const double d = (1.0 - A * W2) * (1.0 - A * W2) + (rA * W / q) * (rA * W / q);
      return A * std::sqrt(n / d);
    }
    case BiquadKind::HighShelf: {
      const double n = (1.0 - A * W2) * (1.0 - A * W2) + (rA * W / q) * (rA * W / q);
      const double d = (A - W2) * (A - W2) + (rA * W / q) * (rA * W / q);
      return A * std::sqrt(n / d);
    }
  }
  return 0.0;
}

// The names stand in the numeric order of the enum, which is also the order behind the bare kind
// numbers in the loops below. Only the six declared kinds may be passed, since the value indexes
// the table unchecked.
const char* kind_name(BiquadKind k) {
  static const char* names[] = {"low-pass",  "high-pass",  "peak",
                                "low shelf", "high shelf", "band-pass"};
  return names[static_cast<int>(k)];
}

// Stricter than comparing the fields with ==: it tells 0 from -0 and accepts NaNs with equal bits.
// It relies on BiquadCoeffs having no padding bytes, whose contents could differ.
bool same_bits(const BiquadCoeffs& a, const BiquadCoeffs& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(DesignBiquad, MagnitudesMatchTheCookbookPrototypes) {
  struct Design {
    BiquadKind kind;
    float rate, f0, q, gain_db;
  };
  const Design designs[] = {
      {BiquadKind::LowPass, 48000, 1000, 0.7071f, 0},
      {BiquadKind::LowPass, 44100, 8000, 4.0f, 0},
      {BiquadKind::LowPass, 96000, 200, 0.5f, 0},
      {BiquadKind::HighPass, 48000, 1000, 0.7071f, 0},
      {BiquadKind::HighPass, 44100, 80, 1.5f, 0},
      {BiquadKind::Peak, 48000, 1000, 1.0f, 6},
      {BiquadKind::Peak, 48000, 3000, 4.0f, -12},
      {BiquadKind::Peak, 44100, 250, 0.3f, 18},
      {BiquadKind::LowShelf, 48000, 200, 0.7071f, 6},
      {BiquadKind::LowShelf, 48000, 1000, 1.2f, -9},
      {BiquadKind::HighShelf, 48000, 5000, 0.7071f, 6},
      {BiquadKind::HighShelf, 44100, 2000, 0.5f, -15},
      {BiquadKind::BandPass, 48000, 1000, 2.0f, 0},
      {BiquadKind::BandPass, 96000, 12000, 0.7f, 0},
  };
  const double ratios[] = {0.1, 0.25, 0.5, 0.8, 1.0, 1.25, 2.0, 4.0, 10.0};
  for (const Design& d : designs) {
    const BiquadCoeffs c = design_biquad(d.kind, d.rate, d.f0, d.q, d.gain_db);
    for (double r : ratios) {
      const double f = d.f0 * r;
      // Close to half the rate the tangent runs off towards infinity and the comparison loses its
      // meaning. The 8000 Hz design at 44100, for instance, skips the ratio 4, as 32000 lies above
      // 21168.
      if (f >= 0.48 * d.rate) continue;
      const double want = to_db(analytic_magnitude(d.kind, d.rate, d.f0, d.q, d.gain_db, f));
      const double got = to_db(biquad_magnitude(c, f, d.rate));
      // Deep stop-band values lose precision in single-precision coefficients.
      const double tol = want > -40.0 ? 0.02 : 0.5;
      EXPECT_NEAR(got, want, tol) << kind_name(d.kind) << " f0 " << d.f0 << " at " << f;
    }
  }
}

TEST(DesignBiquad, GainsAtTheLandmarks) {
  struct Case {
    BiquadKind kind;
    float q, gain_db;
    double at;  // evaluation frequency; f0 is 1 kHz at 48 kHz
    double want_db;
  };
  // The high shelf is read at 23990 Hz because the bilinear transform squeezes the whole upper
  // analog range in below 24000 Hz, so the shelf has reached its full gain there.
  const Case cases[] = {
      {BiquadKind::LowPass, 0.7071068f, 0, 1000, -3.0103},  // Butterworth corner
      {BiquadKind::LowPass, 2.0f, 0, 1000, 6.0206},         // |H(w0)| = Q
      {BiquadKind::HighPass, 0.7071068f, 0, 1000, -3.0103},
      {BiquadKind::BandPass, 3.0f, 0, 1000, 0.0},  // 0 dB at the centre
      {BiquadKind::Peak, 1.0f, 9, 1000, 9.0},
      {BiquadKind::Peak, 1.0f, -9, 1000, -9.0},
      {BiquadKind::LowShelf, 0.7071f, 9, 5, 9.0},     // full gain far below
      {BiquadKind::LowShelf, 0.7071f, 9, 1000, 4.5},  // half the gain at f0
      {BiquadKind::HighShelf, 0.7071f, -9, 23990, -9.0},
      {BiquadKind::HighShelf, 0.7071f, -9, 1000, -4.5},
  };
  for (const Case& c : cases) {
    const BiquadCoeffs k = design_biquad(c.kind, 48000, 1000, c.q, c.gain_db);
    EXPECT_NEAR(to_db(biquad_magnitude(k, c.at, 48000)), c.want_db, 0.02)
        << kind_name(c.kind) << " at " << c.at;
  }
}

TEST(DesignBiquad, FrequencyIsClampedTo10HzAnd049TimesTheRate) {
  struct Case {
    float rate, asked, used;
  };
  const Case cases[] = {
      {48000, 5, 10},        {48000, 0, 10},
      {48000, -300, 10},     {48000, 30000, 23520},
      {48000, 1e9f, 23520},  {44100, 22050, 21609},
      {96000, 48000, 47040}, {48000, std::numeric_limits<float>::infinity(), 23520},
  };
  // A clamped request must give the very same design as asking for the limit itself, so the bits
  // are compared. The upper limit follows the rate: 0.49 * 48000 = 23520 and 0.49 * 44100 = 21609.
  // Infinity is clamped like any other large value.
  for (const Case& c : cases) {
    for (int kind : {0, 2, 4}) {
      const auto k = static_cast<BiquadKind>(kind);
      EXPECT_TRUE(same_bits(design_biquad(k, c.rate, c.asked, 0.707f, 3),
                            design_biquad(k, c.rate, c.used, 0.707f, 3)))
          << c.asked << " at " << c.rate << " kind " << kind;
    }
  }
  // Inside the range nothing moves.
  EXPECT_FALSE(same_bits(design_biquad(BiquadKind::LowPass, 48000, 10.5f, 0.707f, 0),
                         design_biquad(BiquadKind::LowPass, 48000, 10, 0.707f, 0)));
}

TEST(DesignBiquad, QFloorAndNaNRules) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // The reference is designed at the floor of 0.05 itself. Anything lower, and also a NaN, must
  // land on it, while 0.06 below shows that values above the floor are left alone.
  const BiquadCoeffs floor = design_biquad(BiquadKind::Peak, 48000, 1000, 0.05f, 6);
  for (float q : {0.0f, -1.0f, 0.01f, 0.0499f, nan, -std::numeric_limits<float>::infinity()}) {
    EXPECT_TRUE(same_bits(design_biquad(BiquadKind::Peak, 48000, 1000, q, 6), floor)) << q;
  }
  EXPECT_FALSE(same_bits(design_biquad(BiquadKind::Peak, 48000, 1000, 0.06f, 6), floor));
  // A NaN frequency is not clamped into range: it stays NaN.
  const BiquadCoeffs c = design_biquad(BiquadKind::LowPass, 48000, nan, 0.707f, 0);
  EXPECT_TRUE(std::isnan(c.b0) && std::isnan(c.a1) && std::isnan(c.a2));
}

TEST(DesignBiquad, UnknownKindsAreLowPassAndGainIsIgnoredWhereUnused) {
  const BiquadCoeffs lp = design_biquad(BiquadKind::LowPass, 44100, 1234, 0.9f, 0);
  // A cast can produce a value with no enumerator, and such a kind must still give a usable
  // filter, here the plain low-pass.
  for (int kind = 6; kind <= 255; ++kind) {
    ASSERT_TRUE(same_bits(design_biquad(static_cast<BiquadKind>(kind), 44100, 1234, 0.9f, 0), lp))
        << kind;
  }
  // Low-pass, high-pass and band-pass have no gain term, so 12 dB and 0 dB must agree to the last
  // bit.
  for (int kind : {0, 1, 5}) {
    const auto k = static_cast<BiquadKind>(kind);
    EXPECT_TRUE(
        same_bits(design_biquad(k, 44100, 1234, 0.9f, 12), design_biquad(k, 44100, 1234, 0.9f, 0)))
        << kind;
  }
}

TEST(DesignBiquad, ZeroGainPeakAndShelvesAreFlat) {
  // At 0 dB A is 1 and the peak's numerator and denominator become the same expressions, so
  // equality is exact. The shelves reach the same result by different sums and are held only to
  // within 1e-5.
  const BiquadCoeffs peak = design_biquad(BiquadKind::Peak, 48000, 1000, 2.0f, 0);
  EXPECT_EQ(peak.b0, 1.0f);  // b equals a: a pass-through filter
  EXPECT_EQ(peak.b1, peak.a1);
  EXPECT_EQ(peak.b2, peak.a2);
  for (int kind : {2, 3, 4}) {
    const BiquadCoeffs c = design_biquad(static_cast<BiquadKind>(kind), 48000, 1000, 0.7f, 0);
    for (double f : {20.0, 200.0, 1000.0, 5000.0, 20000.0}) {
      EXPECT_NEAR(biquad_magnitude(c, f, 48000), 1.0, 1e-5) << kind << " at " << f;
    }
  }
}

TEST(BiquadSection, MeasuredGainMatchesTheCoefficients) {
  struct Case {
    BiquadKind kind;
    float f0, q, gain_db;
    double freq;
  };
  const Case cases[] = {
      {BiquadKind::LowPass, 1000, 0.7071f, 0, 300},
      {BiquadKind::LowPass, 1000, 0.7071f, 0, 4000},
      {BiquadKind::HighPass, 1000, 0.7071f, 0, 300},
      {BiquadKind::Peak, 2000, 1.0f, 12, 2000},
      {BiquadKind::LowShelf, 300, 0.7071f, -6, 100},
      {BiquadKind::HighShelf, 4000, 0.7071f, 6, 12000},
      {BiquadKind::BandPass, 1000, 5.0f, 0, 1100},
  };
  for (const Case& c : cases) {
    BiquadSection s{design_biquad(c.kind, 48000, c.f0, c.q, c.gain_db)};
    const double got =
        dsptest::measure_gain([&](float x) { return s.process(x); }, c.freq, 48000, 4800, 48000);
    // The reference comes from the section's own coefficients and not from the analog prototype,
    // so a failure here points to process() and not to the design.
    EXPECT_NEAR(to_db(got), to_db(biquad_magnitude(s.c, c.freq, 48000)), 0.01)
        << kind_name(c.kind) << " at " << c.freq;
  }
  BiquadSection s{design_biquad(BiquadKind::LowPass, 48000, 1000, 0.7f, 0)};
  // Ten samples of a constant leave both states non-zero, so that clear() has something to reset.
  for (int i = 0; i < 10; ++i) s.process(1.0f);
  s.clear();
  EXPECT_EQ(s.z1, 0.0f);
  EXPECT_EQ(s.z2, 0.0f);
  EXPECT_EQ(BiquadSection{}.process(0.75f), 0.75f) << "default section is the identity";
}

}  // namespace
}  // namespace brovane
