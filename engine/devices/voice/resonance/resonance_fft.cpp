#include "engine/devices/voice/resonance/resonance_fft.hpp"

#include <fftw3.h>

#include "engine/dsp/spectrum.hpp"

namespace brovane {
namespace {

fftwf_complex* raw(const FftwfArray<std::complex<float>>& p) {
  return reinterpret_cast<fftwf_complex*>(p.get());
}

}  // namespace

ResonanceFft resonance_fft_new(std::size_t n) {
  fftw_planner_thread_safe_once();
  ResonanceFft f;
  f.size = n;
  f.frame = fftwf_zeroed_complex(n);
  f.spectrum = fftwf_zeroed_complex(n);
  if (!f.frame || !f.spectrum) return f;
  // FFTW_ESTIMATE leaves the buffers untouched and picks the same plan on every run, so
  // the output does not depend on timing measurements.
  const int size = static_cast<int>(n);
  f.forward.reset(fftwf_plan_dft_1d(size, raw(f.frame), raw(f.spectrum), FFTW_FORWARD, FFTW_ESTIMATE));
  f.inverse.reset(fftwf_plan_dft_1d(size, raw(f.spectrum), raw(f.frame), FFTW_BACKWARD, FFTW_ESTIMATE));
  return f;
}

void resonance_fft_forward(ResonanceFft& f) {
  if (f.forward) fftwf_execute_dft(f.forward.get(), raw(f.frame), raw(f.spectrum));
}

void resonance_fft_inverse(ResonanceFft& f) {
  if (f.inverse) fftwf_execute_dft(f.inverse.get(), raw(f.spectrum), raw(f.frame));
}

}  // namespace brovane
