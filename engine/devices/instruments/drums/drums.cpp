#include "engine/devices/instruments/drums/drums.hpp"

#include <algorithm>
#include <cmath>

#include <xmmintrin.h>

#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

constexpr float kPi = 3.14159265358979f;

float decay_factor(float seconds, float sr) { return std::exp(-1.0f / (std::max(seconds, 0.002f) * sr)); }

// The state-variable filter of the noise and metal sources (two integrators).
struct Svf {
  float a1, a2, a3, k;
  static Svf design(float g, float k) {
    Svf f;
    f.k = k;
    f.a1 = 1.0f / (1.0f + g * (g + k));
    f.a2 = g * f.a1;
    f.a3 = g * f.a2;
    return f;
  }
  // One sample: band-pass and low-pass outputs.
  void run(float x, float& ic1, float& ic2, float& bp, float& lp) const {
    const float d = x - ic2;
    bp = a1 * ic1 + a2 * d;
    lp = ic2 + a2 * ic1 + a3 * d;
    ic1 = 2.0f * bp - ic1;
    ic2 = 2.0f * lp - ic2;
  }
};

[[gnu::always_inline]] inline float peak_envelope(const DrumVoice& v, const DrumSound& s) {
  return std::max({v.tone_env * s.tone_level, v.noise_env * s.noise_level, v.metal_env * s.metal_level});
}

constexpr float kMetalRatios[6] = {2.0f, 3.0f, 4.16f, 5.43f, 6.79f, 8.21f};

// The six metal squares side by side: lanes 0..3 of `low` and 0..1 of `high` (the other
// two lanes stay 0 and are never counted).
struct MetalPhases {
  simd::f32x4 low;
  simd::f32x4 high;
};

MetalPhases load_metal(const std::array<float, 6>& p) {
  return {simd::f32x4{p[0], p[1], p[2], p[3]}, simd::f32x4{p[4], p[5], 0.0f, 0.0f}};
}

void store_metal(const MetalPhases& m, std::array<float, 6>& p) {
  for (int k = 0; k < 4; ++k) p[k] = m.low[k];
  p[4] = m.high[0];
  p[5] = m.high[1];
}

// One step of every square: each phase moves on by its increment and wraps at 1; the
// sum of the six squares (+1 below half a cycle, -1 above) is the count below half
// taken twice, less 6, a whole number the float sum gives exactly.
[[gnu::always_inline]] inline float metal_squares(MetalPhases& m, const MetalPhases& inc) {
  using simd::f32x4;
  const f32x4 one = simd::splat(1.0f);
  f32x4 low = m.low + inc.low;
  f32x4 high = m.high + inc.high;
  low = low >= one ? low - one : low;
  high = high >= one ? high - one : high;
  m.low = low;
  m.high = high;
  constexpr int kSetBits[16] = {0, 1, 1, 2, 1, 2, 2, 3, 1, 2, 2, 3, 2, 3, 3, 4};
  const int below = kSetBits[_mm_movemask_ps((f32x4)(low < 0.5f))] +
                    kSetBits[_mm_movemask_ps((f32x4)(high < 0.5f)) & 3];
  return static_cast<float>(2 * below - 6);
}

}  // namespace

DrumSynth::DrumSynth() {
  drums_set_params(*this, {});
  drums_reset(*this);
}

void drums_prepare(DrumSynth& d, float sample_rate) {
  d.sample_rate = sample_rate;
  tap_set_sample_rate(d.meter, sample_rate);
}

void drums_set(DrumSynth& d, const DrumsSettings& s) {
  const double kit = std::round(static_cast<double>(s.kit));
  const auto k = std::min<std::uint32_t>(saturating_cast<std::uint32_t>(kit), 3u);
  for (std::size_t i = 0; i < kDrumCount; ++i) d.sounds[i] = drum_recipe(PAD_ROLES[i].key, static_cast<DrumKit>(k));
  for (std::size_t f = 0; f < d.family_gain.size(); ++f) {
    d.family_gain[f] = s.family_db[f] <= -60.0f ? 0.0f : std::pow(10.0f, s.family_db[f] / 20.0f);
  }
  d.tune = std::exp2(s.tune_st / 12.0f);
  d.decay = s.decay;
  d.tone = s.tone;
  d.drive = s.drive;
  d.gain = s.gain_db <= -60.0f ? 0.0f : std::pow(10.0f, s.gain_db / 20.0f);
  d.stage_drive = 1.0f + 5.0f * d.drive;
  d.stage_norm = d.gain / std::max(std::tanh(0.8f * d.stage_drive), 0.2f) * 0.8f;
}

