#include "engine/devices/dynamics/fet/fet_kernels.hpp"

#include <initializer_list>

#include "engine/devices/dynamics/classic_kernels.hpp"
#include "engine/dsp/kernels/level_kernels.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"

namespace brovane::fet_kernels {
namespace {

using namespace simd;
using namespace classic_kernels;

constexpr float kThresholdDb = -10.0f;
constexpr float kColourHeadroom = 1.2589254f;  // the colour stage runs 2 dB down

[[gnu::always_inline]] inline f32x4 all_mode_target4(f32x4 over) {
  const f32x4 first = soft_knee4(over + splat(3.0f), splat(0.75f), splat(10.0f));
  const f32x4 second = soft_knee4(over - splat(3.0f), splat(1.0f), splat(6.0f));
  return first + splat(0.37f) * second;
}

inline float all_mode_target_scalar(float over) {
  const float first = soft_knee_scalar(over + 3.0f, 0.75f, 10.0f);
  const float second = soft_knee_scalar(over - 3.0f, 1.0f, 6.0f);
  return first + 0.37f * second;
}

[[gnu::always_inline]] inline f32x4 colour4(f32x4 d, f32x4 gain, f32x4 drive, f32x4 bias,
                                            f32x4 tanh_bias, f32x4 scale, f32x4 norm) {
  const f32x4 s = d * gain / splat(kColourHeadroom);
  return (kernels::tanh4(bias + drive * s) - tanh_bias) * scale / norm;
}

}  // namespace

void target_block(const float* left, const float* right, const Glides& g, bool all_on,
                  float* drive_l, float* drive_r, float* level, float* target, std::size_t m) {
  for (std::size_t i = 0; i < m; i += 4) {
    const f32x4 gi = load_at(g.input_gain, i, m);
    const f32x4 dl = load_at(left, i, m) * gi;
    const f32x4 dr = load_at(right, i, m) * gi;
    const f32x4 e = stereo_level4(dl, dr);
    const f32x4 over =
        kernels::db_from_gain4(vmax(e, splat(kLevelFloor))) - splat(kThresholdDb);
    f32x4 t = soft_knee4(over, load_at(g.slope, i, m), load_at(g.knee, i, m));
    if (all_on) {
      const f32x4 a = load_at(g.all, i, m);
      t = a > splat(0.0f) ? t + (all_mode_target4(over) - t) * a : t;
    }
    store_at(drive_l, i, m, dl);
    store_at(drive_r, i, m, dr);
    store_at(level, i, m, e);
    store_at(target, i, m, t);
  }
}

void target_block_scalar(const float* left, const float* right, const Glides& g, bool all_on,
                         float* drive_l, float* drive_r, float* level, float* target,
                         std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) {
    const float dl = left[i] * g.input_gain[i];
    const float dr = right[i] * g.input_gain[i];
    const float e = stereo_level_scalar(dl, dr);
    const float over = kernels::db_from_gain_scalar(smax(e, kLevelFloor)) - kThresholdDb;
    float t = soft_knee_scalar(over, g.slope[i], g.knee[i]);
    const float a = g.all[i];
    if (all_on && a > 0.0f) t = t + (all_mode_target_scalar(over) - t) * a;
    drive_l[i] = dl;
    drive_r[i] = dr;
    level[i] = e;
    target[i] = t;
  }
}

void colour_block(float* drive_l, float* drive_r, const float* env, const float* all,
                  bool all_constant, std::size_t m) {
  // One all-mode amount: its bias and the bias's tanh are constants.
  const f32x4 bias0 = splat(0.08f * all[0] + 0.12f);
  const f32x4 tanh_bias0 = splat(kernels::tanh_scalar(bias0[0]));
  for (std::size_t i = 0; i < m; i += 4) {
    const f32x4 e = load_at(env, i, m);
    const f32x4 a = load_at(all, i, m);
    const f32x4 gain = kernels::exp2_nonpos4(e * splat(-kernels::kDbToLog2));
    const f32x4 drive = splat(0.5f) * a + vmin(splat(0.035f) * e + splat(0.12f), splat(0.9f));
    const f32x4 bias = all_constant ? bias0 : splat(0.08f) * a + splat(0.12f);
    const f32x4 tanh_bias = all_constant ? tanh_bias0 : kernels::tanh4(bias);
    const f32x4 scale = splat(kColourHeadroom) / drive;
    const f32x4 norm = splat(1.0f) - tanh_bias * tanh_bias;
    store_at(drive_l, i, m,
             colour4(load_at(drive_l, i, m), gain, drive, bias, tanh_bias, scale, norm));
    store_at(drive_r, i, m,
             colour4(load_at(drive_r, i, m), gain, drive, bias, tanh_bias, scale, norm));
  }
}

void colour_block_scalar(float* drive_l, float* drive_r, const float* env, const float* all,
                         std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) {
    const float e = env[i];
    const float a = all[i];
    const float gain = kernels::exp2_nonpos_scalar(e * -kernels::kDbToLog2);
    const float drive = 0.5f * a + smin(0.035f * e + 0.12f, 0.9f);
    const float bias = 0.08f * a + 0.12f;
    const float tanh_bias = kernels::tanh_scalar(bias);
    const float scale = kColourHeadroom / drive;
    const float norm = 1.0f - tanh_bias * tanh_bias;
    for (float* d : {drive_l + i, drive_r + i}) {
      const float s = *d * gain / kColourHeadroom;
      *d = (kernels::tanh_scalar(bias + drive * s) - tanh_bias) * scale / norm;
    }
  }
}

float colour_amount(float env, float all) {
  const float drive = 0.5f * all + smin(0.035f * env + 0.12f, 0.9f);
  return smin(smax((drive - 0.12f) / 1.28f, 0.0f), 1.0f);
}

}  // namespace brovane::fet_kernels
