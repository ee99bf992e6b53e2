#pragma once
// The rack's tempo-synced volume shapers: the gate (a 16-step pattern, each step open for
// its first 80 %) and the pump (a duck once per cycle in one of seven shapes, or whenever
// the host's sidechain plays). Both follow the song while the transport plays.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "engine/devices/zarv/fx/fx_dispatch.hpp"
#include "engine/devices/zarv/fx/fx_unit.hpp"

namespace brovane::zarv {

// Open steps of each pattern, step 1 in bit 0: eighths, sixteenths, offbeat, gallop,
// tresillo, syncopated, broken, rolling.
std::uint16_t gate_pattern_bits(std::size_t pattern);

// Settings: rate (a sync index, 0 counts as 1), pattern, depth, smooth, mix.
class GateUnit final : public FxUnit {
 public:
  void set_sample_rate(float sample_rate, std::size_t max_block) override;
  void reset() override;
  void process(std::span<const float> settings, std::span<float> left, std::span<float> right,
               const FxContext& context) override;
  // The smoothed gain.
  void readout(std::span<float, kFxReadoutCount> values) const override;

 private:
  ZARV_FX_PROCESS_BUILDS
  double position_ = 0.0;
  float gain_ = 1.0f;
  double smoothing_for_ = -1.0;  // the smoothing time in frames smoothing_ was made for
  float smoothing_ = 0.0f;
};

// The level curve of a pump shape at phi in [0, 1]: sidechain, hard, swell, reverse,
// offbeat, chop, tremolo (also every shape above 6).
float pump_shape_value(std::size_t shape, float phi);

// What the pump's tempo targets over a run of frames are a function of: the beat at its
// first frame, the beats a frame, the cycle in beats, the shape, the depth and whether the
// scalar twins run.
struct PumpTargetKey {
  double start = std::numeric_limits<double>::quiet_NaN(), b = 0.0, cycle = 0.0;
  std::size_t shape = 0;
  float depth = 0.0f;
  bool scalar = false;
  bool operator==(const PumpTargetKey&) const = default;
};

// Settings: rate, shape, depth, smooth, mix and optionally trigger (above 0.5 with a host
// sidechain: the sidechain ducks).
class PumpUnit final : public FxUnit {
 public:
  void set_sample_rate(float sample_rate, std::size_t max_block) override;
  void reset() override;
  void process(std::span<const float> settings, std::span<float> left, std::span<float> right,
               const FxContext& context) override;
  // The smoothed gain, and 1 when the last call was keyed by the sidechain.
  void readout(std::span<float, kFxReadoutCount> values) const override;

 private:
  ZARV_FX_PROCESS_BUILDS
  double position_ = 0.0;
  float gain_ = 1.0f;
  float key_level_ = 0.0f;
  bool keyed_ = false;
  float smooth_for_ = -1.0f, rate_for_ = 0.0f;  // what the coefficients were made for
  float smoothing_ = 0.0f, key_rise_ = 0.0f, key_fall_ = 0.0f;
  // The tempo shape's targets of the call expected next (as long as this one, from where
  // it ends, with its settings), made during this one so that the next call's smoothing
  // waits on no shape; a call that starts elsewhere or with other settings makes its own.
  PumpTargetKey ahead_;
  std::size_t ahead_count_ = 0;
  double ahead_end_ = 0.0;  // the beat after the ahead_count_ frames
  std::size_t ahead_slot_ = 0;
  alignas(32) std::array<std::array<float, kFxMaxFrames + 8>, 2> targets_{};
};

}  // namespace brovane::zarv
