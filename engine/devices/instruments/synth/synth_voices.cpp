/*
 * Runs the envelope, oscillator and low-pass of four voices at a time and adds their sum to the
 * output, once with vectors and once with plain loops that follow the same arithmetic. Each sample
 * first moves the envelope and stage, then reads the oscillator at the current phase, filters it
 * and scales it by level, velocity and gain. SynthVoices carries the state between calls, so a
 * block may be rendered in several runs.
 */
#include "engine/devices/instruments/synth/synth_voices.hpp"

#include <cstring>

#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {
namespace {

using simd::f32x4;
using simd::i32x4;
using simd::splat;
using simd::splat_i;

// The polynomial band-limited step at phase t for a step of width 1 / inverse.
f32x4 blep4(f32x4 t, f32x4 increment, f32x4 inverse) {
  const f32x4 u = t * inverse;
  // rise goes from -1 at t = 0 to 0 at t = increment; fall is (w + 1) squared, from 0 one
  // increment before the wrap to 1 at it. Subtracted from a saw, they make its jump from 1 to -1
  // meet at 0 from both sides.
  const f32x4 rise = splat(2.0f) * u - u * u - splat(1.0f);
  const f32x4 w = (t - splat(1.0f)) * inverse;
  const f32x4 fall = w * w + splat(2.0f) * w + splat(1.0f);
  const f32x4 tail = t > splat(1.0f) - increment ? fall : splat(0.0f);
  return t < increment ? rise : tail;
}
float blep_scalar(float t, float increment, float inverse) {
  const float u = t * inverse;
  const float rise = 2.0f * u - u * u - 1.0f;
  const float w = (t - 1.0f) * inverse;
  const float fall = w * w + 2.0f * w + 1.0f;
  const float tail = t > 1.0f - increment ? fall : 0.0f;
  return t < increment ? rise : tail;
}

f32x4 oscillator4(std::uint8_t wave, f32x4 phase, f32x4 increment, f32x4 inverse) {
  switch (wave) {
    case 0:
      return splat(2.0f) * phase - splat(1.0f) - blep4(phase, increment, inverse);
    case 1: {
      // The square steps up at phase 0 and down at 0.5. Shifting by half a cycle puts the downward
      // step at 0, where the same correction applies with its sign turned.
      const f32x4 half = phase + splat(0.5f);
      const f32x4 shifted = half >= splat(1.0f) ? half - splat(1.0f) : half;
      const f32x4 level = phase < splat(0.5f) ? splat(1.0f) : splat(-1.0f);
      return level + blep4(phase, increment, inverse) - blep4(shifted, increment, inverse);
    }
    case 2:
      return kernels::sin_2pi4(phase);
    // Wave numbers from 3 up all give the triangle: 1 at phase 0, -1 at phase 0.5.
    default:
      return splat(-1.0f) + splat(4.0f) * simd::vabs(phase - splat(0.5f));
  }
}
float oscillator_scalar(std::uint8_t wave, float phase, float increment, float inverse) {
  switch (wave) {
    case 0:
      return 2.0f * phase - 1.0f - blep_scalar(phase, increment, inverse);
    case 1: {
      const float half = phase + 0.5f;
      const float shifted = half >= 1.0f ? half - 1.0f : half;
      const float level = phase < 0.5f ? 1.0f : -1.0f;
      return level + blep_scalar(phase, increment, inverse) - blep_scalar(shifted, increment, inverse);
    }
    case 2:
      return kernels::sin_2pi_scalar(phase);
    default:
      return -1.0f + 4.0f * simd::sabs(phase - 0.5f);
  }
}

f32x4 floor_nonneg4(f32x4 x) { return __builtin_convertvector(__builtin_convertvector(x, i32x4), f32x4); }

}  // namespace

