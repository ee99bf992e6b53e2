#pragma once
// The rack's modulation units: the chorus (two voices a half cycle apart) and the flanger
// (one voice) as one swept delay with feedback, the phaser (swept first-order all-passes
// with feedback, mixed with the dry signal at half level) and the dimension unit (four
// moving taps added to the dry signal, crossed between the sides).
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/devices/zarv/fx/fx_delay.hpp"
#include "engine/devices/zarv/fx/fx_unit.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::zarv {

// Settings: rate_hz, depth_ms, delay_ms, feedback, mix.
class ChorusUnit final : public FxUnit {
 public:
  explicit ChorusUnit(std::uint32_t voices) : voices_(voices) {}
  void set_sample_rate(float sample_rate, std::size_t max_block) override;
  void reset() override;
  void process(std::span<const float> settings, std::span<float> left, std::span<float> right,
               const FxContext& context) override;

 private:
  std::uint32_t voices_;  // 2 chorus, 1 flanger
  FxStereoDelay memory_;
  float sample_rate_ = 48000.0f;
  float phase_ = 0.0f;
};

// The sweep's cutoff: center 2^(2 depth sin(2 pi phase)) limited to 20 .. 0.45 x rate (a
// crossed range, below 44.4 Hz, gives the upper bound).
float phaser_sweep_hz(float center_hz, float depth, float sin_value, float sample_rate);

// The all-pass coefficient at a call's first frame and its step per frame (left and right
// in lanes 0 and 1).
struct PhaserRamp {
  simd::f32x4 start, step;
};

// Ramps worked out ahead for a batch of calls to come: call k starts at the phase with bits
// phase[k], and at its frame i the left coefficient is start_l[k] + (i + 1) step_l[k] (the
// right alike) if bit k of `whole` is set; else (its end phase wraps, so the next call's
// start is not its end) it works out its own. For the rate, depth, centre, sample rate and
// length whose bits made_for holds; `at` is the next call's index.
struct PhaserAhead {
  static constexpr std::size_t kCalls = 8;
  std::array<std::uint32_t, kCalls> phase{};
  alignas(32) std::array<float, kCalls> start_l{}, start_r{}, step_l{}, step_r{};
  std::array<std::uint32_t, 5> made_for{};
  std::uint32_t whole = 0;
  std::size_t at = kCalls;
};

// Settings: rate_hz, depth, center_hz, feedback, mix, stages (2..8).
class PhaserUnit final : public FxUnit {
 public:
  void set_sample_rate(float sample_rate, std::size_t max_block) override;
  void reset() override;
  void process(std::span<const float> settings, std::span<float> left, std::span<float> right,
               const FxContext& context) override;

 private:
  std::array<simd::f32x4, 8> stages_{};  // left and right in lanes 0 and 1
  simd::f32x4 last_out_{};
  float sample_rate_ = 48000.0f;
  float phase_ = 0.0f;
  PhaserAhead ahead_;  // the vector paths' ramps; the scalar path works out each call's own
};

// Settings: amount, rate_hz, mix.
class DimensionUnit final : public FxUnit {
 public:
  void set_sample_rate(float sample_rate, std::size_t max_block) override;
  void reset() override;
  void process(std::span<const float> settings, std::span<float> left, std::span<float> right,
               const FxContext& context) override;

 private:
  FxStereoDelay memory_;
  float sample_rate_ = 48000.0f;
  float phase_ = 0.0f;
};

}  // namespace brovane::zarv
