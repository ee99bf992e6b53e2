#pragma once
// The rack's pitch units: the frequency shifter (single sideband through a 90-degree
// all-pass pair, or a ring modulator, with feedback and stereo spread) and the resonator
// (five plucked strings tuned to a chord on the newest note, excited by the input).
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/devices/zarv/fx/fx_delay.hpp"
#include "engine/devices/zarv/fx/fx_dispatch.hpp"
#include "engine/devices/zarv/fx/fx_unit.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::zarv {

// Settings: hz, mode (above 0.5 ring), feedback, spread, mix.
class ShifterUnit final : public FxUnit {
 public:
  void set_sample_rate(float sample_rate, std::size_t max_block) override;
  void reset() override;
  void restart() override;
  void process(std::span<const float> settings, std::span<float> left, std::span<float> right,
               const FxContext& context) override;

 private:
  ZARV_FX_PROCESS_BUILDS
  // Four sections; lanes: left chain A, left chain B, right chain A, right chain B.
  std::array<simd::f32x4, 4> x1_{}, x2_{}, y1_{}, y2_{};
  std::array<float, 2> a_delayed_{};
  std::array<float, 2> fb_state_{};
  float sample_rate_ = 48000.0f;
  float phase_ = 0.0f;
};

inline constexpr std::size_t kResonatorStrings = 5;

// The five strings' target lengths in samples for a note, tune and chord at a rate with
// memories of `memory` samples.
std::array<float, kResonatorStrings> resonator_lengths(float note_hz, float tune, float chord, float sample_rate,
                                                        std::uint32_t memory);

// Settings: tune, chord, decay, damping, mix.
class ResonatorUnit final : public FxUnit {
 public:
  void set_sample_rate(float sample_rate, std::size_t max_block) override;
  void reset() override;
  void process(std::span<const float> settings, std::span<float> left, std::span<float> right,
               const FxContext& context) override;

 private:
  ZARV_FX_PROCESS_BUILDS
  FxLaneDelay strings_;  // lanes 0..4
  std::uint32_t write_ = 0;
  simd::f32x8 damping_{};
  simd::f32x8 lengths_{};  // gliding; 0 = not yet set
  simd::f32x8 targets_{};
  std::array<float, 3> tuned_for_{};  // the note, tune and chord of targets_
  float glide_ = 0.0f;
  float dc_ = 0.0f;
  float sample_rate_ = 48000.0f;
};

}  // namespace brovane::zarv
