#include "engine/analysis/onsets.hpp"

#include <fftw3.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <memory>

#include "engine/analysis/pitch_track.hpp"
#include "engine/dsp/spectrum.hpp"

namespace brovane::analysis {
namespace {

struct OnsetFftwFree {
  void operator()(void* p) const noexcept { fftwf_free(p); }
};
struct OnsetPlanFree {
  void operator()(fftwf_plan_s* p) const noexcept { fftwf_destroy_plan(p); }
};

// The start of the 32-sample block in (e - 1280, e] whose difference energy rose most.
std::uint64_t onset_position(std::span<const float> x, std::size_t l) {
  const std::size_t e = 256 * l + 1024;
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
    if (rise > best) {
      best = rise;
      best_at = b;
    }
    previous = energy;
  }
  return best_at;
}

}  // namespace

Spectrogram stft_magnitudes(std::span<const float> samples, std::size_t n, std::size_t hop) {
  Spectrogram out;
  out.size = n;
  out.hop = hop;
  if (n == 0 || hop == 0 || samples.size() < n) return out;
  out.frame_count = (samples.size() - n) / hop + 1;
  const std::size_t bins = out.bins();
  out.magnitudes = std::make_unique_for_overwrite<float[]>(out.frame_count * bins);
  std::vector<float> window(n);
  for (std::size_t j = 0; j < n; ++j) {
    window[j] = 0.5f - 0.5f * std::cos(6.2831855f * static_cast<float>(j) / static_cast<float>(n));
  }
  fftw_planner_thread_safe_once();
  // The input is real: a real-to-complex transform gives bins 0 .. n/2 of the complex one.
  std::unique_ptr<float, OnsetFftwFree> in(static_cast<float*>(fftwf_malloc(sizeof(float) * n)));
  std::unique_ptr<fftwf_complex, OnsetFftwFree> spec(
      static_cast<fftwf_complex*>(fftwf_malloc(sizeof(fftwf_complex) * bins)));
  if (!in || !spec) return Spectrogram{};
  std::unique_ptr<fftwf_plan_s, OnsetPlanFree> plan(
      fftwf_plan_dft_r2c_1d(static_cast<int>(n), in.get(), spec.get(), FFTW_ESTIMATE));
  if (!plan) return Spectrogram{};
  for (std::size_t f = 0; f < out.frame_count; ++f) {
    const float* x = samples.data() + f * hop;
    float* buf = in.get();
    for (std::size_t j = 0; j < n; ++j) buf[j] = x[j] * window[j];
    fftwf_execute_dft_r2c(plan.get(), in.get(), spec.get());
    float* m = out.magnitudes.get() + f * bins;
    const fftwf_complex* y = spec.get();
    for (std::size_t k = 0; k < bins; ++k) m[k] = std::sqrt(y[k][0] * y[k][0] + y[k][1] * y[k][1]);
  }
  return out;
}

std::vector<std::uint64_t> detect_onsets(std::span<const float> samples, float rate, float sensitivity) {
  std::vector<std::uint64_t> onsets;
  const Spectrogram spec = stft_magnitudes(samples, 1024, 256);
  const std::size_t count = spec.frame_count;
  if (count < 4) return onsets;
  // Flux from the logs of each frame, each log taken once.
  std::vector<float> flux(count, 0.0f);
  std::vector<float> prev(512), cur(512);
  for (std::size_t k = 1; k <= 512; ++k) prev[k - 1] = std::log(1.0f + 100.0f * spec.frame(0)[k]);
  for (std::size_t j = 1; j < count; ++j) {
    const float* m = spec.frame(j);
    float sum = 0.0f;
    for (std::size_t k = 1; k <= 512; ++k) {
      cur[k - 1] = std::log(1.0f + 100.0f * m[k]);
      const float d = cur[k - 1] - prev[k - 1];
      if (d > 0.0f) sum += d;
    }
    flux[j] = sum;
    std::swap(prev, cur);
  }
  const float top = *std::max_element(flux.begin(), flux.end());
  const float scale = top < 0.000001f ? 0.000001f : top;
  for (float& v : flux) v /= scale;
  const std::uint64_t gap = std::max<std::uint64_t>(seconds_to_count(0.06f, rate) / 256, 1);
  const float delta = 0.04f / std::max(sensitivity, 0.1f);
  bool found = false;
  std::size_t last = 0;
  for (std::size_t l = 1; l + 1 < count; ++l) {
    const std::size_t lo = l >= 12 ? l - 12 : 0;
    const std::size_t hi = std::min(l + 12, count);
    float sum = 0.0f;
    for (std::size_t i = lo; i < hi; ++i) sum += flux[i];
    const float mean = sum / static_cast<float>(hi - lo);
    if (!(flux[l] > 1.5f * mean + delta) || !(flux[l] >= flux[l - 1]) || !(flux[l] > flux[l + 1])) continue;
    if (found && l - last < gap) continue;
    onsets.push_back(onset_position(samples, l));
    found = true;
    last = l;
  }
  return onsets;
}

}  // namespace brovane::analysis
