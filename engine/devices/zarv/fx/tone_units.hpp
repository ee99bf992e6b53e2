#pragma once
// The rack's spectrum units: the filter unit (the synthesizer filter shared by all
// notes), the three-band EQ and the envelope-following wah.
#include <array>
#include <cstddef>

#include "engine/devices/zarv/fx/fx_unit.hpp"
#include "engine/devices/zarv/voice/filter.hpp"
#include "engine/dsp/stereo_biquad.hpp"

namespace brovane::zarv {

// Settings: type (0 lp, 1 hp, 2 bp, 3 notch; the integer part, above 3 notch), cutoff, res, mix.
class FilterUnit final : public FxUnit {
 public:
  void set_sample_rate(float sample_rate, std::size_t max_block) override;
  void reset() override;
  void process(std::span<const float> settings, std::span<float> left, std::span<float> right,
               const FxContext& context) override;

 private:
  ZarvFilterState filter_;
};

// Settings: low_hz, low_db, mid_hz, mid_db, mid_q, high_hz, high_db. A low shelf, a bell
// and a high shelf in series, redesigned when any setting changes.
class EqUnit final : public FxUnit {
 public:
  void set_sample_rate(float sample_rate, std::size_t max_block) override;
  void reset() override;
  void process(std::span<const float> settings, std::span<float> left, std::span<float> right,
               const FxContext& context) override;

 private:
  StereoCascade<3> bands_;  // low shelf, bell, high shelf; left and right in lanes 0 and 1
  std::array<float, 7> designed_{};
  float sample_rate_ = 48000.0f;
};

// Settings: low_hz, range (octaves), sensitivity, res, direction (0 up, 1 down), type
// (0 bp, 1 lp), speed_ms, mix. The envelope moves once per call.
class WahUnit final : public FxUnit {
 public:
  void set_sample_rate(float sample_rate, std::size_t max_block) override;
  void reset() override;
  void process(std::span<const float> settings, std::span<float> left, std::span<float> right,
               const FxContext& context) override;
  // The cutoff of the last call (Hz) and the envelope.
  void readout(std::span<float, kFxReadoutCount> values) const override;

 private:
  ZarvFilterState filter_;
  float sample_rate_ = 48000.0f;
  float envelope_ = 0.0f;
  float wah_cutoff_ = 0.0f;
  // The follower's rise and fall per call, and the call length, rate and speed they were made for.
  float rise_ = 0.0f, fall_ = 0.0f;
  std::size_t coeffs_frames_ = 0;
  float coeffs_rate_ = 0.0f, coeffs_speed_ = -1.0f;
};

}  // namespace brovane::zarv
