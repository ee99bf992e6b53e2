#pragma once
// The resonance suppressor's passes over the frequency bins, four bins at a time, each
// with a `_scalar` twin doing the same operations in the same order (so the same bits).
#include <cstddef>

namespace brovane::resonance_kernels {

// The windowed frame of two channels as interleaved (real, imaginary) pairs: (a w, b w),
// or with mid_side ((a + b) / 2 w, (a - b) / 2 w). n is a multiple of 4.
struct FrameRuns {
  const float* a;
  const float* b;
  const float* window;
  float* packed;  // 2n values
};
void pack_frame(const FrameRuns& r, std::size_t n, bool mid_side);
void pack_frame_scalar(const FrameRuns& r, std::size_t n, bool mid_side);

// The inverse transform windowed again and scaled, re = Re z w s and im = Im z w s, added
// to the accumulators: re and im, or with mid_side re + im and re - im. n is a multiple
// of 4.
struct OverlapRuns {
  const float* packed;  // 2n values
  const float* window;
  float* left;
  float* right;
};
void overlap_add(const OverlapRuns& r, std::size_t n, float scale, bool mid_side);
void overlap_add_scalar(const OverlapRuns& r, std::size_t n, float scale, bool mid_side);

// Bins k = 0..n/2 of a packed spectrum Z of n values (n a power of two, at least 8)
// hold two channels: A = (Z(k) + conj Z(n - k)) / 2 and B = (Z(k) - conj Z(n - k)) / 2i.
// follow_power moves each smoothed power toward |A|^2 and |B|^2 (linked: both toward
// their mean) by `coeff`, floored at 1e-24, and returns the sum of the targets (not
// finite when the frame was not).
struct PowerRuns {
  const float* packed;  // 2n values
  float* power_a;
  float* power_b;
};
float follow_power(const PowerRuns& r, std::size_t n, float coeff, bool linked);
float follow_power_scalar(const PowerRuns& r, std::size_t n, float coeff, bool linked);

// Scales each channel's bins by its gain and packs them back in place:
// Z'(k) = gA A + i gB B and Z'(n - k) its conjugate-symmetric counterpart.
void apply_gains(float* packed, std::size_t n, const float* gain_a, const float* gain_b);
void apply_gains_scalar(float* packed, std::size_t n, const float* gain_a, const float* gain_b);

// level[k] = 10 log10(power[k]) for positive power.
void level_db(const float* power, float* level, std::size_t n);
void level_db_scalar(const float* power, float* level, std::size_t n);

// out[i] = max(in[i], in[i + step]) where i + step < n, else in[i]: one doubling of a
// sliding maximum's span.
void widen_max(const float* in, float* out, std::size_t n, std::size_t step);
void widen_max_scalar(const float* in, float* out, std::size_t n, std::size_t step);

// Excess x = level - trend - threshold; wanted = min(depth, 2x) x focus where x > 0,
// else 0.
struct WantedRuns {
  const float* level;
  const float* trend;
  const float* focus;
  float* wanted;
};
void wanted_cut(const WantedRuns& r, std::size_t n, float threshold_db, float depth_db);
void wanted_cut_scalar(const WantedRuns& r, std::size_t n, float threshold_db, float depth_db);

// spread[j] = max(spread[j], (1 - (|j - centre| / (half + 1))^2) x cut) for j in
// [from, to]: one parabolic notch.
void notch(float* spread, std::size_t from, std::size_t to, std::size_t centre,
           std::size_t half, float cut);
void notch_scalar(float* spread, std::size_t from, std::size_t to, std::size_t centre,
                  std::size_t half, float cut);

// Over bins 0..n-1 (n >= 2): the target g = the spread at both ends and
// max(0.25 s[k-1] + 0.5 s[k] + 0.25 s[k+1], 0.9 s[k]) between; the applied cut moves
// toward it by `attack` while below it, else by `release`, and is 0 below 1e-4 dB.
void follow_cut(const float* spread, float* cut, std::size_t n, float attack, float release);
void follow_cut_scalar(const float* spread, float* cut, std::size_t n, float attack,
                       float release);

// Bin gains of both channels: g = 1 - (1 - 10^(-cut / 20)) x mix, or 1 - g with delta.
// Returns the largest cut of either channel (at least 0).
struct GainRuns {
  const float* cut_a;
  const float* cut_b;
  float* gain_a;
  float* gain_b;
};
float cut_gains(const GainRuns& r, std::size_t n, float mix, bool delta);
float cut_gains_scalar(const GainRuns& r, std::size_t n, float mix, bool delta);

}  // namespace brovane::resonance_kernels
