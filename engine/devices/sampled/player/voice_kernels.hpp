#pragma once
// The voices' sample reads over a run of frames: Catmull-Rom reads of one 16-bit
// block-scaled buffer at given positions, both channels from the same weights (a
// one-channel buffer gives its channel twice). The vector pass reads eight frames at once
// and gives the bits of pcm_read_interpolated frame by frame, which its scalar twin calls.
#include <algorithm>
#include <cstddef>

#include "engine/assets/pcm/pcm_buffer.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane::sampled {

// l[i] and r[i] for positions pos[0 .. n), on the process's vector path (the scalar twin
// on the Scalar path).
void voice_read_run(const PcmBuffer& b, const double* pos, std::size_t n, float* l, float* r);
void voice_read_run_scalar(const PcmBuffer& b, const double* pos, std::size_t n, float* l, float* r);
// voice_read_run for positions that never fall (each at least the one before): the vector
// pass checks each octet's range on its first and last, and a run within a few frames
// takes its gains from one or two blocks.
void voice_read_rising_run(const PcmBuffer& b, const double* pos, std::size_t n, float* l, float* r);

// A run of positions from `pos`, added one by one by `step` (> 0), read as it is placed:
// eight frames at a time while an octet's last position is at most `top` and the position
// after it below `wrap`. Returns the frames placed (a multiple of eight, at most n), their
// positions in at[] and reads in l[] and r[]; `pos` moves past them.
std::size_t voice_step_read_run(const PcmBuffer& b, double& pos, double step, double top, double wrap, std::size_t n,
                                double* at, float* l, float* r);
std::size_t voice_step_read_run_scalar(const PcmBuffer& b, double& pos, double step, double top, double wrap,
                                       std::size_t n, double* at, float* l, float* r);

// The largest |x| over a voice's runs: four-lane maxima (the baseline build has an
// instruction for them; the eight-lane form goes lane by lane through memory there), and
// a scalar one for frames past the last octet of a run.
struct VoicePeak {
  simd::f32x4 lo = simd::splat(0.0f), hi = simd::splat(0.0f);
  float tail = 0.0f;
  float value() const {
    float p = tail;
    for (int k = 0; k < 4; ++k) p = std::max(p, std::max(lo[k], hi[k]));
    return p;
  }
};

// A held voice's lone read: positions placed and read as voice_step_read_run places and
// reads them, each frame's reads times `scale`, then times `steady`, added into left and
// right, |left| kept in peak. Returns the frames done (a multiple of eight, at most n); on
// the AVX2 path they are read in lanes while they lie close together and 0 is returned
// where they cannot be (the caller's run reads them then). The scalar twin reads each
// frame with pcm_read_interpolated.
std::size_t voice_held_mix_run(const PcmBuffer& b, double& pos, double step, double top, double wrap, std::size_t n,
                               float scale, float steady, float* left, float* right, VoicePeak& peak);
std::size_t voice_held_mix_run_scalar(const PcmBuffer& b, double& pos, double step, double top, double wrap,
                                      std::size_t n, float scale, float steady, float* left, float* right,
                                      VoicePeak& peak);

}  // namespace brovane::sampled
