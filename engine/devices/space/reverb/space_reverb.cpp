#include "engine/devices/space/reverb/space_reverb.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/devices/space/host_tempo.hpp"
#include "engine/devices/space/reverb/space_algos.hpp"
#include "engine/devices/space/reverb/space_decay.hpp"
#include "engine/devices/space/reverb/space_reverb_kernels.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/kernels/meter_kernels.hpp"
#include "engine/dsp/kernels/peak_kernels.hpp"
#include "engine/dsp/kernels/state_guard.hpp"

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

inline float unit_clamp(float x) { return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f; }

// Lanes that alternate left and right inputs, and the output tap signs.
const f32x8 kEvenLanes = {1, 0, 1, 0, 1, 0, 1, 0};
const f32x8 kTapSignsLeft = {1, 1, -1, 1, -1, -1, 1, -1};
const f32x8 kTapSignsRight = {1, -1, 1, 1, -1, 1, -1, -1};
const f32x8 kLineIndex = {0, 1, 2, 3, 4, 5, 6, 7};

// The start phases of the modulation phasors: 0.77 rad apart.
void start_phasors(SpaceReverb& r) {
  for (int i = 0; i < 8; ++i) {
    r.phasor_cos[i] = std::cos(0.77f * static_cast<float>(i));
    r.phasor_sin[i] = std::sin(0.77f * static_cast<float>(i));
  }
}

void size_bank(ClassicBank& b, float ratio, std::uint32_t spread) {
  for (std::size_t i = 0; i < 8; ++i) {
    const double len = std::floor(static_cast<double>(kClassicCombTunings[i] + spread) * ratio);
    b.combs[i].assign(static_cast<std::size_t>(std::max(len, 1.0)), 0.0f);
    b.comb_index[i] = 0;
  }
  for (std::size_t i = 0; i < 4; ++i) {
    const double len =
        std::floor(static_cast<double>(kClassicAllpassTunings[i] + spread) * ratio);
    b.allpasses[i].assign(static_cast<std::size_t>(std::max(len, 1.0)), 0.0f);
    b.allpass_index[i] = 0;
  }
  b.comb_state = splat8(0.0f);
}

void clear_bank(ClassicBank& b) {
  for (std::vector<float>& c : b.combs) std::fill(c.begin(), c.end(), 0.0f);
  for (std::vector<float>& a : b.allpasses) std::fill(a.begin(), a.end(), 0.0f);
  b.comb_state = splat8(0.0f);
}

// What the whole block shares.
struct BlockPlan {
  std::uint32_t algo;  // the block's algorithm: its row and line settings
  const SpaceAlgo* row;
  f32x8 length_target, gain_target, pole_target;
  f32x8 early_base;  // reflection times in samples at size factor 1
  f32x8 early_gain;
  f32x8 early_left_gain, early_right_gain;  // per lane weight on each side
  f32x8 early_left_scale, early_right_scale;  // 1 or 1.07 per lane and side
  std::array<float, 4> diffuser_base;  // samples at size factor 1
  f32x8 allpass_base;                 // in-line all-pass, samples at size 1
  float depth_samples;                // the row's modulation depth in samples
  float cos_step;
  f32x8 sine_step;
  bool rotate;
  std::size_t classic_delay;
  float comb_feedback, comb_damping;
  float fade_step, length_glide, glide;
};

BlockPlan plan_block(SpaceReverb& r, const ProcessContext& context) {
  BlockPlan p{};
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
  for (int k = 0; k < 4; ++k) p.diffuser_base[k] = row.diffuser_ms[k] * 0.001f * sr;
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
  p.comb_feedback = unit_clamp(r.smoothed[kSpaceSize].target) * 0.28f + 0.7f;
  p.comb_damping = unit_clamp(r.damping) * 0.4f;
  p.fade_step = 1.0f / (0.015f * sr);
  p.length_glide = 0.12f * r.smoothing;
  p.glide = r.smoothing;
  return p;
}

