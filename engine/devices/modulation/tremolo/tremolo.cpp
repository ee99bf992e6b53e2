#include "engine/devices/modulation/tremolo/tremolo.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/modulation/lfo_kernels.hpp"
#include "engine/devices/modulation/modulation_block.hpp"
#include "engine/devices/modulation/tremolo/tremolo_kernels.hpp"
#include "engine/dsp/kernels/state_guard.hpp"

namespace brovane {
namespace {

// Block passes: the phase ramp, the smoothed values, the target gains and the applied
// gain run over whole chunks; only the two corner one-poles go frame by frame.

constexpr float kSmoothingSeconds = 0.015f;
constexpr float kMinCornerMs = 0.05f;

// A gain below the denormal guard lands on 0. Targets are finite and the coefficient
// within [0, 1], so the gains stay finite.
inline float settle_gain(float g) { return std::fabs(g) < kernels::kDenormalGuard ? 0.0f : g; }

// The corner one-poles of both channels, gain (1 - c) + target c: writes the gain after
// each frame's update over the targets in place.
void run_corners(Tremolo& t, float* left, float* right, std::size_t m) {
  const float c = t.corner_coeff;
  const float keep = 1.0f - c;
  float gl = t.gain_l;
  float gr = t.gain_r;
  for (std::size_t i = 0; i < m; ++i) {
    gl = settle_gain(gl * keep + left[i] * c);
    gr = settle_gain(gr * keep + right[i] * c);
    left[i] = gl;
    right[i] = gr;
  }
  t.gain_l = gl;
  t.gain_r = gr;
}

void process_chunk(Tremolo& t, const LfoBlock& block, std::uint64_t first, float* left,
                   float* right, std::size_t m) {
  TremoloScratch& w = t.scratch;
  offer_stereo_peaks(t.meter, kModulationInputLane, left, right, w.level.data(), m);
  kernels::lfo_phase_run(block, first, w.phase.data(), m);
  smoothed_run(t.offset, w.offset.data(), m);
  smoothed_run(t.depth, w.depth.data(), m);
  smoothed_run(t.mix, w.mix.data(), m);
  kernels::tremolo_targets(t.shape, w.phase.data(), w.offset.data(), w.depth.data(),
                           w.gain_l.data(), w.gain_r.data(), m);
  run_corners(t, w.gain_l.data(), w.gain_r.data(), m);
  kernels::tremolo_apply(left, w.gain_l.data(), w.mix.data(), m);
  kernels::tremolo_apply(right, w.gain_r.data(), w.mix.data(), m);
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
  const float c = smoothing_coeff(kSmoothingSeconds, sample_rate);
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
