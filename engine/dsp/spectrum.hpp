#pragma once
// Spectrum of a meter lane for the spectrum views: the newest N values of a ring,
// periodic Hann window, forward FFT (FFTW3 single precision), N/2 magnitudes in dB
// scaled so that a full-scale sine on a bin reads 0 dB; silence reads -140 dB.
//
// Built and run on the editor's thread. Making an analyzer plans its FFT (never do that
// on the audio thread); tap_spectrum only executes the plan and allocates nothing.
#include <complex>
#include <cstddef>
#include <memory>
#include <vector>

#include "engine/dsp/fftw_memory.hpp"
#include "engine/dsp/tap.hpp"

namespace brovane {

// Larger requests are served at this size.
inline constexpr std::size_t kMaxSpectrumSize = std::size_t{1} << 24;
inline constexpr float kSpectrumFloorDb = -140.0f;

struct SpectrumAnalyzer {
  SpectrumAnalyzer() = default;
  SpectrumAnalyzer(SpectrumAnalyzer&&) noexcept = default;
  SpectrumAnalyzer& operator=(SpectrumAnalyzer&&) noexcept = default;
  ~SpectrumAnalyzer() = default;

  std::vector<float> window;  // N values
  std::vector<float> time;    // N values
  // N values: the windowed samples, transformed out of place into `bins` (FFTW's
  // in-place transform would take a scratch buffer from the heap on every run).
  FftwfArray<std::complex<float>> input;
  FftwfArray<std::complex<float>> bins;  // N values, the spectrum
  std::vector<float> out;                // N/2 values, dB
  FftwfPlan plan;                        // forward, size N
  std::size_t size = 0;                  // N
};

// Makes FFTW's planners (single and double precision) thread-safe, once per process. Every module that plans FFTW
// transforms calls it before its first plan; spectrum_analyzer_new does.
void fftw_planner_thread_safe_once();

// N = the smallest power of two not below `size` (1 for 0 or 1, at most
// kMaxSpectrumSize); `out` starts at -140 everywhere.
SpectrumAnalyzer spectrum_analyzer_new(std::size_t size);

// Reads the newest N values of `ring` (zeros where it was never written) and
// recomputes `out`. An analyzer without a plan leaves `out` as it is.
void tap_spectrum(SpectrumAnalyzer& analyzer, const MeterRing& ring);

}  // namespace brovane