void drums_set_params(DrumSynth& d, const ParamMap& params) { drums_set(d, read_drums_settings(params, d.rows)); }

void drums_reset(DrumSynth& d) {
  for (DrumVoice& v : d.voices) v = DrumVoice{};
}

void drums_trigger(DrumSynth& d, std::size_t k, std::uint8_t velocity) {
  DrumVoice& v = d.voices[k];
  if (v.active) {
    v.declick = v.last;
    v.declick_left = kDrumDeclickSamples;
  }
  v.velocity_gain = std::pow(static_cast<float>(velocity) / 127.0f, 1.6f);
  v.counter = 0;
  v.tone_phase = 0.0f;
  v.metal_phase = {};
  v.noise_ic1 = v.noise_ic2 = v.metal_ic1 = v.metal_ic2 = 0.0f;
  v.tone_env = v.noise_env = v.metal_env = 1.0f;
  v.pitch_env = 1.0f;
  v.last = 0.0f;
  v.fade = 1.0f;
  v.active = true;
  if (PAD_ROLES[k].key == "hat" && d.voices[5].active) d.voices[5].fade = 0.999f;
}

bool render_drum_voices(DrumSynth& d, float* left, float* right, std::size_t n) {
  bool sounded = false;
  const float sr = d.sample_rate;
  const std::uint32_t burst = saturating_cast<std::uint32_t>(std::floor(0.011 * sr));
  const std::uint32_t click_len = saturating_cast<std::uint32_t>(std::floor(0.0012 * sr));
  const float brightness = std::exp2(d.tone);
  const float fn_max = 0.45f * sr;
  for (std::size_t k = 0; k < kDrumCount; ++k) {
    DrumVoice& v = d.voices[k];
    if (!v.active && v.declick_left == 0) continue;
    sounded = true;
    // A copy: the output runs cannot alias it, so its fields stay in registers.
    const DrumSound s = d.sounds[k];
    const float tone_f = decay_factor(d.decay * s.tone_decay_s, sr);
    const float noise_f = decay_factor(d.decay * s.noise_decay_s, sr);
    const float metal_f = decay_factor(d.decay * s.metal_decay_s, sr);
    const float pitch_f = decay_factor(s.pitch_decay_s, sr);
    const float fn = std::min(fn_max, std::max(40.0f, s.noise_hz * brightness));
    const float fm = std::min(std::max(6800.0f * brightness, 1000.0f), fn_max);
    const float gn = std::tan(kPi * fn / sr);
    const float gm = std::tan(kPi * fm / sr);
    const float gl = std::sqrt((1.0f - s.pan) * 0.5f) * 1.4142135f;
    const float gr = std::sqrt((1.0f + s.pan) * 0.5f) * 1.4142135f;
    const float fe = s.end_hz * d.tune;
    const float fd = s.start_hz * d.tune - fe;
    const float drum_gain = s.level * d.family_gain[PAD_ROLES[k].family];
    const Svf noise_filter = Svf::design(gn, 1.0f / std::max(s.noise_q, 0.3f));
    const Svf metal_filter = Svf::design(gm, 1.2f);
    float metal_inc[8] = {};
    for (int m = 0; m < 6; ++m) metal_inc[m] = s.metal_hz * d.tune / sr * 5.0f * kMetalRatios[m];
    const MetalPhases metal_steps{simd::load4(metal_inc), simd::load4(metal_inc + 4)};
    const bool bursts = s.clap_bursts && burst > 0;
    // The voice's state in locals for the loop (the output runs could alias it), written
    // back after.
    DrumVoice w = v;
    MetalPhases metal = load_metal(w.metal_phase);
    for (std::size_t i = 0; i < n; ++i) {
      float sum = 0.0f;
      if (w.active) {
        const std::uint32_t j = w.counter;
        float x = 0.0f;
        if (s.tone_level > 0.0f) {
          w.tone_phase += (fd * w.pitch_env + fe) / sr;
          if (w.tone_phase >= 1.0f) w.tone_phase -= 1.0f;
          x += kernels::sin_2pi_scalar(w.tone_phase) * w.tone_env * s.tone_level;
          w.tone_env *= tone_f;
          w.pitch_env *= pitch_f;
        }
        if (s.noise_level > 0.0f) {
          w.noise ^= w.noise << 13;
          w.noise ^= w.noise >> 17;
          w.noise ^= w.noise << 5;
          const float white = static_cast<float>(w.noise) * 0x1p-32f * 2.0f - 1.0f;
          float bp, lp;
          noise_filter.run(white, w.noise_ic1, w.noise_ic2, bp, lp);
          const float shaped = s.noise_mode == 0 ? lp : s.noise_mode == 1 ? 1.6f * bp : white - noise_filter.k * bp - lp;
          float amp;
          if (bursts && j < 3 * burst) {
            amp = 1.0f - static_cast<float>(j % burst) / static_cast<float>(burst);
          } else {
            amp = w.noise_env;
            w.noise_env *= noise_f;
          }
          x += shaped * amp * s.noise_level;
        }
        if (s.metal_level > 0.0f) {
          const float m6 = metal_squares(metal, metal_steps) / 6.0f;
          float bp, lp;
          metal_filter.run(m6, w.metal_ic1, w.metal_ic2, bp, lp);
          x += (m6 - 1.2f * bp - lp) * w.metal_env * s.metal_level * 1.6f;
          w.metal_env *= metal_f;
        }
        if (s.click_level > 0.0f && j < click_len) {
          x += std::sin(static_cast<float>(j) * kPi / static_cast<float>(click_len)) * s.click_level;
        }
        x *= w.velocity_gain * drum_gain * w.fade;
        if (w.fade < 1.0f) w.fade *= 0.995f;
        w.counter += 1;
        w.last = x;
        sum = x;
        if ((w.counter > click_len + 3 * burst && peak_envelope(w, s) < 0.0001f) || w.fade < 0.0001f) {
          w.active = false;
          w.last = 0.0f;
        }
      } else if (w.declick_left == 0) {
        break;
      }
      if (w.declick_left > 0) {
        sum += static_cast<float>(w.declick_left) * w.declick / static_cast<float>(kDrumDeclickSamples);
        w.declick_left -= 1;
      }
      left[i] += gl * sum;
      right[i] += gr * sum;
    }
    store_metal(metal, w.metal_phase);
    v = w;
  }
  return sounded;
}

