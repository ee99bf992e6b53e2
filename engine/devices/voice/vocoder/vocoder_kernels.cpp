/*
 * Splits a voice and a carrier into bands, follows the voice's level in each band and imposes it
 * on the carrier, with oscillators that can supply that carrier. The passes copy state from the
 * bank or voice arrays into locals, run over the frames and store it back. Band gains are computed
 * from the carrier envelopes that earlier bank runs left behind, and the next bank run reads them
 * as constants. Vector and scalar paths keep the same order of operations, because a different
 * order would round differently.
 */
#include "engine/devices/voice/vocoder/vocoder_kernels.hpp"

#include <array>
#include <cmath>

#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::kernels {
namespace {

using simd::f32x4;
using simd::load4;
using simd::splat;
using simd::store4;

// Sizes the per-frame accumulators of both bank runs, so their `len` must not exceed it.
constexpr std::size_t kRun = 16;
constexpr std::size_t kLanes = 4;  // bands to a vector; SSE registers hold four floats

// Three band-pass sections of four bands in cascade, states held in registers.
struct Cascade4 {
  // One coefficient set serves every section of a band; only the states differ from section to
  // section.
  f32x4 b0, a1, a2;
  std::array<f32x4, kVocoderSections> s1, s2;

  Cascade4(const BandFilters& f, std::size_t at) {
    b0 = load4(&f.b0[at]);
    a1 = load4(&f.a1[at]);
    a2 = load4(&f.a2[at]);
    for (std::size_t k = 0; k < kVocoderSections; ++k) {
      s1[k] = load4(&f.s1[k][at]);
      s2[k] = load4(&f.s2[k][at]);
    }
  }
  // Coefficients are not written back, since run() changes nothing but the states.
  void store(BandFilters& f, std::size_t at) const {
    for (std::size_t k = 0; k < kVocoderSections; ++k) {
      store4(&f.s1[k][at], s1[k]);
      store4(&f.s2[k][at], s2[k]);
    }
  }
  // Transposed direct form II with b1 = 0 and b2 = -b0, which is why only b0 is kept and why DC is
  // cancelled. From zero states an input of 1 gives y = b0 and leaves s1 = -a1 b0 and s2 = -b0 -
  // a2 b0. s1 must be updated before s2, as it needs the old s2.
  f32x4 run(f32x4 x) {
    for (std::size_t k = 0; k < kVocoderSections; ++k) {
      const f32x4 bx = b0 * x;
      const f32x4 y = bx + s1[k];
      s1[k] = s2[k] - a1 * y;
      s2[k] = -bx - a2 * y;
      x = y;
    }
    return x;
  }
};

// The arithmetic of Cascade4::run for one band, updating the states in the bank itself instead of
// in local copies.
float cascade_scalar(BandFilters& f, std::size_t band, float x) {
  for (std::size_t k = 0; k < kVocoderSections; ++k) {
    const float bx = f.b0[band] * x;
    const float y = bx + f.s1[k][band];
    f.s1[k][band] = f.s2[k][band] - f.a1[band] * y;
    f.s2[k][band] = -bx - f.a2[band] * y;
    x = y;
  }
  return x;
}

// The sum of n lanes in lane order.
float lane_sum_scalar(const float* lanes, std::size_t n) {
  // The first lane is read before the loop test, so n must be at least 1.
  float s = lanes[0];
  for (std::size_t k = 1; k < n; ++k) s += lanes[k];
  return s;
}
// Vectors of four bands covering the first `bands`.
std::size_t quads(std::size_t bands) { return (bands + kLanes - 1) / kLanes; }

// The brackets fix the order used by lane_sum_scalar; adding the lanes in pairs could change the
// last bits.
float lane_sum4(f32x4 v) { return ((v[0] + v[1]) + v[2]) + v[3]; }

}  // namespace

