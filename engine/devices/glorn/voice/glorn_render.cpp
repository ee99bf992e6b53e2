// Glorn's block renderer: per block the envelope times, matrix rows and effect set-up;
// then in runs of up to 32 frames a control pass per frame (smoothers, drift, LFOs,
// glide, modulation, pitches, wave descriptions and the four steps' envelopes) with the
// four oscillators' phases in lanes, hard sync and noise step by step; the steps'
// cutoffs, ladder coefficients and the mixed sources as vector passes; the ladder and its
// feedback loop; the amp and the two half-band decimators as vector passes, the effects,
// and the output ceiling as a vector pass.
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cmath>
#include <cstring>

#include "engine/devices/glorn/glorn_rows.hpp"
#include "engine/devices/glorn/glorn_synth.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/simd_path.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace glorn_render {

namespace R = glorn_row;
using glorn_row::index_of;

constexpr double kLfoSyncBeats[14] = {0.0, 16.0, 8.0, 4.0, 2.0, 1.5, 1.0, 2.0 / 3.0, 0.75, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};
constexpr float kKeytrackFactor[4] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
constexpr float kGlornPulseBase[3] = {0.5f, 0.3f, 0.12f};

float frac(float x) { return x - std::floor(x); }

struct ModRow {
  std::size_t source, dest;
  float amount;
};

// The wave description of a wave index, a shape and the pwm sum.
[[gnu::always_inline]] inline WaveMix wave_mix(std::size_t wave, float shape, float pwm) {
  switch (wave) {
    case 0: return {1.0f, 0.0f, 0.0f, 0.5f};
    case 1: return {0.5f, 0.5f, 0.0f, 0.5f};
    case 2: return {0.0f, 1.0f, 0.0f, 0.5f};
    case 3:
    case 4:
    case 5:
      return {0.0f, 0.0f, 1.0f, std::clamp((shape - 0.5f) * 0.76f + kGlornPulseBase[wave - 3] + pwm, 0.03f, 0.97f)};
    default: {
      const float v = std::clamp(shape + pwm, 0.0f, 1.0f);
      if (v < 1.0f / 3.0f) return {1.0f - 3.0f * v, 3.0f * v, 0.0f, 0.5f};
      if (v < 2.0f / 3.0f) {
        const float t = 3.0f * (v - 1.0f / 3.0f);
        return {0.0f, 1.0f - t, t, 0.5f};
      }
      return {0.0f, 0.0f, 1.0f, 0.5f - 1.32f * (v - 2.0f / 3.0f)};
    }
  }
}

// Osc 3's value as a modulation source at phase p.
[[gnu::always_inline]] inline float osc3_mod_value(std::size_t wave, float p, float shape) {
  switch (wave) {
    case 0: return 1.0f - 4.0f * std::fabs(p - 0.5f);
    case 1: return 0.5f * (2.0f * p - 1.0f) + 0.5f * (1.0f - 4.0f * std::fabs(p - 0.5f));
    case 2: return 2.0f * p - 1.0f;
    default: {
      const float w = std::clamp((shape - 0.5f) * 0.76f + kGlornPulseBase[std::min<std::size_t>(wave, 5) - 3], 0.03f, 0.97f);
      return (p < w ? 1.0f : -1.0f) - (2.0f * w - 1.0f);
    }
  }
}

// The wrap of a phase just advanced; answers whether it wrapped.
[[gnu::always_inline]] inline bool wrap(float& phase) {
  if (phase < 1.0f) return false;
  phase -= 1.0f;
  if (phase >= 1.0f) phase -= std::floor(phase);
  return true;
}

[[gnu::always_inline]] inline float increment_of(float two_pow, float k) { return std::min(two_pow * 440.0f / k, 0.45f); }

// Whether the n values are bit for bit the first.
[[gnu::always_inline]] inline bool all_same(const float* v, std::size_t n) {
  using namespace simd;
  const std::uint32_t first = std::bit_cast<std::uint32_t>(v[0]);
  const i32x4 first4 = splat_i(static_cast<std::int32_t>(first));
  i32x4 diff4 = splat_i(0);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) diff4 |= (i32x4)load4(v + i) ^ first4;
  std::uint32_t diff = 0;
  for (; i < n; ++i) diff |= std::bit_cast<std::uint32_t>(v[i]) ^ first;
  return diff == 0 && no_lanes(diff4 != 0);
}

