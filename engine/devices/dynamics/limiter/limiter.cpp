/*
 * Limits a stereo signal by delaying it while the gain it needs is worked out ahead. In each chunk
 * the peaks of the gained input become per-frame requirements, a sliding minimum and a smoother
 * turn them into one gain for both channels, and that gain is applied to the delayed audio.
 * Detector history, window, delay ring and reduction carry over between chunks, and limiter_reset
 * clears them together. Call limiter_prepare before limiter_process, and limiter_set again after a
 * change of rate.
 */
#include "engine/devices/dynamics/limiter/limiter.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/devices/dynamics/limiter/limiter_kernels.hpp"
#include "engine/dsp/kernels/meter_kernels.hpp"
#include "engine/dsp/kernels/peak_kernels.hpp"
#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

constexpr double kLookaheadSeconds = 0.005;
constexpr double kAttackSeconds = 0.0012;

// Sums the power series of the Bessel function I0, each term being the last times (x / 2k)^2. For
// x = 6 the terms run 1, 9, 20.25, 20.25, 11.39 and then shrink quickly, well within the 39 steps.
double limiter_bessel_i0(double x) {
  double sum = 1.0;
  double term = 1.0;
  for (int k = 1; k < 40; ++k) {
    const double h = x / (2.0 * k);
    term *= h * h;
    sum += term;
  }
  return sum;
}

// Phase f of the detector in window order: tap j weighs the sample j - 11 frames from
// the one before the point, i.e. at distance u = j - 11 - f.
std::array<double, kDetectorTaps> detector_phase(double f) {
  constexpr double kBeta = 6.0;
  constexpr double kHalfWidth = static_cast<double>(kDetectorDelay);
  std::array<double, kDetectorTaps> h{};
  double sum = 0.0;
  for (std::size_t j = 0; j < kDetectorTaps; ++j) {
    const double u = static_cast<double>(j) - static_cast<double>(kDetectorDelay - 1) - f;
    // The phases used, 0.25 and 0.5, keep u off zero; a phase of 0 would divide 0 by 0 here.
    const double sinc = std::sin(std::numbers::pi * u) / (std::numbers::pi * u);
    const double r = u / kHalfWidth;
    const double w = std::fabs(r) < 1.0 ? limiter_bessel_i0(kBeta * std::sqrt(1.0 - r * r)) / limiter_bessel_i0(kBeta) : 0.0;
    h[j] = sinc * w;
    sum += h[j];
  }
  // With a sum of 1, a constant input interpolates to its own level.
  for (double& t : h) t /= sum;
  return h;
}

const DetectorTaps kDetectorTapSet =
    kernels::fold_mirror_phases<kDetectorTaps / 2, 1, 1>({detector_phase(0.25)}, {detector_phase(0.5)});

// The distance to a target falls to 1/e in the given time: 1.2 ms at 48 kHz is 57.6 frames, so
// about 0.983 per frame.
float limiter_time_coeff(float seconds, float sample_rate) {
  return std::exp(-1.0f / (seconds * sample_rate));
}

// The smoothed reduction of each frame from the frames' requirements: the window's
// minimum need w, the reduction moving towards 1 - w (rising with the attack, falling
// with the release), and the applied gain min(1 - reduction, w).
void gain_stage(Limiter& l, std::size_t m) {
  LimiterScratch& s = l.scratch;
  const float attack = l.attack_coeff;
  const float release = l.release_coeff;
  float reduction = l.reduction;
  for (std::size_t i = 0; i < m; ++i) {
    const float w = l.window.push(s.required[i]);
    const float target = 1.0f - w;
    const float c = target > reduction ? attack : release;
    reduction = kernels::settle_state_scalar(target + (reduction - target) * c);
    const float g = 1.0f - reduction;
    // While the reduction is still rising, w is the smaller: going from 0 towards 0.5 with c = 0.9
    // it reaches 0.05, so g is 0.95 but the gain is 0.5. Once w rises again, g is the smaller and
    // sets the release.
    s.gain[i] = g < w ? g : w;
  }
  l.reduction = reduction;
}

// The frames stored lookahead frames ago into delayed_*, the new ones in their place.
void delay_run(Limiter& l, const float* in_l, const float* in_r, std::size_t m) {
  LimiterScratch& s = l.scratch;
  const std::size_t length = l.delay_left.size();
  std::size_t done = 0;
  while (done < m) {
    // Each copy stops at the end of the ring: length 240, write_pos 200 and m 128 give 40 frames,
    // then 88. A length of 0 would loop forever, which limiter_process rules out.
    const std::size_t k = std::min({m - done, length - l.write_pos, length});
    float* dl = l.delay_left.data() + l.write_pos;
    float* dr = l.delay_right.data() + l.write_pos;
    std::memcpy(s.delayed_left.data() + done, dl, k * sizeof(float));
    std::memcpy(s.delayed_right.data() + done, dr, k * sizeof(float));
    std::memcpy(dl, in_l + done, k * sizeof(float));
    std::memcpy(dr, in_r + done, k * sizeof(float));
    done += k;
    l.write_pos = (l.write_pos + k) % length;
  }
}

