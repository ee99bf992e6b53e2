#include "engine/devices/voice/vocoder/vocoder_kernels.hpp"

#include <array>
#include <cmath>

#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::kernels {
namespace {

using simd::f32x4;
using simd::f32x8;
using simd::load8;
using simd::splat8;
using simd::store8;

constexpr std::size_t kRun = 16;
constexpr std::size_t kLanes = 8;

// Three band-pass sections of eight bands in cascade, states held in registers.
struct Cascade8 {
  f32x8 b0, a1, a2;
  std::array<f32x8, kVocoderSections> s1, s2;

  Cascade8(const BandFilters& f, std::size_t at) {
    b0 = load8(&f.b0[at]);
    a1 = load8(&f.a1[at]);
    a2 = load8(&f.a2[at]);
    for (std::size_t k = 0; k < kVocoderSections; ++k) {
      s1[k] = load8(&f.s1[k][at]);
      s2[k] = load8(&f.s2[k][at]);
    }
  }
  void store(BandFilters& f, std::size_t at) const {
    for (std::size_t k = 0; k < kVocoderSections; ++k) {
      store8(&f.s1[k][at], s1[k]);
      store8(&f.s2[k][at], s2[k]);
    }
  }
  f32x8 run(f32x8 x) {
    for (std::size_t k = 0; k < kVocoderSections; ++k) {
      const f32x8 bx = b0 * x;
      const f32x8 y = bx + s1[k];
      s1[k] = s2[k] - a1 * y;
      s2[k] = -bx - a2 * y;
      x = y;
    }
    return x;
  }
};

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

// The sum of a run's lanes in lane order, as lane_sum8 adds them.
float lane_sum_scalar(const float* lanes) {
  float s = lanes[0];
  for (std::size_t k = 1; k < kLanes; ++k) s += lanes[k];
  return s;
}

}  // namespace

void vocoder_bank_run(VocoderBands& bank, std::size_t groups, const float* m,
                      const float* carrier, std::size_t len, const BankRates& rates, bool freeze,
                      float* wet_left, float* wet_right) {
  std::array<f32x8, kRun> acc_l, acc_r;
  acc_l.fill(splat8(0.0f));
  acc_r.fill(splat8(0.0f));
  const f32x8 attack = splat8(rates.attack), release = splat8(rates.release);
  const f32x8 carrier_release = splat8(rates.carrier_release);
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t at = g * kLanes;
    Cascade8 analysis(bank.analysis, at), synthesis(bank.synthesis, at);
    f32x8 voice_env = load8(&bank.voice_env[at]);
    f32x8 carrier_env = load8(&bank.carrier_env[at]);
    f32x8 peak = load8(&bank.peak[at]);
    const f32x8 gain = load8(&bank.gain[at]);
    const f32x8 pan_l = load8(&bank.pan_left[at]), pan_r = load8(&bank.pan_right[at]);
    for (std::size_t i = 0; i < len; ++i) {
      if (!freeze) {
        const f32x8 y = simd::vabs8(analysis.run(splat8(m[i])));
        voice_env += (y - voice_env) * (y > voice_env ? attack : release);
      }
      const f32x8 z = synthesis.run(splat8(carrier[i]));
      const f32x8 az = simd::vabs8(z);
      carrier_env = az > carrier_env ? az : carrier_env + (az - carrier_env) * carrier_release;
      const f32x8 out = z * voice_env * gain;
      peak = simd::vmax8(simd::vabs8(out), peak);
      acc_l[i] += out * pan_l;
      acc_r[i] += out * pan_r;
    }
    if (!freeze) analysis.store(bank.analysis, at);
    synthesis.store(bank.synthesis, at);
    store8(&bank.voice_env[at], voice_env);
    store8(&bank.carrier_env[at], carrier_env);
    store8(&bank.peak[at], peak);
  }
  for (std::size_t i = 0; i < len; ++i) {
    wet_left[i] = simd::lane_sum8(acc_l[i]);
    wet_right[i] = simd::lane_sum8(acc_r[i]);
  }
}

void vocoder_bank_run_scalar(VocoderBands& bank, std::size_t groups, const float* m,
                             const float* carrier, std::size_t len, const BankRates& rates,
                             bool freeze, float* wet_left, float* wet_right) {
  std::array<std::array<float, kLanes>, kRun> acc_l{}, acc_r{};
  for (std::size_t g = 0; g < groups; ++g) {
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
        const float out = z * bank.voice_env[b] * bank.gain[b];
        bank.peak[b] = simd::smax(simd::sabs(out), bank.peak[b]);
        acc_l[i][lane] += out * bank.pan_left[b];
        acc_r[i][lane] += out * bank.pan_right[b];
      }
    }
  }
  for (std::size_t i = 0; i < len; ++i) {
    wet_left[i] = lane_sum_scalar(acc_l[i].data());
    wet_right[i] = lane_sum_scalar(acc_r[i].data());
  }
}

