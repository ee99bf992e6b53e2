#pragma once
// Tremolo and auto-pan: each channel's gain follows an LFO shape (sine, triangle,
// square or falling saw), the right channel's phase offset by `phase`, through a corner
// one-pole of `smooth_ms` that rounds the square and saw edges.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/devices/modulation/lfo.hpp"
#include "engine/devices/modulation/modulation_meter.hpp"
#include "engine/devices/modulation/smoothed_param.hpp"
#include "engine/devices/modulation/tremolo/tremolo_settings.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

// Frames per internal pass.
inline constexpr std::size_t kTremoloChunk = 64;

enum class TremoloShape : std::uint32_t { Sine = 0, Triangle = 1, Square = 2, Saw = 3 };

// Working arrays for one chunk; no state between calls.
struct TremoloScratch {
  alignas(16) std::array<float, kTremoloChunk> phase{};
  alignas(16) std::array<float, kTremoloChunk> offset{};
  alignas(16) std::array<float, kTremoloChunk> depth{};
  alignas(16) std::array<float, kTremoloChunk> mix{};
  alignas(16) std::array<float, kTremoloChunk> target_l{};
  alignas(16) std::array<float, kTremoloChunk> target_r{};
  alignas(16) std::array<float, kTremoloChunk> gain_l{};  // after the corner one-pole
  alignas(16) std::array<float, kTremoloChunk> gain_r{};
  alignas(16) std::array<float, kTremoloChunk> level{};
};

// Meter lanes and slots 0, 1 as modulation_meter.hpp says; slot 2 the left gain and
// slot 3 the right gain at the end of the block.
struct Tremolo {
  MeterTapWriter meter = modulation_meter_new();
  std::span<const ParamSpec> rows = tremolo_rows();
  SmoothedParam depth;
  SmoothedParam offset;  // right phase offset in cycles
  SmoothedParam mix;
  TremoloShape shape = TremoloShape::Sine;
  float gain_l = 1.0f;
  float gain_r = 1.0f;
  LfoState lfo;
  float sample_rate = 48000.0f;
  float rate_hz = 4.0f;
  float sync = 0.0f;
  float corner_coeff = 0.01f;
  TremoloScratch scratch;

  Tremolo() = default;
  Tremolo(const Tremolo&) = delete;
  Tremolo& operator=(const Tremolo&) = delete;
};

// Shape values round to the nearest whole number; below 0 act as 0, above 3 as 3.
TremoloShape tremolo_shape_from(float value);

// Stores the rate, sets the smoothing coefficients (15 ms) and the meter decimation,
// then resets. The corner coefficient waits for the next set.
void tremolo_prepare(Tremolo& t, float sample_rate);
void tremolo_set(Tremolo& t, const TremoloSettings& s);
void tremolo_set_params(Tremolo& t, const ParamMap& params);
// Gains 1, LFO restarted, smoothed values at their targets.
void tremolo_reset(Tremolo& t);
// One block in place (the common length of left and right).
void tremolo_process(Tremolo& t, std::span<float> left, std::span<float> right,
                     const ProcessContext& context);

}  // namespace brovane
