// The comp and ott units: the three-band gain curve, the crossover's flat sum at amount 0,
// the followers' time scales and their start after a reset, the readout; the comp unit
// as the suite's compressor with its settings handed over only when they change, its mix
// and its sidechain key; the vector passes against their scalar twins.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/devices/zarv/fx/dynamics_units.hpp"
#include "engine/dsp/biquad.hpp"
#include "tests/devices/zarv/fx_harness.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane::zarv {
namespace dynamics_units_test {

using namespace fx_harness;

// Fixes each unit at kRate, the rate the reference filters and time constants below are worked out
// for.
template <class Unit>
Unit prepared() {
  return prepared_unit<Unit>(kRate);
}

std::array<float, kFxReadoutCount> readout_of(const FxUnit& u) {
  // Zero-filled first, so a slot the unit leaves unwritten reads 0. For OttUnit, slots 0 to 2 hold
  // the band levels in dB and 3 to 5 the gains they give.
  std::array<float, kFxReadoutCount> r{};
  u.readout(r);
  return r;
}

TEST(ZarvOttBands, GainCurve) {
  // Worked rows at amount 1: -60 lies 26 dB under -34 and gets 0.6 * 26 = 15.6; -70 would get
  // 21.6, is capped at 18 and then halved by the fade between -60 and -80, so 9; -4 lies 12 dB
  // over -16 and loses 0.75 * 12 = 9.
  const struct {
    float level, amount, db;
  } cases[] = {
      {-90.0f, 1.0f, 0.0f}, {-80.0f, 1.0f, 0.0f}, {-70.0f, 1.0f, 9.0f}, {-60.0f, 1.0f, 15.6f},
      {-50.0f, 1.0f, 9.6f}, {-34.0f, 1.0f, 0.0f}, {-20.0f, 1.0f, 0.0f}, {-16.0f, 1.0f, 0.0f},
      {-4.0f, 1.0f, -9.0f}, {-4.0f, 0.5f, -4.5f}, {-50.0f, 0.0f, 0.0f}, {-100.0f, 1.0f, 0.0f},
  };
  for (const auto& c : cases) EXPECT_NEAR(ott_gain_db(c.level, c.amount), c.db, 1e-5f) << c.level << " " << c.amount;
}

TEST(ZarvOttBands, FollowerTimeScalesPerBand) {
  const OttCoeffs c = ott_coeffs(0.1f, 120.0f, kRate);
  const auto coeff = [](double ms) { return static_cast<float>(std::exp(-1.0 / (ms * 0.001 * kRate))); };
  EXPECT_NEAR(c.rise[0], coeff(0.3), 1e-6f);   // low: three times slower
  EXPECT_NEAR(c.rise[1], coeff(0.1), 1e-6f);
  EXPECT_NEAR(c.rise[2], coeff(0.04), 1e-6f);  // high: faster
  EXPECT_NEAR(c.fall[0], coeff(360.0), 1e-6f);
  EXPECT_NEAR(c.fall[2], coeff(48.0), 1e-6f);
  // The limit applies after the band's scale: 0.4 * 0.01 = 0.004 ms is raised to 0.01.
  EXPECT_NEAR(ott_coeffs(0.01f, 10.0f, kRate).rise[2], coeff(0.01), 1e-6f);  // floored at 0.01 ms
}

TEST(ZarvOttUnit, AmountZeroSumsTheBandsNearlyFlat) {
  // Order of the settings: amount, rise ms, fall ms, makeup dB, mix. At amount 0 the gains are 0
  // dB whatever the followers read.
  const std::vector<float> s = {0.0f, 10.0f, 120.0f, 0.0f, 1.0f};
  for (const double f : {30.0, 90.0, 120.0, 158.0, 400.0, 1000.0, 2500.0, 6000.0, 15000.0}) {
    OttUnit u = prepared<OttUnit>();
    const double db = measured_db(u, s, f, 0.1);
    EXPECT_LT(std::fabs(db), 0.03) << f;
    if (f == 158.0) {
      // The low band skips the 2500 Hz split, while middle and top sum to an all-pass that lags by
      // about 0.18 rad at 158 Hz. The 120 Hz split gives shares of about 0.25 and 0.75 there, so
      // the sum is sqrt(1 - 2 * 0.25 * 0.75 * (1 - cos 0.18)), about 0.997 or -0.026 dB.
      EXPECT_NEAR(db, -0.026, 0.003);  // the crossover's own dip
    }
  }
  OttUnit u = prepared<OttUnit>();
  EXPECT_NEAR(measured_db(u, {0.0f, 10.0f, 120.0f, 6.0f, 1.0f}, 1000.0, 0.1), 6.0, 0.03);  // makeup
}

// The three-band engine in 64-bit steps, as written: crossovers, dB followers, gains.
struct OttReference {
  // run passes the signal through each set twice, which squares a Butterworth response: both sides
  // of a split stand at -6 dB at its frequency and in phase, so their sum has a flat magnitude.
  BiquadCoeffs64 lp120, hp120, lp2500, hp2500;
  // Indexed by channel, section, delay: sections 0-1 are the 120 Hz low-pass, 2-3 its high-pass,
  // 4-5 the 2500 Hz low-pass, 6-7 its high-pass. Cascaded copies share coefficients but must not
  // share memory.
  double z[2][8][2] = {};
  double level[3] = {-90.0, -90.0, -90.0};