// The outer loop takes four bands and the inner one the frames, so a group's states are loaded and
// stored once per call. With 18 bands quads() gives 5, and 20 lanes are processed.
void vocoder_bank_run(VocoderBands& bank, std::size_t bands, const float* m,
                      const float* carrier, std::size_t len, const BankRates& rates, bool freeze,
                      float* wet_left, float* wet_right) {
  // Each frame keeps four separate lane sums across the groups; they are joined only after the
  // last group.
  std::array<f32x4, kRun> acc_l, acc_r;
  acc_l.fill(splat(0.0f));
  acc_r.fill(splat(0.0f));
  const f32x4 attack = splat(rates.attack), release = splat(rates.release);
  const f32x4 carrier_release = splat(rates.carrier_release);
  for (std::size_t at = 0; at < quads(bands) * kLanes; at += kLanes) {
    Cascade4 analysis(bank.analysis, at), synthesis(bank.synthesis, at);
    f32x4 voice_env = load4(&bank.voice_env[at]);
    f32x4 carrier_env = load4(&bank.carrier_env[at]);
    f32x4 peak = load4(&bank.peak[at]);
    const f32x4 gain = load4(&bank.gain[at]);
    const f32x4 pan_l = load4(&bank.pan_left[at]), pan_r = load4(&bank.pan_right[at]);
    for (std::size_t i = 0; i < len; ++i) {
      // While frozen the analysis filters do not advance and voice_env holds, so the carrier keeps
      // the last spectral shape of the voice.
      if (!freeze) {
        const f32x4 y = simd::vabs(analysis.run(splat(m[i])));
        // A one-pole follower whose coefficient depends on direction: from 0.2 towards 1.0 with an
        // attack of 0.5 it moves to 0.6.
        voice_env += (y - voice_env) * (y > voice_env ? attack : release);
      }
      const f32x4 z = synthesis.run(splat(carrier[i]));
      const f32x4 az = simd::vabs(z);
      // The carrier envelope takes a rise at once and only its fall is smoothed: from 1.0 with az
      // = 0.5 and a coefficient of 0.1 it becomes 0.95.
      carrier_env = az > carrier_env ? az : carrier_env + (az - carrier_env) * carrier_release;
      const f32x4 out = z * voice_env * gain;
      // The peak carries over from the bank and can only grow here; lowering it is left to the
      // caller.
      peak = simd::vmax(simd::vabs(out), peak);
      acc_l[i] += out * pan_l;
      acc_r[i] += out * pan_r;
    }
    if (!freeze) analysis.store(bank.analysis, at);
    synthesis.store(bank.synthesis, at);
    store4(&bank.voice_env[at], voice_env);
    store4(&bank.carrier_env[at], carrier_env);
    store4(&bank.peak[at], peak);
  }
  for (std::size_t i = 0; i < len; ++i) {
    wet_left[i] = lane_sum4(acc_l[i]);
    wet_right[i] = lane_sum4(acc_r[i]);
  }
}

void vocoder_bank_run_scalar(VocoderBands& bank, std::size_t bands, const float* m,
                             const float* carrier, std::size_t len, const BankRates& rates,
                             bool freeze, float* wet_left, float* wet_right) {
  // Sums are kept by lane, not in one total, to copy the vector rounding: with 8 bands, lane 0
  // holds band 0 plus band 4 before the lanes are added together.
  std::array<std::array<float, kLanes>, kRun> acc_l{}, acc_r{};
  for (std::size_t g = 0; g < quads(bands); ++g) {
    for (std::size_t lane = 0; lane < kLanes; ++lane) {
      const std::size_t b = g * kLanes + lane;
      for (std::size_t i = 0; i < len; ++i) {
        if (!freeze) {
          const float y = simd::sabs(cascade_scalar(bank.analysis, b, m[i]));
          const float env = bank.voice_env[b];
          bank.voice_env[b] = env + (y - env) * (y > env ? rates.attack : rates.release);
        }
        const float z = cascade_scalar(bank.synthesis, b, carrier[i]);
        const float az = simd::sabs(z);
        const float cenv = bank.carrier_env[b];
        bank.carrier_env[b] = az > cenv ? az : cenv + (az - cenv) * rates.carrier_release;
        // The envelope is read after this frame's update, as in the vector loop.
        const float out = z * bank.voice_env[b] * bank.gain[b];
        bank.peak[b] = simd::smax(simd::sabs(out), bank.peak[b]);
        acc_l[i][lane] += out * bank.pan_left[b];
        acc_r[i][lane] += out * bank.pan_right[b];
      }
    }
  }
  for (std::size_t i = 0; i < len; ++i) {
    wet_left[i] = lane_sum_scalar(acc_l[i].data(), kLanes);
    wet_right[i] = lane_sum_scalar(acc_r[i].data(), kLanes);
  }
}