void process_chunk(Limiter& l, float* left, float* right, std::size_t m) {
  LimiterScratch& s = l.scratch;
  float* xl = s.input_left.data();
  float* xr = s.input_right.data();
  float* new_l = xl + kDetectorHistory;
  float* new_r = xr + kDetectorHistory;
  for (std::size_t i = 0; i < m; ++i) {
    new_l[i] = left[i] * l.input_gain;
    new_r[i] = right[i] * l.input_gain;
  }
  kernels::stereo_abs_max_block(new_l, new_r, s.level.data(), m);
  kernels::offer_run(l.meter, 0, s.level.data(), m);

  // Requirements of the frames kDetectorDelay behind the newest (or of the newest when
  // the look-ahead is too short for the interpolator).
  if (l.detect_between) {
    // Written from index 1 because between[0] holds the last peak of the previous chunk, carried
    // over below.
    kernels::stereo_interp_peak_block(kDetectorTapSet, xl, xr, s.between.data() + 1, m);
    kernels::stereo_abs_max_block(xl + kDetectorHistory - kDetectorDelay,
                                  xr + kDetectorHistory - kDetectorDelay, s.sample_peak.data(), m);
    limiter_kernels::requirement_block(s.sample_peak.data(), s.between.data(), l.ceiling_gain,
                                       s.required.data(), m);
    s.between[0] = s.between[m];
  } else {
    std::fill_n(s.between.data(), m + 1, 0.0f);
    limiter_kernels::requirement_block(s.level.data(), s.between.data(), l.ceiling_gain,
                                       s.required.data(), m);
  }
  gain_stage(l, m);

  delay_run(l, new_l, new_r, m);
  limiter_kernels::gain_clamp_block(s.delayed_left.data(), s.gain.data(), l.ceiling_gain, left, m);
  limiter_kernels::gain_clamp_block(s.delayed_right.data(), s.gain.data(), l.ceiling_gain, right, m);

  kernels::stereo_abs_max_block(left, right, s.level.data(), m);
  kernels::offer_run(l.meter, 1, s.level.data(), m);
  limiter_kernels::reduction_db_block(s.gain.data(), s.level.data(), m);
  kernels::offer_run(l.meter, 2, s.level.data(), m);

  loudness_process(l.loudness, left, right, m);
  true_peak_process(l.true_peak, left, right, m);

  // Keeps the newest input as the next chunk's detector history. The ranges overlap when m is
  // below kDetectorHistory, so memcpy would not do.
  std::memmove(xl, xl + m, kDetectorHistory * sizeof(float));
  std::memmove(xr, xr + m, kDetectorHistory * sizeof(float));
}

float db_of(float gain) { return 20.0f * std::log10(std::max(gain, kLevelFloor)); }

}  // namespace

const DetectorTaps& limiter_detector_taps() { return kDetectorTapSet; }

Limiter::Limiter() { limiter_set(*this, limiter_default_settings()); }

void limiter_prepare(Limiter& l, float sample_rate) {
  l.sample_rate = sample_rate;
  l.lookahead = saturating_cast<std::uint64_t>(kLookaheadSeconds * static_cast<double>(sample_rate));
  l.detect_between = l.lookahead > kDetectorDelay;
  const std::size_t delay = l.detect_between ? kDetectorDelay : 0;
  l.delay_left.assign(l.lookahead, 0.0f);
  l.delay_right.assign(l.lookahead, 0.0f);
  // The outgoing frame and every newer one whose requirement is known.
  l.window.resize(l.lookahead > 0 ? l.lookahead - delay + 1 : 1);
  // The release coefficient also depends on the rate, but is only derived in limiter_set.
  l.attack_coeff = limiter_time_coeff(kAttackSeconds, sample_rate);
  tap_set_sample_rate(l.meter, sample_rate);
  loudness_prepare(l.loudness, sample_rate);
  true_peak_prepare(l.true_peak, sample_rate);
  limiter_reset(l);
}

void limiter_set(Limiter& l, const LimiterSettings& s) {
  l.input_gain = std::pow(10.0f, s.gain_db / 20.0f);
  l.ceiling_gain = std::pow(10.0f, s.ceiling_db / 20.0f);
  // The 0.01 ms floor keeps a zero or negative release from giving a zero divisor or a growing
  // coefficient.
  l.release_coeff = limiter_time_coeff(std::max(s.release_ms, 0.01f) * 0.001f, l.sample_rate);
}

void limiter_set_params(Limiter& l, const ParamMap& params) {
  limiter_set(l, limiter_settings(params));
}

void limiter_reset(Limiter& l) {
  std::fill(l.delay_left.begin(), l.delay_left.end(), 0.0f);
  std::fill(l.delay_right.begin(), l.delay_right.end(), 0.0f);
  l.window.clear();
  l.write_pos = 0;
  l.reduction = 0.0f;
  l.scratch.input_left.fill(0.0f);
  l.scratch.input_right.fill(0.0f);
  l.scratch.between[0] = 0.0f;
  loudness_reset(l.loudness);
  true_peak_reset(l.true_peak);
}

void limiter_process(Limiter& l, std::span<float> left, std::span<float> right) {
  // The audio then passes unchanged, and the tap levels are not updated.
  if (l.delay_left.empty()) return;  // not prepared, or no look-ahead at this rate
  const std::size_t n = std::min(left.size(), right.size());
  for (std::size_t start = 0; start < n; start += kLimiterChunk) {
    process_chunk(l, left.data() + start, right.data() + start, std::min(kLimiterChunk, n - start));
  }
  MeterTap& tap = *l.meter.tap;
  // Negated so that attenuation reads as positive dB: a gain of 0.5 shows about 6.02.
  tap.set_level(0, -db_of(limiter_gain(l)));
  tap.set_level(1, db_of(l.true_peak.hold));
  tap.set_level(2, l.loudness.momentary_lufs);
  tap.set_level(3, l.loudness.short_term_lufs);
  tap.set_level(4, db_of(l.true_peak.maximum));
}

}  // namespace brovane
