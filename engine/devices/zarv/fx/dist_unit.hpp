#pragma once
// The drive unit: an optional high-pass before the shaper (the band below it bypasses the
// shaper), drive with level compensation, one of ten shapers or a sample and bit reducer,
// a low-pass tone filter, a 12 Hz DC tracker, an optional follower that makes the output
// track the input's loudness, and a dry/wet mix.
//
// Settings: type (0..9, truncated), drive_db, tone_hz, mix, pre_hz, dynamics.
#include <cstddef>
#include <cstdint>

#include "engine/devices/zarv/fx/dist_shaper.hpp"
#include "engine/devices/zarv/fx/fx_dispatch.hpp"
#include "engine/devices/zarv/fx/fx_unit.hpp"
#include "engine/dsp/biquad_lanes.hpp"

namespace brovane::zarv {

// The shaper over a run of samples (in and out may be the same run): q = gain x in, then
// the type's shape; types 5 and 8 (holding ones) pass the run through. The scalar twin
// gives the same bits.
void dist_shape_block(std::uint64_t type, const DistDrive& drive, const float* in, float* out, std::size_t n);
void dist_shape_block_scalar(std::uint64_t type, const DistDrive& drive, const float* in, float* out,
                             std::size_t n);

class DistUnit final : public FxUnit {
 public:
  void set_sample_rate(float sample_rate, std::size_t max_block) override;
  void reset() override;
  void process(std::span<const float> settings, std::span<float> left, std::span<float> right,
               const FxContext& context) override;
  // The input and wet followers (linear).
  void readout(std::span<float, kFxReadoutCount> values) const override;

 private:
  ZARV_FX_PROCESS_BUILDS
  BiquadLanes tone_;  // left and right in lanes 0 and 1
  BiquadLanes pre_;
  float designed_tone_hz_ = 0.0f;
  float designed_pre_hz_ = 0.0f;
  simd::f32x4 held_{};  // left, right
  simd::f32x4 dc_{};
  simd::f32x4 levels_{};  // input follower, wet follower
  float sample_rate_ = 48000.0f;
  float hold_clock_ = 0.0f;
};

}  // namespace brovane::zarv
