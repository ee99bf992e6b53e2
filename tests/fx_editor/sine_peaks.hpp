/*
 * Renders one sine by two routes, a CLAP plug-in's process call and a processor object run
 * directly, and returns the largest absolute sample of each. Both routes share the sample
 * generator, block size and measuring window, so their results compare directly. The plug-in plays
 * with whatever parameters it holds at the call, and must already be activated and processing.
 */
#pragma once
// Peaks of a sine rendered through a plug-in file and through a device's processor
// alone: both channels, over the last half of the render, in 512-frame blocks at 48 kHz.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <string_view>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"
#include "platform/clap/clap.h"
#include "tests/editor/editor_fixture.hpp"

namespace brovane::testing {

inline constexpr std::uint32_t kPeakBlock = 512;

// The phase comes from the absolute frame number in double precision, so blocks join without a
// step and no rounding error builds up.
inline float sine_sample(std::uint64_t n, double hz, float amplitude) {
  return amplitude * static_cast<float>(std::sin(2.0 * M_PI * hz * static_cast<double>(n) / 48000.0));
}

// Through the plug-in; `input_buses` 2 adds a silent sidechain bus.
inline float plugin_sine_peak(const clap_plugin_t* plugin, double hz, float amplitude, double seconds,
                              std::uint32_t input_buses = 1) {
  // Partial blocks are dropped: 0.5 s gives 46.875, so 46 blocks run and 23 to 45 are measured.
  // Under one block nothing runs and the peak is 0.
  const auto blocks = static_cast<std::size_t>(seconds * 48000.0 / kPeakBlock);
  std::vector<float> l(kPeakBlock), r(kPeakBlock), ol(kPeakBlock), or_(kPeakBlock), zero(kPeakBlock, 0.0f);
  float peak = 0.0f;
  std::uint64_t n = 0;
  InputEvents none;
  OutputEvents out;
  for (std::size_t b = 0; b < blocks; ++b) {
    for (std::uint32_t i = 0; i < kPeakBlock; ++i, ++n) l[i] = r[i] = sine_sample(n, hz, amplitude);
    float* ins[2][2] = {{l.data(), r.data()}, {zero.data(), zero.data()}};
    float* outs[2] = {ol.data(), or_.data()};
    // Both buses are always built, but audio_inputs_count decides how many the plug-in sees, so
    // input_buses must not exceed 2.
    clap_audio_buffer_t inputs[2] = {{ins[0], nullptr, 2, 0, 0}, {ins[1], nullptr, 2, 0, 0}};
    clap_audio_buffer_t output{outs, nullptr, 2, 0, 0};
    clap_process_t p{};
    // In CLAP, -1 means that no steady sample time is available.
    p.steady_time = -1;
    p.frames_count = kPeakBlock;
    p.audio_inputs = inputs;
    p.audio_inputs_count = input_buses;
    p.audio_outputs = &output;
    p.audio_outputs_count = 1;
    p.in_events = none.clap();
    p.out_events = out.clap();
    EXPECT_EQ(plugin->process(plugin, &p), CLAP_PROCESS_CONTINUE);
    if (b >= blocks / 2) {
      for (std::uint32_t i = 0; i < kPeakBlock; ++i) peak = std::max({peak, std::fabs(ol[i]), std::fabs(or_[i])});
    }
  }
  return peak;
}

// Through the device's processor alone, at its defaults with one value changed.
template <typename Processor>
float processor_sine_peak(std::string_view device, std::string_view param, double value, double hz, float amplitude,
                          double seconds) {
  // The template argument picks the code and `device` only the defaults, so the two must match.
  Processor proc;
  proc.prepare(48000.0f, kPeakBlock);
  ParamMap map;
  for (const ParamSpec& row : find_builtin_spec(device)->params) map[std::string(row.id)] = row.default_value;
  // Written after the defaults, which would otherwise overwrite it.
  map[std::string(param)] = value;
  proc.set_params(map);
  const auto blocks = static_cast<std::size_t>(seconds * 48000.0 / kPeakBlock);
  std::vector<float> l(kPeakBlock), r(kPeakBlock);
  float peak = 0.0f;
  std::uint64_t n = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    // Processing is in place, so the sine is written afresh for each block.
    for (std::uint32_t i = 0; i < kPeakBlock; ++i, ++n) l[i] = r[i] = sine_sample(n, hz, amplitude);
    proc.process(l.data(), r.data(), kPeakBlock, ProcessContext{});
    if (b >= blocks / 2) {
      for (std::uint32_t i = 0; i < kPeakBlock; ++i) peak = std::max({peak, std::fabs(l[i]), std::fabs(r[i])});
    }
  }
  return peak;
}

}  // namespace brovane::testing
