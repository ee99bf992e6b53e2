#pragma once
// The suppressor's pair of complex transforms of one size, both unnormalised: forward
// from `frame` into `spectrum`, inverse from `spectrum` back into `frame`. Both run out
// of place on the two buffers they were planned on (FFTW's in-place runs may take
// scratch memory from the heap), so executing allocates nothing.
//
// Made on the main thread (planning is not real-time safe) and destroyed there.
#include <complex>
#include <cstddef>
#include <memory>

#include "engine/dsp/fftw_memory.hpp"

namespace brovane {

struct ResonanceFft {
  FftwfArray<std::complex<float>> frame;     // N values
  FftwfArray<std::complex<float>> spectrum;  // N values
  FftwfPlan forward;
  FftwfPlan inverse;
  std::size_t size = 0;

  bool ready() const { return forward && inverse; }
};

// Plans both transforms of size n (a power of two), with zeroed buffers. When FFTW cannot
// allocate or plan, the result is not ready().
ResonanceFft resonance_fft_new(std::size_t n);

// spectrum = DFT(frame); frame = N x IDFT(spectrum). A transform that is not ready does
// nothing.
void resonance_fft_forward(ResonanceFft& fft);
void resonance_fft_inverse(ResonanceFft& fft);

}  // namespace brovane
