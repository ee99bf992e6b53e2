#pragma once
// Glorn's voice parts: the saturator, the band-limited oscillator sample, the envelopes,
// LFOs, drift generators, glide channels, the parameter smoothers and the half-band
// decimators of the four-times oversampled path.
#include <array>
#include <bit>
#include <cstddef>
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {

// x (x^2 + 27) / (9 x^2 + 27) within -1..1, and +-1 beyond |x| > 4.97.
inline float pade_tanh(float x) {
  if (std::fabs(x) > 4.97f) return x > 0.0f ? 1.0f : -1.0f;
  const float x2 = x * x;
  return std::clamp(x * (x2 + 27.0f) / (9.0f * x2 + 27.0f), -1.0f, 1.0f);
}


// The output's ceiling: up to 0.708 unchanged, above it easing into full scale.
inline float glorn_soft_ceiling(float y) {
  const float a = std::fabs(y);
  if (a <= 0.708f) return y;
  const float eased = 0.708f + 0.292f * pade_tanh((a - 0.708f) / 0.292f);
  return y < 0.0f ? -eased : eased;
}

// 32-bit xorshift (13, 17, 5) and a uniform draw 0..1 from it.
constexpr std::uint32_t glorn_xorshift(std::uint32_t& x) {
  x ^= x << 13;
  x ^= x >> 17;
  x ^= x << 5;
  return x;
}
inline float glorn_draw(std::uint32_t& x) { return static_cast<float>(glorn_xorshift(x)) * 2.3283064365386963e-10f; }
// The state n steps of glorn_xorshift on from x (the step is linear over bits: by its
// powers of two, at most 64 x 32 word operations).
std::uint32_t glorn_xorshift_jump(std::uint32_t x, std::uint64_t n);

namespace glorn_voice {

inline float frac(float x) { return x - std::floor(x); }

// The polynomial step residual and its integral (the corner residual).
inline float step_residual(float t, float dt) {
  if (t < dt) {
    const float u = 1.0f - t / dt;
    return -0.5f * u * u;
  }
  if (t > 1.0f - dt) {
    const float u = (t - 1.0f) / dt + 1.0f;
    return 0.5f * u * u;
  }
  return 0.0f;
}
inline float corner_residual(float t, float dt) {
  if (t < dt) {
    const float u = 1.0f - t / dt;
    return u * u * u / 6.0f;
  }
  if (t > 1.0f - dt) {
    const float u = (t - 1.0f) / dt + 1.0f;
    return u * u * u / 6.0f;
  }
  return 0.0f;
}

}  // namespace glorn_voice

struct OscState {
  bool pending = false;  // a hard-sync correction is due
  float jump = 0.0f;     // its step size
  float frac = 0.0f;     // fraction of a sample since the step
  float phase = 0.0f;    // cycles, 0..1
};

// Weights of the three naive waves and the pulse width.
struct WaveMix {
  float tri = 0.0f;
  float saw = 0.0f;
  float pulse = 0.0f;
  float width = 0.5f;
};

// One band-limited sample at the state's phase for an increment dt (cycles per
// oversampled sample); the phase is not advanced.
[[gnu::always_inline]] inline float glorn_osc_sample(const OscState& osc, float dt, const WaveMix& mix) {
  using glorn_voice::corner_residual;
  using glorn_voice::step_residual;
  const float a = osc.phase;
  float out = 0.0f;
  if (mix.saw > 0.0f) out += mix.saw * (2.0f * a - 1.0f - 2.0f * step_residual(a, dt));
  if (mix.pulse > 0.0f) {
    const float m = std::min(dt, 0.49f);
    const float w = std::clamp(mix.width, m, 1.0f - m);
    out += mix.pulse * ((a < w ? 1.0f : -1.0f) + 2.0f * step_residual(a, dt) -
                        2.0f * step_residual(glorn_voice::frac(1.0f + a - w), dt) - (2.0f * w - 1.0f));
  }
  if (mix.tri > 0.0f) {
    out += mix.tri * (1.0f - 4.0f * std::fabs(a - 0.5f) +
                      8.0f * dt * (corner_residual(a, dt) - corner_residual(glorn_voice::frac(a + 0.5f), dt)));
  }
  if (osc.pending) {
    const float r = std::max(1.0f - osc.frac, 0.0f);
    out += osc.jump * -0.5f * r * r;
  }
  return out;
}


enum class EnvStage : std::uint8_t { Idle = 0, Attack = 1, Decay = 2, Sustain = 3, Release = 4 };

struct GlornEnvelope {
  float attack_ms, decay_ms, release_ms, rate;  // what the coefficients were computed for
  float level = 0.0f;
  float attack_coef = 0.0f, decay_coef = 0.0f, release_coef = 0.0f;
  float sustain = 0.0f;
  EnvStage stage = EnvStage::Idle;
  bool looping = false;
  GlornEnvelope();
};

// Recomputes the coefficients when a time or the oversampled rate k changed.
void glorn_envelope_times(GlornEnvelope& e, float attack_ms, float decay_ms, float release_ms, float k);
// One oversampled step.
inline void glorn_envelope_step(GlornEnvelope& e) {
  switch (e.stage) {
    case EnvStage::Idle:
      break;
    case EnvStage::Attack:
      e.level += (1.3f - e.level) * e.attack_coef;
      if (e.level >= 1.0f) {
        e.level = 1.0f;
        e.stage = EnvStage::Decay;
      }
      break;
    case EnvStage::Decay:
      e.level = (e.level - e.sustain) * e.decay_coef + e.sustain;
      if (std::fabs(e.level - e.sustain) <= std::max(1.0f - e.sustain, 0.001f) * 0.01f) {
        e.stage = e.looping ? EnvStage::Attack : EnvStage::Sustain;
      }
      break;
    case EnvStage::Sustain:
      e.level += (e.sustain - e.level) * 0.002f;
      break;
    case EnvStage::Release:
      e.level *= e.release_coef;
      if (e.level < 0.00001f) {
        e.level = 0.0f;
        e.stage = EnvStage::Idle;
      }
      break;
  }
}

// Four oversampled steps, each one's level into `levels`.
[[gnu::always_inline]] inline void glorn_envelope_steps4(GlornEnvelope& e, float* levels) {
  if (e.stage == EnvStage::Sustain) {
    float level = e.level;
    // A level the step no longer moves (the usual held note) stays for all four.
    if (std::bit_cast<std::uint32_t>(level + (e.sustain - level) * 0.002f) == std::bit_cast<std::uint32_t>(level)) {
      for (std::size_t j = 0; j < 4; ++j) levels[j] = level;
      return;
    }
    for (std::size_t j = 0; j < 4; ++j) levels[j] = level += (e.sustain - level) * 0.002f;
    e.level = level;
    return;
  }
  for (std::size_t j = 0; j < 4; ++j) {
    glorn_envelope_step(e);
    levels[j] = e.level;
  }
}

// A note starts it from the level it has; the last key lets it go.
inline void glorn_envelope_start(GlornEnvelope& e) { e.stage = EnvStage::Attack; }
inline void glorn_envelope_release(GlornEnvelope& e) {
  if (e.stage != EnvStage::Idle) e.stage = EnvStage::Release;
}

struct DriftGenerator {
  std::uint32_t rng;
  std::uint32_t hold = 0;
  float target = 0.0f, smooth1 = 0.0f, smooth2 = 0.0f, value = 0.0f;
};
// One update (every 32 frames): a new target after its hold, then two smoothing stages.
void glorn_drift_update(DriftGenerator& g, float period_s, float coef);

struct GlornLfo {
  double phase = 0.0;
  std::uint32_t rng;
  float rand_new = 0.0f, rand_old = 0.0f, value = 0.0f;
};
// Advances one output frame and returns the value of shape index `shape`.
[[gnu::always_inline]] inline float glorn_lfo_step(GlornLfo& lfo, double increment, std::size_t shape) {
  lfo.phase += increment;
  if (lfo.phase >= 1.0) {
    lfo.phase -= std::floor(lfo.phase);
    lfo.rand_old = lfo.rand_new;
    lfo.rand_new = glorn_draw(lfo.rng) * 2.0f - 1.0f;
  }
  const float p = static_cast<float>(lfo.phase);
  float v;
  switch (shape) {
    case 0: v = 1.0f - 4.0f * std::fabs(p - 0.5f); break;
    case 1: v = p < 0.5f ? 1.0f : -1.0f; break;
    case 2: v = 2.0f * p - 1.0f; break;
    case 3: v = 1.0f - 2.0f * p; break;
    case 4: v = kernels::sin_2pi_scalar(p); break;
    case 5: v = lfo.rand_new; break;
    default:
      v = lfo.rand_old + (lfo.rand_new - lfo.rand_old) * (0.5f - 0.5f * std::cos(3.14159265f * p));
      break;
  }
  lfo.value = v;
  return v;
}

struct GlideChannel {
  float pitch = 60.0f, target = 60.0f, start = 60.0f;
  std::uint32_t steps_left = 0, steps_total = 0;
  float coef = 0.0f;
  bool exponential = false;
};
[[gnu::always_inline]] inline void glorn_glide_step(GlideChannel& g) {
  if (g.pitch == g.target) return;
  if (g.exponential) {
    g.pitch = (g.pitch - g.target) * g.coef + g.target;
    if (std::fabs(g.pitch - g.target) < 0.0001f) g.pitch = g.target;
  } else if (g.steps_left < 2) {
    g.pitch = g.target;
    g.steps_left = 0;
  } else {
    --g.steps_left;
    g.pitch = g.target + (static_cast<float>(g.steps_left) / static_cast<float>(g.steps_total)) * (g.start - g.target);
  }
}

// The nineteen smoothed values in lanes (one spare), two one-pole stages each.
inline constexpr std::size_t kGlornSmoothed = 20;
enum GlornSmooth : std::size_t {
  kSmCutoff, kSmResonance, kSmMix1, kSmMix2, kSmMix3, kSmMixSub, kSmMixNoise, kSmFeedback,
  kSmDrive, kSmOutDrive, kSmShape1, kSmShape2, kSmShape3, kSmGain, kSmEnvAmount,
  kSmDelayMix, kSmDelayFeedback, kSmSpringMix, kSmBassComp,
};
struct GlornSmoothers {
  alignas(16) std::array<float, kGlornSmoothed> target{};
  alignas(16) std::array<float, kGlornSmoothed> s1{};
  alignas(16) std::array<float, kGlornSmoothed> s2{};
};
// One frame: s1 += (target - s1) c, s2 += (s1 - s2) c (four lanes at a time, or the plain
// loop the tests compare).
[[gnu::always_inline]] inline void glorn_smooth(GlornSmoothers& s, float c) {
  using namespace simd;
  const f32x4 cv = splat(c);
  for (std::size_t i = 0; i < kGlornSmoothed; i += 4) {
    const f32x4 t = load4(&s.target[i]);
    f32x4 a = load4(&s.s1[i]);
    f32x4 b = load4(&s.s2[i]);
    a += (t - a) * cv;
    b += (a - b) * cv;
    store4(&s.s1[i], a);
    store4(&s.s2[i], b);
  }
}
void glorn_smooth_scalar(GlornSmoothers& s, float c);
inline void glorn_prime(GlornSmoothers& s) { s.s1 = s.s2 = s.target; }

// Ladder coefficients of a run of oversampled steps from their cutoffs fc (Hz) at the
// oversampled rate: g = tan(pi clamp(fc / rate, 1e-6, 0.49)) rounded to single precision
// (a rational tangent, well inside a float's precision), H = 1 / (1 + g), G = g H,
// the weights G^3 H, G^2 H, G H of the stage states in the feedback sum and the powers
// G^2, G^3, G^4 that carry the input to each stage's output (four double lanes at a time,
// or the plain loop).
inline constexpr std::size_t kGlornRun = 128;  // steps per pass
struct LadderRun {
  double G[kGlornRun], H[kGlornRun], g3h[kGlornRun], g2h[kGlornRun], gh[kGlornRun], g2[kGlornRun],
      g3[kGlornRun], g4[kGlornRun];
};
void glorn_ladder_run(const float* fc, std::size_t n, float rate, LadderRun& out);
void glorn_ladder_run_scalar(const float* fc, std::size_t n, float rate, LadderRun& out);

// The gains of the solved input from the steps' coefficients and each frame's feedback k
// and pass-band lift comp (four steps a frame): with d = 1 / (1 + k G^4), a_gain = comp d
// and b_gain = k d (four double lanes a frame, or the plain loop).
struct LadderGains {
  double a_gain[kGlornRun], b_gain[kGlornRun];
};
void glorn_ladder_gains(const LadderRun& run, const float* k, const float* comp, std::size_t frames,
                        LadderGains& out);
void glorn_ladder_gains_scalar(const LadderRun& run, const float* k, const float* comp, std::size_t frames,
                               LadderGains& out);

// The sound sources of a run, four steps a frame. A frame gives the waves' increments and
// descriptions, the mixer's levels (osc 1, osc 2, osc 3, sub, noise) and the drive D, and
// whether the feedback loop is open (then the drive is applied in the ladder's loop);
// a step gives the phases of the three oscillators and the sub, osc 2's hard-sync
// correction and the noise sample.
struct GlornSourceFrame {
  float inc1, inc2, inc3, inc_sub;
  WaveMix mix1, mix2, mix3;
  float level[5];
  float D;
  bool feedback;
};
struct GlornSourceSteps {
  float a1[kGlornRun], a2[kGlornRun], a3[kGlornRun], sub[kGlornRun], sync2[kGlornRun], noise[kGlornRun];
};
// Each step's mixer input (x1 l1 + x2 l2 + x3 l3 + sub l4 + noise l5) 0.45 into `in`, and
// pade_tanh(in D) into `driven` for the frames without feedback; osc 3 and the sub are
// evaluated only where their levels are not 0, the sub as a sine or a square (four lanes a
// frame, or the plain loop).
void glorn_sources_run(const GlornSourceFrame* frames, const GlornSourceSteps& steps, std::size_t count,
                       bool sub_sine, float* in, float* driven);
void glorn_sources_run_scalar(const GlornSourceFrame* frames, const GlornSourceSteps& steps, std::size_t count,
                              bool sub_sine, float* in, float* driven);

// The output of a run of frames: glorn_soft_ceiling(l gain) and glorn_soft_ceiling(r gain)
// into left and right; answers the largest magnitude written (at least `peak`).
float glorn_output_run(const float* l, const float* r, const float* gain, std::size_t n, float peak, float* left,
                       float* right);
float glorn_output_run_scalar(const float* l, const float* r, const float* gain, std::size_t n, float peak,
                              float* left, float* right);

// Cutoffs of a run of steps from their exponents: clamp(2^x 261.6256, 8, max_hz).
void glorn_cutoffs(const float* x, std::size_t n, float max_hz, float* out);
void glorn_cutoffs_scalar(const float* x, std::size_t n, float max_hz, float* out);

// The amp and output drive of a run of frames, four steps each: y (the ladder's chosen
// output) times the amp envelope, g_out, the amp factor and 4.5, then with drive o above
// 1e-5 out += (pade_tanh(pre_gain out) makeup - out) out_mix.
struct GlornAmpFrame {
  float g_out, amp_factor, o, pre_gain, makeup, out_mix;
};
void glorn_amp_run(const float* y, const float* amp, const GlornAmpFrame* frames, std::size_t n, float* out);
void glorn_amp_run_scalar(const float* y, const float* amp, const GlornAmpFrame* frames, std::size_t n,
                          float* out);

// 2^x of four values (one oscillator frame's pitches, or four steps' cutoffs).
void glorn_exp2x4(const float* x, float* out);
void glorn_exp2x4_scalar(const float* x, float* out);

// A 65-tap half-band low-pass (16 odd taps, centre 0.5) with its doubled ring.
struct HalfBandDecimator {
  std::array<float, 16> coefs{};
  alignas(16) std::array<float, 130> history{};
  std::uint64_t pos = 0;
};
HalfBandDecimator design_halfband();
inline void halfband_clear(HalfBandDecimator& d) {
  d.history.fill(0.0f);
  d.pos = 0;
}
// Pushes x0 and x1 and returns one sample at half the rate (the tap sums four lanes at a
// time, or the plain loop in the same order).
float halfband_decimate(HalfBandDecimator& d, float x0, float x1);
float halfband_decimate_scalar(HalfBandDecimator& d, float x0, float x1);

// The same over a run of pairs (in[2i], in[2i + 1]), up to kGlornRun of them: the tap
// sums of eight outputs at a time, or the plain loop.
void halfband_decimate_run(HalfBandDecimator& d, const float* in, std::size_t pairs, float* out);
void halfband_decimate_run_scalar(HalfBandDecimator& d, const float* in, std::size_t pairs, float* out);

}  // namespace brovane