void synth_render_group(SynthVoices& v, std::size_t g, const SynthShape& s, float* out, std::size_t n) {
  const std::size_t k = 4 * g;
  f32x4 phase = simd::load4(&v.phase[k]);
  const f32x4 inc = simd::load4(&v.increment[k]);
  const f32x4 inv = simd::load4(&v.inverse[k]);
  f32x4 level = simd::load4(&v.level[k]);
  const f32x4 vel_gain = simd::load4(&v.velocity[k]) * splat(s.gain);
  i32x4 stage;
  std::memcpy(&stage, &v.stage[k], sizeof stage);
  const f32x4 b0 = simd::load4(&v.b0[k]), b1 = simd::load4(&v.b1[k]), b2 = simd::load4(&v.b2[k]);
  const f32x4 a1 = simd::load4(&v.a1[k]), a2 = simd::load4(&v.a2[k]);
  f32x4 z1 = simd::load4(&v.z1[k]), z2 = simd::load4(&v.z2[k]);
  const f32x4 sustain = splat(s.sustain);
  for (std::size_t i = 0; i < n; ++i) {
    // Notes start only between runs, so once all four voices are idle the rest of this run stays
    // as it is.
    if (simd::all_lanes(stage == splat_i(kIdle))) break;
    // Envelope: each stage's next level, then the stage's own pick.
    const f32x4 attack = level + splat(s.attack_step);
    const i32x4 attack_done = attack >= splat(1.0f);
    const f32x4 decay = sustain + (level - sustain) * splat(s.decay_coeff);
    const i32x4 decay_done = simd::vabs(decay - sustain) < splat(0.001f);
    const f32x4 release = level * splat(s.release_coeff);
    const i32x4 release_done = release < splat(1e-4f);
    // The masks come from the stage before this sample, so a voice changes stage at most once per
    // sample.
    const i32x4 in_attack = stage == splat_i(kAttack);
    const i32x4 in_decay = stage == splat_i(kDecay);
    const i32x4 in_release = stage == splat_i(kRelease);
    level = in_attack ? (attack_done ? splat(1.0f) : attack) : level;
    level = in_decay ? decay : level;
    level = in_release ? release : level;
    stage = in_attack & attack_done ? splat_i(kDecay) : stage;
    // Sustain holds the level at which decay ended, within 0.001 of the target; a later change of
    // the sustain setting does not move a voice already there.
    stage = in_decay & decay_done ? splat_i(kSustain) : stage;
    // With the coefficient from synth_set, a release from level 1 gets here after about 1.33 times
    // release_ms (9.2 / 6.9).
    stage = in_release & release_done ? splat_i(kIdle) : stage;
    const i32x4 sounding = stage != splat_i(kIdle);

    const f32x4 x = oscillator4(s.wave, phase, inc, inv);
    phase += inc;
    phase = phase >= splat(1.0f) ? phase - floor_nonneg4(phase) : phase;
    const f32x4 y = b0 * x + z1;
    // z1 has to be updated before z2, because it needs the previous sample's z2.
    z1 = b1 * x - a1 * y + z2;
    z2 = b2 * x - a2 * y;
    const f32x4 add = sounding ? y * level * vel_gain : splat(0.0f);
    out[i] += (add[0] + add[1]) + (add[2] + add[3]);
  }
  simd::store4(&v.phase[k], phase);
  simd::store4(&v.level[k], level);
  std::memcpy(&v.stage[k], &stage, sizeof stage);
  simd::store4(&v.z1[k], z1);
  simd::store4(&v.z2[k], z2);
}

void synth_render_group_scalar(SynthVoices& v, std::size_t g, const SynthShape& s, float* out, std::size_t n) {
  const std::size_t k0 = 4 * g;
  for (std::size_t i = 0; i < n; ++i) {
    bool any = false;
    for (std::size_t k = k0; k < k0 + 4; ++k) any = any || v.stage[k] != kIdle;
    if (!any) break;
    float add[4];
    for (std::size_t j = 0; j < 4; ++j) {
      const std::size_t k = k0 + j;
      float& level = v.level[k];
      std::int32_t& stage = v.stage[k];
      const float attack = level + s.attack_step;
      const float decay = s.sustain + (level - s.sustain) * s.decay_coeff;
      const float release = level * s.release_coeff;
      // The chain tests the stage once, so a voice that ends its attack here starts to decay on
      // the next sample, as in the vector form.
      if (stage == kAttack) {
        level = attack >= 1.0f ? 1.0f : attack;
        if (attack >= 1.0f) stage = kDecay;
      } else if (stage == kDecay) {
        level = decay;
        if (simd::sabs(decay - s.sustain) < 0.001f) stage = kSustain;
      } else if (stage == kRelease) {
        level = release;
        if (release < 1e-4f) stage = kIdle;
      }
      const float x = oscillator_scalar(s.wave, v.phase[k], v.increment[k], v.inverse[k]);
      float phase = v.phase[k] + v.increment[k];
      if (phase >= 1.0f) phase -= static_cast<float>(static_cast<std::int32_t>(phase));
      v.phase[k] = phase;
      const float y = v.b0[k] * x + v.z1[k];
      v.z1[k] = v.b1[k] * x - v.a1[k] * y + v.z2[k];
      v.z2[k] = v.b2[k] * x - v.a2[k] * y;
      // Velocity and gain are multiplied first, as in the vector form, because another order can
      // round differently.
      add[j] = stage != kIdle ? y * level * (v.velocity[k] * s.gain) : 0.0f;
    }
    out[i] += (add[0] + add[1]) + (add[2] + add[3]);
  }
}

}  // namespace brovane
