#pragma once
// 4x oversampled soft/hard clipper with a guarded ceiling. The driven input is
// interpolated to four times the rate, each sub-sample shaped by a knee below the
// ceiling (hard at shape 0, C tanh(|u| / C) at shape 1) and decimated back; a 16-frame
// look-ahead gain stage then catches what the decimation filter overshoots, so that no
// output sample exceeds the ceiling times the output gain. Delta plays the input minus
// the clipped signal, the input delayed by the same 48 frames. Drive, ceiling, shape,
// output and delta glide over 20 ms.
//
// The record keeps linear histories that each chunk extends and then shifts, so that
// every filter reads one contiguous run.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/devices/dynamics/clipper/clipper_filter.hpp"
#include "engine/devices/dynamics/clipper/clipper_kernels.hpp"
#include "engine/devices/dynamics/clipper/clipper_settings.hpp"
#include "engine/devices/dynamics/one_pole_smoother.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

// Frames per internal pass; blocks of any length are processed in chunks of this size.
inline constexpr std::size_t kClipperChunk = 128;
// Interpolator, decimator and guard look-ahead, 16 frames each.
inline constexpr std::uint32_t kClipperLatency = 48;

// Frames of history kept before each chunk: the driven input for the delta reference
// (48 back; the interpolator needs 31), the clipped sub-samples for the decimator (32),
// the decimated values and the guard gains for the look-ahead (16).
inline constexpr std::size_t kClipperDriveHistory = kClipperLatency;
inline constexpr std::size_t kClipperPhaseHistory = 2 * kClipperFilterDelay;
inline constexpr std::size_t kClipperGuardHistory = kClipperGuardWindow - 1;

// A run of history followed by one chunk, and room for the vector passes to run to the
// next multiple of four.
template <std::size_t History>
using ClipperRun = std::array<float, History + kClipperChunk + 4>;

struct ClipperChannel {
  alignas(16) ClipperRun<kClipperDriveHistory> drive{};
  alignas(16) std::array<ClipperRun<kClipperPhaseHistory>, 4> phase{};  // clipped sub-samples
  alignas(16) ClipperRun<kClipperGuardHistory> decimated{};
};

// Working arrays for one chunk. They hold no state between calls.
struct ClipperScratch {
  using Run = std::array<float, kClipperChunk + 4>;
  alignas(16) Run input_gain{};
  alignas(16) Run output_gain{};
  alignas(16) Run ceiling{};
  alignas(16) Run shape{};
  alignas(16) Run delta{};
  alignas(16) Run drive_peak{};
  alignas(16) Run window_min{};
  alignas(16) Run applied{};
  alignas(16) Run dry_peak{};  // the delta reference (driven input 48 frames back)
  alignas(16) Run wet_peak{};
  alignas(16) Run out_peak{};
  alignas(16) Run input_env{};
  alignas(16) Run output_env{};
  alignas(16) Run reduction{};
};

// Meter lanes: 0 driven input peak, 1 output peak, 2 clipping reduction in dB. Level
// slots after each block: 0 the block's largest reduction, 1 the larger of the input
// meter envelope and the block's largest driven peak, 2 the ceiling as a linear level.
struct Clipper {
  MeterTapWriter meter = meter_tap_new(3, 0);
  std::span<const ParamSpec> rows = clipper_rows();
  ClipperTapSets taps = clipper_tap_sets();
  std::array<ClipperChannel, 2> channel{};
  alignas(16) ClipperRun<kClipperGuardHistory> guard_target{};    // 1 when cleared
  alignas(16) ClipperRun<kClipperGuardHistory> guard_smoothed{};  // 1 when cleared
  float guard_gain = 1.0f;
  float guard_release_coeff = 0.99f;  // 5 ms after prepare
  float input_env = 0.0f;
  float output_env = 0.0f;
  float env_decay = 0.999f;  // 60 ms after prepare
  OnePoleSmoother input_gain{1.0f, 1.0f, 0.001f};
  OnePoleSmoother output_gain{1.0f, 1.0f, 0.001f};
  OnePoleSmoother ceiling{0.8912509f, 0.8912509f, 0.001f};
  OnePoleSmoother shape{0.3f, 0.3f, 0.001f};
  OnePoleSmoother delta{0.0f, 0.0f, 0.001f};
  bool primed = false;  // off: the next set jumps the glides to their targets
  ClipperScratch scratch;

  Clipper();
  // One writer per tap: a copy would share it.
  Clipper(const Clipper&) = delete;
  Clipper& operator=(const Clipper&) = delete;
  Clipper(Clipper&&) noexcept = default;
  Clipper& operator=(Clipper&&) noexcept = default;
};

// Sets the glide, guard release and meter decay time constants and the meter decimation,
// clears the audio history; the next clipper_set_params jumps the glides.
void clipper_prepare(Clipper& c, float sample_rate);

// Reads the whole map (missing keys take the row defaults); the values glide.
void clipper_set_params(Clipper& c, const ParamMap& params);

// Clears the audio history, the guard and the meter envelopes; glides stay.
void clipper_reset(Clipper& c);

// Processes one block in place (the common length of left and right), 48 frames late.
void clipper_process(Clipper& c, std::span<float> left, std::span<float> right);

}  // namespace brovane
