#include "engine/devices/modulation/flanger/flanger.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/modulation/flanger/flanger_kernels.hpp"
#include "engine/devices/modulation/lfo_kernels.hpp"
#include "engine/devices/modulation/modulation_block.hpp"
#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

// Block passes: the phase ramp, the smoothed values, the read delays and the mix gains
// run over whole chunks; only the lines with their feedback go frame by frame.

constexpr float kSmoothingSeconds = 0.025f;
constexpr double kLineSeconds = 0.03;

// One channel's line over a chunk, in place. Each frame first writes x + feedback x the
// previous wet sample at the write position, then reads: a delay under one sample
// interpolates toward the sample just written, never toward the oldest one.
struct LineRun {
  float* line;
  std::size_t length;
  std::size_t write;
  std::size_t zero_delay;  // whole frames
  float feedback_sample;
};

void run_line(LineRun& r, float* x, const float* delay, const float* feedback, const float* zero,
              const float* wet_gain, const float* dry_gain, std::size_t m) {
  float* line = r.line;
  const std::size_t len = r.length;
  std::size_t w = r.write;
  float fb = r.feedback_sample;
  for (std::size_t i = 0; i < m; ++i) {
    const float in = x[i];
    line[w] = kernels::settle_state_scalar(in + fb * feedback[i]);
    // The delay lies in [0.5, len - 3]: the read position is in [w + 3, len + w).
    const float pos = static_cast<float>(len + w) - delay[i];
    std::size_t i0 = static_cast<std::size_t>(pos);
    const float t = pos - static_cast<float>(i0);
    i0 = i0 >= len ? i0 - len : i0;
    const std::size_t i1 = i0 + 1 == len ? 0 : i0 + 1;
    const float a = line[i0];
    const float wet = a + (line[i1] - a) * t;
    float dry = in;
    const float z = zero[i];
    if (z > 0.0f) {
      const std::size_t back = w >= r.zero_delay ? w - r.zero_delay : w + len - r.zero_delay;
      dry = line[back] * z + in * (1.0f - z);
    }
    fb = kernels::settle_state_scalar(wet);
    x[i] = wet * wet_gain[i] + dry * dry_gain[i];
    w = w + 1 == len ? 0 : w + 1;
  }
  r.feedback_sample = fb;
}

void process_chunk(Flanger& f, const LfoBlock& block, std::uint64_t first, float* left,
                   float* right, std::size_t m) {
  FlangerScratch& s = f.scratch;
  offer_stereo_peaks(f.meter, kModulationInputLane, left, right, s.level.data(), m);
  kernels::lfo_phase_run(block, first, s.phase.data(), m);
  smoothed_run(f.delay_ms, s.delay_ms.data(), m);
  smoothed_run(f.depth, s.depth.data(), m);
  smoothed_run(f.zero, s.zero.data(), m);
  smoothed_run(f.mix, s.mix.data(), m);
  smoothed_run(f.spread, s.spread.data(), m);
  smoothed_run(f.feedback, s.feedback.data(), m);
  const std::size_t len = f.line_l.size();
  const std::uint32_t zero_delay = flanger_zero_delay(f.sample_rate);
  const kernels::FlangerSweep sweep{0.001f * f.sample_rate, static_cast<float>(zero_delay), 0.5f,
                                    static_cast<float>(len - 3)};
  kernels::flanger_delays(sweep, s.phase.data(), s.spread.data(), s.delay_ms.data(),
                          s.depth.data(), s.zero.data(), s.delay_l.data(), s.delay_r.data(), m);
  kernels::flanger_gains(s.mix.data(), s.zero.data(), s.wet_gain.data(), s.dry_gain.data(), m);
  LineRun l{f.line_l.data(), len, f.write, zero_delay, f.feedback_l};
  LineRun r{f.line_r.data(), len, f.write, zero_delay, f.feedback_r};
  run_line(l, left, s.delay_l.data(), s.feedback.data(), s.zero.data(), s.wet_gain.data(),
           s.dry_gain.data(), m);
  run_line(r, right, s.delay_r.data(), s.feedback.data(), s.zero.data(), s.wet_gain.data(),
           s.dry_gain.data(), m);
  f.feedback_l = l.feedback_sample;
  f.feedback_r = r.feedback_sample;
  f.write = (f.write + m) % len;
  offer_stereo_peaks(f.meter, kModulationOutputLane, left, right, s.level.data(), m);
}

void restart(Flanger& f) {
  f.write = 0;
  f.feedback_l = 0.0f;
  f.feedback_r = 0.0f;
  f.lfo = LfoState{};
  for (SmoothedParam* p : {&f.zero, &f.delay_ms, &f.depth, &f.feedback, &f.spread, &f.mix}) p->snap();
}

}  // namespace

std::uint32_t flanger_zero_delay(float sample_rate) {
  return saturating_cast<std::uint32_t>(std::round(0.01 * static_cast<double>(sample_rate)));
}

void flanger_prepare(Flanger& f, float sample_rate) {
  f.sample_rate = sample_rate;
  const std::size_t len =
      saturating_cast<std::size_t>(kLineSeconds * static_cast<double>(sample_rate)) + 4;
  f.line_l.assign(len, 0.0f);
  f.line_r.assign(len, 0.0f);
  const float c = smoothing_coeff(kSmoothingSeconds, sample_rate);
  for (SmoothedParam* p : {&f.zero, &f.delay_ms, &f.depth, &f.feedback, &f.spread, &f.mix}) p->coeff = c;
  tap_set_sample_rate(f.meter, sample_rate);
  restart(f);
}

void flanger_set(Flanger& f, const FlangerSettings& s) {
  f.rate_hz = s.rate_hz;
  f.sync = s.sync;
  f.through_zero = s.through_zero > 0.5f;
  f.zero.set_target(f.through_zero ? 1.0f : 0.0f);
  f.delay_ms.set_target(s.delay_ms);
  f.depth.set_target(s.depth);
  f.feedback.set_target(s.feedback);
  f.spread.set_target(s.spread / 360.0f);
  f.mix.set_target(s.mix);
}

void flanger_set_params(Flanger& f, const ParamMap& params) {
  flanger_set(f, read_flanger_settings(params, f.rows));
}

void flanger_reset(Flanger& f) {
  std::fill(f.line_l.begin(), f.line_l.end(), 0.0f);
  std::fill(f.line_r.begin(), f.line_r.end(), 0.0f);
  restart(f);
}

void flanger_process(Flanger& f, std::span<float> left, std::span<float> right,
                     const ProcessContext& context) {
  if (f.line_l.empty()) return;
  const std::size_t n = run_modulation_block<kFlangerChunk>(
      f, left, right, context,
      [&f](const LfoBlock& b, std::size_t first, float* l, float* r, std::size_t m) {
        process_chunk(f, b, first, l, r, m);
      });
  if (n > 0) {
    const float z = f.zero.value;
    f.meter.tap->set_level(2, f.scratch.delay_l[(n - 1) % kFlangerChunk] /
                                  (0.001f * f.sample_rate) - 10.0f * z);
  }
}

std::uint32_t flanger_latency(const Flanger& f) {
  return f.through_zero ? flanger_zero_delay(f.sample_rate) : 0;
}

}  // namespace brovane
