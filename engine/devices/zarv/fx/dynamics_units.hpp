#pragma once
// The rack's level units: the comp unit (the suite's compressor, or the three-band
// engine) and the ott unit (the three-band engine alone, for the standalone device).
// The three-band engine splits at 120 Hz and 2500 Hz, follows each band's level in dB
// and lifts quiet bands (up to +18 dB below -34 dB, fading in from -80) and pulls loud
// ones down (0.75 dB per dB above -16 dB), scaled by an amount.
#include <array>
#include <cstddef>
#include <cstdint>

#include "engine/devices/dynamics/compressor/compressor.hpp"
#include "engine/devices/zarv/fx/fx_unit.hpp"
#include "engine/dsp/biquad_lanes.hpp"

namespace brovane::zarv {

// A band's gain in dB for its follower level (dB) and the amount.
float ott_gain_db(float level_db, float amount);

// The followers' rise and fall coefficients, low, mid and high band in lanes 0..2: the
// time scales 3, 1 and 0.4 of attack and release, each at least 0.01 ms.
struct OttCoeffs {
  simd::f32x4 rise, fall;
};
OttCoeffs ott_coeffs(float attack_ms, float release_ms, float sample_rate);

struct OttBands {
  // Sections as channel x branch lanes (left low, right low, left rest, right rest): the
  // 120 Hz low-pass and high-pass pairs, then the 2500 Hz pairs on the rest (left mid,
  // right mid, left high, right high).
  std::array<BiquadLanes, 2> split_low{};
  std::array<BiquadLanes, 2> split_high{};
  simd::f32x4 level_db{};  // low, mid, high followers
  float sample_rate = 48000.0f;
};

// Designs the sections (their states stay).
void ott_set_sample_rate(OttBands& b, float sample_rate);
// Clears the sections; the followers go to -90 dB.
void ott_reset(OttBands& b);
// In place over left.size() frames (at most kFxMaxFrames; right as long).
void ott_process(OttBands& b, float amount, float attack_ms, float release_ms, float makeup, float mix,
                 std::span<float> left, std::span<float> right);

// Settings: mode (0 compressor, 1 three-band), amount, threshold_db, ratio, attack_ms,
// release_ms, makeup_db, mix. The compressor's settings arrive through configure.
class CompUnit final : public FxUnit {
 public:
  CompUnit();
  void set_sample_rate(float sample_rate, std::size_t max_block) override;
  void reset() override;
  void configure(std::span<const float> settings) override;
  void process(std::span<const float> settings, std::span<float> left, std::span<float> right,
               const FxContext& context) override;

  // How many times configure has handed the compressor new settings.
  std::uint64_t compressor_updates() const { return updates_; }

 private:
  Compressor compressor_;
  CompressorSettings settings_;  // the defaults, then the unit's seven
  std::array<float, 5> handed_{};  // threshold, ratio, attack, release, makeup; NaN: none yet
  std::uint64_t updates_ = 0;
  OttBands bands_;
};

// Settings: amount, attack_ms, release_ms, makeup_db, mix.
class OttUnit final : public FxUnit {
 public:
  void set_sample_rate(float sample_rate, std::size_t max_block) override;
  void reset() override;
  void process(std::span<const float> settings, std::span<float> left, std::span<float> right,
               const FxContext& context) override;
  // The low, mid and high followers (dB), then their gains (dB) at the last amount.
  void readout(std::span<float, kFxReadoutCount> values) const override;

 private:
  OttBands bands_;
  float last_amount_ = 0.0f;
};

}  // namespace brovane::zarv
