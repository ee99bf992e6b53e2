#include "engine/dsp/builtin/compressor.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string_view>

#include "engine/dsp/kernels/level_kernels.hpp"
#include "engine/dsp/kernels/meter_kernels.hpp"
#include "engine/dsp/kernels/peak_kernels.hpp"
#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

// Block processing runs in passes over one chunk: the per-frame level conversions and
// the gain computer are element-wise and run four frames at a time (GCC vector
// extensions, SSE2 on x86-64); only the key filters and the envelope recursion are
// sequential. Every element-wise pass computes the same function of its inputs whatever
// the chunk boundaries are, so the output does not depend on the block size.

using namespace simd;
using kernels::db_from_gain4;
using kernels::exp2_nonpos4;
using kernels::kDenormalGuard;
using kernels::offer_run;
using kernels::usable4;

constexpr std::size_t kChunk = kCompressorChunk;
static_assert(kChunk % 4 == 0, "chunks hold whole vectors");

// Settings of one block, derived once.
struct BlockSettings {
  float threshold_db;
  float slope;
  float knee_test;  // the knee width, or -1 for a hard knee (no level is inside it)
  float half_knee;
  float two_knee;
  float range_db;
  float attack;
  float release;
  float makeup;
  float mix;
  float dry;
};

BlockSettings block_settings(const Compressor& c) {
  BlockSettings s{};
  s.threshold_db = c.threshold_db;
  s.slope = 1.0f - 1.0f / c.ratio;
  s.knee_test = c.knee_db > 0.0f ? c.knee_db : -1.0f;
  s.half_knee = c.knee_db / 2.0f;
  s.two_knee = 2.0f * c.knee_db;
  s.range_db = c.range_db;
  s.attack = c.attack_coeff;
  s.release = c.release_coeff;
  s.makeup = c.makeup_gain;
  s.mix = c.mix;
  s.dry = 1.0f - c.mix;
  return s;
}

// The capped target reduction (dB) for four detector values.
[[gnu::always_inline]] inline f32x4 target_of(f32x4 det, const BlockSettings& s) {
  const f32x4 over = db_from_gain4(vmax(det, splat(kLevelFloor))) - splat(s.threshold_db);
  const f32x4 t = over + splat(s.half_knee);
  const f32x4 soft = (splat(s.slope) * (t * t)) / splat(s.two_knee);
  const f32x4 hard = splat(s.slope) * vmax(over, splat(0.0f));  // slope x over above 0, else 0
  const f32x4 gr = vabs(over) * splat(2.0f) <= splat(s.knee_test) ? soft : hard;
  // A NaN reduction (only from non-finite settings) takes the cap.
  return vmin(gr, splat(s.range_db));
}

alignas(16) constexpr std::array<float, kChunk> kZeros{};

// The two key filter sections side by side in one vector: lanes {left, right, left,
// right}, so that each frame is one pass of the transposed direct form II.
struct KeyFilterRun {
  f32x4 b0, b1, b2, a1, a2;
  f32x4 z1, z2;

  explicit KeyFilterRun(const Compressor& c) {
    const BiquadSection& l = c.key_filter[0];
    const BiquadSection& r = c.key_filter[1];
    b0 = f32x4{l.c.b0, r.c.b0, l.c.b0, r.c.b0};
    b1 = f32x4{l.c.b1, r.c.b1, l.c.b1, r.c.b1};
    b2 = f32x4{l.c.b2, r.c.b2, l.c.b2, r.c.b2};
    a1 = f32x4{l.c.a1, r.c.a1, l.c.a1, r.c.a1};
    a2 = f32x4{l.c.a2, r.c.a2, l.c.a2, r.c.a2};
    z1 = f32x4{l.z1, r.z1, l.z1, r.z1};
    z2 = f32x4{l.z2, r.z2, l.z2, r.z2};
  }

