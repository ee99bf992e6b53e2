#pragma once
// Finds the period of a monophonic voice, one input sample at a time. The input is
// low-passed and decimated to about 12 kHz; every 4 ms (2 ms while locked on a pitch) a
// normalised square-difference autocorrelation over the newest samples picks a period,
// refined by a parabola. Three agreeing voiced analyses lock on ("tracking"); while
// tracking the search stays near the last period, a far pitch is taken only at its third
// confirmation, and two unvoiced analyses in a row let go.
//
// A plain record held by value; all buffers are inside it, so nothing is ever allocated.
#include <array>
#include <cmath>
#include <cstdint>

#include "engine/dsp/biquad.hpp"

namespace brovane {

struct PitchDetector {
  static constexpr std::size_t kRingLength = 2048;
  static constexpr std::size_t kFrameLength = 528;
  static constexpr std::size_t kCorrLength = 268;

  std::array<float, kRingLength> ring{};   // decimated, filtered samples
  std::array<float, kFrameLength> frame{};  // the newest samples of one analysis, oldest first
  std::array<float, kCorrLength> corr{};    // correlation by lag of one analysis
  std::uint64_t decimation = 4;
  std::uint64_t decim_count = 0;
  std::uint64_t write_pos = 0;
  std::uint64_t hop_count = 0;
  std::uint64_t min_lag = 10;   // decimated samples
  std::uint64_t max_lag = 200;
  std::uint64_t hop_searching = 48;  // decimated samples between analyses
  std::uint64_t hop_tracking = 24;
  float rate = 12000.0f;  // decimated rate in Hz
  BiquadSection anti_alias;
  BiquadSection dc_block;
  float decim_sum = 0.0f;
  float denormal_offset = 1e-15f;
  float period = 0.0f;   // decimated samples; 0 = no pitch
  float clarity = 0.0f;  // height of the chosen correlation peak
  float jump_candidate = 0.0f;
  float peak_power = 0.0f;
  float prev_period = 0.0f;
  bool tracking = false;
  std::uint8_t voiced_hops = 0;
  std::uint8_t unvoiced_hops = 0;
  std::uint8_t jump_hops = 0;
};

inline PitchDetector new_pitch_detector() { return PitchDetector{}; }

// Decimation, filters and lag range for a sample rate and a frequency range; resets.
void configure_pitch_detector(PitchDetector& d, float sample_rate, float lowest_hz,
                              float highest_hz);

// The lag range alone, keeping the running state.
void set_pitch_range(PitchDetector& d, float lowest_hz, float highest_hz);

// Clears the running state; the configuration stays.
void reset_pitch_detector(PitchDetector& d);

// The work of one decimated sample, the anti-alias sum complete; true when an analysis ran.
bool detector_decimated(PitchDetector& d);

// Feeds one input sample (a sample that is not finite counts as 0); true when an
// analysis ran on this call.
inline bool detect_pitch(PitchDetector& d, float x) {
  // A sample that is not finite would stay in the filters until the next reset.
  if (!std::isfinite(x)) x = 0.0f;
  d.decim_sum += d.anti_alias.process(x + 1e-15f);
  if (++d.decim_count < d.decimation) return false;
  return detector_decimated(d);
}

// Feeds x[0, n) as detect_pitch does one sample at a time, the filter state held in
// registers, stopping after the first sample on which an analysis ran; returns how many
// were fed, `analysed` telling whether the last of them ran one.
std::size_t detect_pitch_run(PitchDetector& d, const float* x, std::size_t n, bool& analysed);

// How many input samples can be fed before the one on which the next analysis runs.
inline std::uint64_t detector_quiet_samples(const PitchDetector& d) {
  const std::uint64_t hop = d.tracking ? d.hop_tracking : d.hop_searching;
  const std::uint64_t decimated = hop > d.hop_count ? hop - d.hop_count : 1;
  return (d.decimation - d.decim_count - 1) + (decimated - 1) * d.decimation;
}

// The present period in input samples (0 without a pitch).
inline float detector_period_samples(const PitchDetector& d) {
  return d.period * static_cast<float>(d.decimation);
}

}  // namespace brovane
