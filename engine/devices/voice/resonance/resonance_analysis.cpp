/*
 * Works out the cuts of one frame from prebuilt tables and scratch arrays.
 * resonance_analysis_prepare sets the sizes the rest relies on, so it runs first, and
 * resonance_shape after it, because a prepare resets the focus and notch tables. A frame then
 * passes from power to dB levels, a sliding maximum, a trend averaged twice, the wanted cuts and
 * their notches. Only the caller's cut array carries over between frames; the scratch is rewritten
 * on each call, so one ResonanceAnalysis can serve both channels in turn.
 */
#include "engine/devices/voice/resonance/resonance_analysis.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/devices/voice/resonance/resonance_kernels.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

constexpr float kSqrt2Minus1 = 0.41421354f;
constexpr float kThirdOctave = 0.23104908f;  // ln 2 / 3
constexpr float kTrendClip = 3.0f;           // dB an envelope peak may stand over the trend
constexpr float kNotchFloor = 0.01f;         // dB: smaller wanted cuts spread no notch
constexpr std::uint16_t kNotchMax = 160;

// means[k] = the mean of values over the trend span of bin k, through the running sums
// (accumulated in doubles, kept as floats).
void span_means(const ResonanceAnalysis& a, const float* values, float* sums, float* means) {
  const std::size_t bins = a.trend_first.size();
  // Four bins at a time: their own running sum, then the carry, so that the chain of
  // dependent additions is a quarter as long.
  double acc = 0.0;
  // sums[i] is the sum of the values before index i, hence one entry more than there are bins. A
  // span's sum is then one subtraction, whatever its width.
  sums[0] = 0.0f;
  std::size_t k = 0;
  for (; k + 4 <= bins; k += 4) {
    const double p0 = values[k];
    const double p1 = p0 + values[k + 1];
    const double p2 = p1 + values[k + 2];
    const double p3 = p2 + values[k + 3];
    sums[k + 1] = static_cast<float>(acc + p0);
    sums[k + 2] = static_cast<float>(acc + p1);
    sums[k + 3] = static_cast<float>(acc + p2);
    sums[k + 4] = static_cast<float>(acc + p3);
    acc += p3;
  }
  for (; k < bins; ++k) {
    acc += values[k];
    sums[k + 1] = static_cast<float>(acc);
  }
  const std::uint16_t* first = a.trend_first.data();
  const std::uint16_t* end = a.trend_end.data();
  const float* scale = a.trend_scale.data();
  for (std::size_t k = 0; k < bins; ++k) means[k] = (sums[end[k]] - sums[first[k]]) * scale[k];
}

float smooth_step(float x) { return (3.0f - 2.0f * x) * x * x; }

}  // namespace

// At 48000 Hz and N = 1024 a bin is 46.875 Hz wide, so 190 Hz is 4.05 bins, rounded to 4; k / 24
// takes over at bin 120, where it reaches 5.
std::uint32_t resonance_envelope_span(float sample_rate, std::uint32_t fft_size, std::uint32_t k) {
  const std::uint32_t bins_190 =
      saturating_cast<std::uint32_t>(std::round(190.0f / (sample_rate / static_cast<float>(fft_size))));
  return std::max({2u, bins_190, k / 24});
}

void resonance_analysis_prepare(ResonanceAnalysis& a, float sample_rate, std::uint32_t fft_size) {
  a.sample_rate = sample_rate;
  a.size = fft_size;
  const std::size_t bins = fft_size / 2 + 1;
  const std::uint32_t last = fft_size / 2;
  a.envelope.assign(bins, 0.0f);
  a.trend.assign(bins, 0.0f);
  a.clipped.assign(bins, 0.0f);
  a.sums.assign(bins + 1, 0.0f);
  a.wanted.assign(bins, 0.0f);
  a.spread.assign(bins, 0.0f);
  a.focus.assign(bins, 1.0f);
  a.notch_half.assign(bins, 1);
  a.trend_half.resize(bins);
  a.trend_first.resize(bins);
  a.trend_end.resize(bins);
  a.trend_scale.resize(bins);
  a.envelope_first.resize(bins);
  a.envelope_second.resize(bins);
  std::uint32_t levels = 1;
  for (std::uint32_t k = 0; k <= last; ++k) {
    const float h = std::round(static_cast<float>(k) * kSqrt2Minus1);
    a.trend_half[k] = static_cast<std::uint16_t>(std::clamp(h, 4.0f, 400.0f));
    const std::uint32_t half = a.trend_half[k];
    // Spans are cut off at the ends of the spectrum, not shifted, and the scale counts the bins
    // that remain. Bin 100 has half-width 41, so bins 59 to 141 and scale 1/83; bin 0 keeps bins 0
    // to 4 and scale 1/5.
    const std::uint32_t t_lo = k > half ? k - half : 0;
    const std::uint32_t t_hi = std::min(k + half, last);
    a.trend_first[k] = static_cast<std::uint16_t>(t_lo);
    a.trend_end[k] = static_cast<std::uint16_t>(t_hi + 1);
    a.trend_scale[k] = 1.0f / static_cast<float>(t_hi - t_lo + 1);
    const std::uint32_t e = resonance_envelope_span(sample_rate, fft_size, k);
    const std::uint32_t lo = k > e ? k - e : 0;
    const std::uint32_t hi = std::min(k + e, last);
    // Level j is the largest power of two that fits the span, so two overlapping runs cover it
    // exactly. A span of 96 to 104 has 9 bins: j = 3, with runs of 8 starting at 96 and 97.
    // Neither run passes the last bin.
    const std::uint32_t j = static_cast<std::uint32_t>(std::bit_width(hi - lo + 1)) - 1;
    const std::uint32_t base = j * static_cast<std::uint32_t>(bins);
    a.envelope_first[k] = base + lo;
    a.envelope_second[k] = base + hi + 1 - (1u << j);
    levels = std::max(levels, j + 1);
  }
  a.max_level_count = levels;
  a.max_levels.assign(static_cast<std::size_t>(levels) * bins, 0.0f);
}