  void save(Compressor& c) const {
    c.key_filter[0].z1 = z1[0];
    c.key_filter[0].z2 = z2[0];
    c.key_filter[1].z1 = z1[1];
    c.key_filter[1].z2 = z2[1];
  }

  // Frames [from, to) of the sources into the same frames of the destinations.
  [[gnu::always_inline]] void run(const float* src_l, const float* src_r, float* dst_l,
                                  float* dst_r, std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      const f32x4 x = f32x4{src_l[i], src_r[i], src_l[i], src_r[i]};
      const f32x4 y = b0 * x + z1;
      z1 = b1 * x - a1 * y + z2;
      z2 = b2 * x - a2 * y;
      // Rare (a decayed or broken signal): one predictable test per frame.
      if (!all_lanes(usable4(__builtin_shuffle(z1, z2, i32x4{0, 1, 4, 5})))) [[unlikely]] {
        z1 = kernels::settle_state4(z1);
        z2 = kernels::settle_state4(z2);
      }
      dst_l[i] = y[0];
      dst_r[i] = y[1];
    }
  }
};

// One step of the smoothed reduction towards the target in lane k of `targets`. Both
// candidate steps are computed and one is picked by a mask (in vector registers, so that
// the compiler cannot turn the unpredictable choice into a branch); every lane of the
// result holds the same value.
[[gnu::always_inline]] inline f32x4 envelope_step(f32x4 env, f32x4 target, f32x4 attack,
                                                  f32x4 release) {
  const f32x4 diff = env - target;
  const f32x4 rising = target + diff * attack;
  const f32x4 falling = target + diff * release;
  f32x4 next = target > env ? rising : falling;
  // Below the guard (or NaN, from infinite settings) the reduction is 0.
  if (!(next[0] >= kDenormalGuard)) [[unlikely]]
    next = splat(0.0f);
  return next;
}

// Frames i .. i+3 of the chunk (fewer at its end) from their smoothed reduction, in
// place, and their output level.
[[gnu::always_inline]] inline void output_group(CompressorScratch& w, const BlockSettings& s,
                                                float* left, float* right, std::size_t i,
                                                std::size_t m, f32x4 env) {
  const f32x4 g = exp2_nonpos4(env * splat(-kernels::kDbToLog2)) * splat(s.makeup);
  const f32x4 xl = load_at(left, i, m);
  const f32x4 xr = load_at(right, i, m);
  const f32x4 ol = xl * g * splat(s.mix) + splat(s.dry) * xl;
  const f32x4 orr = xr * g * splat(s.mix) + splat(s.dry) * xr;
  store_at(left, i, m, ol);
  store_at(right, i, m, orr);
  store4(w.level.data() + i, vmax(vabs(ol), vabs(orr)));
}

