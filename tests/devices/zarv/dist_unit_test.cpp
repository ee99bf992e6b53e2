// The drive unit against references built from its parts: the cookbook tone low-pass
// and the 12 Hz tracker around each shaper, the hold periods of the reducers, the pre
// filter's bypassed band, the dynamics limits and the mix; its vector shaper against its
// scalar twin and the saturator's curves.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/devices/zarv/fx/dist_shape.hpp"
#include "engine/devices/zarv/fx/dist_unit.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/saturation.hpp"
#include "tests/devices/zarv/fx_harness.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane::zarv {
namespace dist_unit_test {

using namespace fx_harness;

std::vector<float> dist_settings(float type, float drive, float tone = 20000.0f, float mix = 1.0f,
                                 float pre = 20.0f, float dynamics = 0.0f) {
  return {type, drive, tone, mix, pre, dynamics};
}

Stereo run_dist(const std::vector<float>& s, const Stereo& x, std::size_t step = kStep) {
  DistUnit u;
  u.set_sample_rate(kRate, 1024);
  return run(u, s, x, step);
}

std::vector<float> noise(std::size_t n, float amplitude, std::uint32_t seed = 1) {
  std::vector<float> v(n);
  for (float& s : v) {
    seed ^= seed << 13;
    seed ^= seed >> 17;
    seed ^= seed << 5;
    s = amplitude * (static_cast<float>(seed >> 8) * 0x1p-23f - 1.0f);
  }
  return v;
}

// The unit after its shaper, in its own 32-bit steps: the tone low-pass, the tracker, the
// mix of 1.
std::vector<float> after_shaper(const std::vector<float>& shaped, const std::vector<float>& x, float tone_hz) {
  BiquadSection tone{design_biquad(BiquadKind::LowPass, kRate, tone_hz, 0.70710677f, 0.0f)};
  const float c12 = 1.0f - std::exp(-75.39822f / kRate);
  float dc = 0.0f;
  std::vector<float> y(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const float s = tone.process(shaped[i]);
    dc += (s - dc) * c12;
    y[i] = x[i] + ((s - dc) - x[i]);
  }
  return y;
}

// Error power relative to the reference's, in dB.
double error_db(const std::vector<float>& got, const std::vector<double>& want) {
  double e = 0.0, p = 0.0;
  for (std::size_t i = 0; i < got.size(); ++i) {
    e += (got[i] - want[i]) * (got[i] - want[i]);
    p += want[i] * want[i];
  }
  return 10.0 * std::log10(e / p);
}

TEST(ZarvDistUnit, SmallSignalsMeetTheCookbookLowPassAndTheTracker) {
  const std::vector<float> x = noise(9600, 0.01f);
  const Stereo y = run_dist(dist_settings(2.0f, 0.0f), {x, x});
  // 64-bit reference: the cookbook low-pass at 20 kHz, then (1 - c)(1 - z^-1) / (1 - (1 - c) z^-1).
  const BiquadCoeffs64 lp = design_biquad64(BiquadKind::LowPass, kRate, 20000.0, 0.70710678118654752, 0.0);
  const double c = 1.0 - std::exp(-75.39822 / kRate);
  double z1 = 0.0, z2 = 0.0, s_prev = 0.0, out_prev = 0.0;
  std::vector<double> want(x.size());
  for (std::size_t i = 0; i < x.size(); ++i) {
    const double s = lp.b0 * x[i] + z1;
    z1 = lp.b1 * x[i] - lp.a1 * s + z2;
    z2 = lp.b2 * x[i] - lp.a2 * s;
    out_prev = (1.0 - c) * (s - s_prev) + (1.0 - c) * out_prev;
    s_prev = s;
    want[i] = out_prev;
  }
  EXPECT_LT(error_db(y.left, want), -60.0);
  EXPECT_EQ(y.left, y.right);
}

TEST(ZarvDistUnit, EachMemorylessTypeIsTheChainAroundTheTransferCurve) {
  const std::vector<float> x = sine(220.0, 0.5, 4800);
  for (const float type : {0.0f, 1.0f, 2.0f, 3.0f, 4.0f, 6.0f, 7.0f, 9.0f, 12.5f}) {
    for (const float drive : {0.0f, 12.0f, 36.0f}) {
      std::vector<float> shaped(x.size());
      for (std::size_t i = 0; i < x.size(); ++i) {
        shaped[i] = dist_shape_value(static_cast<std::uint64_t>(type), x[i], drive);
      }
      const std::vector<float> ref = after_shaper(shaped, x, 7000.0f);
      const std::vector<double> want(ref.begin(), ref.end());
      EXPECT_LT(error_db(run_dist(dist_settings(type, drive, 7000.0f), {x, x}).left, want), -60.0)
          << "type " << type << " at " << drive << " dB";
    }
  }
}

// The reducers' shaped values, with the hold frames every `period` frames (the first after
// `period` frames of the clock).
std::vector<float> held_reference(const std::vector<float>& x, float period, float levels) {
  std::vector<float> shaped(x.size());
  float clock = 0.0f, held = 0.0f;
  for (std::size_t i = 0; i < x.size(); ++i) {
    clock += 1.0f;
    if (clock >= period) {
      clock -= period;
      held = levels > 0.0f ? std::round(x[i] * levels) / levels : x[i];
    }
    shaped[i] = held;
  }
  return shaped;
}

TEST(ZarvDistUnit, ReducersHoldForTheirPeriodsAtTheirSteps) {
  const std::vector<float> x = sine(97.0, 0.6, 3000);
  const struct {
    float type, drive, period, levels;
  } cases[] = {
      {8.0f, 36.0f, 61.0f, 0.0f},       // downsample
      {5.0f, 36.0f, 25.0f, 5.656854f},  // bitcrush
      {5.0f, 0.0f, 1.0f, 4096.0f},
      {8.0f, 18.0f, 31.0f, 0.0f},
  };
  for (const auto& c : cases) {
    const std::vector<float> want = after_shaper(held_reference(x, c.period, c.levels), x, 20000.0f);
    const std::vector<float> got = run_dist(dist_settings(c.type, c.drive), {x, x}).left;
    for (std::size_t i = 0; i < x.size(); ++i) {
      ASSERT_NEAR(got[i], want[i], 2e-6f) << "type " << c.type << " at " << c.drive << " dB, frame " << i;
    }
  }
}

TEST(ZarvDistUnit, ThePreFilterKeepsItsLowBandFromTheShaper) {
  const std::vector<float> x = sine(50.0, 0.5, 24000);
  const auto level_db = [&](float pre) {
    const Stereo y = run_dist(dist_settings(2.0f, 36.0f, 20000.0f, 1.0f, pre), {x, x});
    return 20.0 * std::log10(std::abs(gain_at(x, y.left, 50.0, 9600)));
  };
  // At 500 Hz the 50 Hz tone passes unshaped, beside the small high-passed part H x, which
  // the drive lifts by g / sqrt(g) (it stays below the clip) and the tracker T shapes:
  // 1 - H + sqrt(g) H T.
  const BiquadCoeffs64 hp = design_biquad64(BiquadKind::HighPass, kRate, 500.0, 0.70710678118654752, 0.0);
  const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * 50.0 / kRate);
  const std::complex<double> h = (hp.b0 + hp.b1 * z + hp.b2 * z * z) / (1.0 + hp.a1 * z + hp.a2 * z * z);
  const double c = 1.0 - std::exp(-75.39822 / kRate);
  const std::complex<double> tracker = (1.0 - c) * (1.0 - z) / (1.0 - (1.0 - c) * z);
  EXPECT_NEAR(level_db(500.0f), 20.0 * std::log10(std::abs(1.0 - h + std::sqrt(63.0957) * h * tracker)), 0.05);
  // All of it shaped: the fundamental of the clipped sine, levelled by 1 / sqrt(g).
  double a1 = 0.0;
  for (int i = 0; i < 4800; ++i) {
    const double t = 2.0 * std::numbers::pi * i / 4800.0;
    a1 += std::clamp(63.0957 * 0.5 * std::sin(t), -1.0, 1.0) * std::sin(t) * 2.0 / 4800.0;
  }
  EXPECT_NEAR(level_db(20.0f), 20.0 * std::log10(a1 / std::sqrt(63.0957) / 0.5 * std::abs(tracker)), 0.05);
  // 25 Hz and below bypass the pre filter entirely.
  const Stereo bypass = run_dist(dist_settings(1.0f, 12.0f, 20000.0f, 1.0f, 25.0f), {x, x});
  EXPECT_EQ(bypass.left, run_dist(dist_settings(1.0f, 12.0f), {x, x}).left);
}

