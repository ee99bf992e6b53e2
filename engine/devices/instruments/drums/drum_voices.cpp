/*
 * Turns a drum's recipe and the kit's settings into per-frame constants, then uses them to add one
 * voice into both channels. The exp, tan and pan roots are worked out once per run, which leaves
 * the frame loop mostly products and sums. Envelopes, phases and filter memories stay in DrumVoice
 * and carry over from run to run, so a block can be split between frames.
 */
#include "engine/devices/instruments/drums/drum_voices.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/instruments/drums/drum_sources.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/numeric.hpp"

// A voice's plan for a run, and the scalar voice: every source one frame at a time.
namespace brovane {
namespace {

using namespace drum_sources;

constexpr float kMetalRatios[6] = {2.0f, 3.0f, 4.16f, 5.43f, 6.79f, 8.21f};

// Applied every frame, this factor brings an envelope to 1/e after the given time: 0.1 s at 48000
// Hz is 4800 frames, giving exp(-1/4800), about 0.99979. The 2 ms floor keeps a zero decay time
// from dividing by zero.
float decay_factor(float seconds, float sr) { return std::exp(-1.0f / (std::max(seconds, 0.002f) * sr)); }

}  // namespace

DrumRunShape drum_run_shape(const DrumSynth& d) {
  const float sr = d.sample_rate;
  return {sr, saturating_cast<std::uint32_t>(std::floor(0.011 * sr)),
          saturating_cast<std::uint32_t>(std::floor(0.0012 * sr))};
}

DrumVoicePlan drum_voice_plan(const DrumSynth& d, std::size_t k) {
  const float sr = d.sample_rate;
  const DrumSound& s = d.sounds[k];
  DrumVoicePlan p;
  p.sound = s;
  p.tone_f = decay_factor(d.decay * s.tone_decay_s, sr);
  p.noise_f = decay_factor(d.decay * s.noise_decay_s, sr);
  p.metal_f = decay_factor(d.decay * s.metal_decay_s, sr);
  // The kit's decay setting is left out, so longer decays do not slow the pitch sweep.
  p.pitch_f = decay_factor(s.pitch_decay_s, sr);
  const float brightness = std::exp2(d.tone);
  const float fn_max = 0.45f * sr;
  // Both cutoffs stop at 0.45 of the sample rate because tan(pi f / sr) runs to infinity at 0.5.
  const float fn = std::min(fn_max, std::max(40.0f, s.noise_hz * brightness));
  const float fm = std::min(std::max(6800.0f * brightness, 1000.0f), fn_max);
  const float gn = std::tan(kPi * fn / sr);
  const float gm = std::tan(kPi * fm / sr);
  // Equal-power pan scaled so that centre gives 1 on both sides and pan 1 gives 0 and about 1.414.
  // Pan must lie in -1..1, or one root turns NaN.
  p.gain_l = std::sqrt((1.0f - s.pan) * 0.5f) * 1.4142135f;
  p.gain_r = std::sqrt((1.0f + s.pan) * 0.5f) * 1.4142135f;
  p.fe = s.end_hz * d.tune;
  p.fd = s.start_hz * d.tune - p.fe;
  p.drum_gain = s.level * d.family_gain[PAD_ROLES[k].family];
  p.noise_k = 1.0f / std::max(s.noise_q, 0.3f);
  p.noise_a1 = 1.0f / (1.0f + gn * (gn + p.noise_k));
  p.noise_a2 = gn * p.noise_a1;
  p.noise_a3 = gn * p.noise_a2;
  p.metal_a1 = 1.0f / (1.0f + gm * (gm + 1.2f));
  p.metal_a2 = gm * p.metal_a1;
  p.metal_a3 = gm * p.metal_a2;
  for (int m = 0; m < 6; ++m) p.metal_inc[m] = s.metal_hz * d.tune / sr * 5.0f * kMetalRatios[m];
  p.bursts = s.clap_bursts && drum_run_shape(d).burst > 0;
  return p;
}

void render_drum_voice_scalar(DrumVoice& v, const DrumVoicePlan& p, const DrumRunShape& shape,
                              float* left, float* right, std::size_t n) {
  const DrumSound& s = p.sound;
  const float sr = shape.sample_rate;
  const std::uint32_t burst = shape.burst;
  const std::uint32_t click_len = shape.click_len;
  // The voice's state in locals for the loop (the output runs could alias it), written
  // back after.
  DrumVoice w = v;
  for (std::size_t i = 0; i < n; ++i) {
    float sum = 0.0f;
    if (w.active) {
      const std::uint32_t j = w.counter;
      float x = 0.0f;
      if (s.tone_level > 0.0f) {
        w.tone_phase += (p.fd * w.pitch_env + p.fe) / sr;
        if (w.tone_phase >= 1.0f) w.tone_phase -= 1.0f;
        x += kernels::sin_2pi_scalar(w.tone_phase) * w.tone_env * s.tone_level;
        w.tone_env *= p.tone_f;
        w.pitch_env *= p.pitch_f;
      }
      if (s.noise_level > 0.0f) {
        w.noise = xorshift(w.noise);
        const float white = white_of(w.noise);
        float bp, lp;
        svf_run(white, p.noise_a1, p.noise_a2, p.noise_a3, w.noise_ic1, w.noise_ic2, bp, lp);
        // The high-pass is what remains of the input after the other two outputs, so noise_k must
        // be the value the coefficients were built from.
        const float shaped = s.noise_mode == 0 ? lp : s.noise_mode == 1 ? 1.6f * bp : white - p.noise_k * bp - lp;
        float amp;
        // noise_env is held during the three bursts, so the tail starts from full level: at 44100
        // Hz a burst is 485 frames and the tail begins at frame 1455.
        if (p.bursts && j < 3 * burst) {
          amp = burst_amp(j, burst);
        } else {
          amp = w.noise_env;
          w.noise_env *= p.noise_f;
        }
        x += shaped * amp * s.noise_level;
      }
      if (s.metal_level > 0.0f) {
        float squares = 0.0f;
        for (int m = 0; m < 6; ++m) {
          w.metal_phase[m] += p.metal_inc[m];
          if (w.metal_phase[m] >= 1.0f) w.metal_phase[m] -= 1.0f;
          squares += w.metal_phase[m] < 0.5f ? 1.0f : -1.0f;
        }
        const float m6 = squares / 6.0f;
        float bp, lp;
        svf_run(m6, p.metal_a1, p.metal_a2, p.metal_a3, w.metal_ic1, w.metal_ic2, bp, lp);
        x += (m6 - 1.2f * bp - lp) * w.metal_env * s.metal_level * 1.6f;
        w.metal_env *= p.metal_f;
      }
      if (s.click_level > 0.0f && j < click_len) x += click_value(j, click_len, s.click_level);
      x *= w.velocity_gain * p.drum_gain * w.fade;
      // A fade of exactly 1 means no choke; once below 1 it shrinks every frame, and 0.999 takes
      // about 1840 frames to fall under 0.0001.
      if (w.fade < 1.0f) w.fade *= 0.995f;
      w.counter += 1;
      w.last = x;
      sum = x;
      const float peak = largest(w.tone_env * s.tone_level, w.noise_env * s.noise_level,
                                 w.metal_env * s.metal_level);
      // The frame count keeps a voice alive until its click and bursts have had their time, even
      // when its envelopes are already low.
      if ((peak < 0.0001f && w.counter > click_len + 3 * burst) || w.fade < 0.0001f) {
        w.active = false;
        w.last = 0.0f;
      }
    } else if (w.declick_left == 0) {
      break;
    }
    if (w.declick_left > 0) {
      sum += static_cast<float>(w.declick_left) * w.declick / kDeclickSamples;
      w.declick_left -= 1;
    }
    left[i] += p.gain_l * sum;
    right[i] += p.gain_r * sum;
  }
  v = w;
}

}  // namespace brovane
