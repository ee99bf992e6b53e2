// Band design and response: eq_response_at and the rendered signal both match the
// analog prototypes (pre-warped at the band frequency), and the design clamps its inputs.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/devices/eq/eq_fixture.hpp"

namespace brovane {
namespace {

using namespace eq_test;

// Checks the equalizer's band filters against fixed dB readings, against the analog prototypes in
// reference_db, and against the level of a rendered sine. The tables of points and shapes go
// through response_db, which designs a band and evaluates its sections without running audio; the
// rendered test drives a whole processor from a parameter map. The remaining tests look inside the
// designed sections, at clamped inputs, section counts, flat settings and the detector filters.
// Band types are plain integers cast to EqBandType, so the tables must stay in step with that enum
// and with the switch in reference_db.
struct Point {
  const char* name;
  int type;
  double freq, gain, q, slope;
  double at;        // Hz
  double expected;  // dB
};

// The published readings of each type; cuts at the corner and an octave below.
const Point kPoints[] = {
    {"bell centre", 0, 1000, 6, 1, 12, 1000, 6.00},
    {"bell 500", 0, 1000, 6, 1, 12, 500, 1.88},
    {"bell 250", 0, 1000, 6, 1, 12, 250, 0.42},
    {"low shelf 10", 1, 100, 12, 0.7071067811865476, 12, 10, 12.00},
    {"low shelf 100", 1, 100, 12, 0.7071067811865476, 12, 100, 6.00},
    {"low shelf 10k", 1, 100, 12, 0.7071067811865476, 12, 10000, 0.00},
    {"tilt 20", 7, 1000, 12, 0.5, 12, 20, -5.99},
    {"tilt 1k", 7, 1000, 12, 0.5, 12, 1000, 0.00},
    {"tilt 20k", 7, 1000, 12, 0.5, 12, 20000, 6.00},
    {"notch 900", 5, 1000, 0, 4, 12, 900, -3.79},
    {"band-pass centre", 6, 1000, 0, 2, 12, 1000, 0.00},
    {"high shelf 20k", 2, 1000, 12, 0.7071067811865476, 12, 20000, 12.00},
    {"low cut corner", 3, 100, 0, 0.7071067811865476, 12, 100, -3.01},
    {"high cut corner", 4, 1000, 0, 0.7071067811865476, 24, 1000, -3.01},
    {"high cut 96 corner", 4, 1000, 0, 0.7071067811865476, 96, 1000, -3.01},
    {"low cut 6", 3, 100, 0, 0.7071067811865476, 6, 50, -6.99},
    {"low cut 12", 3, 100, 0, 0.7071067811865476, 12, 50, -12.30},
    {"low cut 18", 3, 100, 0, 0.7071067811865476, 18, 50, -18.13},
    {"low cut 24", 3, 100, 0, 0.7071067811865476, 24, 50, -24.10},
    {"low cut 36", 3, 100, 0, 0.7071067811865476, 36, 50, -36.13},
    {"low cut 48", 3, 100, 0, 0.7071067811865476, 48, 50, -48.17},
    {"low cut 72", 3, 100, 0, 0.7071067811865476, 72, 50, -72.25},
    {"low cut 96", 3, 100, 0, 0.7071067811865476, 96, 50, -96.33},
    {"resonant cut", 3, 100, 0, 2, 24, 100, 15.05},
};

TEST(EqFilter, ResponseMatchesPrototypesAndReadings) {
  for (const Point& p : kPoints) {
    SCOPED_TRACE(p.name);
    const double got = response_db(p.type, p.freq, p.gain, p.q, p.slope, p.at);
    // The table is rounded to 0.01 dB, so a reading can be off by 0.005 from rounding alone. The
    // prototype check on the next line carries the real precision. For example, the 12 dB/oct low
    // cut an octave below its corner is about 1 / sqrt(1 + 2^4), or -12.30 dB.
    EXPECT_NEAR(got, p.expected, 0.006);
    EXPECT_NEAR(got, reference_db(p.type, p.freq, p.gain, p.q, p.slope, p.at), 1e-6);
  }
}

TEST(EqFilter, ResponseMatchesPrototypesAcrossTheBand) {
  struct Shape {
    int type;
    double freq, gain, q, slope;
  };
  const Shape shapes[] = {{0, 2000, -9, 3, 12},  {1, 250, 7, 1.3, 12}, {2, 6000, -12, 0.5, 12},
                          {3, 300, 0, 1.2, 18},  {4, 5000, 0, 0.5, 72}, {5, 440, 0, 8, 12},
                          {6, 3000, 0, 0.7, 12}, {7, 800, -10, 0.9, 12}, {3, 40, 0, 0.7071067811865476, 96}};
  for (const Shape& s : shapes) {
    // Steps of 1.19 cover the band in 41 frequencies. The limit stays below half the 48 kHz rate,
    // where the tangent in x_of runs off to infinity.
    for (double f = 20.0; f < 23000.0; f *= 1.19) {
      const double ref = reference_db(s.type, s.freq, s.gain, s.q, s.slope, f);
      // Deep in a stop band the magnitude nears zero and tiny absolute errors become large in dB,
      // so 1e-6 would no longer be a fair bound. The 96 dB/oct cut at 40 Hz reads near -96 dB at
      // 20 Hz and is skipped there.
      if (ref < -60.0) continue;
      EXPECT_NEAR(response_db(s.type, s.freq, s.gain, s.q, s.slope, f), ref, 1e-6)
          << s.type << " " << s.freq << " at " << f;
    }
  }
}

TEST(EqFilter, RenderedMagnitudeMatchesResponse) {
  struct Case {
    int type;
    double freq, gain, q, slope;
    // Keep this a whole number of Hz: rendered_db measures over one second, and a fraction of a
    // cycle left over would disturb the reading.
    double at;
  };
  const Case cases[] = {
      {0, 1000, 6, 1, 12, 1000},  {0, 1000, 6, 1, 12, 500},  {1, 100, 12, 0.7071067811865476, 12, 10},
      {1, 100, 12, 0.7071067811865476, 12, 100}, {7, 1000, 12, 0.5, 12, 20},
      {7, 1000, 12, 0.5, 12, 20000}, {5, 1000, 0, 4, 12, 900}, {6, 1000, 0, 2, 12, 1000},
      {3, 100, 0, 0.7071067811865476, 6, 50}, {3, 100, 0, 0.7071067811865476, 48, 50},
      {4, 1000, 0, 0.7071067811865476, 96, 1000}, {3, 100, 0, 2, 24, 100},
      {2, 3000, -8, 0.7071067811865476, 12, 6000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.type << " " << c.freq << " at " << c.at);
    const double want = reference_db(c.type, c.freq, c.gain, c.q, c.slope, c.at);
    // Boosts start from a quieter sine: at +12 dB, 0.05 comes out near 0.2. rendered_db divides by
    // the same amplitude, so the choice does not move the expected dB.
    const double amp = c.gain > 0.0 ? 0.05 : 0.25;
    EXPECT_NEAR(rendered_db(one_band(c.type, c.freq, c.gain, c.q, c.slope), c.at, amp), want, 0.01);
  }
}

// The design clamps: frequency 5 .. 0.49 rate, Q 0.05 .. 40, gain -60 .. 60, slopes
// snapped to the nearest step (a tie keeps the smaller).
TEST(EqFilter, DesignClampsItsInputs) {
  struct Case {
    const char* name;
    EqBand given;
    EqBand same_as;
    // Gains travel beside the bands because eq_band_filter takes the gain as its own argument; the
    // band helper below leaves the gain field at its default.
    double gain, same_gain;
  };
  auto band = [](int type, double f, double q, double slope) {
    EqBand b;
    b.type = static_cast<EqBandType>(type);
    b.freq = f;
    b.q = q;
    b.slope = slope;
    return b;
  };
  // At 48 kHz the upper frequency limit is 0.49 x 48000 = 23520. Slope 30 lies 6 from both 24 and
  // 36, and 84 lies 12 from both 72 and 96, so each takes the smaller step; 90 is nearer to 96. A
  // NaN slope must land on 6.
  const Case cases[] = {
      {"30 kHz", band(0, 30000, 1, 12), band(0, 23520, 1, 12), 6, 6},
      {"2 Hz", band(0, 2, 1, 12), band(0, 5, 1, 12), 6, 6},
      {"Q 0.01", band(0, 1000, 0.01, 12), band(0, 1000, 0.05, 12), 6, 6},
      {"Q 100", band(0, 1000, 100, 12), band(0, 1000, 40, 12), 6, 6},
      {"gain 70", band(0, 1000, 1, 12), band(0, 1000, 1, 12), 70, 60},
      {"slope 30", band(3, 100, 1, 30), band(3, 100, 1, 24), 0, 0},
      {"slope 84", band(3, 100, 1, 84), band(3, 100, 1, 72), 0, 0},
      {"slope 90", band(3, 100, 1, 90), band(3, 100, 1, 96), 0, 0},
      {"slope 9", band(3, 100, 1, 9), band(3, 100, 1, 6), 0, 0},
      {"slope 100", band(3, 100, 1, 100), band(3, 100, 1, 96), 0, 0},
      {"slope NaN", band(4, 100, 1, std::nan("")), band(4, 100, 1, 6), 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SvfSection a[kEqMaxSections], b[kEqMaxSections];
    const auto na = eq_band_filter(c.given, kRate, c.gain, a);
    const auto nb = eq_band_filter(c.same_as, kRate, c.same_gain, b);
    ASSERT_EQ(na, nb);
    // Only the first na entries are compared, as the design reports no more than that. Exact
    // equality is right here: once clamped, both designs start from the same numbers and run the
    // same arithmetic.
    for (std::uint64_t i = 0; i < na; ++i) {
      EXPECT_EQ(a[i].g, b[i].g);
      EXPECT_EQ(a[i].k, b[i].k);
      EXPECT_EQ(a[i].m1, b[i].m1);
      EXPECT_EQ(a[i].m2, b[i].m2);
    }
  }
}

TEST(EqFilter, CutCascadesFollowTheSlope) {
  const struct {
    double slope;
    std::uint64_t count;
    bool one_pole;
  } cases[] = {{6, 1, true},  {12, 1, false}, {18, 2, true},  {24, 2, false},
               {36, 3, false}, {48, 4, false}, {72, 6, false}, {96, 8, false}};
  for (const auto& c : cases) {
    // A cut has slope / 6 poles and two fit in a section, with an odd pole taking a one-pole
    // section placed first. So 36 gives 6 poles in 3 sections, while 18 gives 3 poles in 2
    // sections.
    const EqBandFilter f = design(3, 100, 0, 0.5, c.slope);
    EXPECT_EQ(f.count, c.count) << c.slope;
    EXPECT_EQ(f.sections[0].one_pole, c.one_pole) << c.slope;
  }
  // 18 dB/oct: a one-pole section, then theta = pi / 6, so k = 0.7071067811865476 / Q.
  EXPECT_NEAR(design(3, 100, 0, 0.5, 18).sections[1].k, 0.7071067811865476 / 0.5, 1e-15);
}

TEST(EqFilter, FlatBellAndEmptyFilterReadZero) {
  // At 0 dB the bell's numerator and denominator are equal, so the band mix m1 must be exactly 0
  // and the response exactly 0 dB, not merely close to it.
  const EqBandFilter flat = design(0, 1000, 0, 1);
  EXPECT_EQ(flat.sections[0].m1, 0.0);
  EqBandFilter empty;
  for (double f : {20.0, 1000.0, 20000.0}) {
    EXPECT_EQ(eq_response_at(flat, x_of(f)), 0.0);
    EXPECT_EQ(eq_response_at(empty, x_of(f)), 0.0);
  }
}

TEST(EqFilter, FocusFilters) {
  // Bells listen through a unity band-pass with Q clamped to 0.5 .. 12.
  auto focus_db = [](EqBandType t, double q, double f) {
    // eq_focus_filter returns a bare section, so it is wrapped as a filter of one section for
    // eq_response_at to read.
    EqBandFilter ff;
    ff.sections[0] = eq_focus_filter(t, 1000, q, kRate);
    ff.count = 1;
    return eq_response_at(ff, x_of(f));
  };
  EXPECT_NEAR(focus_db(EqBandType::Bell, 2, 1000), 0.0, 1e-9);
  // k is 1 / Q, which makes the clamp visible: Q 0.2 is raised to 0.5 and gives 2.0, and Q 30 is
  // lowered to 12 and gives 1 / 12.
  EXPECT_EQ(eq_focus_filter(EqBandType::Bell, 1000, 0.2, kRate).k, 2.0);
  EXPECT_EQ(eq_focus_filter(EqBandType::Notch, 1000, 30, kRate).k, 1.0 / 12.0);
  // Shelves and cuts: a Butterworth low-pass or high-pass at the band frequency.
  EXPECT_NEAR(focus_db(EqBandType::LowShelf, 1, 1000), -3.01, 0.01);
  // 8 kHz is three octaves above the corner, where a 12 dB/oct low-pass is down by at least 36 dB;
  // -30 leaves some margin. The low cut below is checked three octaves under its corner for the
  // same reason.
  EXPECT_LT(focus_db(EqBandType::LowShelf, 1, 8000), -30.0);
  EXPECT_NEAR(focus_db(EqBandType::Tilt, 1, 1000), -3.01, 0.01);
  EXPECT_LT(focus_db(EqBandType::LowCut, 1, 125), -30.0);
}

}  // namespace
}  // namespace brovane