namespace {

// 2p - 1 less the polyBLEP residual at the wrap, with t from the reciprocal increment.
f32x8 saw8(f32x8 p, f32x8 d, f32x8 inv_d) {
  const f32x8 one = splat8(1.0f);
  const f32x8 t1 = p * inv_d;
  const f32x8 rise = splat8(2.0f) * t1 - t1 * t1 - one;
  const f32x8 t2 = (p - one) * inv_d + one;
  const f32x8 fall = t2 * t2;
  const f32x8 blep = p < d ? rise : (p > one - d ? fall : splat8(0.0f));
  return splat8(2.0f) * p - one - blep;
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
f32x8 shifted8(f32x8 p, float shift) {
  const f32x8 q = p + splat8(shift);
  return q >= splat8(1.0f) ? p - splat8(1.0f - shift) : q;
}
float shifted_scalar(float p, float shift) {
  const float q = p + shift;
  return q >= 1.0f ? p - (1.0f - shift) : q;
}

f32x8 wave8(std::uint32_t wave, f32x8 p, f32x8 d, f32x8 inv_d) {
  const f32x8 saw = saw8(p, d, inv_d);
  if (wave == 1) return splat8(0.5f) * (saw - saw8(shifted8(p, 0.5f), d, inv_d));
  if (wave == 2) return splat8(0.85f) * (saw - saw8(shifted8(p, 0.1f), d, inv_d));
  return saw;
}
float wave_scalar(std::uint32_t wave, float p, float d, float inv_d) {
  const float saw = saw_scalar(p, d, inv_d);
  if (wave == 1) return 0.5f * (saw - saw_scalar(shifted_scalar(p, 0.5f), d, inv_d));
  if (wave == 2) return 0.85f * (saw - saw_scalar(shifted_scalar(p, 0.1f), d, inv_d));
  return saw;
}

}  // namespace

void carrier_synth_run(CarrierVoices& v, std::size_t unison, std::uint32_t wave, float gain,
                       float* out, std::size_t len) {
  const f32x8 level = load8(v.level.data());
  const auto active = level != splat8(0.0f);
  std::array<f32x8, kMaxUnison> phase, inc, inv;
  for (std::size_t j = 0; j < unison; ++j) {
    phase[j] = load8(v.phase[j].data());
    inc[j] = load8(v.increment[j].data());
    inv[j] = load8(v.inv_increment[j].data());
  }
  const f32x8 one = splat8(1.0f), zero = splat8(0.0f);
  for (std::size_t i = 0; i < len; ++i) {
    f32x8 osc = zero;
    for (std::size_t j = 0; j < unison; ++j) {
      osc += wave8(wave, phase[j], inc[j], inv[j]);
      const f32x8 next = phase[j] + inc[j];
      phase[j] = active ? (next >= one ? next - one : next) : phase[j];
    }
    out[i] = simd::lane_sum8(level * (active ? osc : zero)) * gain;
  }
  for (std::size_t j = 0; j < unison; ++j) store8(v.phase[j].data(), phase[j]);
}

void carrier_synth_run_scalar(CarrierVoices& v, std::size_t unison, std::uint32_t wave,
                              float gain, float* out, std::size_t len) {
  for (std::size_t i = 0; i < len; ++i) {
    std::array<float, kLanes> sum{};
    for (std::size_t k = 0; k < kCarrierVoices; ++k) {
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
    out[i] = lane_sum_scalar(sum.data()) * gain;
  }
}

void vocoder_band_gains(VocoderBands& bank, std::size_t groups, float clarity, float norm) {
  const float s = std::pow(0.08f, 1.0f - clarity);
  const f32x4 floor = simd::splat(0.008f), y = simd::splat(clarity);
  const f32x4 scale = simd::splat(2.2f), n = simd::splat(norm), sv = simd::splat(s);
  for (std::size_t b = 0; b < groups * kLanes; b += 4) {
    const f32x4 env = simd::vmax(simd::load4(&bank.carrier_env[b]), floor);
    const f32x4 g = simd::load4(&bank.tilt[b]) * scale * n / (pow4(env, y) * sv);
    simd::store4(&bank.gain[b], g);
  }
}

void vocoder_band_gains_scalar(VocoderBands& bank, std::size_t groups, float clarity,
                               float norm) {
  const float s = std::pow(0.08f, 1.0f - clarity);
  for (std::size_t b = 0; b < groups * kLanes; ++b) {
    const float env = simd::smax(bank.carrier_env[b], 0.008f);
    bank.gain[b] = bank.tilt[b] * 2.2f * norm / (pow_scalar(env, clarity) * s);
  }
}

void settle_vocoder_bands(VocoderBands& bank) {
  auto settle = [](BandColumn& c) {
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