void drums_output_stage(const DrumSynth& d, float* left, float* right, std::size_t n) {
  const float h = d.stage_drive;
  const float norm = d.stage_norm;
  for (float* ch : {left, right}) {
    for (std::size_t i = 0; i < n; ++i) ch[i] = ch[i] * h * 0.8f;
    kernels::tanh_block(ch, ch, n);
    for (std::size_t i = 0; i < n; ++i) ch[i] *= norm;
  }
}

void drums_process(DrumSynth& d, std::span<float> left, std::span<float> right, const ProcessContext& context) {
  const std::size_t n = left.size(), m = right.size();
  std::fill(left.begin(), left.end(), 0.0f);
  std::fill(right.begin(), right.end(), 0.0f);
  const std::size_t frames = std::min(n, m);
  std::size_t at = 0;
  bool sounded = false;  // an all-zero block skips the output stage, which maps 0 to 0
  auto render_to = [&](std::size_t t) {
    if (t > at) {
      sounded = render_drum_voices(d, left.data() + at, right.data() + at, t - at) || sounded;
      at = t;
    }
  };
  for (const MidiEvent& e : context.events) {
    render_to(std::min<std::size_t>(e.time, frames));
    const std::uint8_t kind = e.status & 0xf0;
    if (kind == 0x90 && e.data2 > 0) {
      if (const auto k = drum_for_note(e.data1)) drums_trigger(d, *k, static_cast<std::uint8_t>(std::min<int>(e.data2, 127)));
    } else if (kind == 0xb0 && (e.data1 == 120 || e.data1 == 123)) {
      for (DrumVoice& v : d.voices) {
        if (v.active) v.fade = std::min(v.fade, 0.999f);
      }
    }
  }
  render_to(frames);
  if (sounded) drums_output_stage(d, left.data(), right.data(), frames);

  MeterRing& lane = d.meter.tap->lane(0);
  float mean[256];
  for (std::size_t at = 0; at < frames; at += 256) {
    const std::size_t len = std::min<std::size_t>(256, frames - at);
    for (std::size_t i = 0; i < len; ++i) mean[i] = (left[at + i] + right[at + i]) * 0.5f;
    lane.push_run(mean, len);
  }
  for (std::size_t k = 0; k < kDrumCount; ++k) {
    const DrumVoice& v = d.voices[k];
    const float a = v.active ? std::min(1.0f, peak_envelope(v, d.sounds[k]) * v.velocity_gain * v.fade) : 0.0f;
    d.meter.tap->set_level(k, a);
  }
}

}  // namespace brovane
