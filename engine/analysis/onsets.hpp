#pragma once
// Where sounds begin: peaks of the log-compressed spectral flux, each placed at the start
// of the 32-sample block whose difference energy rises most. Pure functions in 32-bit
// floats; they run off the audio thread.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace brovane::analysis {

// Magnitudes of bins 0 .. n/2 per frame, frames one after the other (written once, so
// never zero-filled first).
struct Spectrogram {
  std::unique_ptr<float[]> magnitudes;
  std::size_t frame_count = 0;
  std::size_t size = 0;  // frame size n
  std::size_t hop = 0;
  std::size_t bins() const { return size / 2 + 1; }
  const float* frame(std::size_t j) const { return magnitudes.get() + j * bins(); }
};

// Periodic Hann window, one forward real FFT of size n per frame (planned once per call), no
// normalisation; frames start every `hop` samples while they fit.
Spectrogram stft_magnitudes(std::span<const float> samples, std::size_t n, std::size_t hop);

// Onsets in the order found (ascending at rates of 21334 Hz and above).
std::vector<std::uint64_t> detect_onsets(std::span<const float> samples, float rate, float sensitivity);

}  // namespace brovane::analysis
