#include "engine/dsp/oversampler.hpp"

#include <algorithm>

namespace brovane {

void oversampler_set_rate(Oversampler& os, float sample_rate, std::size_t factor) {
  const std::size_t f = factor == 0 ? 1 : std::min(factor, kMaxOversampling);
  if (f == os.factor && sample_rate == os.sample_rate) return;
  os.factor = f;
  os.sample_rate = sample_rate;
  const float cutoff = std::min(0.45f * sample_rate, 22000.0f);
  const float rate = static_cast<float>(f) * sample_rate;
  for (std::size_t k = 0; k < kOversamplerSections; ++k) {
    const BiquadCoeffs c =
        design_biquad(BiquadKind::LowPass, rate, cutoff, kButterworth12Q[k], 0.0f);
    os.up[k] = BiquadSection{c, 0.0f, 0.0f};
    os.down[k] = BiquadSection{c, 0.0f, 0.0f};
  }
}

}  // namespace brovane