TEST(ZarvDistUnit, SilenceMixAndBlockSizes) {
  const std::vector<float> zeros(4800, 0.0f);
  for (float type = 0.0f; type <= 10.0f; type += 1.0f) {
    for (const float v : run_dist(dist_settings(type, 24.0f, 5000.0f, 1.0f, 300.0f, 1.0f), {zeros, zeros}).left) {
      ASSERT_EQ(v, 0.0f) << type;
    }
  }
  const std::vector<float> x = noise(2000, 0.8f, 7), xr = noise(2000, 0.8f, 9);
  const Stereo dry = run_dist(dist_settings(3.0f, 30.0f, 900.0f, 0.0f, 400.0f, 0.6f), {x, xr});
  EXPECT_EQ(dry.left, x);
  EXPECT_EQ(dry.right, xr);
  // The unit has no per-call ramps: any split of the signal gives the same bits.
  for (const float type : {1.0f, 8.0f}) {
    const std::vector<float> s = dist_settings(type, 20.0f, 6000.0f, 0.8f, 300.0f, 0.7f);
    const Stereo whole = run_dist(s, {x, xr}, 64);
    for (const std::size_t step : {1u, 7u, 16u}) {
      const Stereo y = run_dist(s, {x, xr}, step);
      EXPECT_EQ(y.left, whole.left) << step;
      EXPECT_EQ(y.right, whole.right) << step;
    }
  }
}