void resonance_shape(ResonanceAnalysis& a, float sharpness, float low_hz, float high_hz) {
  if (std::isnan(low_hz)) low_hz = high_hz;
  if (std::isnan(high_hz)) high_hz = low_hz;
  const float lo = std::min(low_hz, high_hz);
  const float hi = std::max(low_hz, high_hz);
  // The half-width grows in proportion to the bin number. At sharpness 0.6, r is 2^0.14 - 1, about
  // 0.102, so bin 100 gets 10 bins each way.
  const float r = std::exp2((1.0f - sharpness) * 0.3f + 0.02f) - 1.0f;
  const float n = static_cast<float>(a.size);
  for (std::size_t k = 0; k < a.focus.size(); ++k) {
    const float kf = static_cast<float>(k);
    const float f = std::max(a.sample_rate * kf / n, 1.0f);
    // The weight is 1 between lo and hi and eases to 0 a third of an octave outside. f is held at
    // 1 Hz or more so that bin 0 has a finite logarithm.
    const float su = smooth_step(std::clamp(1.0f - std::log(f / hi) / kThirdOctave, 0.0f, 1.0f));
    const float sv = smooth_step(std::clamp(std::log(f / lo) / kThirdOctave + 1.0f, 0.0f, 1.0f));
    a.focus[k] = std::isnan(su) ? sv : std::min(sv, su);
    const auto m = saturating_cast<std::uint16_t>(std::round(kf * r));
    a.notch_half[k] = m == 0 ? 1 : std::min(m, kNotchMax);
  }
}

void resonance_analyse(ResonanceAnalysis& a, const ResonanceCutParams& p,
                       std::span<const float> power, std::span<float> cut) {
  namespace rk = resonance_kernels;
  const std::size_t bins = a.envelope.size();
  // The kernels below need at least two bins, and an unprepared analysis has none. On this return
  // the cut stays as it was.
  if (bins < 2 || power.size() < bins || cut.size() < bins) return;
  float* levels = a.max_levels.data();
  const float* level = levels;
  rk::level_db(power.data(), levels, bins);
  for (std::uint32_t j = 1; j < a.max_level_count; ++j) {
    rk::widen_max(levels + (j - 1) * bins, levels + j * bins, bins, std::size_t{1} << (j - 1));
  }
  for (std::size_t k = 0; k < bins; ++k) {
    a.envelope[k] = simd::smax(levels[a.envelope_first[k]], levels[a.envelope_second[k]]);
  }

  span_means(a, a.envelope.data(), a.sums.data(), a.trend.data());
  // A strong peak would lift its own trend and hide its excess. An envelope 20 dB over the first
  // trend counts as only 3 dB over it in the second pass.
  for (std::size_t k = 0; k < bins; ++k) {
    a.clipped[k] = simd::smin(a.envelope[k], a.trend[k] + kTrendClip);
  }
  span_means(a, a.clipped.data(), a.sums.data(), a.trend.data());

  rk::wanted_cut({level, a.trend.data(), a.focus.data(), a.wanted.data()}, bins, p.threshold_db,
                 p.depth_db);

  std::fill(a.spread.begin(), a.spread.end(), 0.0f);
  const std::size_t last = bins - 1;
  for (std::size_t k = 0; k < bins; ++k) {
    const float w = a.wanted[k];
    // The negated test skips a NaN too. Overlapping notches keep the larger value and do not add
    // up.
    if (!(w > kNotchFloor)) continue;
    const std::size_t m = a.notch_half[k];
    rk::notch(a.spread.data(), k > m ? k - m : 0, std::min(k + m, last), k, m, w);
  }

  // This runs even when no bin wants a cut, since cuts from earlier frames still have to release.
  rk::follow_cut(a.spread.data(), cut.data(), bins, p.attack, p.release);
}

}  // namespace brovane
