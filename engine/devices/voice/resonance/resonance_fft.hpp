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

struct fftwf_plan_s;

namespace brovane {

struct ResonanceFft {
  struct BufferDeleter {
    void operator()(std::complex<float>* p) const noexcept;
  };
  struct PlanDeleter {
    void operator()(fftwf_plan_s* p) const noexcept;
  };

  std::unique_ptr<std::complex<float>[], BufferDeleter> frame;     // N values
  std::unique_ptr<std::complex<float>[], BufferDeleter> spectrum;  // N values
  std::unique_ptr<fftwf_plan_s, PlanDeleter> forward;
  std::unique_ptr<fftwf_plan_s, PlanDeleter> inverse;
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
