#pragma once
// The Oversampler for two channels at once: left in lane 0, right in lane 1 of each
// section. Designs, factor rule and arithmetic are those of the Oversampler, so each lane
// gives the same bits as one Oversampler per channel.
//
// It runs over whole runs of frames: stereo_upsample_run writes `factor` sub-sample pairs
// per frame (left, right interleaved); stereo_downsample_run filters such a run and keeps
// sub-sample 0 of every frame. Below factor 2 both pass samples through.
#include <array>
#include <cstddef>

#include "engine/dsp/biquad_lanes.hpp"
#include "engine/dsp/oversampler.hpp"
#include "engine/dsp/stereo_biquad.hpp"

namespace brovane {

struct StereoOversampler {
  std::size_t factor = 0;  // 1..4 once set; passes samples through below 2
  StereoCascade<kOversamplerSections> up{};
  StereoCascade<kOversamplerSections> down{};
  float sample_rate = 0.0f;
};

// As oversampler_set_rate: the same factor and rate keep everything, otherwise the
// sections are redesigned and every state is cleared.
void stereo_oversampler_set_rate(StereoOversampler& os, float sample_rate, std::size_t factor);

// frames x factor pairs into `out` (2 x factor x frames floats).
void stereo_upsample_run(StereoOversampler& os, const float* left, const float* right,
                         std::size_t frames, float* out);
// frames x factor pairs from `in` through the down filter; sub-sample 0 of each frame to
// left[i], right[i].
void stereo_downsample_run(StereoOversampler& os, const float* in, std::size_t frames,
                           float* left, float* right);

}  // namespace brovane
