#pragma once
// Where a voice sings a steady note: a fundamental frequency every 256 samples from a
// cumulative-mean-normalised difference detector, and the stretches where it holds.
// Pure functions in 32-bit floats; they run off the audio thread.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace brovane::analysis {

inline constexpr std::size_t kPitchHop = 256;

struct PitchTrack {
  std::vector<float> frequencies;  // Hz per frame, 0 for silent or unvoiced
  std::size_t hop = kPitchHop;
};

struct SungNote {
  std::uint64_t start = 0;  // first sample
  std::uint64_t end = 0;    // one past the last sample
  std::uint64_t first_frame = 0;
  std::uint64_t end_frame = 0;
  std::int32_t note = 0;  // the rounded median pitch
  float pitch = 0.0f;     // median MIDI pitch
  float cents = 0.0f;
  float glide = 0.0f;   // range of the smoothed pitch over the trimmed middle, cents
  float wobble = 0.0f;  // RMS distance of the raw from the smoothed pitch, cents
};

// A duration as a count: the 32-bit product truncated, 0 for negative or NaN, the largest
// count beyond the range.
std::uint64_t seconds_to_count(float seconds, float rate);

// The MIDI number of a frequency, unrounded (440 Hz is 69).
float midi_of_hz(float hz);

// `workers` frames are measured at once on that many scoped threads (1 to 4); the
// result is the same for any count.
PitchTrack detect_pitch_track(std::span<const float> samples, float rate, unsigned workers = 1);
std::vector<SungNote> pitch_track_to_notes(const PitchTrack& track, float rate);

// d[tau - 1] = sum over k < half of (x[k] - x[k + tau])^2 for tau = 1 .. tau_max, each lag
// summed in order of k. The vector kernel gives the same bits as its scalar twin.
void pitch_difference(const float* x, std::size_t half, std::size_t tau_max, float* d);
void pitch_difference_scalar(const float* x, std::size_t half, std::size_t tau_max, float* d);

// Frames measured together on a vector path.
inline constexpr std::size_t kPitchBatch = 64;

// pitch_difference with half 1024 for `count` frames kPitchHop apart from x, frame q's lags
// at d + q x stride: each term formed once for the four frames it falls in, the same bits.
// x holds (count - 1) x kPitchHop + 2048 samples; tau_max is below 1024.
void pitch_difference_frames(const float* x, std::size_t count, std::size_t tau_max, float* d, std::size_t stride);

}  // namespace brovane::analysis