// The classic path for one frame: returns the pair after the low cut.
inline f32x4 classic_frame(SpaceReverb& r, const BlockPlan& p, float xl, float xr) {
  const std::size_t lp = r.predelay_l.size();
  std::size_t read = r.predelay_pos + lp - p.classic_delay;
  if (read >= lp) read -= lp;
  const float m = r.predelay_l[read];
  r.predelay_l[r.predelay_pos] = settle_state_scalar((xl + xr) * 0.015f);
  const f32x8 fb = splat8(p.comb_feedback);
  const f32x8 dc = splat8(p.comb_damping);
  const f32x8 one_minus_dc = splat8(1.0f - p.comb_damping);
  float sums[2];
  ClassicBank* banks[2] = {&r.classic_l, &r.classic_r};
  for (int c = 0; c < 2; ++c) {
    ClassicBank& b = *banks[c];
    f32x8 y;
    for (int i = 0; i < 8; ++i) y[i] = b.combs[i][b.comb_index[i]];
    b.comb_state = settle8(b.comb_state * dc + one_minus_dc * y);
    const f32x8 w = settle8(b.comb_state * fb + splat8(m));
    for (int i = 0; i < 8; ++i) {
      b.combs[i][b.comb_index[i]] = w[i];
      const std::size_t next = b.comb_index[i] + 1;
      b.comb_index[i] = next == b.combs[i].size() ? 0 : next;
    }
    float a = simd::lane_sum8(y);
    for (int k = 0; k < 4; ++k) {
      std::vector<float>& buf = b.allpasses[k];
      std::size_t& idx = b.allpass_index[k];
      const float v = buf[idx];
      buf[idx] = settle_state_scalar(v * 0.5f + a);
      a = v - a;
      idx = idx + 1 == buf.size() ? 0 : idx + 1;
    }
    sums[c] = a;
  }
  return r.low_cut.process(f32x4{sums[0], sums[1], 0.0f, 0.0f});
}

// The network path for one frame: returns the pair after the low cut.
inline f32x4 network_frame(SpaceReverb& r, const BlockPlan& p, float xl, float xr,
                           float predelay, float size, float mod_depth, float early) {
  const SpaceAlgo& row = *p.row;
  const std::size_t lp = r.predelay_l.size();
  const std::size_t ln = r.diffusers_l[0].size();
  const std::size_t ppos = r.predelay_pos;
  const std::size_t pos = r.line_pos;
  const float s = space_size_factor(size);
  // Pre-delay.
  r.predelay_l[ppos] = settle_state_scalar(xl);
  r.predelay_r[ppos] = settle_state_scalar(xr);
  const float pl = kernels::read_one(r.predelay_l.data(), predelay, ppos, lp);
  const float pr = kernels::read_one(r.predelay_r.data(), predelay, ppos, lp);
  // Early reflections, alternating sides, each echoed 7 % later on the other side.
  float early_l = 0.0f, early_r = 0.0f;
  if (p.algo > kPlateAlgo) {
    const f32x8 t = p.early_base * splat8(s) + splat8(predelay);
    const f32x8 vl = kernels::read_taps8(r.predelay_l.data(), t * p.early_left_scale, ppos, lp);
    const f32x8 vr = kernels::read_taps8(r.predelay_r.data(), t * p.early_right_scale, ppos, lp);
    early_l = simd::lane_sum8(p.early_left_gain * vl);
    early_r = simd::lane_sum8(p.early_right_gain * vr);
  }
  // Diffusion.
  const float g = row.diffusion;
  float al = pl, ar = pr;
  for (int k = 0; k < 4; ++k) {
    const float dk = p.diffuser_base[k] * s;
    float* bl = r.diffusers_l[k].data();
    const float vl = kernels::read_one(bl, dk, pos, ln);
    const float tl = al + g * vl;
    bl[pos] = settle_state_scalar(tl);
    al = vl - g * tl;
    float* br = r.diffusers_r[k].data();
    const float vr = kernels::read_one(br, 1.071f * dk, pos, ln);
    const float tr = ar + g * vr;
    br[pos] = settle_state_scalar(tr);
    ar = vr - g * tr;
  }
  // Lines.
  const float depth = mod_depth * p.depth_samples;
  const f32x8 c = r.phasor_cos;
  const f32x8 d = (splat8(1.0f) + splat8(0.25f) * c) * r.phasor_sin * splat8(depth) + r.line_length;
  f32x8 y = kernels::read_lines8(r.lines.data(), d, pos, ln);
  if (p.algo == kSpaceAlgo) {
    const f32x8 a = c * splat8(depth * 0.3f) + p.allpass_base * splat8(std::min(s, 1.0f));
    const f32x8 v = kernels::read_lines8(r.line_allpasses.data(), a, pos, ln);
    const f32x8 t = y + splat8(0.6f) * v;
    simd::store8(r.line_allpasses.data() + pos * 8, settle8(t));
    y = v - splat8(0.6f) * t;
  }
  const f32x8 o = kernels::damp8(r.damp_state, r.line_pole, r.line_gain, y);
  // Householder feedback, the inputs interleaved.
  const float f = 0.25f * simd::lane_sum8(o);
  const f32x8 in = kEvenLanes * splat8(al) + (splat8(1.0f) - kEvenLanes) * splat8(ar);
  simd::store8(r.lines.data() + pos * 8, settle8(o - splat8(f) + in));
  // Output taps.
  const float tail_l = simd::lane_sum8(o * kTapSignsLeft);
  const float tail_r = simd::lane_sum8(o * kTapSignsRight);
  const float gt = std::min(2.0f * (1.0f - early), 1.0f) * row.output_gain * 0.5f;
  const float ge = std::min(2.0f * early, 1.0f) * row.early_level * row.output_gain * 0.5f;
  const f32x4 out =
      r.low_cut.process(f32x4{early_l * ge + tail_l * gt, early_r * ge + tail_r * gt, 0.0f, 0.0f});
  // Phasors.
  if (p.rotate) {
    kernels::rotate8(r.phasor_cos, r.phasor_sin, p.cos_step, p.sine_step);
    if ((++r.renorm_count & 0xffu) == 0) {
      for (int k = 0; k < 8; ++k) {
        const float cs = r.phasor_cos[k], sn = r.phasor_sin[k];
        const float norm = std::max(std::sqrt(cs * cs + sn * sn), 1e-6f);
        r.phasor_cos[k] = cs / norm;
        r.phasor_sin[k] = sn / norm;
      }
    }
  }
  return out;
}

