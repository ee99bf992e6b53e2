/*
 * Runs a stereo reverb whose tail is fed back through a pitch shifter. Each frame the mono input
 * passes a predelay, joins the shifted tail, is saturated and diffused, then enters eight delay
 * lines mixed into each other by a Hadamard matrix. The lines' outputs make the wet signal and
 * also feed the pitch memory read on later frames. Control values are worked out once per block,
 * then delays and window gains for every frame, before the sample loop runs. Memories must be
 * allocated by set_sample_rate first; until then processing leaves the audio untouched.
 */
#include "engine/devices/zarv/fx/shimmer_unit.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/zarv/fx/fx_lanes.hpp"
#include "engine/devices/zarv/fx/fx_phase.hpp"
#include "engine/devices/zarv/fx/fx_ramps.hpp"
#include "engine/devices/zarv/voice/rational_tanh.hpp"
#include "engine/numeric.hpp"

namespace brovane::zarv {

namespace {

using simd::f32x8;

// Line lengths at 48 kHz and size 1.
constexpr float kShimmerBase[kShimmerLines] = {1553.0f, 1867.0f, 2203.0f, 2591.0f,
                                               3019.0f, 3413.0f, 3877.0f, 4363.0f};
constexpr float kShimmerRatios[4] = {2.0f, 1.5f, 4.0f, 0.5f};  // octave, fifth, two octaves, octave down
// Lengths in samples at 48 kHz; all are prime, so their echoes do not share a short common period.
constexpr double kShimmerDiffusers[4] = {211.0, 317.0, 419.0, 547.0};

// The 8-point Walsh-Hadamard transform in natural order: three butterfly stages.
[[gnu::always_inline]] inline f32x8 shimmer_hadamard(f32x8 y) {
  // Each stage turns a pair (a, b) into (a + b, a - b), so the three together scale the energy by
  // 8; the caller must multiply by 1/sqrt(8).
  const f32x8 s1{1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f, 1.0f, -1.0f};
  const f32x8 s2{1.0f, 1.0f, -1.0f, -1.0f, 1.0f, 1.0f, -1.0f, -1.0f};
  const f32x8 s3{1.0f, 1.0f, 1.0f, 1.0f, -1.0f, -1.0f, -1.0f, -1.0f};
  y = y * s1 + __builtin_shufflevector(y, y, 1, 0, 3, 2, 5, 4, 7, 6);
  y = y * s2 + __builtin_shufflevector(y, y, 2, 3, 0, 1, 6, 7, 4, 5);
  return y * s3 + __builtin_shufflevector(y, y, 4, 5, 6, 7, 0, 1, 2, 3);
}

}  // namespace

ShimmerTuning shimmer_tuning(float decay_s, float size, float amount, float pitch, float sample_rate) {
  ShimmerTuning t;
  const float r = sample_rate / 48000.0f;
  const float scale = (size * 0.65f + 0.35f) * r;
  // The 0.1 s floor also keeps the division by T below finite.
  const float T = std::fmax(decay_s, 0.1f) * sample_rate;
  f32x8 len;
  for (std::size_t k = 0; k < kShimmerLines; ++k) len[k] = kShimmerBase[k] * scale;
  // 10^(-3 L / T) as 2^(-3 log2(10) L / T).
  const f32x8 g = fx_exp2_8(len * (-3.0f * 3.32192809f / T), fx_scalar_path());
  float sum = 0.0f;
  for (std::size_t k = 0; k < kShimmerLines; ++k) {
    t.lengths[k] = len[k];
    t.gains[k] = g[k];
    sum += g[k];
  }
  // The shifted feedback gets only what the lines lose on average, so longer decays get less of
  // it: a mean gain of 0.9 at full amount gives 0.12.
  t.shimmer = (1.0f - sum / 8.0f) * amount * 1.2f;
  const float ratio = kShimmerRatios[std::min<std::size_t>(saturating_cast<std::size_t>(std::fmax(pitch, 0.0f)), 3)];
  t.window = 0.09f * sample_rate;
  // Phase times window is the read delay, so its slope sets the pitch. At ratio 2 the delay
  // shrinks by one sample a frame and the tap moves two samples a frame; at 0.5 it grows by half a
  // sample.
  t.phase_step = (1.0f - ratio) / t.window;
  return t;
}

void ShimmerUnit::set_sample_rate(float sample_rate, std::size_t) {
  sample_rate_ = sample_rate;
  const double r = sample_rate / 48000.0;
  const std::uint32_t m = fx_memory_length(std::floor(4400.0 * r * 1.1) + 8.0);
  lines_.assign(m);
  for (std::size_t k = 0; k < 4; ++k) diffusers_[k].assign(static_cast<std::size_t>(std::floor(kShimmerDiffusers[k] * r)));
  predelay_.assign(fx_memory_length(std::floor(0.26 * sample_rate) + 8.0));
  pitch_.assign(fx_memory_length(std::floor(0.25 * sample_rate) + 8.0));
  // The filter design depends on the sample rate, so the remembered cutoff is dropped to have the
  // next block redesign it.
  designed_cut_ = 0.0f;
  for (BiquadSection& b : high_pass_) b.c = BiquadCoeffs{};
  reset();
}

void ShimmerUnit::reset() {
  lines_.clear();
  for (FxDiffuser& d : diffusers_) d.clear();
  predelay_.clear();
  pitch_.clear();
  damping_ = f32x8{};
  for (BiquadSection& b : high_pass_) b.clear();
  pitch_smooth_ = 0.0f;
  drift_phase_ = 0.0f;
  freeze_amount_ = 0.0f;
  wet_level_ = 0.0f;
}

// Also rewinds the write positions and shifter phase, which reset leaves running.
void ShimmerUnit::restart() {
  reset();
  pitch_write_ = 0;
  frame_counter_ = 0;
  pitch_phase_ = 0.0f;
}

inline void ShimmerUnit::process_body(std::span<const float> s, std::span<float> left, std::span<float> right,
                          const FxContext& context) {
  const std::size_t n = std::min({left.size(), right.size(), kFxMaxFrames});
  if (n == 0 || predelay_.empty()) return;
  const float fs = sample_rate_;
  if (!(s[8] == designed_cut_)) {
    designed_cut_ = s[8];
    const BiquadCoeffs hp = design_biquad(BiquadKind::HighPass, fs, designed_cut_, 0.707f, 0.0f);
    for (BiquadSection& b : high_pass_) b.c = hp;
  }
  const bool scalar = fx_scalar_path(context);
  const ShimmerTuning t = shimmer_tuning(s[0], s[1], s[3], s[4], fs);
  const float mod = s[5], mix = s[9];
  const float depth = fs / 48000.0f * mod * 14.0f;
  const float pd = std::fmin(std::fmax(1.0f, s[7] * 0.001f * fs), static_cast<float>(predelay_.samples.size() - 2));
  const float d = std::clamp(s[2], 0.0f, 1.0f) * 0.7f;
  // A full fade takes 0.05 s, 2400 frames at 48 kHz, so freezing does not click.
  const float freeze_step = (s[6] > 0.5f ? 1.0f : -1.0f) / (0.05f * fs);
  const float drift_step = 0.6f / fs;

  // Over the call: every frame's line delays and the shifter's two window gains.
  alignas(32) f32x8 delays[kFxMaxFrames];
  // Groups of eight can run past 2n; the zeroed spare lanes keep those reads defined and inside
  // the array.
  alignas(32) float windows[2 * kFxMaxFrames + 8] = {};
  float pitch_phases[kFxMaxFrames];
  f32x8 lengths;
  for (std::size_t k = 0; k < kShimmerLines; ++k) lengths[k] = t.lengths[k];
  const f32x8 spread{0.0f, 0.125f, 0.25f, 0.375f, 0.5f, 0.625f, 0.75f, 0.875f};
  const f32x8 two = simd::splat8(2.0f);
  float drift = drift_phase_, phase = pitch_phase_;
  for (std::size_t i = 0; i < n; ++i) {
    drift = fx_advance(drift, drift_step);
    delays[i] = mod > 0.0f ? simd::vmax8(lengths + fx_sin_2pi8(spread + drift, scalar) * depth, two)
                           : simd::vmax8(lengths, two);
    phase = fx_advance(phase, t.phase_step);
    pitch_phases[i] = phase;
    // Squared below, these become sin^2(pi phase) for two taps half a cycle apart, which sum to 1:
    // 0 and 1 at phase 0, 0.5 each at 0.25. A tap is silent where its phase wraps and its delay
    // jumps.
    windows[2 * i] = phase * 0.5f;
    windows[2 * i + 1] = fx_advance(phase, 0.5f) * 0.5f;
  }
  drift_phase_ = drift;
  pitch_phase_ = phase;
  for (std::size_t i = 0; i < 2 * n; i += 8) {
    const f32x8 w = fx_sin_2pi8(simd::load8(windows + i), scalar);
    simd::store8(windows + i, w * w);
  }

  const f32x8 gains = simd::load8(t.gains.data());
  // The high-passes in locals: the memory writes below cannot then be taken for their states.
  BiquadSection hp_l = high_pass_[0], hp_r = high_pass_[1];
  f32x8 damping = damping_;
  float freeze = freeze_amount_, smooth = pitch_smooth_, level = wet_level_;
  std::uint32_t fc = frame_counter_, pw = pitch_write_;
  const std::uint32_t line_mask = lines_.mask;
  for (std::size_t i = 0; i < n; ++i) {
    freeze = std::clamp(freeze + freeze_step, 0.0f, 1.0f);
    const float open = 1.0f - freeze;
    const float in_l = left[i], in_r = right[i];
    const std::uint32_t wp = fc & predelay_.mask;
    predelay_.samples[wp] = (in_l + in_r) * 0.5f;
    const float x = predelay_.read(wp, pd);
    const float q = pitch_phases[i], q2 = fx_advance(q, 0.5f);
    // The slot at pw is written only later in this frame; the extra 2 samples keep both taps
    // behind it.
    const float shifted = windows[2 * i] * pitch_.read(pw, t.window * q + 2.0f) +
                          windows[2 * i + 1] * pitch_.read(pw, t.window * q2 + 2.0f);
    smooth += (shifted - smooth) * 0.35f;
    // Halving before and doubling after keeps small signals near unity gain while limiting large
    // ones, which restrains the shimmer loop. Freezing fades out both input and shimmer.
    float u = 2.0f * rational_tanh((x * open + smooth * t.shimmer * open) * 0.5f);
    for (FxDiffuser& df : diffusers_) u = df.pass(u);
    const std::uint32_t wl = fc & line_mask;
    const f32x8 dl = delays[i];
    const simd::i32x8 whole = simd::to_int8(dl);  // truncation is floor: delays are at least 2
    const f32x8 read = lines_.read<kShimmerLines>(wl, whole, dl - simd::to_float8(whole));
    // A one-pole low-pass per line that fades out with freezing, since it would otherwise keep
    // dulling the held tail.
    const f32x8 y = read + (damping - read) * open * d;
    damping = y;
    const f32x8 h = shimmer_hadamard(y);
    // 0.3535534 is 1/sqrt(8), making the matrix lossless. Freezing moves each gain to 1 (0.9 half
    // frozen is 0.95), so the tail neither grows nor decays through the gains. The tiny offset
    // keeps the loop out of denormals.
    const f32x8 written = (gains + (1.0f - gains) * freeze) * h * 0.3535534f + u + 1e-20f;
    lines_.write(wl, written);
    const float tank_l = y[0] + y[2] + y[4] + y[6];
    const float tank_r = y[1] + y[3] + y[5] + y[7];
    pitch_.samples[pw] = (tank_l + tank_r) * 0.25f;
    pw = (pw + 1) & pitch_.mask;
    ++fc;
    const float wet_l = 0.5f * hp_l.process(tank_l);
    const float wet_r = 0.5f * hp_r.process(tank_r);
    // A slow follower for the readout, with a time constant of about 1000 frames.
    level += (fx_max(std::fabs(wet_l), std::fabs(wet_r)) - level) * 0.001f;
    left[i] = in_l * (1.0f - mix) + wet_l * mix;
    right[i] = in_r * (1.0f - mix) + wet_r * mix;
  }
  high_pass_ = {hp_l, hp_r};
  damping_ = damping;
  freeze_amount_ = freeze;
  pitch_smooth_ = smooth;
  wet_level_ = level;
  frame_counter_ = fc;
  pitch_write_ = pw;
}

ZARV_FX_PROCESS_DISPATCH(ShimmerUnit)

void ShimmerUnit::readout(std::span<float, kFxReadoutCount> values) const {
  values[0] = wet_level_;
  values[1] = freeze_amount_;
}

}  // namespace brovane::zarv
