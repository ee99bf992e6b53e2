/*
 * Turns a cabinet's band curve into a short impulse response, and convolves a whole signal with
 * one offline. The design reads the curve at each FFT bin, folds the cepstrum of its log magnitude
 * so that the phase becomes minimum, then cuts and fades the result to the tap count. The
 * convolution multiplies block spectra and adds the overlapping tails. Both make their own buffers
 * and plans per call and fall back to a pass-through when the buffers cannot be had.
 */
#include "engine/devices/dolvek/cab/cab_ir.hpp"

#include <fftw3.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <memory>
#include <numbers>

#include "engine/dsp/fftw_memory.hpp"
#include "engine/dsp/spectrum.hpp"
#include "engine/numeric.hpp"

namespace brovane::dolvek {
namespace cab_ir_detail {

using DoubleBuffer = FftwArray<std::complex<double>>;
using FloatBuffer = FftwfArray<std::complex<float>>;

fftw_complex* raw(const DoubleBuffer& b) { return reinterpret_cast<fftw_complex*>(b.get()); }
fftwf_complex* raw(const FloatBuffer& b) { return reinterpret_cast<fftwf_complex*>(b.get()); }

std::size_t tap_count(double seconds_f32_rate) {
  const std::size_t n = saturating_cast<std::size_t>(round_half_away(seconds_f32_rate));
  return std::max<std::size_t>(64, n);
}

}  // namespace cab_ir_detail

std::size_t cab_taps_for(RigInstrument instrument, float sample_rate) {
  const float d = instrument == RigInstrument::guitar ? 0.021333333f : 0.042666666f;
  return cab_ir_detail::tap_count(static_cast<double>(d * sample_rate));
}

std::size_t cab_reserve_for(float sample_rate) { return cab_taps_for(RigInstrument::bass, sample_rate); }

std::vector<float> design_cab_ir(std::span<const float> cab_db, float sample_rate, std::size_t taps) {
  using namespace cab_ir_detail;
  taps = std::max<std::size_t>(taps, 1);
  std::vector<float> out(taps, 0.0f);
  if (cab_db.size() < 2) {
    out[0] = 1.0f;
    return out;
  }
  fftw_planner_thread_safe_once();
  // At least eight times the taps, which leaves the cepstrum room before it wraps round: 1024 taps
  // give 8192 points, 2048 give 16384.
  const std::size_t n = std::max<std::size_t>(8192, std::bit_ceil(8 * taps));
  DoubleBuffer a = fftw_zeroed_complex(n);
  DoubleBuffer b = fftw_zeroed_complex(n);
  if (!a || !b) {
    out[0] = 1.0f;
    return out;
  }
  const int size = static_cast<int>(n);
  const FftwPlan forward(fftw_plan_dft_1d(size, raw(a), raw(b), FFTW_FORWARD, FFTW_ESTIMATE));
  const FftwPlan inverse(fftw_plan_dft_1d(size, raw(b), raw(a), FFTW_BACKWARD, FFTW_ESTIMATE));
  const std::size_t last = cab_db.size() - 1;
  const float bin_hz = sample_rate / static_cast<float>(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Bins above n / 2 mirror those below, which keeps the inverse transform real.
    const float f = static_cast<float>(std::min(i, n - i)) * bin_hz;
    // Six bands per octave with band 0 at 25 Hz, so 100 Hz lies at 12. The floor of 10 Hz keeps
    // log2 away from zero at bin 0, and the clamp holds the end values beyond the curve.
    const double p = std::clamp(6.0 * std::log2(std::max(static_cast<double>(f), 10.0) / 25.0), 0.0,
                                static_cast<double>(last));
    // Stopping at last - 1 keeps k + 1 inside the curve; at the top end t becomes 1 instead.
    const std::size_t k = std::min(static_cast<std::size_t>(p), last - 1);
    const double t = p - static_cast<double>(k);
    const double v = std::clamp((1.0 - t) * cab_db[k] + t * cab_db[k + 1], -80.0, 30.0);
    // Decibels to the natural log of the magnitude, which std::exp undoes later: 20 dB becomes
    // 2.3026, a gain of 10.
    b[i] = {v * std::numbers::ln10 / 20.0, 0.0};
  }
  // Real cepstrum, folded to a causal minimum-phase one.
  fftw_execute_dft(inverse.get(), raw(b), raw(a));
  // FFTW leaves its transforms unscaled, so each inverse needs 1 / n; here it goes in with the
  // fold. Bins 0 and n / 2 are their own mirrors and are not doubled.
  const double inv_n = 1.0 / static_cast<double>(n);
  a[0] = {a[0].real() * inv_n, 0.0};
  for (std::size_t i = 1; i < n / 2; ++i) a[i] = {a[i].real() * 2.0 * inv_n, 0.0};
  a[n / 2] = {a[n / 2].real() * inv_n, 0.0};
  for (std::size_t i = n / 2 + 1; i < n; ++i) a[i] = {0.0, 0.0};
  fftw_execute_dft(forward.get(), raw(a), raw(b));
  for (std::size_t i = 0; i < n; ++i) b[i] = std::exp(b[i]);
  fftw_execute_dft(inverse.get(), raw(b), raw(a));
  // For 1024 taps the fade is 1 at tap 768, 0.5 at 896 and nearly 0 at 1023. Below four taps g is
  // 0 and nothing is faded.
  const std::size_t g = taps / 4;
  for (std::size_t h = 0; h < taps; ++h) {
    double fade = 1.0;
    if (g > 0 && h >= taps - g) {
      fade = 0.5 * (1.0 + std::cos(std::numbers::pi * static_cast<double>(h - (taps - g)) / static_cast<double>(g)));
    }
    out[h] = static_cast<float>(a[h].real() * inv_n * fade);
  }
  return out;
}

std::vector<float> cab_convolve(std::span<const float> signal, std::span<const float> taps) {
  using namespace cab_ir_detail;
  if (signal.empty()) return {};
  if (taps.empty()) return std::vector<float>(signal.begin(), signal.end());
  fftw_planner_thread_safe_once();
  // A block plus the taps' tail has to fit in n, or the circular product would wrap onto its
  // start: 1024 taps give block 4096 and n 8192, and 4096 + 1023 fits.
  const std::size_t block = std::max<std::size_t>(4096, std::bit_ceil(2 * taps.size() - 1));
  const std::size_t n = 2 * block;
  FloatBuffer kernel = fftwf_zeroed_complex(n);
  FloatBuffer in = fftwf_zeroed_complex(n);
  FloatBuffer spec = fftwf_zeroed_complex(n);
  if (!kernel || !in || !spec) return std::vector<float>(signal.begin(), signal.end());
  const int size = static_cast<int>(n);
  const FftwfPlan forward(
      fftwf_plan_dft_1d(size, raw(in), raw(spec), FFTW_FORWARD, FFTW_ESTIMATE));
  const FftwfPlan inverse(
      fftwf_plan_dft_1d(size, raw(spec), raw(in), FFTW_BACKWARD, FFTW_ESTIMATE));
  for (std::size_t i = 0; i < taps.size(); ++i) in[i] = {taps[i], 0.0f};
  fftwf_execute_dft(forward.get(), raw(in), raw(kernel));
  // The extra n lets the last block add its full transform; the resize drops the tail.
  std::vector<float> acc(n + signal.size(), 0.0f);
  const float scale = 1.0f / static_cast<float>(n);
  for (std::size_t s = 0; s < signal.size(); s += block) {
    const std::size_t count = std::min(block, signal.size() - s);
    for (std::size_t i = 0; i < n; ++i) in[i] = {i < count ? signal[s + i] : 0.0f, 0.0f};
    fftwf_execute_dft(forward.get(), raw(in), raw(spec));
    for (std::size_t i = 0; i < n; ++i) spec[i] *= kernel[i];
    fftwf_execute_dft(inverse.get(), raw(spec), raw(in));
    for (std::size_t i = 0; i < n; ++i) acc[s + i] += in[i].real() * scale;
  }
  acc.resize(signal.size());
  return acc;
}

}  // namespace brovane::dolvek
