/*
 * Raises stereo audio to a multiple of its rate and brings it back, filtering both channels
 * together. The set-rate function designs the sections with a mono Oversampler and copies the
 * coefficients over; the run functions then pick a loop compiled for the current factor. Filter
 * states live in the StereoOversampler between runs, so consecutive runs continue one stream.
 */
#include "engine/dsp/stereo_oversampler.hpp"

namespace brovane {

void stereo_oversampler_set_rate(StereoOversampler& os, float sample_rate, std::size_t factor) {
  Oversampler mono;
  mono.factor = os.factor;
  mono.sample_rate = os.sample_rate;
  oversampler_set_rate(mono, sample_rate, factor);
  // The mono object started from the current factor and rate, so equality here means nothing
  // changed. Returning keeps the filter states, which the clears below would reset in mid-stream.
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

namespace {

using simd::f32x4;
using simd::splat;

// The sections run from a local copy (their states stay in registers), F sub-samples per
// frame.
template <std::size_t F>
void upsample(StereoOversampler& os, const float* left, const float* right, std::size_t frames,
              float* out) {
  StereoCascade<kOversamplerSections> up = os.up;
  // Each frame becomes one real pair and F - 1 zero pairs, which cuts the average level to 1 / F;
  // this gain restores it.
  const f32x4 gain = splat(static_cast<float>(F));
  const f32x4 offset = splat(1e-20f);
  for (std::size_t i = 0; i < frames; ++i) {
    store_pair(out + 2 * F * i, up.process(stereo_pair(left[i], right[i]) * gain + offset));
    for (std::size_t j = 1; j < F; ++j) {
      store_pair(out + 2 * (F * i + j), up.process(splat(0.0f) + offset));
    }
  }
  os.up = up;
}

template <std::size_t F>
void downsample(StereoOversampler& os, const float* in, std::size_t frames, float* left,
                float* right) {
  StereoCascade<kOversamplerSections> down = os.down;
  const f32x4 offset = splat(1e-20f);
  for (std::size_t i = 0; i < frames; ++i) {
    const f32x4 d = down.process(load_pair(in + 2 * F * i) + offset);
    left[i] = d[0];
    right[i] = d[1];
    // The other sub-samples are filtered and their results dropped, because the recursive filter
    // needs every input to keep its state right.
    for (std::size_t j = 1; j < F; ++j) down.process(load_pair(in + 2 * (F * i + j)) + offset);
  }
  // Without this write-back the next run would start from the states of the previous one.
  os.down = down;
}

}  // namespace

void stereo_upsample_run(StereoOversampler& os, const float* left, const float* right,
                         std::size_t frames, float* out) {
  switch (os.factor) {
    case 2: return upsample<2>(os, left, right, frames, out);
    case 3: return upsample<3>(os, left, right, frames, out);
    case 4: return upsample<4>(os, left, right, frames, out);
    // Factors 0 and 1 copy one pair per frame and leave the filter states alone.
    default:
      for (std::size_t i = 0; i < frames; ++i) store_pair(out + 2 * i, stereo_pair(left[i], right[i]));
  }
}

void stereo_downsample_run(StereoOversampler& os, const float* in, std::size_t frames,
                           float* left, float* right) {
  switch (os.factor) {
    case 2: return downsample<2>(os, in, frames, left, right);
    case 3: return downsample<3>(os, in, frames, left, right);
    case 4: return downsample<4>(os, in, frames, left, right);
    default:
      for (std::size_t i = 0; i < frames; ++i) {
        left[i] = in[2 * i];
        right[i] = in[2 * i + 1];
      }
  }
}

}  // namespace brovane
