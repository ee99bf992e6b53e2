#pragma once
// The vocoder's per-sample passes, each with a `_scalar` twin that gives the same bits:
// the band bank (four neighbouring bands to a vector), the carrier oscillators (the same
// oscillator of four voices to a vector) and the per-tick band gains. The passes cover the
// first `bands` bands rounded up to a multiple of four; the lanes above the bands in use
// have zero coefficients and gains.
#include <cstddef>
#include <cstdint>

#include "engine/devices/voice/vocoder/carrier_voices.hpp"
#include "engine/devices/voice/vocoder/vocoder_bands.hpp"

namespace brovane::kernels {

struct BankRates {
  float attack = 1.0f;           // voice envelope rising
  float release = 1.0f;          // voice envelope falling
  float carrier_release = 1.0f;  // carrier envelope falling
};

// `len` samples (at most 16) of voice `m` and carrier through the bands: analysis (skipped, envelopes held, when `freeze`), synthesis, envelopes,
// peaks, and the panned sums into wet_left and wet_right (overwritten).
void vocoder_bank_run(VocoderBands& bank, std::size_t bands, const float* m,
                      const float* carrier, std::size_t len, const BankRates& rates, bool freeze,
                      float* wet_left, float* wet_right);
void vocoder_bank_run_scalar(VocoderBands& bank, std::size_t bands, const float* m,
                             const float* carrier, std::size_t len, const BankRates& rates,
                             bool freeze, float* wet_left, float* wet_right);

// Waves: 0 saw, 1 square, 2 pulse, 3 super (saws).
// `len` samples of the voices whose level is not 0, `unison` oscillators each:
// out = (sum of level x oscillators) x gain. Phases of silent voices stay.
void carrier_synth_run(CarrierVoices& v, std::size_t unison, std::uint32_t wave, float gain,
                       float* out, std::size_t len);
void carrier_synth_run_scalar(CarrierVoices& v, std::size_t unison, std::uint32_t wave,
                              float gain, float* out, std::size_t len);

// gain = tilt x 2.2 x norm / (max(carrier envelope, 0.008)^clarity x 0.08^(1 - clarity)).
void vocoder_band_gains(VocoderBands& bank, std::size_t bands, float clarity, float norm);
void vocoder_band_gains_scalar(VocoderBands& bank, std::size_t bands, float clarity,
                               float norm);

// Band filter states and envelopes below the denormal guard, or not finite, become 0.
void settle_vocoder_bands(VocoderBands& bank);

}  // namespace brovane::kernels
