#pragma once
// Stereo flanger: a short line per channel read at a delay swept by a triangle LFO,
// mixed with the dry signal, with feedback from the delayed output into the line.
// Through zero, the dry path is delayed by 10 ms and the sweep swings around it, the wet
// path inverted, so the sweep passes through a full cancellation; the device then
// reports that delay as latency.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/modulation/flanger/flanger_settings.hpp"
#include "engine/devices/modulation/lfo.hpp"
#include "engine/devices/modulation/modulation_meter.hpp"
#include "engine/devices/modulation/smoothed_param.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

// Frames per internal pass.
inline constexpr std::size_t kFlangerChunk = 64;

// Working arrays for one chunk; no state between calls.
struct FlangerScratch {
  alignas(16) std::array<float, kFlangerChunk> phase{};
  alignas(16) std::array<float, kFlangerChunk> delay_ms{};
  alignas(16) std::array<float, kFlangerChunk> depth{};
  alignas(16) std::array<float, kFlangerChunk> zero{};  // through-zero amount
  alignas(16) std::array<float, kFlangerChunk> mix{};
  alignas(16) std::array<float, kFlangerChunk> spread{};
  alignas(16) std::array<float, kFlangerChunk> feedback{};
  alignas(16) std::array<float, kFlangerChunk> delay_l{};  // samples
  alignas(16) std::array<float, kFlangerChunk> delay_r{};
  alignas(16) std::array<std::int32_t, kFlangerChunk> first_l{};  // read positions
  alignas(16) std::array<std::int32_t, kFlangerChunk> second_l{};
  alignas(16) std::array<float, kFlangerChunk> fraction_l{};
  alignas(16) std::array<std::int32_t, kFlangerChunk> first_r{};
  alignas(16) std::array<std::int32_t, kFlangerChunk> second_r{};
  alignas(16) std::array<float, kFlangerChunk> fraction_r{};
  alignas(16) std::array<float, kFlangerChunk> wet_gain{};
  alignas(16) std::array<float, kFlangerChunk> dry_gain{};
  alignas(16) std::array<float, kFlangerChunk> level{};
};

// Meter lanes and slots 0, 1 as modulation_meter.hpp says; slot 2 the left delay of the
// block's last frame in ms, relative to the through-zero point (minus 10 x amount).
struct Flanger {
  std::vector<float> line_l;  // empty until prepare
  std::vector<float> line_r;
  MeterTapWriter meter = modulation_meter_new();
  std::span<const ParamSpec> rows = flanger_rows();
  SmoothedParam zero;  // through-zero amount, toward 1 or 0
  SmoothedParam delay_ms;
  SmoothedParam depth;
  SmoothedParam feedback;
  SmoothedParam spread;  // cycles
  SmoothedParam mix;
  std::size_t write = 0;  // shared by both lines
  float feedback_l = 0.0f;
  float feedback_r = 0.0f;
  LfoState lfo;
  float sample_rate = 48000.0f;
  float rate_hz = 0.25f;
  float sync = 0.0f;
  bool through_zero = false;
  FlangerScratch scratch;

  Flanger() = default;
  Flanger(const Flanger&) = delete;
  Flanger& operator=(const Flanger&) = delete;
};

// Frames of the through-zero dry delay at a sample rate: round(0.01 x rate).
std::uint32_t flanger_zero_delay(float sample_rate);

// Stores the rate, sizes both lines to trunc(0.03 x rate) + 4 zeroed samples, sets the
// smoothing coefficients (25 ms) and the meter decimation; state restarts and smoothed
// values snap to their targets. Allocates (never on the audio thread).
void flanger_prepare(Flanger& f, float sample_rate);
void flanger_set(Flanger& f, const FlangerSettings& s);
void flanger_set_params(Flanger& f, const ParamMap& params);
// Zeroed lines, write position, LFO and feedback; smoothed values at their targets.
void flanger_reset(Flanger& f);
// One block in place; before prepare the audio passes untouched.
void flanger_process(Flanger& f, std::span<float> left, std::span<float> right,
                     const ProcessContext& context);
// round(0.01 x rate) frames while the through-zero switch is on, else 0.
std::uint32_t flanger_latency(const Flanger& f);

}  // namespace brovane
