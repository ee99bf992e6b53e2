#include "engine/devices/space/reverb/space_reverb.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/devices/space/decayed_lanes.hpp"
#include "engine/devices/space/host_tempo.hpp"
#include "engine/devices/space/reverb/classic_bank_kernels.hpp"
#include "engine/devices/space/reverb/space_algos.hpp"
#include "engine/devices/space/reverb/space_decay.hpp"
#include "engine/devices/space/reverb/space_reverb_kernels.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/kernels/meter_kernels.hpp"
#include "engine/dsp/kernels/peak_kernels.hpp"
#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"

namespace brovane {
namespace {

// Per sample, one pass of the active path (classic, or the network with its eight lines
// in the lanes of one vector) produces the wet pair after low cut and width; the
// smoothed values come from a pass before it, and the high cut, ducking, meters and mix
// run over the chunk after it.

using simd::f32x4;
using simd::f32x8;
using simd::splat8;
using kernels::settle8;
using kernels::settle_state_scalar;

inline float space_reverb_unit_clamp(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// Lanes that alternate left and right inputs, and the output tap signs.
const f32x8 kEvenLanes = {1, 0, 1, 0, 1, 0, 1, 0};
const f32x8 kTapSignsLeft = {1, 1, -1, 1, -1, -1, 1, -1};
const f32x8 kTapSignsRight = {1, -1, 1, 1, -1, 1, -1, -1};
const f32x8 kLineIndex = {0, 1, 2, 3, 4, 5, 6, 7};
// The right diffusers are 7.1 % longer than the left ones.
const f32x8 kDiffuserSpread = {1, 1, 1, 1, 1.071f, 1.071f, 1.071f, 1.071f};

// The start phases of the modulation phasors: 0.77 rad apart.
void start_phasors(SpaceReverb& r) {
  for (int i = 0; i < 8; ++i) {
    r.phasor_cos[i] = std::cos(0.77f * static_cast<float>(i));
    r.phasor_sin[i] = std::sin(0.77f * static_cast<float>(i));
  }
}

void size_bank(ClassicBank& b, float ratio, std::uint32_t spread) {
  auto length = [ratio, spread](std::uint32_t tuning) {
    const double len = std::floor(static_cast<double>(tuning + spread) * ratio);
    return static_cast<std::uint32_t>(std::max(len, 1.0));
  };
  std::uint32_t total = 0;
  for (std::size_t i = 0; i < 8; ++i) {
    b.comb_start[i] = total;
    b.comb_length[i] = length(kClassicCombTunings[i]);
    b.comb_index[i] = 0;
    total += b.comb_length[i];
  }
  b.combs.assign(total, 0.0f);
  total = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    b.allpass_start[i] = total;
    b.allpass_length[i] = length(kClassicAllpassTunings[i]);
    b.allpass_index[i] = 0;
    total += b.allpass_length[i];
  }
  b.allpasses.assign(total, 0.0f);
  b.comb_state = splat8(0.0f);
}

void clear_bank(ClassicBank& b) {
  std::fill(b.combs.begin(), b.combs.end(), 0.0f);
  std::fill(b.allpasses.begin(), b.allpasses.end(), 0.0f);
  b.comb_state = splat8(0.0f);
}

// What the whole block shares.
struct SpaceReverbBlockPlan {
  std::uint32_t algo;  // the block's algorithm: its row and line settings
  const SpaceAlgo* row;
  f32x8 length_target, gain_target, pole_target;
  f32x8 early_base;  // reflection times in samples at size factor 1
  f32x8 early_gain;
  f32x8 early_left_gain, early_right_gain;  // per lane weight on each side
  f32x8 early_left_scale, early_right_scale;  // 1 or 1.07 per lane and side
  f32x8 diffuser_base8;               // samples at size factor 1, left then right
  f32x8 allpass_base;                 // in-line all-pass, samples at size 1
  float depth_samples;                // the row's modulation depth in samples
  float cos_step;
  f32x8 sine_step;
  bool rotate;
  std::size_t classic_delay;
  float comb_feedback, comb_damping;
  float fade_step, length_glide, glide;
};

SpaceReverbBlockPlan plan_block(SpaceReverb& r, const ProcessContext& context) {
  SpaceReverbBlockPlan p{};
  const float sr = r.sample_rate;
  // Pre-delay target.
  const double seconds = r.predelay_sync > 0.0f ? static_cast<double>(r.predelay_sync) * 60.0 /
                                                      usable_tempo(context.tempo_bpm)
                                                : static_cast<double>(r.predelay_ms) * 0.001;
  const auto lp = static_cast<double>(r.predelay_l.size());
  const double lo = std::min(0.7 * lp, 1.0), hi = std::max(0.7 * lp, 1.0);
  const double t = seconds * static_cast<double>(sr);
  r.predelay_target = static_cast<float>(std::isnan(t) ? lo : std::clamp(t, lo, hi));
  r.smoothed[kSpacePredelay].set_target(r.predelay_target);
  // An algorithm change starts its fade-out.
  if (r.target_algo != r.active_algo && r.fade_gain >= 1.0f) r.fade_gain = 0.999f;
  p.algo = r.active_algo;
  p.row = &space_algo_row(p.algo);
  const SpaceAlgo& row = *p.row;
  // Line targets from the size target (not the smoothed size).
  const float sb = space_size_factor(r.smoothed[kSpaceSize].target);
  const float cap = 0.26f * sr - 200.0f;
  for (int i = 0; i < 8; ++i) {
    const float len = std::min(row.line_ms[i] * sb * 0.001f * sr, cap);
    const float extra = p.algo == kSpaceAlgo ? row.allpass_ms * (0.8f + 0.05f * static_cast<float>(i)) *
                                                   std::min(sb, 1.0f) * 0.001f * sr
                                             : 0.0f;
    const float exponent = -3.0f * (len + extra) / (r.decay_s * sr);
    p.length_target[i] = len;
    p.gain_target[i] = space_line_gain(exponent);
    p.pole_target[i] = space_damping_pole(r.damping, exponent, sr);
  }
  if (r.line_length[0] == 0.0f || r.reinit_lines) {
    r.line_length = p.length_target;
    r.line_gain = p.gain_target;
    r.line_pole = p.pole_target;
    r.reinit_lines = false;
  }
  for (int k = 0; k < 8; ++k) {
    const bool even = k % 2 == 0;
    const float g = row.early_gain[k];
    p.early_base[k] = row.early_ms[k] * 0.001f * sr;
    p.early_left_gain[k] = even ? g : 0.6f * g;
    p.early_right_gain[k] = even ? 0.6f * g : g;
    p.early_left_scale[k] = even ? 1.0f : 1.07f;
    p.early_right_scale[k] = even ? 1.07f : 1.0f;
    p.allpass_base[k] = (0.8f + 0.05f * static_cast<float>(k)) * row.allpass_ms * 0.001f * sr;
  }
  for (int k = 0; k < 4; ++k) {
    p.diffuser_base8[k] = row.diffuser_ms[k] * 0.001f * sr;
    p.diffuser_base8[k + 4] = p.diffuser_base8[k];
  }
  p.depth_samples = row.mod_depth_ms * 0.001f * sr;
  // Modulation.
  float delta = 2.0f * std::numbers::pi_v<float> * r.mod_rate / sr;
  if (!std::isfinite(delta)) delta = 0.0f;
  p.cos_step = std::cos(delta);
  const float sine = std::sin(delta);
  for (int k = 0; k < 8; ++k) p.sine_step[k] = k % 2 == 0 ? sine : 1.13f * sine;
  p.rotate = p.algo != kClassicAlgo;
  // Classic values. Embedded callers pass maps no parameter layer clamped: size and
  // damping enter the combs within 0..1 so that the loops stay below unity gain.
  if (r.predelay_sync > 0.0f) {
    p.classic_delay = static_cast<std::size_t>(std::floor(r.predelay_target));
  } else {
    const double d = std::floor(static_cast<double>(r.predelay_ms) * 0.001 * static_cast<double>(sr));
    p.classic_delay = static_cast<std::size_t>(d >= 1.0 ? std::min(d, lp - 1.0) : 1.0);
  }
  p.comb_feedback = space_reverb_unit_clamp(r.smoothed[kSpaceSize].target) * 0.28f + 0.7f;
  p.comb_damping = space_reverb_unit_clamp(r.damping) * 0.4f;
  p.fade_step = 1.0f / (0.015f * sr);
  p.length_glide = 0.12f * r.smoothing;
  p.glide = r.smoothing;
  return p;
}

// The line glides of one frame (run on every frame, whichever path sounds). Once a step
// no longer changes them, none will: `moving` turns off and the steps are skipped.
struct LineGlide {
  f32x8 length, gain, pole;
  bool moving;
  [[gnu::always_inline]] LineGlide(f32x8 l, f32x8 g, f32x8 p, const SpaceReverbBlockPlan& plan)
      : length(l), gain(g), pole(p),
        moving(!kernels::glide8_settled(l, plan.length_target, plan.length_glide) ||
               !kernels::glide8_settled(g, plan.gain_target, plan.glide) ||
               !kernels::glide8_settled(p, plan.pole_target, plan.glide)) {}
  [[gnu::always_inline]] void step(const SpaceReverbBlockPlan& p) {
    if (!moving) return;
    kernels::glide8(length, p.length_target, p.length_glide);
    kernels::glide8(gain, p.gain_target, p.glide);
    kernels::glide8(pole, p.pole_target, p.glide);
  }
};

// The longest run the classic bank passes take: no longer than the shortest comb or
// all-pass, so that every delay reads only what was written before the run.
static_assert(kernels::kCombRun == kSpaceChunk, "a chunk fits one comb run");

std::size_t classic_span(const ClassicBank& b) {
  std::size_t span = kernels::kCombRun;
  for (std::uint32_t len : b.comb_length) span = std::min<std::size_t>(span, len);
  for (std::uint32_t len : b.allpass_length) span = std::min<std::size_t>(span, len);
  return span;
}

// One channel's bank over m frames of comb input x: its output into out.
void classic_bank_run(ClassicBank& b, float* runs, const float* x, const SpaceReverbBlockPlan& p,
                      float* out, std::size_t m) {
  using kernels::kCombRun;
  for (std::size_t k = 0; k < 8; ++k) {
    const float* ring = b.combs.data() + b.comb_start[k];
    const std::size_t at = b.comb_index[k], first = std::min<std::size_t>(m, b.comb_length[k] - at);
    std::copy_n(ring + at, first, runs + k * kCombRun);
    std::copy_n(ring, m - first, runs + k * kCombRun + first);
  }
  kernels::classic_combs_run(runs, x, p.comb_feedback, p.comb_damping, b.comb_state, runs, out, m);
  for (std::size_t k = 0; k < 8; ++k) {
    float* ring = b.combs.data() + b.comb_start[k];
    const std::size_t at = b.comb_index[k], len = b.comb_length[k];
    const std::size_t first = std::min(m, len - at);
    std::copy_n(runs + k * kCombRun, first, ring + at);
    std::copy_n(runs + k * kCombRun + first, m - first, ring);
    b.comb_index[k] = static_cast<std::uint32_t>(at + m >= len ? at + m - len : at + m);
  }
  for (std::size_t k = 0; k < 4; ++k) {
    float* ring = b.allpasses.data() + b.allpass_start[k];
    const std::size_t at = b.allpass_index[k], len = b.allpass_length[k];
    const std::size_t first = std::min(m, len - at);
    kernels::classic_allpass_run(ring + at, out, first);
    kernels::classic_allpass_run(ring, out + first, m - first);
    b.allpass_index[k] = static_cast<std::uint32_t>(at + m >= len ? at + m - len : at + m);
  }
}

// The classic path over m frames from frame i0: the wet pair after low cut and width.
void classic_frames(SpaceReverb& r, const SpaceReverbBlockPlan& p, const float* in_l, const float* in_r,
                    std::size_t i0, std::size_t m) {
  SpaceScratch& s = r.scratch;
  LineGlide glide(r.line_length, r.line_gain, r.line_pole, p);
  for (std::size_t j = 0; j < m; ++j) glide.step(p);
  r.line_length = glide.length;
  r.line_gain = glide.gain;
  r.line_pole = glide.pole;
  // The pre-delay: the run's writes, then its reads (a read of the run's own frames comes
  // after their writes, as frame by frame).
  float* pre = r.predelay_l.data();
  const std::size_t lp = r.predelay_l.size();
  std::size_t ppos = r.predelay_pos;
  std::size_t read = ppos + lp - p.classic_delay;
  if (read >= lp) read -= lp;
  for (std::size_t j = 0; j < m; ++j) {
    pre[ppos] = settle_state_scalar((in_l[i0 + j] + in_r[i0 + j]) * 0.015f);
    ppos = ppos + 1 == lp ? 0 : ppos + 1;
  }
  float* x = s.classic_in.data();
  for (std::size_t j = 0; j < m; ++j) {
    x[j] = pre[read];
    read = read + 1 == lp ? 0 : read + 1;
  }
  r.predelay_pos = ppos;
  float* out_l = s.classic_l.data();
  float* out_r = s.classic_r.data();
  classic_bank_run(r.classic_l, s.classic_runs.data(), x, p, out_l, m);
  classic_bank_run(r.classic_r, s.classic_runs.data(), x, p, out_r, m);
  BiquadLanes low_cut = r.low_cut;
  const float* width = s.smoothed[kSpaceWidth].data() + i0;
  float* wet_l = s.wet_l.data() + i0;
  float* wet_r = s.wet_r.data() + i0;
  for (std::size_t j = 0; j < m; ++j) {
    const f32x4 lr = low_cut.process(f32x4{out_l[j], out_r[j], 0.0f, 0.0f});
    const float near = 0.5f + 0.5f * width[j], far = 0.5f - 0.5f * width[j];
    wet_l[j] = 3.0f * (near * lr[0] + far * lr[1]);
    wet_r[j] = 3.0f * (far * lr[0] + near * lr[1]);
  }
  r.low_cut = low_cut;
}

// The classic path over frames [from, to), in runs the bank passes and the pre-delay allow
// (a run no longer than lp - delay never writes a cell it still has to read).
void classic_run(SpaceReverb& r, const SpaceReverbBlockPlan& p, const float* in_l, const float* in_r,
                 std::size_t from, std::size_t to) {
  const std::size_t lp = r.predelay_l.size();
  const std::size_t span = std::max<std::size_t>(
      std::min({classic_span(r.classic_l), classic_span(r.classic_r), lp - p.classic_delay}), 1);
  for (std::size_t i = from; i < to; i += span) classic_frames(r, p, in_l, in_r, i, std::min(span, to - i));
  const std::size_t ln = r.diffusers_l[0].size();
  r.line_pos = (r.line_pos + (to - from)) % ln;
}

// The pre-delay of m frames from frame i0 (writes first: each frame's reads come after its
// own write and reach back no further than the run allows), its reads at the smoothed
// pre-delay, and the early reflections, alternating sides, each echoed 7 % later on the
// other side. Frame-wise, four frames at a time.
void network_inputs(SpaceReverb& r, const SpaceReverbBlockPlan& p, const float* in_l, const float* in_r,
                    std::size_t i0, std::size_t m) {
  using namespace simd;
  SpaceScratch& s = r.scratch;
  float* pre_l = r.predelay_l.data();
  float* pre_r = r.predelay_r.data();
  const std::size_t lp = r.predelay_l.size();
  const std::size_t ppos = r.predelay_pos;
  std::size_t w = ppos;
  for (std::size_t j = 0; j < m; ++j) {
    pre_l[w] = settle_state_scalar(in_l[i0 + j]);
    pre_r[w] = settle_state_scalar(in_r[i0 + j]);
    w = w + 1 == lp ? 0 : w + 1;
  }
  const float* pd = s.smoothed[kSpacePredelay].data() + i0;
  const float* sf = s.size_factor.data() + i0;
  const bool early_taps = p.algo > kPlateAlgo;
  for (std::size_t j = 0; j < m; j += 4) {
    std::size_t at = ppos + j;
    if (at >= lp) at -= lp;
    const f32x4 d = load_at(pd, j, m);
    store_at(s.pre_l.data() + i0, j, m, kernels::read_frames4(pre_l, d, at, lp));
    store_at(s.pre_r.data() + i0, j, m, kernels::read_frames4(pre_r, d, at, lp));
    if (!early_taps) continue;
    const f32x4 size = load_at(sf, j, m);
    f32x4 sum_l = splat(0.0f), sum_r = splat(0.0f);
#pragma GCC unroll 8
    for (int k = 0; k < 8; ++k) {
      const f32x4 t = splat(p.early_base[k]) * size + d;
      const f32x4 el = splat(p.early_left_gain[k]) *
                       kernels::read_frames4(pre_l, t * splat(p.early_left_scale[k]), at, lp);
      const f32x4 er = splat(p.early_right_gain[k]) *
                       kernels::read_frames4(pre_r, t * splat(p.early_right_scale[k]), at, lp);
      sum_l = k == 0 ? el : sum_l + el;
      sum_r = k == 0 ? er : sum_r + er;
    }
    store_at(s.early_l.data() + i0, j, m, sum_l);
    store_at(s.early_r.data() + i0, j, m, sum_r);
  }
  r.predelay_pos = w;
}

// The lines of m frames from frame i0, one frame after the other: each frame's eight
// line outputs go to the scratch for the output taps. kAllpass: the in-line all-passes;
// kGliding: the glide still moves (else its values are read where they stand).
template <bool kAllpass, bool kGliding, bool kWide>
[[gnu::always_inline]] inline void line_frames(SpaceReverb& r, const SpaceReverbBlockPlan& p, LineGlide& glide, std::size_t i0, std::size_t m) {
  SpaceScratch& s = r.scratch;
  float* lines = r.lines.data();
  float* line_aps = r.line_allpasses.data();
  const std::size_t ln = r.diffusers_l[0].size();
  std::size_t pos = r.line_pos;
  const float* size_factor = s.size_factor.data() + i0;
  const float* diffused_l = s.diffused_l.data() + i0;
  const float* diffused_r = s.diffused_r.data() + i0;
  // A moving glide is carried in a local; a standing one is read from the caller's.
  LineGlide carried = glide;
  const LineGlide& g = kGliding ? carried : glide;
  f32x8 damp = r.damp_state;
  f32x8 pc = r.phasor_cos, ps = r.phasor_sin;
  std::uint32_t renorm = r.renorm_count;
  const float* mod_depth = s.smoothed[kSpaceModDepth].data() + i0;
  float* outs = s.line_outs.data();
  for (std::size_t j = 0; j < m; ++j) {
    if (kGliding) carried.step(p);
    const float sf = size_factor[j];
    const float al = diffused_l[j], ar = diffused_r[j];
    const float depth = mod_depth[j] * p.depth_samples;
    const f32x8 d = (splat8(1.0f) + splat8(0.25f) * pc) * ps * splat8(depth) + g.length;
    f32x8 y = kernels::read_mirrored_lines8<kWide>(lines, d, pos, ln);
    if (kAllpass) {
      const f32x8 a = pc * splat8(depth * 0.3f) + p.allpass_base * splat8(std::min(sf, 1.0f));
      const f32x8 va = kernels::read_mirrored_lines8<kWide>(line_aps, a, pos, ln);
      const f32x8 t = y + splat8(0.6f) * va;
      kernels::store_mirrored_frame8(line_aps, pos, ln, settle8<kWide>(t));
      y = va - splat8(0.6f) * t;
    }
    const f32x8 o = kernels::damp8<kWide>(damp, g.pole, g.gain, y);
    simd::store8(outs + j * 8, o);
    // Householder feedback, the inputs interleaved.
    const float f = 0.25f * kernels::lane_sum8(o);
    const f32x8 in = kEvenLanes * splat8(al) + (splat8(1.0f) - kEvenLanes) * splat8(ar);
    kernels::store_mirrored_frame8(lines, pos, ln, settle8<kWide>(o - splat8(f) + in));
    // Phasors.
    if (p.rotate) {
      kernels::rotate8(pc, ps, p.cos_step, p.sine_step);
      if ((++renorm & 0xffu) == 0) {
        const f32x8 norm = simd::vmax8(
            f32x8{std::sqrt(pc[0] * pc[0] + ps[0] * ps[0]), std::sqrt(pc[1] * pc[1] + ps[1] * ps[1]),
                  std::sqrt(pc[2] * pc[2] + ps[2] * ps[2]), std::sqrt(pc[3] * pc[3] + ps[3] * ps[3]),
                  std::sqrt(pc[4] * pc[4] + ps[4] * ps[4]), std::sqrt(pc[5] * pc[5] + ps[5] * ps[5]),
                  std::sqrt(pc[6] * pc[6] + ps[6] * ps[6]), std::sqrt(pc[7] * pc[7] + ps[7] * ps[7])},
            splat8(1e-6f));
        pc /= norm;
        ps /= norm;
      }
    }
    pos = pos + 1 == ln ? 0 : pos + 1;
  }
  if (kGliding) glide = carried;
  r.damp_state = damp;
  r.phasor_cos = pc;
  r.phasor_sin = ps;
  r.renorm_count = renorm;
  r.line_pos = pos;
}

// The diffusers, then the lines of m frames from frame i0 (the eight lines in one AVX2
// register where the machine has them: kWide).
template <bool kWide>
[[gnu::always_inline]] inline void network_lines_body(SpaceReverb& r, const SpaceReverbBlockPlan& p, std::size_t i0,
                                                      std::size_t m) {
  SpaceScratch& s = r.scratch;
  const SpaceAlgo& row = *p.row;
  const std::size_t ln = r.diffusers_l[0].size();
  std::size_t pos = r.line_pos;
  // Diffusion: the diffusers feed the lines and read nothing back from them, so they run
  // first over the whole run, left chain then right.
  const float* size_factor = s.size_factor.data() + i0;
  std::array<float*, 4> difs_l, difs_r;
  std::array<float, 4> base;
  for (std::size_t k = 0; k < 4; ++k) {
    difs_l[k] = r.diffusers_l[k].data();
    difs_r[k] = r.diffusers_r[k].data();
    base[k] = p.diffuser_base8[k];
  }
  float* diffused_l = s.diffused_l.data() + i0;
  float* diffused_r = s.diffused_r.data() + i0;
  kernels::diffuse_side({difs_l.data(), base.data(), kDiffuserSpread[0], row.diffusion}, size_factor,
                        s.pre_l.data() + i0, diffused_l, pos, ln, m);
  kernels::diffuse_side({difs_r.data(), base.data(), kDiffuserSpread[4], row.diffusion}, size_factor,
                        s.pre_r.data() + i0, diffused_r, pos, ln, m);
  LineGlide glide(r.line_length, r.line_gain, r.line_pole, p);
  const bool allpass = p.algo == kSpaceAlgo;
  if (glide.moving) {
    allpass ? line_frames<true, true, kWide>(r, p, glide, i0, m) : line_frames<false, true, kWide>(r, p, glide, i0, m);
  } else {
    allpass ? line_frames<true, false, kWide>(r, p, glide, i0, m) : line_frames<false, false, kWide>(r, p, glide, i0, m);
  }
  r.line_length = glide.length;
  r.line_gain = glide.gain;
  r.line_pole = glide.pole;
}

BROVANE_TARGET_AVX2 void network_lines_avx2(SpaceReverb& r, const SpaceReverbBlockPlan& p, std::size_t i0, std::size_t m) {
  network_lines_body<true>(r, p, i0, m);
}
void network_lines(SpaceReverb& r, const SpaceReverbBlockPlan& p, std::size_t i0, std::size_t m) {
  if (simd_path() >= SimdPath::Avx2) {
    network_lines_avx2(r, p, i0, m);
  } else {
    network_lines_body<false>(r, p, i0, m);
  }
}

// The output taps of m frames from frame i0, their mix with the early reflections, the
// low cut (frame by frame) and the width.
void network_outputs(SpaceReverb& r, const SpaceReverbBlockPlan& p, std::size_t i0, std::size_t m) {
  SpaceScratch& s = r.scratch;
  const SpaceAlgo& row = *p.row;
  float* tail_l = s.tail_l.data();
  float* tail_r = s.tail_r.data();
  kernels::signed_lane_sums(s.line_outs.data(), kTapSignsLeft, tail_l, m);
  kernels::signed_lane_sums(s.line_outs.data(), kTapSignsRight, tail_r, m);
  const bool early_taps = p.algo > kPlateAlgo;
  kernels::tail_mix_block({s.smoothed[kSpaceEarly].data() + i0, early_taps ? s.early_l.data() + i0 : nullptr,
                           early_taps ? s.early_r.data() + i0 : nullptr, row.output_gain, row.early_level},
                          tail_l, tail_r, m);
  float* wet_l = s.wet_l.data() + i0;
  float* wet_r = s.wet_r.data() + i0;
  BiquadLanes low_cut = r.low_cut;
  for (std::size_t j = 0; j < m; ++j) {
    const f32x4 lr = low_cut.process(f32x4{tail_l[j], tail_r[j], 0.0f, 0.0f});
    wet_l[j] = lr[0];
    wet_r[j] = lr[1];
  }
  r.low_cut = low_cut;
  kernels::width_block(s.smoothed[kSpaceWidth].data() + i0, wet_l, wet_r, m);
}

// The network path over frames [from, to): the wet pair after low cut and width. Runs are
// short enough that no pre-delay read reaches a cell the run writes later.
void network_run(SpaceReverb& r, const SpaceReverbBlockPlan& p, const float* in_l, const float* in_r,
                 std::size_t from, std::size_t to) {
  SpaceScratch& s = r.scratch;
  const float* size = s.smoothed[kSpaceSize].data();
  const float* pd = s.smoothed[kSpacePredelay].data();
  float longest = 0.0f, largest = 0.0f;
  for (std::size_t i = from; i < to; ++i) {
    s.size_factor[i] = space_size_factor(size[i]);
    longest = std::max(longest, pd[i]);
    largest = std::max(largest, s.size_factor[i]);
  }
  float reach = longest;
  if (p.algo > kPlateAlgo) {
    float base = 0.0f;
    for (int k = 0; k < 8; ++k) base = std::max(base, p.early_base[k]);
    reach = (base * largest + longest) * 1.08f;
  }
  const auto lp = static_cast<double>(r.predelay_l.size());
  // NaN or out-of-range reaches fall back to single frames.
  const double room = lp - 2.0 - std::ceil(static_cast<double>(reach));
  const std::size_t span = room >= 1.0 ? static_cast<std::size_t>(std::min(room, 4096.0)) : 1;
  for (std::size_t i = from; i < to; i += span) {
    const std::size_t m = std::min(span, to - i);
    network_inputs(r, p, in_l, in_r, i, m);
    network_lines(r, p, i, m);
    network_outputs(r, p, i, m);
  }
}

void run_path(SpaceReverb& r, const SpaceReverbBlockPlan& p, const float* in_l, const float* in_r,
              std::size_t from, std::size_t to) {
  if (from >= to) return;
  if (r.active_algo == kClassicAlgo) {
    classic_run(r, p, in_l, in_r, from, to);
  } else {
    network_run(r, p, in_l, in_r, from, to);
  }
}

// The crossfade between algorithms over m frames. The fade runs ahead of the audio; where
// the fade-out ends (the switch), the frames before it run on the old algorithm, the
// lines are cleared, and the frames from it on run on the new one.
void run_frames(SpaceReverb& r, const SpaceReverbBlockPlan& p, const float* in_l, const float* in_r,
                std::size_t m) {
  SpaceScratch& s = r.scratch;
  if (!(r.fade_gain < 1.0f)) {
    // No crossfade runs: the gain stands for the whole chunk.
    std::fill_n(s.fade.data(), m, std::min(r.fade_gain, 1.0f));
    run_path(r, p, in_l, in_r, 0, m);
    return;
  }
  std::size_t from = 0;
  for (std::size_t i = 0; i < m; ++i) {
    if (r.fade_gain < 1.0f) {
      if (r.target_algo == r.active_algo) {
        r.fade_gain = std::min(r.fade_gain + p.fade_step, 1.0f);
      } else {
        r.fade_gain -= p.fade_step;
        if (r.fade_gain <= 0.0f) {
          r.fade_gain = 0.0f;
          run_path(r, p, in_l, in_r, from, i);
          from = i;
          r.active_algo = r.target_algo;
          space_clear_lines(r);
          r.reinit_lines = true;
        }
      }
    }
    s.fade[i] = std::min(r.fade_gain, 1.0f);
  }
  run_path(r, p, in_l, in_r, from, m);
}

// High cut, ducking and crossfade gain, meters and mix over one chunk.
void finish_chunk(SpaceReverb& r, float* left, float* right, std::size_t m) {
  SpaceScratch& s = r.scratch;
  if (r.high_cut_on) {
    for (std::size_t i = 0; i < m; ++i) {
      const f32x4 y = r.high_cut.process(f32x4{s.wet_l[i], s.wet_r[i], 0.0f, 0.0f});
      s.wet_l[i] = y[0];
      s.wet_r[i] = y[1];
    }
  }
  kernels::stereo_abs_max_block(left, right, s.detector.data(), m);
  space_duck_run(r.ducker, s.detector.data(), s.smoothed[kSpaceDuck].data(), s.work.data(),
                 s.gain.data(), m);
  using namespace simd;
  const float* mix = s.smoothed[kSpaceMix].data();
  for (std::size_t i = 0; i < m; i += 4) {
    const f32x4 g = load_at(s.fade.data(), i, m) * load_at(s.gain.data(), i, m);
    const f32x4 wl = kernels::settle_state4(load_at(s.wet_l.data(), i, m) * g);
    const f32x4 wr = kernels::settle_state4(load_at(s.wet_r.data(), i, m) * g);
    store_at(s.wet_peak.data(), i, m, vmax(vabs(wl), vabs(wr)));
    const f32x4 mx = load_at(mix, i, m);
    const f32x4 dry = splat(1.0f) - mx;
    store_at(left, i, m, load_at(left, i, m) * dry + wl * mx);
    store_at(right, i, m, load_at(right, i, m) * dry + wr * mx);
  }
  kernels::offer_run(r.meter, 0, s.detector.data(), m);
  kernels::offer_run(r.meter, 1, s.wet_peak.data(), m);
}

}  // namespace

std::unique_ptr<SpaceReverb> space_new() { return std::make_unique<SpaceReverb>(); }

void space_set_sample_rate(SpaceReverb& r, float sr) {
  r.sample_rate = sr;
  const float ratio = sr / 44100.0f;
  size_bank(r.classic_l, ratio, 0);
  size_bank(r.classic_r, ratio, kClassicStereoSpread);
  const auto n = static_cast<std::size_t>(std::floor(0.26 * static_cast<double>(sr))) + 8;
  r.lines.assign((n + 1) * 8, 0.0f);
  r.line_allpasses.assign((n + 1) * 8, 0.0f);
  for (std::vector<float>& d : r.diffusers_l) d.assign(n, 0.0f);
  for (std::vector<float>& d : r.diffusers_r) d.assign(n, 0.0f);
  const auto lp = static_cast<std::size_t>(std::floor(2.2 * static_cast<double>(sr)));
  r.predelay_l.assign(lp, 0.0f);
  r.predelay_r.assign(lp, 0.0f);
  r.line_pos = 0;
  r.predelay_pos = 0;
  start_phasors(r);
  space_ducker_prepare(r.ducker, sr);
  auto coeff = [sr](float t) { return 1.0f - std::exp(-1.0f / (t * sr)); };
  r.smoothed[kSpacePredelay].coeff = coeff(0.15f);
  r.smoothed[kSpaceSize].coeff = coeff(0.25f);
  for (std::size_t k = kSpaceModDepth; k < kSpaceSmoothedCount; ++k) r.smoothed[k].coeff = coeff(0.03f);
  r.smoothing = coeff(0.03f);
  tap_set_sample_rate(r.meter, sr);
}

void space_set(SpaceReverb& r, const SpaceReverbSettings& s) {
  r.target_algo = s.algo;
  if (!r.has_processed) r.active_algo = s.algo;
  r.smoothed[kSpaceSize].set_target(s.size);
  r.damping = s.damping;
  r.decay_s = s.decay_s;
  r.predelay_ms = s.predelay_ms;
  r.predelay_sync = s.predelay_sync;
  r.smoothed[kSpaceWidth].set_target(s.width);
  r.smoothed[kSpaceMix].set_target(s.mix);
  r.smoothed[kSpaceModDepth].set_target(s.mod_depth);
  r.mod_rate = s.mod_rate;
  r.smoothed[kSpaceEarly].set_target(s.early);
  r.smoothed[kSpaceDuck].set_target(s.duck);
  r.high_cut_on = s.high_cut < 19990.0f;
  const BiquadCoeffs low = design_biquad(BiquadKind::HighPass, r.sample_rate, s.low_cut, 0.707f, 0.0f);
  const BiquadCoeffs high = design_biquad(BiquadKind::LowPass, r.sample_rate, s.high_cut, 0.707f, 0.0f);
  r.low_cut.set_all(low);
  r.high_cut.set_all(high);
}

void space_set_params(SpaceReverb& r, const ParamMap& params) {
  space_set(r, read_space_reverb_settings(params, r.rows));
}

void space_clear_lines(SpaceReverb& r) {
  clear_bank(r.classic_l);
  clear_bank(r.classic_r);
  std::fill(r.lines.begin(), r.lines.end(), 0.0f);
  std::fill(r.line_allpasses.begin(), r.line_allpasses.end(), 0.0f);
  for (std::vector<float>& d : r.diffusers_l) std::fill(d.begin(), d.end(), 0.0f);
  for (std::vector<float>& d : r.diffusers_r) std::fill(d.begin(), d.end(), 0.0f);
  r.damp_state = splat8(0.0f);
  r.low_cut.clear();
  r.high_cut.clear();
}

void space_reset(SpaceReverb& r) {
  space_clear_lines(r);
  std::fill(r.predelay_l.begin(), r.predelay_l.end(), 0.0f);
  std::fill(r.predelay_r.begin(), r.predelay_r.end(), 0.0f);
  r.ducker.envelope = 0.0f;
  r.ducker.reduction = 0.0f;
  r.active_algo = r.target_algo;
  r.fade_gain = 1.0f;
  r.reinit_lines = true;
  start_phasors(r);
  r.renorm_count = 0;
  for (SmoothedParam& v : r.smoothed) v.snap();
  r.smoothed[kSpacePredelay].initialised = false;
  r.line_pole = splat8(0.0f);
  r.line_pos = 0;
  r.predelay_pos = 0;
}

void space_process(SpaceReverb& r, std::span<float> left, std::span<float> right,
                   const ProcessContext& context) {
  if (r.predelay_l.empty()) return;
  r.has_processed = true;
  const std::size_t n = std::min(left.size(), right.size());
  const SpaceReverbBlockPlan plan = plan_block(r, context);
  SpaceScratch& s = r.scratch;
  for (std::size_t start = 0; start < n; start += kSpaceChunk) {
    const std::size_t m = std::min(kSpaceChunk, n - start);
    for (std::size_t k = 0; k < kSpaceSmoothedCount; ++k) {
      smoothed_run(r.smoothed[k], s.smoothed[k].data(), m);
    }
    run_frames(r, plan, left.data() + start, right.data() + start, m);
    finish_chunk(r, left.data() + start, right.data() + start, m);
  }
  settle_decayed_lanes(r.low_cut);
  settle_decayed_lanes(r.high_cut);
  MeterTap& tap = *r.meter.tap;
  tap.set_level(0, r.ducker.reduction);
  tap.set_level(1, std::atan2(r.phasor_sin[0], r.phasor_cos[0]) /
                       (2.0f * std::numbers::pi_v<float>) + 0.5f);
  tap.set_level(2, static_cast<float>(r.active_algo));
  tap.set_level(3, r.active_algo == kClassicAlgo
                       ? classic_decay_seconds(r.smoothed[kSpaceSize].target, r.damping, 500.0f,
                                               r.sample_rate)
                       : r.decay_s);
}

std::shared_ptr<MeterTap> space_meter_tap(const SpaceReverb& r) { return r.meter.tap; }

}  // namespace brovane