// Detector, targets, envelope and output of one chunk, software-pipelined by groups of
// four frames: while the envelope recursion runs over group g, the key filter runs over
// group g + 2, the detector and target of group g + 1 and the output of group g - 1 are
// computed; none of them depends on the recursion, so they fill its latency. key_l /
// key_r are the unfiltered key (m frames). Stores the detector and the reduction of
// every frame in the scratch and returns the reduction after the last frame.
template <bool kListen, bool kFilter>
float run_gain_stage(Compressor& c, const BlockSettings& s, float* left, float* right,
                     const float* key_l, const float* key_r, std::size_t m) {
  CompressorScratch& w = c.scratch;
  const std::size_t groups = (m + 3) / 4;
  const f32x4 attack = splat(s.attack);
  const f32x4 release = splat(s.release);
  KeyFilterRun filter(c);
  float* filtered_l = w.key_l.data();
  float* filtered_r = w.key_r.data();
  auto detector = [&](std::size_t i) {
    f32x4 kl, kr;
    if constexpr (kFilter) {
      kl = load4(filtered_l + i);
      kr = load4(filtered_r + i);
    } else {
      kl = load_at(key_l, i, m);
      kr = load_at(key_r, i, m);
    }
    const f32x4 det = vmax(vabs(kl), vabs(kr));
    store4(w.det.data() + i, det);
    return det;
  };
  if constexpr (kFilter) {
    filter.run(key_l, key_r, filtered_l, filtered_r, 0, std::min<std::size_t>(m, 8));
  }
  f32x4 e = splat(c.gain_reduction_db);
  f32x4 targets = target_of(detector(0), s);
  f32x4 previous = e;  // the reductions of the group before
  for (std::size_t g = 0; g < groups; ++g) {
    const std::size_t i = 4 * g;
    if constexpr (kFilter) {
      if (i + 8 < m) {
        filter.run(key_l, key_r, filtered_l, filtered_r, i + 8, std::min(m, i + 12));
      }
    }
    const f32x4 current = targets;
    if (g + 1 < groups) targets = target_of(detector(i + 4), s);
    f32x4 reductions;
    if (m - i >= 4) {
      const f32x4 e0 = envelope_step(e, lane_splat(current, 0), attack, release);
      const f32x4 e1 = envelope_step(e0, lane_splat(current, 1), attack, release);
      const f32x4 e2 = envelope_step(e1, lane_splat(current, 2), attack, release);
      e = envelope_step(e2, lane_splat(current, 3), attack, release);
      reductions = gather_lane0(e0, e1, e2, e);
    } else {
      float out[4];
      for (std::size_t k = 0; k < 4; ++k) {
        if (i + k < m) e = envelope_step(e, splat(current[k]), attack, release);
        out[k] = e[0];
      }
      reductions = load4(out);
    }
    store4(w.env.data() + i, reductions);
    if (!kListen && g > 0) output_group(w, s, left, right, i - 4, m, previous);
    previous = reductions;
  }
  if (!kListen && groups > 0) output_group(w, s, left, right, 4 * (groups - 1), m, previous);
  if constexpr (kFilter) filter.save(c);
  return e[0];
}

template <bool kListen>
float run_gain_stage(Compressor& c, const BlockSettings& s, float* left, float* right,
                     const float* key_l, const float* key_r, std::size_t m) {
  return c.key_filter_on ? run_gain_stage<kListen, true>(c, s, left, right, key_l, key_r, m)
                         : run_gain_stage<kListen, false>(c, s, left, right, key_l, key_r, m);
}

// One chunk of m frames (m <= kChunk), in place. side_l / side_r are the sidechain key of
// these frames, or null when the chunk's own input is the key.
void process_chunk(Compressor& c, const BlockSettings& s, float* left, float* right,
                   const float* side_l, const float* side_r, std::size_t m) {
  CompressorScratch& w = c.scratch;
  const bool sidechain = side_l != nullptr;
  const float* key_l = sidechain ? side_l : left;
  const float* key_r = sidechain ? side_r : right;

  kernels::stereo_abs_max_block(left, right, w.level.data(), m);
  offer_run(c.meter, 0, w.level.data(), m);

  if (c.key_listen) {
    c.gain_reduction_db = run_gain_stage<true>(c, s, left, right, key_l, key_r, m);
    if (c.key_filter_on) {
      std::memcpy(left, w.key_l.data(), m * sizeof(float));
      std::memcpy(right, w.key_r.data(), m * sizeof(float));
    } else if (sidechain) {
      std::memcpy(left, key_l, m * sizeof(float));
      std::memcpy(right, key_r, m * sizeof(float));
    }
    offer_run(c.meter, 1, w.det.data(), m);
  } else {
    c.gain_reduction_db = run_gain_stage<false>(c, s, left, right, key_l, key_r, m);
    offer_run(c.meter, 1, w.level.data(), m);
  }
  offer_run(c.meter, 2, w.env.data(), m);
  offer_run(c.meter, 3, sidechain ? w.det.data() : kZeros.data(), m);
}

