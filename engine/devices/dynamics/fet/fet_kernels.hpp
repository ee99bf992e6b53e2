#pragma once
// The FET compressor's element-wise passes: drive, level and gain computer, and the colour
// stage, four frames at a time (the group forms the device's fused loop inlines, and block
// forms over runs), each with a `_scalar` twin that gives the same bits. The envelope and
// the DC blockers are the only sequential passes. Every element-wise pass computes the
// same function of its inputs wherever a chunk begins, so the output does not depend on
// the block size.
#include <cstddef>

#include "engine/devices/dynamics/classic_kernels.hpp"
#include "engine/dsp/kernels/level_kernels.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"

namespace brovane::fet_kernels {

inline constexpr float kThresholdDb = -10.0f;
// The colour stage runs 2 dB down: the drive scales by 1 / 1.2589254, the output back.
inline constexpr float kColourHeadroom = 1.2589254f;
inline constexpr float kColourFootroom = 1.0f / 1.2589254f;

// ---- groups of four frames ----

// The all-mode characteristic: a 4:1 stage with a 10 dB knee 3 dB below the threshold
// plus 0.37 of an unlimited stage with a 6 dB knee 3 dB above it.
[[gnu::always_inline]] inline simd::f32x4 all_mode_target4(simd::f32x4 over) {
  using namespace simd;
  const f32x4 first = classic_kernels::soft_knee4(over + splat(3.0f), splat(0.75f), splat(10.0f));
  const f32x4 second = classic_kernels::soft_knee4(over - splat(3.0f), splat(1.0f), splat(6.0f));
  return first + splat(0.37f) * second;
}

// Drive (input x input gain) into dl and dr, their stereo level into level, and the
// target reduction in dB as the result. all_on: some frame's all-mode amount is above 0.
[[gnu::always_inline]] inline simd::f32x4 target4(simd::f32x4 xl, simd::f32x4 xr,
                                                  simd::f32x4 input_gain, simd::f32x4 slope,
                                                  simd::f32x4 knee, simd::f32x4 all, bool all_on,
                                                  simd::f32x4& dl, simd::f32x4& dr,
                                                  simd::f32x4& level) {
  using namespace simd;
  dl = xl * input_gain;
  dr = xr * input_gain;
  level = classic_kernels::stereo_level4(dl, dr);
  const f32x4 over = kernels::db_from_gain4(vmax(level, splat(kLevelFloor))) - splat(kThresholdDb);
  f32x4 t = classic_kernels::soft_knee4(over, slope, knee);
  if (all_on) t = all > splat(0.0f) ? t + (all_mode_target4(over) - t) * all : t;
  return t;
}

// The colour stage's per-frame factors from the reduction and the all-mode amount: the
// bias b, tanh(b), the input factor H x 10^(-env / 20) / 1.2589254 and the output factor
// 1.2589254 / (H (1 - tanh(b)^2)), H the drive. With one all-mode amount for the run,
// `bias` and `tanh_bias` come in as constants (fixed_bias).
struct ColourFactors {
  simd::f32x4 bias, tanh_bias, in, out;
};

[[gnu::always_inline]] inline ColourFactors colour_factors4(simd::f32x4 env, simd::f32x4 all,
                                                            bool fixed_bias, simd::f32x4 bias,
                                                            simd::f32x4 tanh_bias) {
  using namespace simd;
  const f32x4 gain = kernels::exp2_nonpos4(env * splat(-kernels::kDbToLog2));
  const f32x4 drive = splat(0.5f) * all + vmin(splat(0.035f) * env + splat(0.12f), splat(0.9f));
  if (!fixed_bias) {
    bias = splat(0.08f) * all + splat(0.12f);
    tanh_bias = kernels::tanh4(bias);
  }
  const f32x4 in = gain * splat(kColourFootroom) * drive;
  const f32x4 out = splat(kColourHeadroom) / (drive * (splat(1.0f) - tanh_bias * tanh_bias));
  return {bias, tanh_bias, in, out};
}

[[gnu::always_inline]] inline simd::f32x4 colour4(simd::f32x4 d, const ColourFactors& c) {
  return (kernels::tanh_split4(c.bias + c.in * d) - c.tanh_bias) * c.out;
}

// The bias 0.08 A + 0.12 of one all-mode amount.
inline float colour_bias(float all) { return 0.08f * all + 0.12f; }

// ---- runs ----

// The gliding values of one chunk, one per frame.
struct Glides {
  const float* input_gain;
  const float* slope;
  const float* knee;
  const float* all;  // all-mode amount
};

// target4 over m frames.
void target_block(const float* left, const float* right, const Glides& g, bool all_on,
                  float* drive_l, float* drive_r, float* level, float* target, std::size_t m);
void target_block_scalar(const float* left, const float* right, const Glides& g, bool all_on,
                         float* drive_l, float* drive_r, float* level, float* target,
                         std::size_t m);

// The colour stage in place on m driven frames, from the reduction after each frame and
// the all-mode amount. all_constant: every frame has the same all-mode amount.
void colour_block(float* drive_l, float* drive_r, const float* env, const float* all,
                  bool all_constant, std::size_t m);
void colour_block_scalar(float* drive_l, float* drive_r, const float* env, const float* all,
                         std::size_t m);

// The colour amount clamp((H - 0.12) / 1.28, 0, 1) of a frame with this reduction and
// all-mode amount.
float colour_amount(float env, float all);

}  // namespace brovane::fet_kernels
