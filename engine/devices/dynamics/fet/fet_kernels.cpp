/*
 * Computes the compressor's reduction target and its colour stage, in vector form and as scalar
 * twins. The target pass multiplies the input by the input gain, measures the stereo level and
 * maps its overshoot to a reduction in dB. An envelope follower has to smooth that target before
 * the colour pass, which applies the reduction and the tanh to the driven samples in place.
 */
#include "engine/devices/dynamics/fet/fet_kernels.hpp"

#include <initializer_list>

namespace brovane::fet_kernels {

using namespace simd;
using classic_kernels::soft_knee_scalar;

namespace {

// Sums two curves with shifted thresholds, 3 dB below and 3 dB above the normal one: an overshoot
// of 10 enters the first as 13 and the second as 7.
float all_mode_target_scalar(float over) {
  const float first = soft_knee_scalar(over + 3.0f, 0.75f, 10.0f);
  const float second = soft_knee_scalar(over - 3.0f, 1.0f, 6.0f);
  return first + 0.37f * second;
}

}  // namespace

void target_block(const float* left, const float* right, const Glides& g, bool all_on,
                  float* drive_l, float* drive_r, float* level, float* target, std::size_t m) {
  for (std::size_t i = 0; i < m; i += 4) {
    f32x4 dl, dr, e;
    const f32x4 t = target4(load_at(left, i, m), load_at(right, i, m), load_at(g.input_gain, i, m),
                            load_at(g.slope, i, m), load_at(g.knee, i, m), load_at(g.all, i, m),
                            all_on, dl, dr, e);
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
    const float e = classic_kernels::stereo_level_scalar(dl, dr);
    const float over = kernels::db_from_gain_scalar(smax(e, kLevelFloor)) - kThresholdDb;
    float t = soft_knee_scalar(over, g.slope[i], g.knee[i]);
    const float a = g.all[i];
    // Blends from the ratio's own curve to the all-mode curve; an amount of 0 leaves t untouched.
    if (all_on && a > 0.0f) t = t + (all_mode_target_scalar(over) - t) * a;
    drive_l[i] = dl;
    drive_r[i] = dr;
    level[i] = e;
    target[i] = t;
  }
}

void colour_block(float* drive_l, float* drive_r, const float* env, const float* all,
                  bool all_constant, std::size_t m) {
  // Reads all[0] before the loop, so the array needs one value even when m is 0.
  const f32x4 bias = splat(colour_bias(all[0]));
  const f32x4 tanh_bias = splat(kernels::tanh_scalar(bias[0]));
  for (std::size_t i = 0; i < m; i += 4) {
    const ColourFactors c =
        colour_factors4(load_at(env, i, m), load_at(all, i, m), all_constant, bias, tanh_bias);
    store_at(drive_l, i, m, colour4(load_at(drive_l, i, m), c));
    store_at(drive_r, i, m, colour4(load_at(drive_r, i, m), c));
  }
}

void colour_block_scalar(float* drive_l, float* drive_r, const float* env, const float* all,
                         std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) {
    const float e = env[i];
    const float a = all[i];
    const float gain = kernels::exp2_nonpos_scalar(e * -kernels::kDbToLog2);
    // Grows with the reduction until the cap at about 22.3 dB: 10 dB gives 0.47, or 0.97 in full
    // all mode. For reductions from 0 up it stays at 0.12 or more, which keeps the division below
    // finite.
    const float drive = 0.5f * a + smin(0.035f * e + 0.12f, 0.9f);
    const float bias = colour_bias(a);
    const float tanh_bias = kernels::tanh_scalar(bias);
    const float in = gain * kColourFootroom * drive;
    // Divides by the drive and by the tanh's slope at the bias, so quiet signals keep the same
    // gain whatever the drive. Subtracting tanh_bias keeps silence at zero.
    const float out = kColourHeadroom / (drive * (1.0f - tanh_bias * tanh_bias));
    for (float* d : {drive_l + i, drive_r + i}) {
      *d = (kernels::tanh_scalar(bias + in * *d) - tanh_bias) * out;
    }
  }
}

float colour_amount(float env, float all) {
  const float drive = 0.5f * all + smin(0.035f * env + 0.12f, 0.9f);
  // Maps the drive range 0.12 to 1.4 onto 0 to 1, as 0.5 + 0.9 - 0.12 = 1.28.
  return smin(smax((drive - 0.12f) / 1.28f, 0.0f), 1.0f);
}

}  // namespace brovane::fet_kernels
