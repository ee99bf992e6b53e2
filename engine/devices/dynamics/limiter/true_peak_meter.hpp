#pragma once
// True-peak readout of the limiter's output: the larger of each output sample and four
// points interpolated between samples, held with a fall of 20 dB per second and kept as
// a maximum until reset.
#include <array>
#include <cstddef>

#include "engine/dsp/kernels/interp_peak_kernels.hpp"

namespace brovane {

inline constexpr std::size_t kTruePeakTaps = 12;
inline constexpr std::size_t kTruePeakHistory = kTruePeakTaps - 1;
// Frames measured per call at most.
inline constexpr std::size_t kTruePeakRun = 128;

// The four interpolation phases at 1/8, 3/8, 5/8 and 7/8 between the sixth and fifth
// of 12 samples (oldest first): a 48-point Hann-windowed sinc, each phase at unit gain
// for DC. Phase 3 is phase 0 reversed, phase 2 is phase 1 reversed.
std::array<std::array<double, kTruePeakTaps>, 4> true_peak_readout_phases();

struct TruePeakMeter {
  // The last output samples, oldest first, then room for one run.
  alignas(16) std::array<float, kTruePeakHistory + kTruePeakRun> window_left{};
  alignas(16) std::array<float, kTruePeakHistory + kTruePeakRun> window_right{};
  alignas(16) std::array<float, kTruePeakRun> peaks{};
  alignas(16) std::array<float, kTruePeakRun> sample_peaks{};
  float hold = 0.0f;        // falls 20 dB per second of audio
  float maximum = 0.0f;     // until reset
  float fall = 1.0f;        // the hold's factor per frame
};

// Sets the fall for the rate and clears the readings.
void true_peak_prepare(TruePeakMeter& m, float sample_rate);

// Clears the history and both readings.
void true_peak_reset(TruePeakMeter& m);

// Measures n <= kTruePeakRun frames.
void true_peak_process(TruePeakMeter& m, const float* left, const float* right, std::size_t n);

}  // namespace brovane
