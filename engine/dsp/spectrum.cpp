/*
 * Turns the newest samples of a meter ring into a dB spectrum. spectrum_analyzer_new does the
 * costly work once (window, buffers, FFT plan), and tap_spectrum reuses it to read, window,
 * transform and scale. The plan doubles as the ready flag: without one, tap_spectrum returns
 * before touching the buffers.
 */
#include "engine/dsp/spectrum.hpp"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <mutex>

namespace brovane {
void fftw_planner_thread_safe_once() {
  static std::once_flag once;
  std::call_once(once, [] {
    fftwf_make_planner_thread_safe();
    fftw_make_planner_thread_safe();
  });
}


SpectrumAnalyzer spectrum_analyzer_new(std::size_t size) {
  fftw_planner_thread_safe_once();
  // The clamp comes first because std::bit_ceil is undefined when its result does not fit the
  // type. A request for 1000 gives 1024.
  const std::size_t n = std::bit_ceil(std::clamp<std::size_t>(size, 1, kMaxSpectrumSize));
  SpectrumAnalyzer a;
  a.size = n;
  a.window.resize(n);
  const float fn = static_cast<float>(n);
  for (std::size_t i = 0; i < n; ++i) {
    a.window[i] = 0.5f - 0.5f * std::cos(6.2831855f * static_cast<float>(i) / fn);
  }
  a.time.assign(n, 0.0f);
  a.out.assign(n / 2, kSpectrumFloorDb);
  a.input = fftwf_zeroed_complex(n);
  a.bins = fftwf_zeroed_complex(n);
  if (!a.input || !a.bins) return a;
  auto* in = reinterpret_cast<fftwf_complex*>(a.input.get());
  auto* out = reinterpret_cast<fftwf_complex*>(a.bins.get());
  // FFTW_ESTIMATE leaves the arrays untouched and takes no measurements.
  a.plan.reset(fftwf_plan_dft_1d(static_cast<int>(n), in, out, FFTW_FORWARD, FFTW_ESTIMATE));
  return a;
}

void tap_spectrum(SpectrumAnalyzer& a, const MeterRing& ring) {
  if (!a.plan) return;
  const std::size_t n = a.size;
  tap_read_last_into(ring, n, a.time);  // already N long: no allocation
  std::complex<float>* input = a.input.get();
  for (std::size_t i = 0; i < n; ++i) input[i] = {a.time[i] * a.window[i], 0.0f};
  std::complex<float>* bins = a.bins.get();
  fftwf_execute_dft(a.plan.get(), reinterpret_cast<fftwf_complex*>(input),
                    reinterpret_cast<fftwf_complex*>(bins));
  // A full-scale sine on a bin peaks at n / 4: half its amplitude goes to the negative frequency,
  // and the Hann window averages 0.5.
  const float scale = 4.0f / static_cast<float>(n);
  for (std::size_t i = 0; i < n / 2; ++i) {
    const float mag = std::hypot(bins[i].real(), bins[i].imag()) * scale;
    a.out[i] = 20.0f * std::log10(std::max(mag, 1e-7f));
  }
}

}  // namespace brovane
