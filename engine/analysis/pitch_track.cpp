/*
 * Estimates a fundamental frequency every 256 samples and groups the steady stretches into notes.
 * detect_pitch_track sizes the window and lag range, has the difference functions computed in
 * batches or frame by frame, and pitch_of_frame turns each one into a frequency; a median of three
 * then removes single outliers. pitch_track_to_notes walks that track and hands each run of close
 * pitches to close_note, which measures it. The scalar, single-frame and batched kernels must add
 * their terms in the same order, since the result is meant not to depend on which one ran.
 */
#include "engine/analysis/pitch_track.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <thread>

#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x8.hpp"
#include "engine/numeric.hpp"

namespace brovane::analysis {
namespace {

// With tau_max 100 the 32-lag loop covers lags 1 to 96 and the scalar tail 97 to 100. A wide step
// starts only when its last lag is within tau_max, so no load goes past x[half - 1 + tau_max], the
// last sample the scalar form reads.
[[gnu::always_inline]] inline void pitch_difference_vector_body(const float* x, std::size_t half, std::size_t tau_max,
                                                         float* d) {
  using simd::f32x8;
  std::size_t tau = 1;
  // 32 lags at a time in four independent accumulators, each lane one lag.
  for (; tau + 31 <= tau_max; tau += 32) {
    f32x8 a0 = simd::splat8(0.0f), a1 = a0, a2 = a0, a3 = a0;
    const float* y = x + tau;
    for (std::size_t k = 0; k < half; ++k) {
      const f32x8 xk = simd::splat8(x[k]);
      const f32x8 d0 = xk - simd::load8(y + k), d1 = xk - simd::load8(y + k + 8);
      const f32x8 d2 = xk - simd::load8(y + k + 16), d3 = xk - simd::load8(y + k + 24);
      a0 += d0 * d0;
      a1 += d1 * d1;
      a2 += d2 * d2;
      a3 += d3 * d3;
    }
    simd::store8(d + tau - 1, a0);
    simd::store8(d + tau + 7, a1);
    simd::store8(d + tau + 15, a2);
    simd::store8(d + tau + 23, a3);
  }
  for (; tau + 7 <= tau_max; tau += 8) {
    f32x8 a = simd::splat8(0.0f);
    for (std::size_t k = 0; k < half; ++k) {
      const f32x8 v = simd::splat8(x[k]) - simd::load8(x + tau + k);
      a += v * v;
    }
    simd::store8(d + tau - 1, a);
  }
  for (; tau <= tau_max; ++tau) {
    float a = 0.0f;
    for (std::size_t k = 0; k < half; ++k) {
      const float v = x[k] - x[k + tau];
      a += v * v;
    }
    d[tau - 1] = a;
  }
}

// Lags t0 .. t0 + 8V - 1 (V of 1 or 2 vectors; the first `lags` stored) of frames
// 0 .. count - 1, frame q at x + 256 q with 1024 terms: a term (x[j] - x[j + tau])^2
// belongs to the four frames whose span holds j, so each is formed once and added to four
// accumulators, every frame's in order of j. The frames run in blocks of 256 j: the oldest
// completes at a block's end and a new one starts. Slots of frames before the first or
// past the last add up but are never stored.
template <int V>
[[gnu::always_inline]] inline void pitch_difference_lag_group(const float* x, std::size_t count, std::size_t t0,
                                                              std::size_t lags, float* d, std::size_t stride) {
  using simd::f32x8;
  const f32x8 zero = simd::splat8(0.0f);
  // a<slot><vector>: slot 3 the block's own frame, slot 0 the one three blocks older.
  f32x8 a00 = zero, a01 = zero, a10 = zero, a11 = zero, a20 = zero, a21 = zero, a30 = zero, a31 = zero;
  const float* y = x + t0;
  // Frame q spans blocks q to q + 3, so the last of count frames needs count + 3 blocks.
  for (std::size_t b = 0; b < count + 3; ++b) {
    const std::size_t j_end = (b + 1) * kPitchHop;
    for (std::size_t j = b * kPitchHop; j < j_end; ++j) {
      const f32x8 xj = zero + x[j];
      f32x8 e0 = xj - simd::load8(y + j);
      e0 = e0 * e0;
      a00 += e0;
      a10 += e0;
      a20 += e0;
      a30 += e0;
      if constexpr (V == 2) {
        f32x8 e1 = xj - simd::load8(y + j + 8);
        e1 = e1 * e1;
        a01 += e1;
        a11 += e1;
        a21 += e1;
        a31 += e1;
      }
    }
    // Block 3 completes frame 0, and from then on each block completes one frame, held in slot 0.
    if (b >= 3) {
      float* out = d + (b - 3) * stride + t0 - 1;
      // Cut to the lags asked for: a full store could run into the next frame's row, whose first
      // lags an earlier group has already written.
      std::memcpy(out, &a00, std::min<std::size_t>(lags, 8) * sizeof(float));
      if constexpr (V == 2) std::memcpy(out + 8, &a01, (lags - 8) * sizeof(float));
    }
    a00 = a10;
    a10 = a20;
    a20 = a30;
    a30 = zero;
    if constexpr (V == 2) {
      a01 = a11;
      a11 = a21;
      a21 = a31;
      a31 = zero;
    }
  }
}

[[gnu::always_inline]] inline void pitch_difference_frames_vector_body(const float* x, std::size_t count,
                                                                       std::size_t tau_max, float* d,
                                                                       std::size_t stride) {
  constexpr std::size_t half = 4 * kPitchHop;
  // For tau_max 1023, 63 groups of 16 cover lags 1 to 1008, one group of 8 reaches 1016 and a last
  // one stores 7.
  std::size_t tau = 1;
  for (; tau + 15 <= tau_max; tau += 16) pitch_difference_lag_group<2>(x, count, tau, 16, d, stride);
  // A last group of up to 8 while its reads stay inside the frames' windows.
  for (; tau <= tau_max && tau + 7 <= half; tau += 8) {
    pitch_difference_lag_group<1>(x, count, tau, std::min<std::size_t>(tau_max - tau + 1, 8), d, stride);
  }
  for (; tau <= tau_max; ++tau) {
    for (std::size_t q = 0; q < count; ++q) {
      const float* y = x + q * kPitchHop;
      float a = 0.0f;
      for (std::size_t k = 0; k < half; ++k) {
        const float v = y[k] - y[k + tau];
        a += v * v;
      }
      d[q * stride + tau - 1] = a;
    }
  }
}

// Lags are signed because a very small window or rate can leave tau_max at 0, which means there is
// nothing to search. tau_max stays below half, so x[k + tau] with k < half stays inside the
// window.
struct PitchLimits {
  std::size_t window = 0;
  std::size_t half = 0;
  std::ptrdiff_t tau_min = 0;
  std::ptrdiff_t tau_max = 0;
};

// The frame's pitch from its difference function d (lags 1 .. tau_max), or 0 when the
// frame is silent; `difference` fills d when it is not given.
template <class Difference>
float pitch_of_frame(const float* x, const PitchLimits& lim, float rate, const Difference& difference, float* d,
                     std::vector<float>& dn) {
  float energy = 0.0f;
  for (std::size_t i = 0; i < lim.window; ++i) energy += x[i] * x[i];
  // A mean square of 0.000001 is an RMS level of 0.001. Testing it first spares a lone frame the
  // costly difference function.
  if (energy / static_cast<float>(lim.window) < 0.000001f) return 0.0f;
  if (lim.tau_max < 1) return 0.0f;
  const auto tau_max = static_cast<std::size_t>(lim.tau_max);
  difference(x, tau_max, d);
  dn[0] = 1.0f;
  float sum = 0.0f;
  for (std::size_t t = 1; t <= tau_max; ++t) {
    sum += d[t - 1];
    // Each lag is divided by the mean of the differences up to it: d = 4, 2, 0 gives 1, 0.67, 0.
    // While the sum is still zero, as in a constant stretch, the value is 1, so it does not pass
    // for a perfect match.
    dn[t] = sum > 0.0f ? d[t - 1] * static_cast<float>(t) / sum : 1.0f;
  }
  dn[tau_max + 1] = 1.0f;
  std::ptrdiff_t tau = lim.tau_min;
  // The first dip under 0.15 is taken, not the deepest, since multiples of the true period dip as
  // well.
  for (; tau < lim.tau_max; ++tau) {
    if (dn[static_cast<std::size_t>(tau)] < 0.15f) break;
  }
  if (tau >= lim.tau_max) return 0.0f;
  while (tau + 1 < lim.tau_max && dn[static_cast<std::size_t>(tau + 1)] < dn[static_cast<std::size_t>(tau)]) ++tau;
  const auto t = static_cast<std::size_t>(tau);
  const float a = dn[t - 1], b = dn[t], c = dn[t + 1];
  const float u = a - 2.0f * b + c;
  // The vertex of the parabola through the three points. a = 0.3, b = 0.1, c = 0.2 gives u = 0.3
  // and a shift of 0.17 towards c, the lower neighbour. A nearly flat curve gets no shift.
  float v = std::fabs(u) > 1e-9f ? 0.5f * (a - c) / u : 0.0f;
  v = std::clamp(v, -1.0f, 1.0f);
  return rate / (static_cast<float>(tau) + v);
}

float median3(float a, float b, float c) { return std::max(std::min(a, b), std::min(std::max(a, b), c)); }

float mean_of(const float* v, std::size_t n) {
  float s = 0.0f;
  for (std::size_t i = 0; i < n; ++i) s += v[i];
  return s / static_cast<float>(n);
}

void close_note(std::vector<SungNote>& out, std::size_t first, const std::vector<float>& midi, std::uint64_t shortest,
                std::size_t hop, std::size_t h) {
  const std::size_t len = midi.size();
  if (len < shortest || len == 0) return;
  // Up to 8 frames, or a sixth of the run if less, are left off at each end; 30 frames lose 5 on
  // each side. The middle is never empty, as 2t is at most a third of len.
  const std::size_t t = std::min<std::size_t>(len / 6, 8);
  std::vector<float> middle(midi.begin() + static_cast<std::ptrdiff_t>(t),
                            midi.begin() + static_cast<std::ptrdiff_t>(len - t));
  std::vector<float> sorted = middle;
  std::sort(sorted.begin(), sorted.end());
  SungNote n;
  n.first_frame = first;
  n.end_frame = first + len;
  n.start = n.first_frame * hop;
  n.end = n.end_frame * hop;
  n.pitch = sorted[sorted.size() / 2];
  n.note = std::isnan(n.pitch) ? 0 : saturating_cast<std::int32_t>(std::round(n.pitch));
  // A pitch of 60.3 is note 60 and 30 cents; 60.5 rounds up to 61 and gives -50.
  n.cents = (n.pitch - static_cast<float>(n.note)) * 100.0f;
  std::vector<float> smooth(len);
  for (std::size_t j = 0; j < len; ++j) {
    const std::size_t lo = j > h ? j - h : 0;
    const std::size_t hi = std::min(j + h, len - 1);
    smooth[j] = mean_of(midi.data() + lo, hi - lo + 1);
  }
  float top = -std::numeric_limits<float>::infinity(), bottom = std::numeric_limits<float>::infinity();
  for (std::size_t j = t; j < len - t; ++j) {
    top = std::max(top, smooth[j]);
    bottom = std::min(bottom, smooth[j]);
  }
  n.glide = len > 2 * t ? std::max((top - bottom) * 100.0f, 0.0f) : 0.0f;
  float sq = 0.0f;
  for (std::size_t j = 0; j < len; ++j) sq += (midi[j] - smooth[j]) * (midi[j] - smooth[j]);
  n.wobble = std::sqrt(sq / static_cast<float>(len)) * 100.0f;
  out.push_back(n);
}

}  // namespace

void pitch_difference_vector(const float* x, std::size_t half, std::size_t tau_max, float* d);
BROVANE_AVX2_DISPATCH(void, pitch_difference_vector, (const float* x, std::size_t half, std::size_t tau_max, float* d),
                      (x, half, tau_max, d))

void pitch_difference_frames_vector(const float* x, std::size_t count, std::size_t tau_max, float* d,
                                    std::size_t stride);
BROVANE_AVX2_DISPATCH(void, pitch_difference_frames_vector,
                      (const float* x, std::size_t count, std::size_t tau_max, float* d, std::size_t stride),
                      (x, count, tau_max, d, stride))

void pitch_difference_frames(const float* x, std::size_t count, std::size_t tau_max, float* d, std::size_t stride) {
  if (simd_path() == SimdPath::Scalar) {
    for (std::size_t q = 0; q < count; ++q) pitch_difference_scalar(x + q * kPitchHop, 4 * kPitchHop, tau_max, d + q * stride);
  } else {
    pitch_difference_frames_vector(x, count, tau_max, d, stride);
  }
}

void pitch_difference(const float* x, std::size_t half, std::size_t tau_max, float* d) {
  if (simd_path() == SimdPath::Scalar) {
    pitch_difference_scalar(x, half, tau_max, d);
  } else {
    pitch_difference_vector(x, half, tau_max, d);
  }
}

// Summed strictly in order of k, because float addition depends on order and the vector lanes do
// the same per lag.
void pitch_difference_scalar(const float* x, std::size_t half, std::size_t tau_max, float* d) {
  for (std::size_t tau = 1; tau <= tau_max; ++tau) {
    float a = 0.0f;
    for (std::size_t k = 0; k < half; ++k) {
      const float v = x[k] - x[k + tau];
      a += v * v;
    }
    d[tau - 1] = a;
  }
}

std::uint64_t seconds_to_count(float seconds, float rate) {
  const float product = seconds * rate;
  if (!(product > 0.0f)) return 0;
  return saturating_cast<std::uint64_t>(std::trunc(product));
}

// hz must be above 0. 880 Hz gives 81, an octave above 69.
float midi_of_hz(float hz) { return 12.0f * std::log2(hz / 440.0f) + 69.0f; }

PitchTrack detect_pitch_track(std::span<const float> samples, float rate, unsigned workers) {
  PitchTrack track;
  const std::size_t n = samples.size();
  if (n < 2) return track;
  PitchLimits lim;
  lim.window = std::clamp<std::size_t>(n, 2, 2048);
  lim.half = lim.window / 2;
  // At 44100 Hz the lags run from 40 to 678, for pitches of about 1100 down to 65 Hz. From 66560
  // Hz on, with a full window, the window sets the upper limit at 1023.
  lim.tau_min = std::max<std::ptrdiff_t>(saturating_cast<std::ptrdiff_t>(std::floor(rate / 1100.0f)), 2);
  lim.tau_max = std::min<std::ptrdiff_t>(saturating_cast<std::ptrdiff_t>(std::floor(rate / 65.0f)),
                                         static_cast<std::ptrdiff_t>(lim.half) - 1);
  const std::size_t frames = (n - lim.window) / kPitchHop + 1;
  // Sized before workers start: they write to distinct elements and must not cause a reallocation.
  track.frequencies.assign(frames, 0.0f);
  const std::size_t scratch = static_cast<std::size_t>(std::max<std::ptrdiff_t>(lim.tau_max, 0)) + 2;
  // Full windows on a vector path: the difference functions of a batch of frames at once;
  // otherwise frame by frame. The bits are the same.
  const bool batched = lim.half == 4 * kPitchHop && lim.tau_max >= 1 && simd_path() != SimdPath::Scalar;
  const std::size_t batch = batched ? kPitchBatch : 1;
  const std::size_t batches = (frames + batch - 1) / batch;
  // A batch's functions are ready; a lone frame's are measured when it is not silent.
  auto difference = [&](const float* y, std::size_t tau_max, float* out) {
    if (!batched) pitch_difference(y, lim.half, tau_max, out);
  };
  // Takes every step-th batch from `from`, with scratch of its own, so runs with different starts
  // share no written data. With 3 workers, worker 1 has batches 1, 4, 7.
  auto run = [&](std::size_t from, std::size_t step) {
    std::vector<float> d(scratch * batch), dn(scratch);
    for (std::size_t b = from; b < batches; b += step) {
      const std::size_t first = b * batch;
      const std::size_t count = std::min(batch, frames - first);
      const float* x = samples.data() + first * kPitchHop;
      if (batched) pitch_difference_frames(x, count, static_cast<std::size_t>(lim.tau_max), d.data(), scratch);
      for (std::size_t q = 0; q < count; ++q) {
        track.frequencies[first + q] = pitch_of_frame(x + q * kPitchHop, lim, rate, difference, d.data() + q * scratch, dn);
      }
    }
  };
  const unsigned count = std::clamp(workers, 1u, 4u);
  if (count == 1 || batches < 2) {
    run(0, 1);
  } else {
    // Leaving this scope joins the threads, so the median filter below sees finished frequencies.
    std::vector<std::jthread> pool;
    try {
      for (unsigned w = 1; w < count; ++w) pool.emplace_back([&run, w, count] { run(w, count); });
    } catch (const std::system_error&) {
      // Fewer workers: the frames of the missing ones are measured here.
      for (unsigned w = static_cast<unsigned>(pool.size()) + 1; w < count; ++w) run(w, count);
    }
    run(0, count);
  }
  // Medians are taken from a copy so that a filtered value does not feed the next. 220, 440, 220
  // becomes 220, a lone voiced frame between zeros becomes 0, and unvoiced frames are not filled
  // in.
  const std::vector<float> copy = track.frequencies;
  for (std::size_t i = 1; i + 1 < frames; ++i) {
    if (copy[i] > 0.0f) track.frequencies[i] = median3(copy[i - 1], copy[i], copy[i + 1]);
  }
  return track;
}

std::vector<SungNote> pitch_track_to_notes(const PitchTrack& track, float rate) {
  std::vector<SungNote> out;
  const std::size_t hop = track.hop == 0 ? kPitchHop : track.hop;
  // At 44100 Hz a note needs 12 frames, and h below is 15.
  const std::uint64_t shortest = std::max<std::uint64_t>(seconds_to_count(0.07f, rate) / hop, 3);
  const std::size_t h = static_cast<std::size_t>(seconds_to_count(0.18f, rate) / hop / 2);
  std::vector<float> midi;
  std::size_t first = 0;
  bool open = false;
  const auto& f = track.frequencies;
  for (std::size_t i = 0; i < f.size(); ++i) {
    if (!(f[i] > 0.0f)) {
      if (open) close_note(out, first, midi, shortest, hop, h);
      open = false;
      continue;
    }
    const float m = midi_of_hz(f[i]);
    if (open) {
      // Compared with the mean of the last 12 pitches at most, so a slow slide stays in one note
      // while a jump of 0.8 semitones or more ends it.
      const std::size_t k = std::min<std::size_t>(midi.size(), 12);
      const float mean = mean_of(midi.data() + midi.size() - k, k);
      if (std::fabs(m - mean) < 0.8f) {
        midi.push_back(m);
        continue;
      }
      close_note(out, first, midi, shortest, hop, h);
    }
    open = true;
    first = i;
    midi.assign(1, m);
  }
  // A note still held at the end of the track has no gap to close it.
  if (open) close_note(out, first, midi, shortest, hop, h);
  return out;
}

}  // namespace brovane::analysis
