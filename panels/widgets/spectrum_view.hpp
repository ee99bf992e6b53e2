#pragma once
// The live spectrum behind a panel's curves: the newest samples of a meter lane through
// the spectrum reader, mapped onto n display bins spread logarithmically over a
// frequency axis, tilted (0 dB at 1 kHz), with attack and release smoothing. A lane
// whose write count stops changing is analysed for 0.15 s more, then its bins sink to
// -140 dB at 26 dB per second.
//
// Editor thread only. No allocation per frame unless n changes.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/dsp/spectrum.hpp"
#include "panels/kit/graph.hpp"

namespace brovane {

inline constexpr float kSpectrumStaleAfter = 0.15f;   // seconds without new samples
inline constexpr float kSpectrumRelease = 26.0f;      // dB per second
inline constexpr float kSpectrumAttack = 30.0f;       // attack weight per second

// One analysed signal: the analyzer with the display state kept between frames.
struct SpectrumDisplay {
  SpectrumAnalyzer analyzer;
  std::vector<float> bins;            // display bins in dB (empty at first)
  std::vector<float> powers;          // the analysed bins as powers (working memory)
  std::vector<double> prefix;         // running sums of `powers` (working memory)
  std::uint64_t last_write_count = 0;  // the lane's write count at the last frame
  float stale_time = 0.0f;             // seconds since the write count last changed
};

// An analyzer of `fft_size` points (a power of two; the editor uses 8192).
SpectrumDisplay spectrum_display_new(std::size_t fft_size);

// The spectrum S (K = N / 2 values in dB, bin width w Hz) at display frequency f: within
// a semitone either side, the mean power of the FFT bins; where that band is narrower
// than 1.5 bins (low frequencies), S interpolated linearly at f / w.
float spectrum_band_db(std::span<const float> s, float f, float w);

// Refreshes and smooths the display bins for this frame and returns them (n values,
// owned by `display`). dt is the frame time in seconds, tilt in dB per octave.
std::span<const float> spectrum_view(SpectrumDisplay& display, const MeterRing& lane, float sample_rate,
                                     const FreqAxis& axis, std::size_t n, float dt, float tilt);

}  // namespace brovane