namespace {

// 2p - 1 less the polyBLEP residual at the wrap, with t from the reciprocal increment.
f32x4 saw4(f32x4 p, f32x4 d, f32x4 inv_d) {
  const f32x4 one = splat(1.0f);
  const f32x4 t1 = p * inv_d;
  // Equals -(1 - t1)^2 and applies within one increment after the wrap. At p = 0 it is -1, so the
  // saw gives -1 + 1 = 0; at p = d it has faded to 0.
  const f32x4 rise = splat(2.0f) * t1 - t1 * t1 - one;
  // t2 climbs from 0 at p = 1 - d to 1 at p = 1, where the saw gives 1 - 1 = 0 and so meets the
  // value on the other side of the wrap.
  const f32x4 t2 = (p - one) * inv_d + one;
  const f32x4 fall = t2 * t2;
  // The two windows stay apart as long as d is below 0.5; vocoder_control_voices caps increments
  // at 0.45.
  const f32x4 blep = p < d ? rise : (p > one - d ? fall : splat(0.0f));
  return splat(2.0f) * p - one - blep;
}

float saw_scalar(float p, float d, float inv_d) {
  const float t1 = p * inv_d;
  const float rise = 2.0f * t1 - t1 * t1 - 1.0f;
  const float t2 = (p - 1.0f) * inv_d + 1.0f;
  const float fall = t2 * t2;
  const float blep = p < d ? rise : (p > 1.0f - d ? fall : 0.0f);
  return 2.0f * p - 1.0f - blep;
}

// The second phase of the square (half a cycle on) and the pulse (a tenth on).
f32x4 shifted4(f32x4 p, float shift) {
  const f32x4 q = p + splat(shift);
  // Wraps the shifted phase back below 1: p = 0.7 with a shift of 0.5 reaches 1.2 and gives 0.7 -
  // 0.5 = 0.2.
  return q >= splat(1.0f) ? p - splat(1.0f - shift) : q;
}
float shifted_scalar(float p, float shift) {
  const float q = p + shift;
  return q >= 1.0f ? p - (1.0f - shift) : q;
}

f32x4 wave4(std::uint32_t wave, f32x4 p, f32x4 d, f32x4 inv_d) {
  const f32x4 saw = saw4(p, d, inv_d);
  // The ramps cancel and leave a two-level wave: -0.5 in the first half of the cycle and 0.5 in
  // the second, away from the smoothed edges.
  if (wave == 1) return splat(0.5f) * (saw - saw4(shifted4(p, 0.5f), d, inv_d));
  // Away from the edges this is -0.17 for nine tenths of the cycle and 1.53 for the last tenth,
  // which averages to 0.
  if (wave == 2) return splat(0.85f) * (saw - saw4(shifted4(p, 0.1f), d, inv_d));
  return saw;
}
float wave_scalar(std::uint32_t wave, float p, float d, float inv_d) {
  const float saw = saw_scalar(p, d, inv_d);
  if (wave == 1) return 0.5f * (saw - saw_scalar(shifted_scalar(p, 0.5f), d, inv_d));
  if (wave == 2) return 0.85f * (saw - saw_scalar(shifted_scalar(p, 0.1f), d, inv_d));
  return saw;
}

// Voices 0-3 and 4-7 each in one vector.
constexpr std::size_t kHalves = kCarrierVoices / 4;

}  // namespace

// Levels and increments stay constant for the whole call, and only phases are written back.
// `unison` must not exceed kMaxUnison, the size of the local arrays.
void carrier_synth_run(CarrierVoices& v, std::size_t unison, std::uint32_t wave, float gain,
                       float* out, std::size_t len) {
  const f32x4 one = splat(1.0f), zero = splat(0.0f);
  f32x4 level[kHalves];
  simd::i32x4 active[kHalves];
  f32x4 phase[kMaxUnison][kHalves], inc[kMaxUnison][kHalves], inv[kMaxUnison][kHalves];
  for (std::size_t h = 0; h < kHalves; ++h) {
    level[h] = load4(&v.level[4 * h]);
    // An exact comparison; vocoder_control_voices sets a faded voice to exactly 0 so that it drops
    // out here.
    active[h] = level[h] != zero;
    for (std::size_t j = 0; j < unison; ++j) {
      phase[j][h] = load4(&v.phase[j][4 * h]);
      inc[j][h] = load4(&v.increment[j][4 * h]);
      inv[j][h] = load4(&v.inv_increment[j][4 * h]);
    }
  }
  for (std::size_t i = 0; i < len; ++i) {
    f32x4 voice[kHalves];
    for (std::size_t h = 0; h < kHalves; ++h) {
      f32x4 osc = zero;
      for (std::size_t j = 0; j < unison; ++j) {
        osc += wave4(wave, phase[j][h], inc[j][h], inv[j][h]);
        const f32x4 next = phase[j][h] + inc[j][h];
        // One subtraction is enough because phases stay below 1 and increments are at most 0.45:
        // 0.9 + 0.45 = 1.35 wraps to 0.35.
        phase[j][h] = active[h] ? (next >= one ? next - one : next) : phase[j][h];
      }
      // The oscillator sum is replaced by zero before the product, because an infinity or NaN in a
      // silent lane times level 0 would be NaN and spoil the mix.
      voice[h] = level[h] * (active[h] ? osc : zero);
    }
    float sum = voice[0][0];
    for (std::size_t k = 1; k < kCarrierVoices; ++k) sum += voice[k / 4][k % 4];
    out[i] = sum * gain;
  }
  for (std::size_t h = 0; h < kHalves; ++h) {
    for (std::size_t j = 0; j < unison; ++j) store4(&v.phase[j][4 * h], phase[j][h]);
  }
}

