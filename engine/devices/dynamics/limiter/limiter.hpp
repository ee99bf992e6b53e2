#pragma once
// Look-ahead brickwall limiter with true-peak detection. The input, raised by the input
// gain, is delayed by 5 ms; meanwhile each frame's true peak (its samples and the
// points interpolated at 4x around it) sets the gain it needs, and the outgoing frame
// is multiplied by the smallest need of the window around it (falling at once, rising
// with the release), then clamped at the ceiling. The interpolator looks 12 frames
// ahead, so the window is those frames shorter than the delay; the latency stays 5 ms.
//
// Meter lanes: 0 input peak after the input gain, 1 output peak, 2 gain reduction (dB).
// Level slots after every block: 0 gain reduction (dB), 1 true-peak hold (dBTP),
// 2 momentary and 3 short-term loudness (LUFS), 4 highest true peak since reset (dBTP).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/devices/dynamics/limiter/limiter_settings.hpp"
#include "engine/devices/dynamics/limiter/loudness_meter.hpp"
#include "engine/devices/dynamics/limiter/true_peak_meter.hpp"
#include "engine/devices/dynamics/limiter/window_minimum.hpp"
#include "engine/dsp/kernels/interp_peak_kernels.hpp"
#include "engine/dsp/tap.hpp"

namespace brovane {

// Frames per internal pass.
inline constexpr std::size_t kLimiterChunk = kTruePeakRun;
// Taps per interpolation phase of the detector, and the frames it looks ahead.
inline constexpr std::size_t kDetectorTaps = 24;
inline constexpr std::size_t kDetectorDelay = kDetectorTaps / 2;
inline constexpr std::size_t kDetectorHistory = kDetectorTaps - 1;

// The detector's phases at 1/4, 1/2 and 3/4 between the 12th and 13th of 24 samples: a
// Kaiser-windowed sinc (beta 6 over 12 samples each side), each phase at unit DC gain.
using DetectorTaps = kernels::MirrorPhaseTaps<kDetectorTaps / 2, 1, 1>;
const DetectorTaps& limiter_detector_taps();

struct LimiterScratch {
  // The input-gained frames, after the detector's history.
  alignas(16) std::array<float, kDetectorHistory + kLimiterChunk> input_left{};
  alignas(16) std::array<float, kDetectorHistory + kLimiterChunk> input_right{};
  // between[i]: the interpolated peak between frame i - 1 and frame i of the requirement
  // run (between[0] from the run before).
  alignas(16) std::array<float, kLimiterChunk + 1> between{};
  alignas(16) std::array<float, kLimiterChunk> sample_peak{};
  alignas(16) std::array<float, kLimiterChunk> required{};
  alignas(16) std::array<float, kLimiterChunk> gain{};
  alignas(16) std::array<float, kLimiterChunk> delayed_left{};
  alignas(16) std::array<float, kLimiterChunk> delayed_right{};
  alignas(16) std::array<float, kLimiterChunk> level{};
};

struct Limiter {
  std::vector<float> delay_left;  // the input-gained signal, lookahead frames
  std::vector<float> delay_right;
  WindowMinimum window;           // the newest requirements
  MeterTapWriter meter = meter_tap_new(3, 0, {{1, kTapRestDb}, {2, kTapRestDb}, {3, kTapRestDb}, {4, kTapRestDb}});
  std::uint64_t lookahead = 240;  // frames; also the latency
  std::uint64_t write_pos = 0;
  bool detect_between = true;     // false when the look-ahead is shorter than the detector's
  LoudnessMeter loudness;
  TruePeakMeter true_peak;
  float sample_rate = 48000.0f;
  // Derived from the settings by limiter_set.
  float input_gain{};
  float ceiling_gain{};
  float release_coeff{};
  float attack_coeff = 0.0f;  // set by limiter_prepare
  float reduction = 0.0f;     // 1 - the smoothed gain
  LimiterScratch scratch;

  // The default settings at 48 kHz; buffers wait for limiter_prepare.
  Limiter();
  // One writer per tap: a copy would share it.
  Limiter(const Limiter&) = delete;
  Limiter& operator=(const Limiter&) = delete;
  Limiter(Limiter&&) noexcept = default;
  Limiter& operator=(Limiter&&) noexcept = default;
};

// Sizes the buffers for the rate (allocates; never on the audio thread) and restarts
// every measurement. Settings wait for the next limiter_set.
void limiter_prepare(Limiter& l, float sample_rate);

// Derives the gains and the release from the settings at the stored rate.
void limiter_set(Limiter& l, const LimiterSettings& s);

// limiter_set with the settings a parameter map describes (limiter_settings).
void limiter_set_params(Limiter& l, const ParamMap& params);

// Clears the delay, the window, the gain and the meters; settings and sizes stay.
void limiter_reset(Limiter& l);

// Processes a block in place (the common length of left and right). Before prepare, or
// with no look-ahead, the block passes untouched and nothing is measured.
void limiter_process(Limiter& l, std::span<float> left, std::span<float> right);

// The smoothed gain (1 = no reduction).
inline float limiter_gain(const Limiter& l) { return 1.0f - l.reduction; }

}  // namespace brovane
