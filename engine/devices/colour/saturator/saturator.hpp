#pragma once
// Saturator: the input, oversampled 2x or 4x, is driven into one of nine curves between
// mode-specific emphasis filters, then through a tilt, a low cut and a high cut, mixed
// with the undriven signal, level-matched by an automatic gain, decimated and trimmed.
// A mode change crossfades the old curve into the new one over 12 ms.
//
// Both channels run side by side in vector lanes; blocks are processed in runs of 32
// frames (the tone controls glide and redesign their filters once per run) and each run
// in passes: up-sampling, drive and pre-emphasis, the curve over all sub-samples at once,
// the filters after it with the mix, down-sampling, and the output stage.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/devices/colour/saturator/saturator_settings.hpp"
#include "engine/dsp/biquad_lanes.hpp"
#include "engine/dsp/control_runs.hpp"
#include "engine/dsp/param_smoother.hpp"
#include "engine/dsp/stereo_oversampler.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

// Level factor that keeps the output about as loud as the input for a mode and a drive
// (linear gain): with `enabled` off, 1 / sqrt(drive); on, the geometric mean of the gains
// that bring a sine through the curve back to its own RMS at levels 0.25 and 0.1,
// clamped to 0.05 .. 4. Pure; the panel draws its curve with it.
float saturator_auto_gain(std::uint8_t mode, float drive, bool enabled);

// Per-run working arrays (frames of the run, sub-sample pairs left/right interleaved).
struct SaturatorScratch {
  static constexpr std::size_t kPairs = kControlRun * kMaxOversampling;
  alignas(16) std::array<float, 2 * kPairs> up{};       // up-sampled input
  alignas(16) std::array<float, 2 * kPairs> driven{};   // into the curve
  alignas(16) std::array<float, 2 * kPairs> shaped{};   // out of the curve, then mixed
  alignas(16) std::array<float, 2 * kPairs> previous{}; // the previous mode's curve
  alignas(16) std::array<float, 4 * kControlRun> glides{};  // drive, auto gain, mix, output per frame
  alignas(16) std::array<float, kControlRun> fade{};
  alignas(16) std::array<float, kControlRun> down_l{};
  alignas(16) std::array<float, kControlRun> down_r{};
};

// Per-frame glides, in this order in `frame_glides`.
enum SaturatorGlide : std::size_t { kSatDrive = 0, kSatAutoGain = 1, kSatMix = 2, kSatOutput = 3 };

// Meter: one long lane, the output mid signal. Level slots after each block: 0 the largest
// |input|, 1 the largest |output|, 2 the largest level into the curve, 3 the auto gain in
// dB.
struct Saturator {
  MeterTapWriter meter = meter_tap_new(0, 1);
  std::span<const ParamSpec> rows = saturator_rows();
  std::array<ParamSmoother, 4> frame_glides{};  // drive gain, auto gain, mix, output gain
  ParamSmoother tilt{};                         // dB
  ParamSmoother low_cut{};                      // log2 Hz
  ParamSmoother tone{};                         // log2 Hz
  std::size_t factor = 2;
  StereoOversampler os{};
  // At the oversampled rate, except the DC high-pass (base rate).
  BiquadLanes tilt_low{}, tilt_high{}, pre{}, post{}, bump{}, low_cut_hp{}, tone_lp{}, dc{};
  float sample_rate = 48000.0f;
  float fade = 0.0f;  // share of the previous mode's curve, 1 .. 0
  float fade_step = 0.01f;
  float designed_tilt = std::numeric_limits<float>::quiet_NaN();
  float designed_low_cut = std::numeric_limits<float>::quiet_NaN();
  float designed_tone = std::numeric_limits<float>::quiet_NaN();
  bool low_cut_on = false;
  bool initialised = false;
  std::uint8_t mode = 0;
  std::uint8_t previous_mode = 0;
  ControlRuns runs{};
  SaturatorScratch scratch{};

  Saturator();
  Saturator(const Saturator&) = delete;
  Saturator& operator=(const Saturator&) = delete;
  Saturator(Saturator&&) noexcept = default;
  Saturator& operator=(Saturator&&) noexcept = default;
};

void saturator_prepare(Saturator& s, float sample_rate);
void saturator_set(Saturator& s, const SaturatorSettings& settings);
void saturator_set_params(Saturator& s, const ParamMap& params);
// Clears every filter state (the oversamplers' too) and ends a crossfade.
void saturator_reset(Saturator& s);
// In place over the shorter of the two blocks.
void saturator_process(Saturator& s, std::span<float> left, std::span<float> right,
                       const ProcessContext& context);

}  // namespace brovane
