/*
 * Turns audio into windowed magnitude spectra and picks out where sounds start. Both public
 * functions run their frames through one FrameSpectrum, which reuses its FFT plan and buffers from
 * frame to frame. detect_onsets takes logs of the magnitudes, adds up their rises from one frame
 * to the next, and keeps peaks that stand above a local mean. A kept peak gives just a frame, so
 * onset_position then searches the samples behind it for the sharpest rise.
 */
#include "engine/analysis/onsets.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

#include "engine/analysis/pitch_track.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/simd_path.hpp"
#include "engine/dsp/fftw_memory.hpp"
#include "engine/dsp/spectrum.hpp"

namespace brovane::analysis {
namespace {

// The start of the 32-sample block in (e - 1280, e] whose difference energy rose most.
std::uint64_t onset_position(std::span<const float> x, std::size_t l) {
  const std::size_t e = 256 * l + 1024;
  // The start is at least 1 because the difference below reads x[i - 1]. Frame 1 ends at 1280 and
  // searches from sample 1; frame 4 ends at 2048 and searches from 768.
  const std::size_t s = std::max<std::size_t>(e >= 1280 ? e - 1280 : 0, 1);
  std::size_t best_at = s;
  float best = 0.0f, previous = 0.0f;
  for (std::size_t b = s; b + 32 <= e; b += 32) {
    float energy = 0.0f;
    for (std::size_t i = b; i < b + 32; ++i) {
      const float d = x[i] - x[i - 1];
      energy += d * d;
    }
    const float rise = energy - previous;
    // Strictly greater, so the earliest of equal rises wins, and with no rise at all the start of
    // the range is returned.
    if (rise > best) {
      best = rise;
      best_at = b;
    }
    previous = energy;
  }
  return best_at;
}

// Magnitudes of windowed frames of size n: a periodic Hann window, one forward real FFT
// planned once for every frame, no normalisation.
class FrameSpectrum {
 public:
  explicit FrameSpectrum(std::size_t n) : n_(n), window_(n) {
    for (std::size_t j = 0; j < n; ++j) {
      window_[j] = 0.5f - 0.5f * std::cos(6.2831855f * static_cast<float>(j) / static_cast<float>(n));
    }
    // FFTW's planner is not thread-safe by itself, so this has to run before the plan is made.
    fftw_planner_thread_safe_once();
    // The input is real: a real-to-complex transform gives bins 0 .. n/2 of the complex one.
    in_ = fftwf_zeroed_real(n);
    spec_ = fftwf_zeroed_complex(n / 2 + 1);
    if (in_ && spec_) plan_.reset(fftwf_plan_dft_r2c_1d(static_cast<int>(n), in_.get(), bins(), FFTW_ESTIMATE));
  }
  bool ok() const { return plan_ != nullptr; }

  // m[k] = |X[k]| for k = 0 .. n/2 of the frame at x (sqrt is exact, so four at a time).
  void magnitudes(const float* x, float* m) {
    float* buf = in_.get();
    for (std::size_t j = 0; j < n_; ++j) buf[j] = x[j] * window_[j];
    fftwf_execute_dft_r2c(plan_.get(), in_.get(), bins());
    const float* y = reinterpret_cast<const float*>(spec_.get());
    const std::size_t bins = n_ / 2 + 1;
    std::size_t k = 0;
#if defined(__SSE2__)
    for (; k + 4 <= bins; k += 4) {
      const simd::f32x4 a = simd::load4(y + 2 * k), b = simd::load4(y + 2 * k + 4);
      const simd::f32x4 a2 = a * a, b2 = b * b;
      // Squares of four bins lie as re, im pairs across a2 and b2; the shuffles split them into
      // four re and four im. For n = 1024 the loop covers 512 of the 513 bins and the scalar loop
      // takes the last.
      const simd::f32x4 re = __builtin_shufflevector(a2, b2, 0, 2, 4, 6);
      const simd::f32x4 im = __builtin_shufflevector(a2, b2, 1, 3, 5, 7);
      simd::store4(m + k, _mm_sqrt_ps(re + im));
    }
#endif
    for (; k < bins; ++k) m[k] = std::sqrt(y[2 * k] * y[2 * k] + y[2 * k + 1] * y[2 * k + 1]);
  }

 private:
  fftwf_complex* bins() { return reinterpret_cast<fftwf_complex*>(spec_.get()); }

