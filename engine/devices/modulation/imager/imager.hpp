#pragma once
// Stereo imager: the side signal scaled by the width, optionally high-passed so that the
// low end is mono, and an output trim. It measures the output's left/right correlation
// and the side-to-mid energy ratio (150 ms running averages) and the block peaks; its two
// long meter lanes carry the output samples (a stereo scope).
//
// The record and its free functions serve any device that embeds an imager;
// ImagerProcessor is the registry's processor around one record.
#include <array>
#include <cstddef>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/devices/modulation/imager/imager_settings.hpp"
#include "engine/devices/modulation/imager/side_highpass.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

// Frames per internal pass; blocks of any length are processed in chunks of this size.
inline constexpr std::size_t kImagerChunk = 128;

struct ImagerScratch {
  alignas(16) std::array<float, kImagerChunk> side{};  // high-passed side
  alignas(16) std::array<float, kImagerChunk> mid{};
  alignas(16) std::array<float, kImagerChunk> side_out{};  // side after width
};

// The one-pole weights of the running averages at one sample rate: weight[j] =
// c^(kImagerChunk - 1 - j) and decay[m] = c^m, with c = 1 - k the per-frame keep factor.
struct ImagerAveraging {
  float k = 0.0f;
  alignas(16) std::array<float, kImagerChunk> weight{};
  std::array<float, kImagerChunk + 1> decay{};
};

// Long lanes: 0 output left, 1 output right. Level slots after every block: 0 the
// correlation, 1 the side-to-mid ratio in dB, 2 and 3 the block peaks of the outputs.
struct StereoImager {
  MeterTapWriter meter = meter_tap_new(0, 2, {{1, kTapRestDb}});
  SideHighpass side_highpass;
  std::span<const ParamSpec> rows = imager_rows();
  float sample_rate = 48000.0f;
  float width = 1.0f;
  float output_gain = 1.0f;
  // Running averages of out left x out right, out left^2, out right^2, mid^2 and side^2
  // (after width, before the trim).
  float avg_lr = 0.0f;
  float avg_ll = 0.0f;
  float avg_rr = 0.0f;
  float avg_mid = 0.0f;
  float avg_side = 0.0f;
  bool mono_on = false;
  ImagerAveraging averaging;
  ImagerScratch scratch;

  StereoImager();
  // One writer per tap: a copy would share it.
  StereoImager(const StereoImager&) = delete;
  StereoImager& operator=(const StereoImager&) = delete;
  StereoImager(StereoImager&&) noexcept = default;
  StereoImager& operator=(StereoImager&&) noexcept = default;
};

// Stores the rate, the averaging weights and the meter rates; the side filter waits for
// the next imager_set.
void imager_prepare(StereoImager& im, float sample_rate);

// Width as given (no clamp), the side high-pass on from 20 Hz (designed at max(mono_below,
// 20)), the trim as a gain. The filter states stay.
void imager_set(StereoImager& im, const ImagerSettings& s);
void imager_set_params(StereoImager& im, const ParamMap& params);

// Clears the filter states and the averages.
void imager_reset(StereoImager& im);

// Processes one block in place (the common length of left and right); the context is not
// read. A block whose output is not finite clears the running state as reset does.
void imager_process(StereoImager& im, std::span<float> left, std::span<float> right,
                    const ProcessContext& context);

}  // namespace brovane
