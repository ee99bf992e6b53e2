#pragma once
// The rack's shimmer reverb: a pre-delay, a pitch shifter fed from the tail, four
// diffusers and an eight-line feedback delay network mixed by a Hadamard matrix, with a
// freeze that holds the tail at unit gains and no damping.
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/devices/zarv/fx/fx_delay.hpp"
#include "engine/devices/zarv/fx/fx_dispatch.hpp"
#include "engine/devices/zarv/fx/fx_unit.hpp"
#include "engine/devices/zarv/fx/time_units.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::zarv {

inline constexpr std::size_t kShimmerLines = 8;

// What a call derives from its settings.
struct ShimmerTuning {
  std::array<float, kShimmerLines> lengths{};  // samples
  std::array<float, kShimmerLines> gains{};    // per pass, 60 dB over the decay
  float shimmer = 0.0f;                        // pitch-shifted feedback
  float phase_step = 0.0f;                     // of the shifter's window, per frame
  float window = 0.0f;                         // samples
};

// decay_s (0.1 s at least), size, amount and pitch (interval index) at a rate.
ShimmerTuning shimmer_tuning(float decay_s, float size, float amount, float pitch, float sample_rate);

// Settings: decay_s, size, damping, amount, pitch, mod, freeze, predelay_ms, low_cut, mix.
class ShimmerUnit final : public FxUnit {
 public:
  void set_sample_rate(float sample_rate, std::size_t max_block) override;
  void reset() override;
  void restart() override;
  void process(std::span<const float> settings, std::span<float> left, std::span<float> right,
               const FxContext& context) override;
  // The wet level and the freeze amount.
  void readout(std::span<float, kFxReadoutCount> values) const override;

 private:
  ZARV_FX_PROCESS_BUILDS
  FxLaneDelay lines_;
  simd::f32x8 damping_{};
  std::array<FxDiffuser, 4> diffusers_;
  FxDelayMemory predelay_, pitch_;
  std::uint32_t pitch_write_ = 0;
  std::uint32_t frame_counter_ = 0;
  std::array<BiquadSection, 2> high_pass_;
  float designed_cut_ = 0.0f;
  float pitch_phase_ = 0.0f, pitch_smooth_ = 0.0f;
  float drift_phase_ = 0.0f;
  float freeze_amount_ = 0.0f;
  float wet_level_ = 0.0f;
  float sample_rate_ = 48000.0f;
};

}  // namespace brovane::zarv