// The crossfade between algorithms, one frame: returns min(gain, 1).
inline float fade_frame(SpaceReverb& r, const BlockPlan& p) {
  if (r.fade_gain < 1.0f) {
    if (r.target_algo == r.active_algo) {
      r.fade_gain = std::min(r.fade_gain + p.fade_step, 1.0f);
    } else {
      r.fade_gain -= p.fade_step;
      if (r.fade_gain <= 0.0f) {
        r.fade_gain = 0.0f;
        r.active_algo = r.target_algo;
        space_clear_lines(r);
        r.reinit_lines = true;
      }
    }
  }
  return std::min(r.fade_gain, 1.0f);
}

void run_frames(SpaceReverb& r, const BlockPlan& p, const float* in_l, const float* in_r,
                std::size_t m) {
  SpaceScratch& s = r.scratch;
  const std::size_t lp = r.predelay_l.size();
  const std::size_t ln = r.diffusers_l[0].size();
  for (std::size_t i = 0; i < m; ++i) {
    kernels::glide8(r.line_length, p.length_target, p.length_glide);
    kernels::glide8(r.line_gain, p.gain_target, p.glide);
    kernels::glide8(r.line_pole, p.pole_target, p.glide);
    s.fade[i] = fade_frame(r, p);
    const float w = s.smoothed[kSpaceWidth][i];
    const float near = 0.5f + 0.5f * w, far = 0.5f - 0.5f * w;
    if (r.active_algo == kClassicAlgo) {
      const f32x4 lr = classic_frame(r, p, in_l[i], in_r[i]);
      s.wet_l[i] = 3.0f * (near * lr[0] + far * lr[1]);
      s.wet_r[i] = 3.0f * (far * lr[0] + near * lr[1]);
    } else {
      const f32x4 lr = network_frame(r, p, in_l[i], in_r[i], s.smoothed[kSpacePredelay][i],
                                     s.smoothed[kSpaceSize][i], s.smoothed[kSpaceModDepth][i],
                                     s.smoothed[kSpaceEarly][i]);
      s.wet_l[i] = near * lr[0] + far * lr[1];
      s.wet_r[i] = far * lr[0] + near * lr[1];
    }
    r.predelay_pos = r.predelay_pos + 1 == lp ? 0 : r.predelay_pos + 1;
    r.line_pos = r.line_pos + 1 == ln ? 0 : r.line_pos + 1;
  }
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

// Both states of a lane to 0 where both have decayed below the guard.
void settle_lanes(BiquadLanes& b) {
  for (int k = 0; k < 4; ++k) {
    if (simd::sabs(b.z1[k]) < kernels::kDenormalGuard &&
        simd::sabs(b.z2[k]) < kernels::kDenormalGuard) {
      b.clear_lane(k);
    }
  }
}

}  // namespace

std::unique_ptr<SpaceReverb> space_new() { return std::make_unique<SpaceReverb>(); }

void space_set_sample_rate(SpaceReverb& r, float sr) {
  r.sample_rate = sr;
  const float ratio = sr / 44100.0f;
  size_bank(r.classic_l, ratio, 0);
  size_bank(r.classic_r, ratio, kClassicStereoSpread);
  const auto n = static_cast<std::size_t>(std::floor(0.26 * static_cast<double>(sr))) + 8;
  r.lines.assign(n * 8, 0.0f);
  r.line_allpasses.assign(n * 8, 0.0f);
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
  for (SmoothedValue& v : r.smoothed) v.snap();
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
  const BlockPlan plan = plan_block(r, context);
  SpaceScratch& s = r.scratch;
  for (std::size_t start = 0; start < n; start += kSpaceChunk) {
    const std::size_t m = std::min(kSpaceChunk, n - start);
    for (std::size_t k = 0; k < kSpaceSmoothedCount; ++k) {
      smooth_run(r.smoothed[k], s.smoothed[k].data(), m);
    }
    run_frames(r, plan, left.data() + start, right.data() + start, m);
    finish_chunk(r, left.data() + start, right.data() + start, m);
  }
  settle_lanes(r.low_cut);
  settle_lanes(r.high_cut);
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
