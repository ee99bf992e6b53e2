#include "engine/dsp/stereo_oversampler.hpp"

namespace brovane {

void stereo_oversampler_set_rate(StereoOversampler& os, float sample_rate, std::size_t factor) {
  Oversampler mono;
  mono.factor = os.factor;
  mono.sample_rate = os.sample_rate;
  oversampler_set_rate(mono, sample_rate, factor);
  if (mono.factor == os.factor && mono.sample_rate == os.sample_rate) return;
  os.factor = mono.factor;
  os.sample_rate = mono.sample_rate;
  for (std::size_t k = 0; k < kOversamplerSections; ++k) {
    os.up.set(k, mono.up[k].c);
    os.down.set(k, mono.down[k].c);
  }
  os.up.clear();
  os.down.clear();
}

void stereo_upsample_run(StereoOversampler& os, const float* left, const float* right,
                         std::size_t frames, float* out) {
  const std::size_t f = os.factor < 2 ? 1 : os.factor;
  for (std::size_t i = 0; i < frames; ++i) {
    const simd::f32x4 x = stereo_pair(left[i], right[i]);
    for (std::size_t j = 0; j < f; ++j) {
      store_pair(out + 2 * (i * f + j), stereo_oversampler_up(os, x, j != 0));
    }
  }
}

void stereo_downsample_run(StereoOversampler& os, const float* in, std::size_t frames,
                           float* left, float* right) {
  const std::size_t f = os.factor < 2 ? 1 : os.factor;
  for (std::size_t i = 0; i < frames; ++i) {
    const simd::f32x4 d = stereo_oversampler_down(os, load_pair(in + 2 * i * f));
    left[i] = d[0];
    right[i] = d[1];
    for (std::size_t j = 1; j < f; ++j) stereo_oversampler_down(os, load_pair(in + 2 * (i * f + j)));
  }
}

}  // namespace brovane