void carrier_synth_run_scalar(CarrierVoices& v, std::size_t unison, std::uint32_t wave,
                              float gain, float* out, std::size_t len) {
  for (std::size_t i = 0; i < len; ++i) {
    std::array<float, kCarrierVoices> sum{};
    for (std::size_t k = 0; k < kCarrierVoices; ++k) {
      // Skipping leaves the voice's sum at 0 and its phases untouched, which the vector path does
      // with its `active` mask.
      if (v.level[k] == 0.0f) continue;
      float osc = 0.0f;
      for (std::size_t j = 0; j < unison; ++j) {
        float& p = v.phase[j][k];
        osc += wave_scalar(wave, p, v.increment[j][k], v.inv_increment[j][k]);
        const float next = p + v.increment[j][k];
        p = next >= 1.0f ? next - 1.0f : next;
      }
      sum[k] = v.level[k] * osc;
    }
    out[i] = lane_sum_scalar(sum.data(), kCarrierVoices) * gain;
  }
}

void vocoder_band_gains(VocoderBands& bank, std::size_t bands, float clarity, float norm) {
  // Clarity sets how far the carrier is flattened. At 1 this factor is 1 and the gain divides by
  // the full envelope; at 0 the envelope's power is 1 and the divisor is a constant 0.08.
  const float s = std::pow(0.08f, 1.0f - clarity);
  const f32x4 floor = simd::splat(0.008f), y = simd::splat(clarity);
  const f32x4 scale = simd::splat(2.2f), n = simd::splat(norm), sv = simd::splat(s);
  for (std::size_t b = 0; b < quads(bands) * kLanes; b += 4) {
    // The floor bounds the gain of a silent carrier band: with clarity, tilt and norm at 1 it is
    // at most 2.2 / 0.008 = 275.
    const f32x4 env = simd::vmax(simd::load4(&bank.carrier_env[b]), floor);
    const f32x4 g = simd::load4(&bank.tilt[b]) * scale * n / (pow4(env, y) * sv);
    simd::store4(&bank.gain[b], g);
  }
}

void vocoder_band_gains_scalar(VocoderBands& bank, std::size_t bands, float clarity,
                               float norm) {
  const float s = std::pow(0.08f, 1.0f - clarity);
  for (std::size_t b = 0; b < quads(bands) * kLanes; ++b) {
    const float env = simd::smax(bank.carrier_env[b], 0.008f);
    bank.gain[b] = bank.tilt[b] * 2.2f * norm / (pow_scalar(env, clarity) * s);
  }
}

void settle_vocoder_bands(VocoderBands& bank) {
  auto settle = [](BandColumn& c) {
    // Goes over the full column, not just the bands in use, so states left from a larger band
    // count are settled too. The gains need no such pass, since they are computed afresh and not
    // fed back.
    for (std::size_t b = 0; b < kVocoderMaxBands; b += 4) {
      simd::store4(&c[b], settle_state4(simd::load4(&c[b])));
    }
  };
  for (BandFilters* f : {&bank.analysis, &bank.synthesis}) {
    for (std::size_t k = 0; k < kVocoderSections; ++k) {
      settle(f->s1[k]);
      settle(f->s2[k]);
    }
  }
  settle(bank.voice_env);
  settle(bank.carrier_env);
  settle(bank.peak);
}

}  // namespace brovane::kernels
