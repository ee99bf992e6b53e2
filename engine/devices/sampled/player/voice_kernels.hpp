#pragma once
// The voices' sample reads over a run of frames: Catmull-Rom reads of one 16-bit
// block-scaled buffer at given positions, both channels from the same weights (a
// one-channel buffer gives its channel twice). The vector pass reads eight frames at once
// and gives the bits of pcm_read_interpolated frame by frame, which its scalar twin calls.
#include <cstddef>

#include "engine/assets/pcm/pcm_buffer.hpp"

namespace brovane::sampled {

// l[i] and r[i] for positions pos[0 .. n), on the process's vector path (the scalar twin
// on the Scalar path).
void voice_read_run(const PcmBuffer& b, const double* pos, std::size_t n, float* l, float* r);
void voice_read_run_scalar(const PcmBuffer& b, const double* pos, std::size_t n, float* l, float* r);

}  // namespace brovane::sampled
