#pragma once
// The clipper's passes over one chunk. Every pass but the guard's gain smoothing and the
// meter envelopes is element-wise over frames and runs four frames at a time (the two
// filter passes eight at a time, then four, AVX2 chosen at run time); each has
// a `_scalar` twin (one frame at a time, the same operations in the same order, so the
// same bits). Runs named "history" point at the chunk's first frame with the frames
// before it readable at negative offsets; the vector passes may compute up to three
// frames past n in the clipper's own runs, never in the caller's audio.
#include <cstddef>

#include "engine/devices/dynamics/clipper/clipper_filter.hpp"

namespace brovane {

// The guard's window: the newest gain target and the 16 before it.
inline constexpr std::size_t kClipperGuardWindow = 17;

}  // namespace brovane

namespace brovane::clipper_kernels {

// d[i] = x[i] x gain[i]; x is the caller's audio.
void drive(const float* x, const float* gain, float* d, std::size_t n);
void drive_scalar(const float* x, const float* gain, float* d, std::size_t n);

// The four clipped sub-samples of each frame of both channels: interpolation from the
// driven history (31 frames back, 16 for sub-sample 0), then the knee: width
// Q = clamp(shape, 0, 1) x C below the ceiling C; hard (min(|u|, C)) when Q < 1e-6,
// else E + Q tanh((|u| - E) / Q) above E = C - Q, capped at C; the sign of u kept.
struct ClipRuns {
  const float* drive[2];   // history
  float* phase[2][4];      // sub-sample k of each frame
  const float* ceiling;
  const float* shape;
};
void interpolate_clip(const ClipRuns& r, const ClipperTapSets& t, std::size_t n);
void interpolate_clip_scalar(const ClipRuns& r, const ClipperTapSets& t, std::size_t n);

// The same knee on one value: what a sub-sample u becomes at ceiling C and shape (the
// clipping curve the clipper's panel draws; the same bits as the passes above).
float clip_value(float u, float ceiling, float shape);

// The decimated value of each frame of both channels from the clipped sub-samples of
// the 32 frames before it; magnitudes below 1e-20 are 0.
struct DecimateRuns {
  const float* phase[2][4];  // history
  float* out[2];
};
void decimate(const DecimateRuns& r, const ClipperTapSets& t, std::size_t n);
void decimate_scalar(const DecimateRuns& r, const ClipperTapSets& t, std::size_t n);

// target[i] = C / p when p = max(|left|, |right|) exceeds C, else 1.
void guard_targets(const float* left, const float* right, const float* ceiling, float* target,
                   std::size_t n);
void guard_targets_scalar(const float* left, const float* right, const float* ceiling,
                          float* target, std::size_t n);

// out[i] = the smallest of min(target[i], 1) and the 16 targets before it (history).
void window_min(const float* target, float* out, std::size_t n);
void window_min_scalar(const float* target, float* out, std::size_t n);

// out[i] = the mean of gain[i] and the 16 gains before it (history).
void window_mean(const float* gain, float* out, std::size_t n);
void window_mean_scalar(const float* gain, float* out, std::size_t n);

// The output of both channels: the wet value y = clamp(decimated x applied, -C, C), the
// dry reference r, then (y + (r - 2y) D) x output gain into the caller's audio; and the
// per-frame peaks of r, y and the output.
struct OutputRuns {
  const float* decimated[2];  // 16 frames back
  const float* dry[2];        // the driven input 48 frames back
  const float* applied;
  const float* ceiling;
  const float* delta;
  const float* output_gain;
  float* audio[2];
  float* dry_peak;
  float* wet_peak;
  float* out_peak;
};
void mix_output(const OutputRuns& r, std::size_t n);
void mix_output_scalar(const OutputRuns& r, std::size_t n);

// The clipping reduction in dB from the meter envelopes: 20 log10 of their ratio, not
// below 0, and 0 while the input envelope is at or under 1e-5.
void reduction_db(const float* input_env, const float* output_env, float* out, std::size_t n);
void reduction_db_scalar(const float* input_env, const float* output_env, float* out,
                         std::size_t n);

}  // namespace brovane::clipper_kernels
