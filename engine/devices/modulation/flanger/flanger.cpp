/*
 * Delays each channel through its own circular line at a swept time and mixes the result over the
 * input in place. flanger_set stores the rate and the switch and moves the targets; process_chunk
 * then turns the smoothed values and the LFO phase into per-frame delays and gains in the scratch
 * arrays before run_lines touches the audio. Both lines share one write position, and each
 * channel's last wet sample stays in the record, so feedback carries on across chunks and blocks.
 * flanger_prepare has to come first, since it gives the lines their size.
 */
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
// At 48 kHz this makes lines of 1440 + 4 = 1444 samples, so the longest read delay, length - 3, is
// 1441 samples.
constexpr double kLineSeconds = 0.03;

// One frame of one line: write, read at its precomputed place, mix; returns the wet
// sample settled for the feedback.
[[gnu::always_inline]] inline float line_frame(float* line, std::size_t w, std::size_t back,
                                               float& x, float fb, std::int32_t first,
                                               std::int32_t second, float t, float feedback,
                                               float z, float wet_gain, float dry_gain) {
  // Kept because x is both input and output, and the dry path still needs the input after the line
  // write.
  const float in = x;
  line[w] = kernels::settle_state_scalar(in + fb * feedback);
  const float a = line[first];
  const float wet = a + (line[second] - a) * t;
  // The delayed dry sample comes from the same line as the wet one, so at equal delays the two are
  // the same sample and can cancel. Between 0 and 1, z blends it with the direct input.
  const float dry = z > 0.0f ? line[back] * z + in * (1.0f - z) : in;
  x = wet * wet_gain + dry * dry_gain;
  return kernels::settle_state_scalar(wet);
}

// Both channels' lines over a chunk, in place, frame by frame side by side. Each frame
// first writes x + feedback x the previous wet sample at the write position, then
// reads: a delay under one sample interpolates toward the sample just written, never
// toward the oldest one.
void run_lines(Flanger& f, float* left, float* right, std::size_t m) {
  FlangerScratch& s = f.scratch;
  float* line_l = f.line_l.data();
  float* line_r = f.line_r.data();
  const std::size_t len = f.line_l.size();
  const std::size_t zero_delay = flanger_zero_delay(f.sample_rate);
  // The delays lie in [0.5, len - 3]: every read position is in [w + 3, len + w).
  kernels::flanger_reads(s.delay_l.data(), len, f.write, s.first_l.data(), s.second_l.data(),
                         s.fraction_l.data(), m);
  kernels::flanger_reads(s.delay_r.data(), len, f.write, s.first_r.data(), s.second_r.data(),
                         s.fraction_r.data(), m);
  std::size_t w = f.write;
  float fb_l = f.feedback_l;
  float fb_r = f.feedback_r;
  for (std::size_t i = 0; i < m; ++i) {
    // Steps back around the ring without going below zero: with w = 100, a length of 1444 and a
    // zero delay of 480, back is 1064.
    const std::size_t back = w >= zero_delay ? w - zero_delay : w + len - zero_delay;
    fb_l = line_frame(line_l, w, back, left[i], fb_l, s.first_l[i], s.second_l[i],
                      s.fraction_l[i], s.feedback[i], s.zero[i], s.wet_gain[i], s.dry_gain[i]);
    fb_r = line_frame(line_r, w, back, right[i], fb_r, s.first_r[i], s.second_r[i],
                      s.fraction_r[i], s.feedback[i], s.zero[i], s.wet_gain[i], s.dry_gain[i]);
    w = w + 1 == len ? 0 : w + 1;
  }
  f.feedback_l = fb_l;
  f.feedback_r = fb_r;
  f.write = w;
}

void process_chunk(Flanger& f, const LfoBlock& block, std::uint64_t first, float* left,
                   float* right, std::size_t m) {
  FlangerScratch& s = f.scratch;
  // Input peaks have to be taken here, as run_lines overwrites left and right with the output.
  offer_stereo_peaks(f.meter, kModulationInputLane, left, right, s.level.data(), m);
  kernels::lfo_phase_run(block, first, s.phase.data(), m);
  smoothed_run(f.delay_ms, s.delay_ms.data(), m);
  smoothed_run(f.depth, s.depth.data(), m);
  // The same smoothed amount drives both the delays and the gains below, so the sweep's shape and
  // the wet polarity change over together.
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
  run_lines(f, left, right, m);
  offer_stereo_peaks(f.meter, kModulationOutputLane, left, right, s.level.data(), m);
}

// Leaves the lines' contents alone; both callers zero them first.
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
  // The added 4 keeps length - 3 positive and lets flanger_reads wrap a group of four with one
  // subtraction, however low the rate.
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
  // The switch, and with it the reported latency, changes at once, while the audible crossfade
  // follows the smoothed amount set on the next line.
  f.through_zero = s.through_zero > 0.5f;
  f.zero.set_target(f.through_zero ? 1.0f : 0.0f);
  f.delay_ms.set_target(s.delay_ms);
  f.depth.set_target(s.depth);
  f.feedback.set_target(s.feedback);
  // Degrees become cycles, the unit of the LFO phase: 90 degrees is 0.25.
  f.spread.set_target(s.spread / 360.0f);
  f.mix.set_target(s.mix);
}

void flanger_set_params(Flanger& f, const ParamMap& params) {
  flanger_set(f, read_flanger_settings(params, f.rows));
}

// Refills the lines at their present size, so nothing is allocated and the settings stay as they
// are.
void flanger_reset(Flanger& f) {
  std::fill(f.line_l.begin(), f.line_l.end(), 0.0f);
  std::fill(f.line_r.begin(), f.line_r.end(), 0.0f);
  restart(f);
}

void flanger_process(Flanger& f, std::span<float> left, std::span<float> right,
                     const ProcessContext& context) {
  // An empty line would also make the length - 3 in process_chunk wrap around.
  if (f.line_l.empty()) return;
  const std::size_t n = run_modulation_block<kFlangerChunk>(
      f, left, right, context,
      [&f](const LfoBlock& b, std::size_t first, float* l, float* r, std::size_t m) {
        process_chunk(f, b, first, l, r, m);
      });
  // The scratch holds just the last chunk, where the block's last frame sits at (n - 1) mod 64,
  // index 35 for n = 100. At 48 kHz a delay of 504 samples is 10.5 ms, shown as 0.5 with through
  // zero fully on. An empty block keeps the previous reading.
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