  OttReference()
      : lp120(design_biquad64(BiquadKind::LowPass, kRate, 120.0, 0.70710677, 0.0)),
        hp120(design_biquad64(BiquadKind::HighPass, kRate, 120.0, 0.70710677, 0.0)),
        lp2500(design_biquad64(BiquadKind::LowPass, kRate, 2500.0, 0.70710677, 0.0)),
        hp2500(design_biquad64(BiquadKind::HighPass, kRate, 2500.0, 0.70710677, 0.0)) {}
  static double section(const BiquadCoeffs64& c, double (&st)[2], double x) {
    const double y = c.b0 * x + st[0];
    // Transposed direct form II: st[0] takes the old st[1], so it has to be updated before st[1]
    // is overwritten.
    st[0] = c.b1 * x - c.a1 * y + st[1];
    st[1] = c.b2 * x - c.a2 * y;
    return y;
  }
  static double gain_db(double l, double a) {
    // The lift of 0.6 dB per dB under -34 would reach its cap at -64, but the fade already starts
    // at -60 and ends it at -80, so near-silence is not pulled up. Over -16 the cut leaves 1 dB
    // out for 4 in.
    return a * (std::min(1.0, std::max(0.0, (l + 80.0) / 20.0)) * std::min(0.6 * std::max(0.0, -34.0 - l), 18.0) -
                0.75 * std::max(0.0, l + 16.0));
  }
  Stereo run(const std::vector<double>& s, const Stereo& x) {
    const double scale[3] = {3.0, 1.0, 0.4};
    double rise[3], fall[3];
    for (int b = 0; b < 3; ++b) {
      rise[b] = std::exp(-1.0 / (std::max(scale[b] * s[1], 0.01) * 0.001 * kRate));
      fall[b] = std::exp(-1.0 / (std::max(scale[b] * s[2], 0.01) * 0.001 * kRate));
    }
    const double makeup = std::pow(10.0, s[3] / 20.0);
    Stereo y = x;
    for (std::size_t i = 0; i < x.left.size(); ++i) {
      double band[2][3];
      for (int ch = 0; ch < 2; ++ch) {
        const double in = ch == 0 ? x.left[i] : x.right[i];
        auto& st = z[ch];
        band[ch][0] = section(lp120, st[1], section(lp120, st[0], in));
        const double rest = section(hp120, st[3], section(hp120, st[2], in));
        band[ch][1] = section(lp2500, st[5], section(lp2500, st[4], rest));
        band[ch][2] = section(hp2500, st[7], section(hp2500, st[6], rest));
      }
      double g[3];
      for (int b = 0; b < 3; ++b) {
        // The louder channel drives the band, so both channels get one gain and their balance
        // holds. The 1e-9 limit stops log10 at -180 dB on a zero sample.
        const double l = 20.0 * std::log10(std::max(std::max(std::fabs(band[0][b]), std::fabs(band[1][b])), 1e-9));
        // The coefficient is the part of the old distance to l that is kept. The gain reads the
        // level after this update, without a frame of delay.
        level[b] = l + (level[b] - l) * (l > level[b] ? rise[b] : fall[b]);
        g[b] = std::pow(10.0, gain_db(level[b], s[0]) / 20.0);
      }
      for (int ch = 0; ch < 2; ++ch) {
        const double in = ch == 0 ? x.left[i] : x.right[i];
        const double wet = (g[0] * band[ch][0] + g[1] * band[ch][1] + g[2] * band[ch][2]) * makeup;
        (ch == 0 ? y.left : y.right)[i] = static_cast<float>(in + (wet - in) * s[4]);
      }
    }
    return y;
  }
};

// A quiet bass, a loud middle and a moderate top: every band's gain in play.
Stereo three_band_signal(std::size_t n) {
  Stereo x{std::vector<float>(n), std::vector<float>(n)};
  const std::vector<float> bass = sine(60.0, std::pow(10.0, -50.0 / 20.0), n);
  const std::vector<float> mid = sine(1000.0, std::pow(10.0, -4.0 / 20.0), n);
  const std::vector<float> top = sine(8000.0, 0.1, n, 1.0);
  for (std::size_t i = 0; i < n; ++i) {
    x.left[i] = bass[i] + mid[i] + top[i];
    x.right[i] = bass[i] - 0.5f * mid[i] + 0.3f * top[i];
  }
  return x;
}

TEST(ZarvOttUnit, ThreeBandsFollowTheirLevelsAsWritten) {
  const struct {
    std::vector<float> s;
  } cases[] = {{{1.0f, 1.0f, 50.0f, 2.0f, 0.9f}}, {{0.5f, 0.1f, 10.0f, -3.0f, 1.0f}}, {{0.8f, 40.0f, 900.0f, 0.0f, 0.4f}}};
  const Stereo x = three_band_signal(9600);
  for (const auto& c : cases) {
    OttUnit u = prepared<OttUnit>();
    const Stereo y = run(u, c.s, x);
    OttReference ref;
    const Stereo want = ref.run(std::vector<double>(c.s.begin(), c.s.end()), x);
    for (std::size_t i = 0; i < x.left.size(); ++i) {
      ASSERT_NEAR(y.left[i], want.left[i], 2e-4f) << c.s[0] << " frame " << i;
      ASSERT_NEAR(y.right[i], want.right[i], 2e-4f) << c.s[0] << " frame " << i;
    }
    const auto r = readout_of(u);
    for (int b = 0; b < 3; ++b) {
      EXPECT_NEAR(r[b], ref.level[b], 0.01) << b;
      // The gain slots must be the curve taken at the very level reported, bit for bit.
      EXPECT_EQ(r[b + 3], ott_gain_db(r[b], c.s[0])) << b;
    }
  }
}

TEST(ZarvOttUnit, FollowersStartAtMinus90AfterAReset) {
  OttUnit u = prepared<OttUnit>();
  run(u, {1.0f, 1.0f, 50.0f, 0.0f, 1.0f}, three_band_signal(960));
  // The loud middle has to lift its follower first; otherwise the -90 below could also come from a
  // unit that never moved.
  EXPECT_GT(readout_of(u)[1], -10.0f);
  u.reset();
  const auto r = readout_of(u);
  for (int b = 0; b < 3; ++b) {
    EXPECT_EQ(r[b], -90.0f);
    // At -90 the fade factor is 0, so the gain is 0 dB at any amount.
    EXPECT_EQ(r[b + 3], 0.0f);
  }
}

std::vector<float> comp_settings(float mode, float amount, float threshold, float ratio, float attack,
                                 float release, float makeup, float mix) {
  // Tests below change entries by index: 0 mode, 1 amount, 2 threshold, 3 ratio, 4 attack, 5
  // release, 6 makeup, 7 mix.
  return {mode, amount, threshold, ratio, attack, release, makeup, mix};
}

TEST(ZarvCompUnit, CompressorModeIsTheSuitesCompressorWithTheUnitsMix) {
  const std::vector<float> x = sine(200.0, 0.9, 4800), xr = sine(330.0, 0.6, 4800);
  const std::vector<float> s = comp_settings(0.0f, 0.5f, -24.0f, 4.0f, 5.0f, 80.0f, 3.0f, 1.0f);
  CompUnit u = prepared<CompUnit>();
  u.configure(s);
  const Stereo y = run(u, s, {x, xr});
  Compressor ref;
  compressor_prepare(ref, kRate);
  CompressorSettings cs = compressor_default_settings();
  cs.threshold_db = -24.0f;
  cs.ratio = 4.0f;
  cs.attack_ms = 5.0f;
  cs.release_ms = 80.0f;
  cs.makeup_db = 3.0f;
  // The settings list has no knee, so the match below holds only if the unit uses 6 dB itself.
  cs.knee_db = 6.0f;
  cs.mix = 1.0f;
  compressor_set(ref, cs);
  std::vector<float> l = x, r = xr;
  for (std::size_t at = 0; at < l.size(); at += kStep) {
    compressor_process(ref, std::span(l).subspan(at, kStep), std::span(r).subspan(at, kStep), ProcessContext{});
  }
  for (std::size_t i = 0; i < l.size(); ++i) {
    ASSERT_NEAR(y.left[i], l[i], 1e-6f) << i;
    ASSERT_NEAR(y.right[i], r[i], 1e-6f) << i;
  }
  EXPECT_LT(std::fabs(y.left[4000]) / 0.9f, 0.9f);  // it compresses
  // Mix 0: the input exactly.
  CompUnit dry = prepared<CompUnit>();
  std::vector<float> s0 = s;
  s0[7] = 0.0f;
  dry.configure(s0);
  const Stereo kept = run(dry, s0, {x, xr});
  EXPECT_EQ(kept.left, x);
  EXPECT_EQ(kept.right, xr);
}

TEST(ZarvCompUnit, SettingsReachTheCompressorOnlyWhenTheyChange) {
  CompUnit u = prepared<CompUnit>();
  std::vector<float> s = comp_settings(0.0f, 0.5f, -18.0f, 3.0f, 10.0f, 120.0f, 0.0f, 1.0f);
  u.configure(s);
  EXPECT_EQ(u.compressor_updates(), 1u);
  s[1] = 0.9f;  // amount
  s[0] = 1.0f;  // mode
  s[7] = 0.2f;  // mix
  u.configure(s);
  EXPECT_EQ(u.compressor_updates(), 1u);
  // Each pass changes one compressor setting and adds one update to the first, so the index
  // doubles as the expected count: entry 2 makes 2, entry 6 makes 6.
  for (const std::size_t k : {2u, 3u, 4u, 5u, 6u}) {
    s[k] += 1.0f;
    u.configure(s);
    EXPECT_EQ(u.compressor_updates(), k);
  }
  // The settings stay equal here, so comparing them alone would skip the update; the new rate has
  // to force it, which makes 7.
  u.set_sample_rate(96000.0f, 1024);  // the compressor's times follow the next configure
  u.configure(s);
  EXPECT_EQ(u.compressor_updates(), 7u);
}

TEST(ZarvCompUnit, AHostSidechainKeysTheCompressor) {
  const std::vector<float> x = sine(440.0, 0.05, 4800);
  const std::vector<float> key = sine(100.0, 1.0, 4800);
  const std::vector<float> s = comp_settings(0.0f, 0.5f, -10.0f, 10.0f, 1.0f, 50.0f, 0.0f, 1.0f);
  const auto level = [&](bool keyed) {
    CompUnit u = prepared<CompUnit>();
    u.configure(s);
    std::vector<float> l = x, r = x;
    for (std::size_t at = 0; at < x.size(); at += kStep) {
      ProcessContext pc;
      if (keyed) {
        pc.sidechain_left = std::span(key).subspan(at, kStep);
        pc.sidechain_right = std::span(key).subspan(at, kStep);
      }
      const FxContext context{pc, kRate, 220.0f};
      u.process(s, std::span(l).subspan(at, kStep), std::span(r).subspan(at, kStep), context);
    }
    return 20.0 * std::log10(std::abs(gain_at(x, l, 440.0, 2400)));
  };
  EXPECT_NEAR(level(false), 0.0, 0.1);  // -26 dB peaks stay under the knee
  // At ratio 10, 10 dB over leaves 1 dB, a cut of about 9 dB when settled; the bound of 6 leaves
  // room for the release between the key's peaks.
  EXPECT_LT(level(true), -6.0);  // a full-scale key, 10 dB over
}

TEST(ZarvCompUnit, MultibandModeIsTheThreeBandEngine) {
  const std::vector<float> x = sine(90.0, 0.5, 4800), xr = sine(3000.0, 0.01, 4800);
  // Threshold -40 and ratio 20 have no counterpart in the ott settings below, so equal output
  // shows that this mode ignores them.
  const std::vector<float> s = comp_settings(1.0f, 0.7f, -40.0f, 20.0f, 2.0f, 60.0f, 2.0f, 0.8f);
  CompUnit comp = prepared<CompUnit>();
  comp.configure(s);
  OttUnit ott = prepared<OttUnit>();
  const Stereo a = run(comp, s, {x, xr});
  const Stereo b = run(ott, {0.7f, 2.0f, 60.0f, 2.0f, 0.8f}, {x, xr});
  EXPECT_EQ(a.left, b.left);
  EXPECT_EQ(a.right, b.right);
}

TEST(ZarvOttUnit, VectorLevelsAndGainsGiveTheScalarBits) {
  const std::vector<float> x = sine(90.0, 0.5, 4800), xr = sine(3000.0, 0.01, 4800);
  const std::vector<float> s = {0.8f, 3.0f, 90.0f, 1.0f, 0.9f};
  Stereo scalar;
  {
    testing::SimdPathScope scope(SimdPath::Scalar);
    OttUnit u = prepared<OttUnit>();
    scalar = run(u, s, {x, xr}, 13);
  }
  for (const SimdPath path : testing::simd_paths(SimdPath::Sse2)) {
    testing::SimdPathScope scope(path);
    OttUnit u = prepared<OttUnit>();
    const Stereo y = run(u, s, {x, xr}, 13);
    // Equal bits, with no tolerance: a vector pass may not reorder or fuse the arithmetic so that
    // it rounds differently.
    EXPECT_EQ(y.left, scalar.left);
    EXPECT_EQ(y.right, scalar.right);
  }
}

}  // namespace dynamics_units_test
}  // namespace brovane::zarv