// The ladder's states between frames and its last 24 dB output.
struct LadderSteps {
  double s0, s1, s2, s3;
  float last_y4;
};

// A frame's four ladder steps t0..t0 + 3. Each stage's output is affine in the solved input u,
// y_n = G^n u + P_n with P_n from the old states, so only u -> S -> u is sequential from
// step to step. Kept out of line, so that the chain holds its values in registers while
// the control pass around the calls overlaps it.
// With `feedback` the input is pade_tanh((in + pade_tanh(1.6 y4) F) D) from the last
// step's 24 dB output, else the driven input; `uniform`, every step reads the first
// step's coefficients; `slope` picks the tap (6, 12, 18, 24 dB).
template <bool feedback, bool uniform, std::size_t slope>
[[gnu::noinline]] void ladder_frame(LadderSteps& L, const GlornRun& run, std::size_t t0, float* ys) {
  const LadderRun& lr = run.ladder;
  const LadderGains& lg = run.gains;
  const float F = run.frame[t0 / 4].F, D = run.source[t0 / 4].D;
  double st0 = L.s0, st1 = L.s1, st2 = L.s2, st3 = L.s3;
  float last_y4 = L.last_y4;
  for (std::size_t t = t0; t < t0 + 4; ++t) {
    const float x = feedback ? pade_tanh((run.in[t] + pade_tanh(1.6f * last_y4) * F) * D) : run.driven[t];
    // The chain from one step's u to the next is u -> states -> S -> u: the feedback sum S
    // of the stage states (pairwise), the solved input, and each state's part that does
    // not depend on u (2 p_n - state) summed off the chain.
    const std::size_t c = uniform ? 0 : t;
    const double G = lr.G[c], H = lr.H[c], g2 = lr.g2[c], g3 = lr.g3[c], g4 = lr.g4[c];
    const double S = (lr.g3h[c] * st0 + lr.g2h[c] * st1) + (lr.gh[c] * st2 + H * st3);
    const double p1 = H * st0;
    const double p2 = G * p1 + H * st1;
    const double p3 = G * p2 + H * st2;
    const double p4 = G * p3 + H * st3;
    const double u = pade_tanh(static_cast<float>(static_cast<double>(x) * lg.a_gain[c] - lg.b_gain[c] * S));
    const double y1 = G * u + p1, y2 = g2 * u + p2, y3 = g3 * u + p3, y4 = g4 * u + p4;
    st0 = (2.0 * G) * u + (2.0 * p1 - st0);
    st1 = (2.0 * g2) * u + (2.0 * p2 - st1);
    st2 = (2.0 * g3) * u + (2.0 * p3 - st2);
    st3 = (2.0 * g4) * u + (2.0 * p4 - st3);
    last_y4 = static_cast<float>(y4);
    ys[t] = static_cast<float>(slope == 0 ? y1 : slope == 1 ? y2 : slope == 2 ? y3 : y4);
  }
  L = {st0, st1, st2, st3, last_y4};
}

using LadderFrame = void (*)(LadderSteps&, const GlornRun&, std::size_t, float*);
template <bool feedback, bool uniform>
constexpr LadderFrame kLadderSlopes[4] = {ladder_frame<feedback, uniform, 0>, ladder_frame<feedback, uniform, 1>,
                                          ladder_frame<feedback, uniform, 2>, ladder_frame<feedback, uniform, 3>};
// By feedback, uniform run and slope.
constexpr const LadderFrame* kLadderFrames[2][2] = {{kLadderSlopes<false, false>, kLadderSlopes<false, true>},
                                                   {kLadderSlopes<true, false>, kLadderSlopes<true, true>}};

}  // namespace glorn_render

