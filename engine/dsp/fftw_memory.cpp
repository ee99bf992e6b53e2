/*
 * Pairs each FFTW allocation or plan with the release call of the same precision, so the owning
 * pointers clean up by themselves. The allocators fill the memory before handing it over, because
 * FFTW's malloc calls return it uninitialised.
 */
#include "engine/dsp/fftw_memory.hpp"

#include <fftw3.h>

#include <algorithm>

namespace brovane {

void FftwfFree::operator()(void* p) const noexcept { fftwf_free(p); }
void FftwFree::operator()(void* p) const noexcept { fftw_free(p); }
void FftwfPlanDestroy::operator()(fftwf_plan_s* p) const noexcept { fftwf_destroy_plan(p); }
void FftwPlanDestroy::operator()(fftw_plan_s* p) const noexcept { fftw_destroy_plan(p); }

FftwfArray<std::complex<float>> fftwf_zeroed_complex(std::size_t n) {
  auto* p = static_cast<std::complex<float>*>(fftwf_malloc(sizeof(std::complex<float>) * n));
  // A failed allocation skips the fill and comes back as an empty owner, so callers must test for
  // null before use.
  if (p != nullptr) std::fill(p, p + n, std::complex<float>());
  return FftwfArray<std::complex<float>>(p);
}

FftwArray<std::complex<double>> fftw_zeroed_complex(std::size_t n) {
  auto* p = static_cast<std::complex<double>*>(fftw_malloc(sizeof(std::complex<double>) * n));
  if (p != nullptr) std::fill(p, p + n, std::complex<double>());
  return FftwArray<std::complex<double>>(p);
}

FftwfArray<float> fftwf_zeroed_real(std::size_t n) {
  auto* p = static_cast<float*>(fftwf_malloc(sizeof(float) * n));
  if (p != nullptr) std::fill(p, p + n, 0.0f);
  return FftwfArray<float>(p);
}

}  // namespace brovane
