#pragma once
// FFTW's own aligned buffers and plans, owned: freed and destroyed by FFTW's calls of
// the precision they came from. The zeroed buffers are null when FFTW cannot allocate.
#include <complex>
#include <cstddef>
#include <memory>

struct fftwf_plan_s;
struct fftw_plan_s;

namespace brovane {

struct FftwfFree {
  void operator()(void* p) const noexcept;
};
struct FftwFree {
  void operator()(void* p) const noexcept;
};
struct FftwfPlanDestroy {
  void operator()(fftwf_plan_s* p) const noexcept;
};
struct FftwPlanDestroy {
  void operator()(fftw_plan_s* p) const noexcept;
};

template <class T>
using FftwfArray = std::unique_ptr<T[], FftwfFree>;
template <class T>
using FftwArray = std::unique_ptr<T[], FftwFree>;
using FftwfPlan = std::unique_ptr<fftwf_plan_s, FftwfPlanDestroy>;
using FftwPlan = std::unique_ptr<fftw_plan_s, FftwPlanDestroy>;

FftwfArray<std::complex<float>> fftwf_zeroed_complex(std::size_t n);
FftwArray<std::complex<double>> fftw_zeroed_complex(std::size_t n);
FftwfArray<float> fftwf_zeroed_real(std::size_t n);

}  // namespace brovane