void glorn_render_block(GlornSynth& s, std::span<float> left, std::span<float> right, float tempo) {
  using namespace glorn_render;
  using glorn_row::index_of;
  const std::size_t n = std::min(left.size(), right.size());
  if (n == 0) return;
  if (s.asleep) {
    std::fill(left.begin(), left.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
    std::fill(right.begin(), right.begin() + static_cast<std::ptrdiff_t>(n), 0.0f);
    return;
  }
  if (!(std::isfinite(tempo) && tempo > 0.0f)) tempo = 120.0f;
  const GlornValues& v = s.values;
  const float sr = s.sample_rate;
  const float K = 4.0f * sr;

  // Per block.
  const float* fe = &v[R::fenv_attack_ms];
  const float* ae = &v[R::aenv_attack_ms];
  glorn_envelope_times(s.filter_env, fe[R::env_attack], fe[R::env_decay], fe[R::env_release], K);
  glorn_envelope_times(s.amp_env, ae[R::env_attack], ae[R::env_decay], ae[R::env_release], K);
  s.filter_env.sustain = std::clamp(fe[R::env_sustain], 0.0f, 1.0f);
  s.amp_env.sustain = std::clamp(ae[R::env_sustain], 0.0f, 1.0f);
  s.filter_env.looping = fe[R::env_loop] > 0.5f;
  s.amp_env.looping = ae[R::env_loop] > 0.5f;
  const float fenv_velocity = fe[R::env_velocity], aenv_velocity = ae[R::env_velocity];

  const float keytrack = kKeytrackFactor[index_of(v[R::keytrack], 3)];
  const std::size_t slope = index_of(v[R::slope], 3);
  glorn_smoother_targets(s);
  const float c = static_cast<float>(1.0 - std::exp(-1.0 / (0.003 * sr)));
  // Smoothers that one more step leaves as they are stay so for the block (the targets
  // hold till the next).
  const bool settled = [&] {
    GlornSmoothers probe = s.smoothers;
    glorn_smooth(probe, c);
    return std::memcmp(&probe, &s.smoothers, sizeof probe) == 0;
  }();
  const float T = v[R::tune] / 100.0f + v[R::transpose];
  const float bend_offset = s.bend * v[R::bend_range];
  const float W = std::min(v[R::modwheel] + s.wheel_cc, 1.0f);
  float octave[3], semi_fine[3];
  std::size_t wave[3];
  for (std::size_t o = 0; o < 3; ++o) {
    const float* row = &v[R::osc1_wave + 5 * o];
    octave[o] = (static_cast<float>(index_of(row[R::osc_octave], 4)) - 2.0f) * 12.0f;
    semi_fine[o] = row[R::osc_semi] + row[R::osc_fine] / 100.0f;
    wave[o] = index_of(row[R::osc_wave], o == 2 ? 5 : 6);
  }
  const float sub_offset = index_of(v[R::sub_octave], 1) == 0 ? 12.0f : 24.0f;
  const bool sub_sine = index_of(v[R::sub_wave], 1) == 1;
  const bool pink = index_of(v[R::noise_type], 1) == 1;
  const bool sync2 = v[R::osc2_sync] > 0.5f;
  const bool osc3_keytrack = v[R::osc3_keytrack] > 0.5f;

  std::array<ModRow, 6> rows{};
  std::size_t row_count = 0;
  bool noise_source = false;
  for (std::size_t r = 0; r < 6; ++r) {
    const float* m = &v[R::mod1_src + 4 * r];
    const std::size_t src = index_of(m[0], 10), dst = index_of(m[1], 8);
    const float amount = m[3] > 0.5f ? m[2] * W : m[2];
    if (src == 0 || dst == 0 || amount == 0.0f) continue;
    rows[row_count++] = {src, dst, amount};
    noise_source = noise_source || src == 6;
  }

  double lfo_inc[2];
  std::size_t lfo_shape[2];
  for (std::size_t l = 0; l < 2; ++l) {
    const float* row = &v[l == 0 ? R::lfo1_shape : R::lfo2_shape];
    const std::size_t sync = index_of(row[R::lfo_sync], 13);
    const double rate = sync > 0 ? tempo / 60.0 / kLfoSyncBeats[sync] : row[R::lfo_rate];
    lfo_inc[l] = rate / sr;
    lfo_shape[l] = index_of(row[R::lfo_shape], 6);
  }
  const bool osc3_low = v[R::osc3_lfo] > 0.5f;
  const float osc3_exponent = v[R::osc3_wave + R::osc_fine] / 1200.0f + v[R::osc3_wave + R::osc_semi] / 12.0f +
                              (static_cast<float>(index_of(v[R::osc3_wave + R::osc_octave], 4)) - 2.0f) * 1.4f;

  const GlornFxBlock fx = glorn_fx_block(v.data(), tempo, sr, s.smoothers.s2[kSmDelayMix], s.smoothers.s2[kSmSpringMix]);
  const float drift_period = 32.0f / sr;
  const float drift_coef = std::min(2.2f * drift_period, 1.0f);
  const float max_cutoff = std::max(0.45f * K, 8.0f);
  const float age = v[R::age];

  const bool scalar = simd_path() == SimdPath::Scalar;
  const auto cutoffs = scalar ? glorn_cutoffs_scalar : glorn_cutoffs;
  const auto ladder_run = scalar ? glorn_ladder_run_scalar : glorn_ladder_run;
  const auto amp_run = scalar ? glorn_amp_run_scalar : glorn_amp_run;
  const auto decimate_run = scalar ? halfband_decimate_run_scalar : halfband_decimate_run;
  const auto ladder_gains = scalar ? glorn_ladder_gains_scalar : glorn_ladder_gains;
  const auto sources_run = scalar ? glorn_sources_run_scalar : glorn_sources_run;
  const auto output_run = scalar ? glorn_output_run_scalar : glorn_output_run;

  float peak = 0.0f;
  float last_fc = 0.0f, last_r = 0.0f, last_drive = 0.0f, osc3_value = 0.0f;
  constexpr std::size_t kFrames = kGlornRunFrames;
  // The control pass of the next run shares the step loop of this one (the two touch no
  // common state), so its work overlaps the ladder's sequential chain.
  using Run = GlornRun;
  using Frame = GlornRunFrame;
  GlornRun* runs = s.buffers.runs;
  float* ys = s.buffers.ys;
  float* q = s.buffers.q;
  float* half = s.buffers.half;
  float* mono = s.buffers.mono;
  float* wet_l = s.buffers.wet_l;
  float* wet_r = s.buffers.wet_r;

  // The last inputs and results of the control pass's costlier functions.
  struct {
    bool pitch = false, drive = false, out_drive = false;
    float exps[4], inc[4];
    float drive_in, D, g_out, o, makeup;
    // The last frame worked out in full, and its cutoff terms.
    const Run* run = nullptr;
    std::size_t frame = 0;
    float env_depth, cutoff_base;
  } memo;
  // Without modulation rows and with the smoothers settled, a frame with no drift update
  // and both glides at rest has every control value of the last one (LFOs, osc 3 and the
  // envelopes still step).
  const bool may_hold = settled && row_count == 0;

  // A frame's four steps of the envelopes and the cutoffs' exponents.
  const auto frame_steps = [&](Run& b, std::size_t i, float env_depth, float cutoff_base)
                               __attribute__((always_inline)) {
    float* fenv = b.cut_exp + 4 * i;
    glorn_envelope_steps4(s.filter_env, fenv);
    glorn_envelope_steps4(s.amp_env, b.amp_level + 4 * i);
    for (std::size_t j = 0; j < 4; ++j) fenv[j] = fenv[j] * env_depth + cutoff_base;
  };
  // The control pass of one frame: everything but the audio path.
  const auto control = [&](Run& b, std::size_t i) __attribute__((always_inline)) {
    Frame& fr = b.frame[i];
    GlornSourceFrame& src = b.source[i];
    if (may_hold && memo.run != nullptr && s.drift_counter != 0 && s.glide_a.pitch == s.glide_a.target &&
        s.glide_b.pitch == s.glide_b.target) {
      s.drift_counter = (s.drift_counter + 1) % 32;
      glorn_lfo_step(s.lfo[0], lfo_inc[0], lfo_shape[0]);
      glorn_lfo_step(s.lfo[1], lfo_inc[1], lfo_shape[1]);
      const Run& a = *memo.run;
      const std::size_t h = memo.frame;
      fr = a.frame[h];
      src = a.source[h];
      b.k[i] = a.k[h];
      b.comp[i] = a.comp[h];
      b.amp[i] = a.amp[h];
      b.fx[i] = a.fx[h];
      b.gain[i] = a.gain[h];
      osc3_value = osc3_mod_value(wave[2], s.osc[2].phase, s.smoothers.s2[kSmShape3]);
      frame_steps(b, i, memo.env_depth, memo.cutoff_base);
      return;
    }
    // 1-4: smoothers, drift, LFOs, glide.
    if (!settled) glorn_smooth(s.smoothers, c);
    const std::array<float, kGlornSmoothed>& sm = s.smoothers.s2;
    if (s.drift_counter == 0) {
      for (DriftGenerator& g : s.drift) glorn_drift_update(g, drift_period, drift_coef);
    }
    s.drift_counter = (s.drift_counter + 1) % 32;
    const float lfo1 = glorn_lfo_step(s.lfo[0], lfo_inc[0], lfo_shape[0]);
    const float lfo2 = glorn_lfo_step(s.lfo[1], lfo_inc[1], lfo_shape[1]);
    glorn_glide_step(s.glide_a);
    glorn_glide_step(s.glide_b);

    // 5-7: sources and modulation sums.
    osc3_value = osc3_mod_value(wave[2], s.osc[2].phase, sm[kSmShape3]);
    float sources[11] = {0.0f, lfo1, lfo2, osc3_value, s.filter_env.level, s.amp_env.level, 0.0f, s.velocity,
                         std::clamp((s.key_note - 60.0f) / 24.0f, -1.0f, 1.0f), W, s.aftertouch};
    if (noise_source) sources[6] = glorn_draw(s.mod_noise_rng) * 2.0f - 1.0f;
    float mod[9] = {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f};
    for (std::size_t r = 0; r < row_count; ++r) {
      const float m = rows[r].amount * sources[rows[r].source];
      switch (rows[r].dest) {
        case 1: mod[1] += 24.0f * m; break;
        case 2: mod[2] += 24.0f * m; break;
        case 3: mod[3] += 5.0f * m; break;
        case 6: mod[6] += 0.45f * m; break;
        case 7: mod[7] *= std::max(1.0f + m, 0.0f); break;
        default: mod[rows[r].dest] += m; break;
      }
    }

    // 8: pitches and increments (osc 1, osc 2, osc 3, sub).
    const float base = bend_offset + T + s.glide_a.pitch + mod[1];
    const float p1 = s.drift[0].value * age * 0.09f + octave[0] + base + semi_fine[0];
    const float p2 = s.drift[1].value * age * 0.09f + bend_offset + s.glide_b.pitch + T + mod[1] + octave[1] +
                     semi_fine[1] + mod[2];
    const float p3 = osc3_low ? osc3_exponent + (osc3_keytrack ? (s.glide_a.pitch - 60.0f) / 12.0f : 0.0f)
                              : (s.drift[2].value * age * 0.09f + (osc3_keytrack ? base : 60.0f + T) + octave[2] +
                                 semi_fine[2] - 69.0f) / 12.0f;
    const float exps[4] = {(p1 - 69.0f) / 12.0f, (p2 - 69.0f) / 12.0f, p3, (p1 - sub_offset - 69.0f) / 12.0f};
    // The pitches rest between drift updates: the last frame's increments stand.
    if (!memo.pitch || std::memcmp(exps, memo.exps, sizeof exps) != 0) {
      memo.pitch = true;
      std::memcpy(memo.exps, exps, sizeof exps);
      const simd::f32x4 pows = kernels::exp2_4(simd::load4(exps));
      memo.inc[0] = increment_of(pows[0], K);
      memo.inc[1] = increment_of(pows[1], K);
      memo.inc[2] = osc3_low ? 2.0f * pows[2] / K : increment_of(pows[2], K);
      memo.inc[3] = increment_of(pows[3], K);
    }
    src.inc1 = memo.inc[0];
    src.inc2 = memo.inc[1];
    src.inc3 = memo.inc[2];
    src.inc_sub = memo.inc[3];

    // 9: wave descriptions.
    src.mix1 = wave_mix(wave[0], std::clamp(sm[kSmShape1] + mod[5], 0.0f, 1.0f), mod[6]);
    src.mix2 = wave_mix(wave[1], std::clamp(sm[kSmShape2] + mod[5], 0.0f, 1.0f), mod[6]);
    src.mix3 = osc3_low ? wave_mix(wave[2], sm[kSmShape3], 0.0f)
                        : wave_mix(wave[2], std::clamp(sm[kSmShape3] + mod[5], 0.0f, 1.0f), mod[6]);
    fr.zero2 = src.mix2.pulse * (1.0f - (2.0f * src.mix2.width - 1.0f)) - src.mix2.saw - src.mix2.tri;
    for (std::size_t g = 0; g < 5; ++g) src.level[g] = sm[kSmMix1 + g];

    // 10-15: filter, amp, drive and feedback factors.
    const float fenv_scale = (1.0f - fenv_velocity) + fenv_velocity * s.velocity + 0.45f * s.accent;
    const float amp_factor = mod[7] * ((1.0f - aenv_velocity) + aenv_velocity * s.velocity);
    const float cutoff_base = s.drift[3].value * age * 0.12f + mod[3] +
                              (s.key_note + T - 60.0f) * keytrack / 12.0f + sm[kSmCutoff] +
                              (s.velocity - 0.5f) * v[R::filter_velocity] * 2.0f;
    const float r = std::clamp(sm[kSmResonance] + mod[4], 0.0f, 1.0f);
    b.k[i] = 4.5f * r;
    b.comp[i] = 1.0f + sm[kSmBassComp] * b.k[i];
    const float drive = std::clamp(sm[kSmDrive] + mod[8], 0.0f, 1.0f);
    if (!memo.drive || std::memcmp(&drive, &memo.drive_in, sizeof drive) != 0) {
      memo.drive = true;
      memo.drive_in = drive;
      memo.D = std::exp2(2.9f * drive) * 0.5f;
      memo.g_out = 1.0f / std::sqrt(memo.D);
    }
    src.D = memo.D;
    const float o = sm[kSmOutDrive];
    const float pre_gain = 1.0f + 7.0f * o * o;
    if (o > 0.00001f && (!memo.out_drive || std::memcmp(&o, &memo.o, sizeof o) != 0)) {
      memo.out_drive = true;
      memo.o = o;
      memo.makeup = 1.0f / std::pow(pre_gain, 0.6f);
    }
    b.amp[i] = {memo.g_out, amp_factor, o, pre_gain, o > 0.00001f ? memo.makeup : 1.0f, std::min(8.0f * o, 1.0f)};
    fr.F = 2.2f * sm[kSmFeedback] * sm[kSmFeedback];
    src.feedback = fr.F != 0.0f;
    b.fx[i] = {sm[kSmDelayMix], sm[kSmDelayFeedback], sm[kSmSpringMix]};
    b.gain[i] = sm[kSmGain];
    last_r = r;
    last_drive = drive;

    // 16: osc 3's phases, the envelopes of the four steps and their cutoffs' exponents.
    const float env_depth = sm[kSmEnvAmount] * 6.0f * fenv_scale;
    frame_steps(b, i, env_depth, cutoff_base);
    memo.run = &b;
    memo.frame = i;
    memo.env_depth = env_depth;
    memo.cutoff_base = cutoff_base;
  };
  // The phases of osc 1, osc 2 (with its hard sync), the sub and osc 3 (a modulation
  // source, read at each frame's start) in four lanes, and the noise, of a frame's four
  // steps; a step where no phase passes 1 only adds.
  const auto phases = [&](Run& b, std::size_t i) __attribute__((always_inline)) {
    using namespace simd;
    const GlornSourceFrame& src = b.source[i];
    const float inc1 = src.inc1, inc2 = src.inc2;
    const WaveMix& mix2 = src.mix2;
    const float zero2 = b.frame[i].zero2;
    GlornSourceSteps& st = b.steps;
    const std::size_t t0 = 4 * i;
    // Osc 2's sync state in a local, so that the stores into the run do not reload it.
    OscState o2 = s.osc[1];
    f32x4 phase = {s.osc[0].phase, o2.phase, s.sub_phase, s.osc[2].phase};
    const f32x4 inc = {inc1, inc2, src.inc_sub, src.inc3};
    f32x4 at[4];
    alignas(16) float correction[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    for (std::size_t j = 0; j < 4; ++j) {
      at[j] = phase;
      if (o2.pending) {
        const float r = std::max(1.0f - o2.frac, 0.0f);
        correction[j] = o2.jump * -0.5f * r * r;
        o2.pending = false;
      }
      phase += inc;
      if (no_lanes(phase >= 1.0f)) continue;
      float p1 = phase[0], p2 = phase[1], p_sub = phase[2], p3 = phase[3];
      const bool wrapped = wrap(p1);
      wrap(p2);
      wrap(p3);
      if (p_sub >= 1.0f) p_sub -= std::floor(p_sub);
      if (sync2 && wrapped) {
        const float f = std::min(p1 / inc1, 1.0f);
        const float a = frac(p2 - inc2 * f);
        const float e = mix2.pulse * ((a < mix2.width ? 1.0f : -1.0f) - (2.0f * mix2.width - 1.0f)) +
                        mix2.saw * (2.0f * a - 1.0f) + mix2.tri * (1.0f - 4.0f * std::fabs(a - 0.5f));
        p2 = frac(inc2 * f);
        if (std::fabs(zero2 - e) > 0.000001f) {
          o2.pending = true;
          o2.jump = zero2 - e;
          o2.frac = f;
        }
      }
      phase = f32x4{p1, p2, p_sub, p3};
    }
    // The four steps' phases, oscillator by oscillator.
    const f32x4 lo01 = __builtin_shufflevector(at[0], at[1], 0, 4, 1, 5);
    const f32x4 lo23 = __builtin_shufflevector(at[2], at[3], 0, 4, 1, 5);
    const f32x4 hi01 = __builtin_shufflevector(at[0], at[1], 2, 6, 3, 7);
    const f32x4 hi23 = __builtin_shufflevector(at[2], at[3], 2, 6, 3, 7);
    store4(st.a1 + t0, __builtin_shufflevector(lo01, lo23, 0, 1, 4, 5));
    store4(st.a2 + t0, __builtin_shufflevector(lo01, lo23, 2, 3, 6, 7));
    store4(st.sub + t0, __builtin_shufflevector(hi01, hi23, 0, 1, 4, 5));
    store4(st.a3 + t0, __builtin_shufflevector(hi01, hi23, 2, 3, 6, 7));
    store4(st.sync2 + t0, load4(correction));
    s.osc[0].phase = phase[0];
    o2.phase = phase[1];
    s.osc[1] = o2;
    s.sub_phase = phase[2];
    s.osc[2].phase = phase[3];

    // White noise at level +0 only counts the steps its generator owes: its term in the
    // mix is a zero, and with osc 3 or the sub at +0 the sum it joins is never -0, so a
    // +0 sample adds the same. Heard again, the generator takes the steps at once.
    const auto plus_zero = [](float x) { return std::bit_cast<std::uint32_t>(x) == 0; };
    if (!pink && plus_zero(src.level[4]) && (plus_zero(src.level[2]) || plus_zero(src.level[3]))) {
      s.noise_skipped += 4;
      store4(st.noise + t0, splat(0.0f));
      return;
    }
    std::uint32_t noise_rng = s.noise_rng;
    if (s.noise_skipped != 0) {
      noise_rng = glorn_xorshift_jump(noise_rng, s.noise_skipped);
      s.noise_skipped = 0;
    }
    float pink_b0 = s.pink_b0, pink_b1 = s.pink_b1, pink_b2 = s.pink_b2;
    for (std::size_t t = t0; t < t0 + 4; ++t) {
      const float w = glorn_draw(noise_rng) * 2.0f - 1.0f;
      if (pink) {
        pink_b0 = 0.99765f * pink_b0 + 0.099046f * w;
        pink_b1 = 0.963f * pink_b1 + 0.2965164f * w;
        pink_b2 = 0.57f * pink_b2 + 1.0526913f * w;
        st.noise[t] = (pink_b0 + pink_b1 + pink_b2 + 0.1848f * w) * 0.25f * 2.2f;
      } else {
        st.noise[t] = 0.7f * w;
      }
    }
    s.noise_rng = noise_rng;
    s.pink_b0 = pink_b0;
    s.pink_b1 = pink_b1;
    s.pink_b2 = pink_b2;
  };
  // The steps' cutoffs, ladder coefficients and input gains, and the mixer's inputs, of a run.
  const auto prepare = [&](Run& b, std::size_t count) {
    const std::size_t steps = 4 * count;
    // A held cutoff and resonance (the usual case between drift updates) need only the
    // first frame's coefficients; a held exponent, only the first step's cutoff.
    // (A uniform run's ladder reads only its first four cutoffs.)
    if (all_same(b.cut_exp, steps)) {
      cutoffs(b.cut_exp, 1, max_cutoff, b.cut);
      b.uniform = all_same(b.k, count) && all_same(b.comp, count);
      std::fill(b.cut + 1, b.cut + (b.uniform ? 4 : steps), b.cut[0]);
      last_fc = b.cut[0];
    } else {
      cutoffs(b.cut_exp, steps, max_cutoff, b.cut);
      b.uniform = all_same(b.cut, steps) && all_same(b.k, count) && all_same(b.comp, count);
      last_fc = b.cut[steps - 1];
    }
    ladder_run(b.cut, b.uniform ? 4 : steps, K, b.ladder);
    ladder_gains(b.ladder, b.k, b.comp, b.uniform ? 1 : count, b.gains);
    sources_run(b.source, b.steps, count, sub_sine, b.in, b.driven);
  };

  const std::size_t run_count = (n + kFrames - 1) / kFrames;
  {
    const std::size_t first = std::min(kFrames, n);
    for (std::size_t i = 0; i < first; ++i) {
      control(runs[0], i);
      phases(runs[0], i);
    }
    prepare(runs[0], first);
  }
  for (std::size_t run = 0; run < run_count; ++run) {
    Run& cur = runs[run & 1];
    Run& next = runs[(run + 1) & 1];
    const std::size_t at = run * kFrames;
    const std::size_t count = std::min(kFrames, n - at);
    const std::size_t next_count = run + 1 < run_count ? std::min(kFrames, n - at - kFrames) : 0;

    // The ladder and its feedback loop, a frame at a time, with the next run's control
    // pass and phases between; a uniform run reads its first step's coefficients.
    LadderSteps L{s.ladder[0], s.ladder[1], s.ladder[2], s.ladder[3], s.last_y4};
    const LadderFrame* by_slope = kLadderFrames[0][cur.uniform];
    const LadderFrame* by_slope_fed = kLadderFrames[1][cur.uniform];
    for (std::size_t i = 0; i < std::max(count, next_count); ++i) {
      if (i < next_count) {
        control(next, i);
        phases(next, i);
      }
      if (i >= count) continue;
      (cur.frame[i].F != 0.0f ? by_slope_fed : by_slope)[slope](L, cur, 4 * i, ys);
    }
    s.ladder = {L.s0, L.s1, L.s2, L.s3};
    s.last_y4 = L.last_y4;
    if (next_count > 0) prepare(next, next_count);

    // 17-19: amp, decimation, effects, output.
    amp_run(ys, cur.amp_level, cur.amp, count, q);
    decimate_run(s.dec1, q, 2 * count, half);
    decimate_run(s.dec2, half, count, mono);
    if (fx.delay_active || fx.spring_active) {
      glorn_fx_run(s.delay, s.spring, fx, cur.fx, mono, count, wet_l, wet_r);
      peak = output_run(wet_l, wet_r, cur.gain, count, peak, left.data() + at, right.data() + at);
    } else {
      peak = output_run(mono, mono, cur.gain, count, peak, left.data() + at, right.data() + at);
    }
  }

  MeterTap& tap = *s.meter.tap;
  tap.set_level(4, last_fc);
  tap.set_level(17, last_r);
  tap.set_level(18, last_drive);
  tap.set_level(9, s.glide_a.pitch + T);
  tap.set_level(10, s.glide_b.pitch + T);
  tap.set_level(11, s.lfo[0].value);
  tap.set_level(12, s.lfo[1].value);
  tap.set_level(13, osc3_value);
  tap.raise_level(1, peak);

  // Sleep after enough silence.
  if (s.amp_env.stage == EnvStage::Idle && peak < 0.00001f && s.held_count == 0 && !s.pattern.pattern_running) {
    s.silent_samples += n;
  } else {
    s.silent_samples = 0;
  }
  const double wait = (fx.delay_active || fx.spring_active ? 4.0 : 0.05) * sr;
  if (static_cast<double>(s.silent_samples) > wait) {
    s.asleep = true;
    glorn_clear_fx(s.delay, s.spring);
    s.ladder.fill(0.0);
    s.last_y4 = 0.0f;
    halfband_clear(s.dec1);
    halfband_clear(s.dec2);
  }
}

}  // namespace brovane