// A map value as a 32-bit float; a missing key or a NaN takes the fallback.
float param_f32(const ParamMap& params, std::string_view id, double fallback) {
  double v = param_or(params, id, fallback);
  if (std::isnan(v)) v = fallback;
  constexpr double kMax = std::numeric_limits<float>::max();
  if (v > kMax) return std::numeric_limits<float>::infinity();
  if (v < -kMax) return -std::numeric_limits<float>::infinity();
  return static_cast<float>(v);
}

float time_coeff(float ms, float sample_rate) {
  const float t = std::max(ms, 0.01f) * 0.001f;
  return std::exp(-1.0f / (t * sample_rate));
}

}  // namespace

void compressor_set_params(Compressor& c, const ParamMap& params) {
  c.threshold_db = param_f32(params, "threshold_db", -18.0);
  c.ratio = std::max(param_f32(params, "ratio", 3.0), 1.0f);
  c.knee_db = param_f32(params, "knee_db", 6.0);
  c.attack_coeff = time_coeff(param_f32(params, "attack_ms", 10.0), c.sample_rate);
  c.release_coeff = time_coeff(param_f32(params, "release_ms", 120.0), c.sample_rate);
  c.makeup_gain = std::pow(10.0f, param_f32(params, "makeup_db", 0.0) / 20.0f);
  c.mix = param_f32(params, "mix", 1.0);
  const float range = param_f32(params, "range_db", 60.0);
  c.range_db = range > 0.0f ? range : 0.0f;
  const float hpf = param_f32(params, "key_hpf_hz", 20.0);
  c.key_filter_on = hpf > 20.5f;
  const BiquadCoeffs k = design_biquad(BiquadKind::HighPass, c.sample_rate, hpf, 0.707f, 0.0f);
  c.key_filter[0].c = k;
  c.key_filter[1].c = k;
  c.key_listen = param_f32(params, "key_listen", 0.0) > 0.5f;
}

void compressor_set_sample_rate(Compressor& c, float sample_rate) {
  c.sample_rate = sample_rate;
  tap_set_sample_rate(c.meter, sample_rate);
}

void compressor_reset(Compressor& c) {
  c.gain_reduction_db = 0.0f;
  for (BiquadSection& s : c.key_filter) s.clear();
}

void compressor_process(Compressor& c, std::span<float> left, std::span<float> right,
                        const ProcessContext& context) {
  const std::size_t n = std::min(left.size(), right.size());
  const bool sidechain =
      context.sidechain_left.has_value() && context.sidechain_right.has_value() &&
      context.sidechain_left->size() >= n && context.sidechain_right->size() >= n;
  const BlockSettings s = block_settings(c);
  for (std::size_t start = 0; start < n; start += kChunk) {
    const std::size_t m = std::min(kChunk, n - start);
    const float* side_l = sidechain ? context.sidechain_left->data() + start : nullptr;
    const float* side_r = sidechain ? context.sidechain_right->data() + start : nullptr;
    process_chunk(c, s, left.data() + start, right.data() + start, side_l, side_r, m);
  }
  c.meter.tap->set_level(0, c.gain_reduction_db);
  c.meter.tap->set_level(1, sidechain ? 1.0f : 0.0f);
}

void CompressorProcessor::prepare(float sample_rate, std::uint32_t) {
  compressor_set_sample_rate(compressor_, sample_rate);
}

void CompressorProcessor::set_params(const ParamMap& params) {
  compressor_set_params(compressor_, params);
}

void CompressorProcessor::process(float* left, float* right, std::uint32_t frames,
                                  const ProcessContext& context) {
  compressor_process(compressor_, {left, frames}, {right, frames}, context);
}

void CompressorProcessor::reset() { compressor_reset(compressor_); }

std::shared_ptr<MeterTap> CompressorProcessor::meter_tap() { return compressor_.meter.tap; }

}  // namespace brovane
