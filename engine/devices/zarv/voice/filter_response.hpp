#pragma once
// The synthesizer filter's magnitude response, for drawing its curve: a pure function
// of one settings record, evaluated in double precision and returned in dB.
#include <cstdint>

namespace brovane::zarv {

// Filter types; any value above 9 acts as the formant filter.
enum ZarvFilterType : std::uint64_t {
  kLp12 = 0,
  kLp24 = 1,
  kHp12 = 2,
  kHp24 = 3,
  kBandPass = 4,
  kNotch = 5,
  kPeak = 6,
  kLadder = 7,
  kComb = 8,
  kFormant = 9,
};

struct ZarvFilterSettings {
  std::uint64_t filter_type = kLp12;
  float cutoff_hz = 1000.0f;  // comb: its pitch; formant: 1000 is the natural vowel
  float res = 0.0f;           // 0..1 (comb: feedback; formant: sharpness)
  float drive = 0.0f;         // 0..1; not part of the response
  float morph = 0.0f;         // 0..1: formant vowel position, comb damping
  float mix = 1.0f;           // dry/wet, applied to magnitudes
};

// 20 log10(max(mix |H(f)| + (1 - mix), 1e-9)) at frequency f. The settings are limited
// as the filter limits them (res, drive, morph and mix to 0..1, the cutoff to
// 16 Hz .. 0.46 x rate), f to 1 Hz .. 0.499 x rate; a NaN setting counts as the low
// end of its range. Rates below 35 Hz count as 35 Hz.
float zarv_filter_response(const ZarvFilterSettings& settings, float sample_rate, float frequency_hz);

}  // namespace brovane::zarv
