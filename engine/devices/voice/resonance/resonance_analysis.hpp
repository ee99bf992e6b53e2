#pragma once
// The suppressor's detector: once per frame and channel it turns a smoothed power
// spectrum into a cut in dB per bin. The trend is a smoothed envelope that ignores
// narrow peaks; the excess of a bin over it beyond the selectivity threshold is the
// wanted cut (limited by the depth and the focus range), spread into a parabolic notch
// whose width follows the sharpness, smoothed across bins and, with attack and release,
// across frames.
//
// All arrays have B = N/2 + 1 entries (bin k at k x rate / N Hz) unless stated.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brovane {

// Tables and work arrays, sized by resonance_analysis_prepare; nothing is allocated after.
struct ResonanceAnalysis {
  float sample_rate = 48000.0f;
  std::uint32_t size = 0;  // N

  // Work arrays.
  std::vector<float> envelope;  // peak envelope, dB
  std::vector<float> trend;     // dB (first pass, then second)
  std::vector<float> clipped;   // the envelope held at most 3 dB over the first trend
  std::vector<float> sums;      // N/2 + 2 running sums
  std::vector<float> wanted;
  std::vector<float> spread;
  // The peak envelope as a sliding maximum: level j holds the maximum of 2^j bins
  // starting at each bin, all levels in one array; level 0 is the level spectrum in dB.
  // The envelope of bin k is the larger of two entries of one level.
  std::vector<float> max_levels;
  std::vector<std::uint32_t> envelope_first;
  std::vector<std::uint32_t> envelope_second;
  std::uint32_t max_level_count = 1;

  // Tables.
  std::vector<float> focus;                // 0..1, 1 until the first shape
  std::vector<std::uint16_t> trend_half;   // clamp(round(k (sqrt 2 - 1)), 4, 400)
  // The trend span of bin k as running-sum indices [first, end) and 1 / its bin count.
  std::vector<std::uint16_t> trend_first;
  std::vector<std::uint16_t> trend_end;
  std::vector<float> trend_scale;
  std::vector<std::uint16_t> notch_half;   // 1..160
};

struct ResonanceCutParams {
  float depth_db = 6.0f;
  float threshold_db = 5.0f;
  float attack = 1.0f;   // one-pole coefficients per frame
  float release = 1.0f;
};

// Sizes everything for N = fft_size at the sample rate, builds the trend and envelope
// tables; focus weights 1, notch half-widths 1. Allocates: never on the audio thread.
void resonance_analysis_prepare(ResonanceAnalysis& a, float sample_rate, std::uint32_t fft_size);

// Rebuilds the focus weights and the notch half-widths. low and high may come in either
// order (a NaN takes the other's value).
void resonance_shape(ResonanceAnalysis& a, float sharpness, float low_hz, float high_hz);

// One frame of one channel: reads its power spectrum (B values, at least 1e-24 and
// finite) and moves its applied cut (B values) toward the new target.
void resonance_analyse(ResonanceAnalysis& a, const ResonanceCutParams& p,
                       std::span<const float> power, std::span<float> cut);

// The bins of the envelope span around bin k: max(2, K, k div 24) each way, K the
// number of bins in 190 Hz.
std::uint32_t resonance_envelope_span(float sample_rate, std::uint32_t fft_size, std::uint32_t k);

}  // namespace brovane