TEST(ZarvDistUnit, DynamicsScaleTheWetBetweenAFiftiethAndEightTimes) {
  const struct {
    float type, drive, tone, amplitude, hz, scale;
  } cases[] = {
      {7.0f, 36.0f, 20000.0f, 1e-3f, 200.0f, 0.05f},  // quiet in, a louder fold out
      {2.0f, 0.0f, 500.0f, 0.5f, 15000.0f, 8.0f},     // the tone filter takes nearly everything
  };
  for (const auto& c : cases) {
    const std::vector<float> x = sine(c.hz, c.amplitude, 9600);
    const Stereo plain = run_dist(dist_settings(c.type, c.drive, c.tone), {x, x});
    const Stereo dyn = run_dist(dist_settings(c.type, c.drive, c.tone, 1.0f, 20.0f, 1.0f), {x, x});
    for (std::size_t i = 4800; i < x.size(); ++i) {
      if (std::fabs(plain.left[i]) < 1e-7f) continue;
      ASSERT_NEAR(dyn.left[i] / plain.left[i], c.scale, 1e-3f * c.scale) << c.type << " frame " << i;
    }
  }
}

TEST(ZarvDistUnit, VectorShapersGiveTheScalarBitsNearTheSaturatorCurves) {
  std::vector<float> in;
  for (int i = -2000; i <= 2000; ++i) in.push_back(static_cast<float>(i) * 0.0037f);
  in.push_back(1e-30f);
  in.push_back(-3e4f);
  for (std::uint64_t type = 0; type <= 10; ++type) {
    const DistDrive d = dist_drive(9.0f);
    std::vector<float> scalar(in.size());
    dist_shape_block_scalar(type, d, in.data(), scalar.data(), in.size());
    for (const SimdPath path : testing::simd_paths(SimdPath::Sse2)) {
      testing::SimdPathScope scope(path);
      for (const std::size_t n : {in.size(), std::size_t{13}}) {
        std::vector<float> vec(n);
        dist_shape_block(type, d, in.data(), vec.data(), n);
        for (std::size_t i = 0; i < n; ++i) ASSERT_EQ(vec[i], scalar[i]) << type << " at " << in[i];
      }
    }
    if (type > 3) continue;
    for (std::size_t i = 0; i < in.size(); ++i) {
      const float want = saturation_curve(static_cast<std::uint8_t>(type), in[i] * d.gain) * d.comp;
      // A few ulp, of 1 where the curve's subtraction cancels near 0.
      ASSERT_NEAR(scalar[i], want, 4e-7f * std::fmax(std::fabs(want), 0.25f)) << type << " at " << in[i];
    }
  }
}

TEST(ZarvDistUnit, EveryVectorPathGivesTheScalarBits) {
  const std::vector<float> x = noise(3000, 0.7f, 3), xr = noise(3000, 0.4f, 5);
  for (const float type : {1.0f, 3.0f, 7.0f}) {
    const std::vector<float> s = dist_settings(type, 22.0f, 8000.0f, 0.9f, 150.0f, 0.6f);
    Stereo scalar;
    {
      testing::SimdPathScope scope(SimdPath::Scalar);
      scalar = run_dist(s, {x, xr}, 13);
    }
    for (const SimdPath path : testing::simd_paths(SimdPath::Sse2)) {
      testing::SimdPathScope scope(path);
      const Stereo y = run_dist(s, {x, xr}, 13);
      EXPECT_EQ(y.left, scalar.left) << type;
      EXPECT_EQ(y.right, scalar.right) << type;
    }
  }
}

}  // namespace dist_unit_test
}  // namespace brovane::zarv