  std::size_t n_;
  std::vector<float> window_;
  FftwfArray<float> in_;
  FftwfArray<std::complex<float>> spec_;
  // Declared last, so it is destroyed before the buffers it was planned on.
  FftwfPlan plan_;
};

// log2(1 + 100 m[k]) for k = 1 .. 512 (a NaN stays NaN).
void onset_logs(const float* m, float* out) {
  if (simd_path() == SimdPath::Scalar) {
    for (std::size_t k = 0; k < 512; ++k) {
      const float x = 1.0f + 100.0f * m[k + 1];
      out[k] = x == x ? kernels::log2_scalar(x) : x;
    }
    return;
  }
  for (std::size_t k = 0; k < 512; k += 4) {
    const simd::f32x4 x = simd::splat(1.0f) + simd::splat(100.0f) * simd::load4(m + k + 1);
    const simd::f32x4 l = kernels::log2_4(x);
    simd::store4(out + k, x == x ? l : x);
  }
}

}  // namespace

Spectrogram stft_magnitudes(std::span<const float> samples, std::size_t n, std::size_t hop) {
  Spectrogram out;
  out.size = n;
  out.hop = hop;
  if (n == 0 || hop == 0 || samples.size() < n) return out;
  // 2048 samples with n = 1024 and hop 256 give 5 frames; a tail too short for a frame is dropped.
  out.frame_count = (samples.size() - n) / hop + 1;
  const std::size_t bins = out.bins();
  out.magnitudes = std::make_unique_for_overwrite<float[]>(out.frame_count * bins);
  FrameSpectrum spectrum(n);
  if (!spectrum.ok()) return Spectrogram{};
  for (std::size_t f = 0; f < out.frame_count; ++f) spectrum.magnitudes(samples.data() + f * hop, out.magnitudes.get() + f * bins);
  return out;
}

std::vector<std::uint64_t> detect_onsets(std::span<const float> samples, float rate, float sensitivity) {
  std::vector<std::uint64_t> onsets;
  constexpr std::size_t kSize = 1024, kHop = 256;
  if (samples.size() < kSize) return onsets;
  const std::size_t count = (samples.size() - kSize) / kHop + 1;
  if (count < 4) return onsets;
  FrameSpectrum spectrum(kSize);
  if (!spectrum.ok()) return onsets;
  // Flux from the logs of each frame, frame by frame (no spectrogram is kept), each log
  // taken once; in base 2, as the flux is normalised by its largest value.
  std::vector<float> flux(count, 0.0f);
  std::vector<float> magnitudes(kSize / 2 + 1), prev(512), cur(512);
  spectrum.magnitudes(samples.data(), magnitudes.data());
  onset_logs(magnitudes.data(), prev.data());
  for (std::size_t j = 1; j < count; ++j) {
    spectrum.magnitudes(samples.data() + j * kHop, magnitudes.data());
    onset_logs(magnitudes.data(), cur.data());
    simd::f32x4 sums = simd::splat(0.0f);
    for (std::size_t k = 0; k < 512; k += 4) {
      const simd::f32x4 d = simd::load4(cur.data() + k) - simd::load4(prev.data() + k);
      sums += d > simd::splat(0.0f) ? d : simd::splat(0.0f);
    }
    flux[j] = (sums[0] + sums[2]) + (sums[1] + sums[3]);
    std::swap(prev, cur);
  }
  const float top = *std::max_element(flux.begin(), flux.end());
  // Identical frames give a flux of zero throughout; the floor avoids dividing by it.
  const float scale = top < 0.000001f ? 0.000001f : top;
  for (float& v : flux) v /= scale;
  // At 44100 Hz, 0.06 s is 2646 samples or 10 frames. A gap of 5 frames equals the 1280 samples
  // onset_position searches, so from there on two searches do not overlap.
  const std::uint64_t gap = std::max<std::uint64_t>(seconds_to_count(0.06f, rate) / 256, 1);
  const float delta = 0.04f / std::max(sensitivity, 0.1f);
  bool found = false;
  std::size_t last = 0;
  for (std::size_t l = 1; l + 1 < count; ++l) {
    // 12 frames before l, l itself and 11 after, cut at the ends and averaged over what remains.
    const std::size_t lo = l >= 12 ? l - 12 : 0;
    const std::size_t hi = std::min(l + 12, count);
    float sum = 0.0f;
    for (std::size_t i = lo; i < hi; ++i) sum += flux[i];
    const float mean = sum / static_cast<float>(hi - lo);
    // The tests are negated so that a NaN rejects the frame. Of a flat top the last frame is
    // taken. With sensitivity 1 and a mean of 0.1 the flux must exceed 0.19.
    if (!(flux[l] > 1.5f * mean + delta) || !(flux[l] >= flux[l - 1]) || !(flux[l] > flux[l + 1])) continue;
    if (found && l - last < gap) continue;
    onsets.push_back(onset_position(samples, l));
    found = true;
    last = l;
  }
  return onsets;
}

}  // namespace brovane::analysis
