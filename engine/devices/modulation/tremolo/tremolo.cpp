#include "engine/devices/modulation/tremolo/tremolo.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/devices/modulation/lfo_kernels.hpp"
#include "engine/devices/modulation/modulation_block.hpp"
#include "engine/devices/modulation/tremolo/tremolo_kernels.hpp"
#include "engine/dsp/kernels/peak_kernels.hpp"
#include "engine/dsp/kernels/state_guard.hpp"

namespace brovane {
namespace {

// Block passes: the phase ramp, the smoothed values, the target gains and the applied
// gain run over whole chunks; only the two corner one-poles go frame by frame.

constexpr float kTremoloSmoothingSeconds = 0.015f;
constexpr float kMinCornerMs = 0.05f;

// A gain below the denormal guard lands on 0. Targets are finite and the coefficient
// within [0, 1], so the gains stay finite.
inline float settle_gain(float g) { return std::fabs(g) < kernels::kDenormalGuard ? 0.0f : g; }

// One corner one-pole, gain (1 - c) + target c per frame, from targets into gains.
// The products target c recurse on nothing, so they are taken four at a time.
float corner_run(float g, float keep, float c, const float* target, float* gain, std::size_t m) {
  std::size_t i = 0;
  for (; i + 4 <= m; i += 4) {
    const simd::f32x4 u = simd::load4(target + i) * c;
    g = g * keep + u[0];
    gain[i] = g;
    g = g * keep + u[1];
    gain[i + 1] = g;
    g = g * keep + u[2];
    gain[i + 2] = g;
    g = g * keep + u[3];
    gain[i + 3] = g;
  }
  for (; i < m; ++i) {
    g = g * keep + target[i] * c;
    gain[i] = g;
  }
  return g;
}

// The same with each gain settled.
float settled_corner_run(float g, float keep, float c, const float* target, float* gain,
                         std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) {
    g = settle_gain(g * keep + target[i] * c);
    gain[i] = g;
  }
  return g;
}

// The corner one-poles of both sides; `right_target` null runs the left side only.
// Settling a gain changes nothing unless one falls below the guard, so the first pass
// leaves it out of the recursion, and the pass runs again with it only when the run
// came that low.
void run_corners(Tremolo& t, const float* left_target, const float* right_target,
                 float* left_gain, float* right_gain, std::size_t m) {
  const float c = t.corner_coeff;
  const float keep = 1.0f - c;
  float gl = corner_run(t.gain_l, keep, c, left_target, left_gain, m);
  float gr = gl;
  bool low = kernels::abs_min_block(left_gain, m) < kernels::kDenormalGuard;
  if (right_target != nullptr) {
    gr = corner_run(t.gain_r, keep, c, right_target, right_gain, m);
    low = low || kernels::abs_min_block(right_gain, m) < kernels::kDenormalGuard;
  }
  if (low) {
    gl = settled_corner_run(t.gain_l, keep, c, left_target, left_gain, m);
    gr = right_target != nullptr ? settled_corner_run(t.gain_r, keep, c, right_target, right_gain, m)
                                 : gl;
  }
  t.gain_l = gl;
  t.gain_r = gr;
}

// With no offset the right side's phases are the left's, and with equal gains so is
// everything after them: one side is worked out for both.
bool sides_equal(const Tremolo& t) {
  return t.offset.value == 0.0f && t.offset.target == 0.0f &&
         std::bit_cast<std::uint32_t>(t.gain_l) == std::bit_cast<std::uint32_t>(t.gain_r);
}

void process_chunk(Tremolo& t, const LfoBlock& block, std::uint64_t first, float* left,
                   float* right, std::size_t m) {
  TremoloScratch& w = t.scratch;
  offer_stereo_peaks(t.meter, kModulationInputLane, left, right, w.level.data(), m);
  kernels::lfo_phase_run(block, first, w.phase.data(), m);
  smoothed_run(t.depth, w.depth.data(), m);
  smoothed_run(t.mix, w.mix.data(), m);
  if (sides_equal(t)) {
    kernels::tremolo_targets(t.shape, w.phase.data(), nullptr, w.depth.data(),
                             w.target_l.data(), nullptr, m);
    run_corners(t, w.target_l.data(), nullptr, w.gain_l.data(), nullptr, m);
    kernels::tremolo_apply_both(left, right, w.gain_l.data(), w.mix.data(), m);
  } else {
    smoothed_run(t.offset, w.offset.data(), m);
    kernels::tremolo_targets(t.shape, w.phase.data(), w.offset.data(), w.depth.data(),
                             w.target_l.data(), w.target_r.data(), m);
    run_corners(t, w.target_l.data(), w.target_r.data(), w.gain_l.data(), w.gain_r.data(), m);
    kernels::tremolo_apply(left, w.gain_l.data(), w.mix.data(), m);
    kernels::tremolo_apply(right, w.gain_r.data(), w.mix.data(), m);
  }
  offer_stereo_peaks(t.meter, kModulationOutputLane, left, right, w.level.data(), m);
}

}  // namespace

TremoloShape tremolo_shape_from(float value) {
  const float r = std::round(value);
  if (!(r > 0.0f)) return TremoloShape::Sine;
  return r >= 3.0f ? TremoloShape::Saw : static_cast<TremoloShape>(static_cast<std::uint32_t>(r));
}

void tremolo_prepare(Tremolo& t, float sample_rate) {
  t.sample_rate = sample_rate;
  const float c = smoothing_coeff(kTremoloSmoothingSeconds, sample_rate);
  t.depth.coeff = c;
  t.offset.coeff = c;
  t.mix.coeff = c;
  tap_set_sample_rate(t.meter, sample_rate);
  tremolo_reset(t);
}

void tremolo_set(Tremolo& t, const TremoloSettings& s) {
  t.rate_hz = s.rate_hz;
  t.sync = s.sync;
  t.shape = tremolo_shape_from(s.shape);
  t.depth.set_target(s.depth);
  t.offset.set_target(s.phase / 360.0f);
  t.mix.set_target(s.mix);
  const float corner_seconds = std::max(s.smooth_ms, kMinCornerMs) * 0.001f;
  // Held to [0, 1] (a rate that is not positive would give no filter at all).
  t.corner_coeff = simd::smin(simd::smax(smoothing_coeff(corner_seconds, t.sample_rate), 0.0f), 1.0f);
}

void tremolo_set_params(Tremolo& t, const ParamMap& params) {
  tremolo_set(t, read_tremolo_settings(params, t.rows));
}

void tremolo_reset(Tremolo& t) {
  t.gain_l = 1.0f;
  t.gain_r = 1.0f;
  t.lfo = LfoState{};
  t.depth.snap();
  t.offset.snap();
  t.mix.snap();
}

void tremolo_process(Tremolo& t, std::span<float> left, std::span<float> right,
                     const ProcessContext& context) {
  run_modulation_block<kTremoloChunk>(
      t, left, right, context,
      [&t](const LfoBlock& b, std::size_t first, float* l, float* r, std::size_t m) {
        process_chunk(t, b, first, l, r, m);
      });
  t.meter.tap->set_level(2, t.gain_l);
  t.meter.tap->set_level(3, t.gain_r);
}

}  // namespace brovane
