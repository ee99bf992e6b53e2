#pragma once
// Resonance suppressor: a short-time Fourier processor that finds the frequencies that
// ring or stick out of the sound and pulls only those down. The input is cut into
// periodic-Hann frames of N samples at 75 % overlap (hop H = N / 4); both channels of a
// frame travel in one complex transform (channel A as the real part, channel B as the
// imaginary part), each channel's smoothed power spectrum is analysed for a cut per bin,
// the bins are scaled by their gains, and the frames are windowed again and overlap-added.
// Every sample leaves exactly N samples later.
//
// Channels: linked mode (stereo 0) carries left and right and gives both one cut from
// their mean power; the other modes carry mid and side, analysed each on its own (1),
// mid only (2) or side only (3).
#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/voice/resonance/resonance_analysis.hpp"
#include "engine/devices/voice/resonance/resonance_bands.hpp"
#include "engine/devices/voice/resonance/resonance_fft.hpp"
#include "engine/devices/voice/resonance/resonance_settings.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"

namespace brovane {

// N = 1024, or 2048 above this rate.
inline constexpr float kResonanceLargeFrameRate = 60000.0f;

// Meter lanes (8192-value rings written directly): 0 every input sample as mono, 1 every
// output sample as mono, 2 per frame the 128 display bands' cuts in dB. Level slots:
// 0 the last frame's largest cut, 1 half the sample rate, 2 N, 3 1 once a frame ran.
// The tap's point rate is the frame rate.
enum ResonanceLane : std::size_t { kResonanceInputLane, kResonanceOutputLane, kResonanceBandLane };
enum ResonanceSlot : std::size_t {
  kResonanceCutSlot,
  kResonanceNyquistSlot,
  kResonanceSizeSlot,
  kResonanceRunningSlot,
};

enum class ResonanceStereo : std::uint8_t { Linked, MidSide, MidOnly, SideOnly };

struct ResonanceSuppressor {
  MeterTapWriter meter = meter_tap_new(0, 3);
  std::span<const ParamSpec> rows = resonance_rows();
  ResonanceFft fft;

  std::uint32_t size = 0;  // N
  std::uint32_t hop = 0;   // H
  std::uint32_t fill = 0;  // samples in the input FIFOs
  std::vector<float> window;
  std::array<std::vector<float>, 2> input;        // FIFOs, N each
  std::array<std::vector<float>, 2> output;       // the first H are read
  std::array<std::vector<float>, 2> accumulator;  // overlap-add, N each
  std::array<std::vector<float>, 2> power;        // channels A and B, B bins, >= 1e-24
  std::array<std::vector<float>, 2> cut;          // applied cut in dB, channels A and B
  std::array<std::vector<float>, 2> gain;         // this frame's bin gains
  std::vector<float> mono;                        // lane scratch, H values
  ResonanceAnalysis analysis;
  ResonanceBands bands{};
  std::array<float, kResonanceBands> band_cuts{};

  float sample_rate = 48000.0f;
  float smoothed_gain = 1.0f;
  float gain_coeff = 0.002f;  // 20 ms
  float depth_db = 6.0f;
  float sharpness = 0.6f;
  float threshold_db = 5.0f;
  float low_hz = 200.0f;
  float high_hz = 16000.0f;
  float attack_ms = 5.0f;
  float release_ms = 120.0f;
  float attack_coeff = 1.0f;
  float release_coeff = 1.0f;
  float spectrum_coeff = 1.0f;
  float mix = 1.0f;
  float output_gain = 1.0f;
  bool delta = false;
  ResonanceStereo stereo = ResonanceStereo::Linked;

  // Prepared for 48000 Hz with every parameter at its default.
  ResonanceSuppressor();
  ResonanceSuppressor(const ResonanceSuppressor&) = delete;
  ResonanceSuppressor& operator=(const ResonanceSuppressor&) = delete;
  ResonanceSuppressor(ResonanceSuppressor&&) noexcept = default;
  ResonanceSuppressor& operator=(ResonanceSuppressor&&) noexcept = default;
};

// Sizes, plans, tables and meters for the rate, then reset. Plans and allocates: call it
// where the processor is built, never on the audio thread.
void resonance_prepare(ResonanceSuppressor& r, float sample_rate);

// Reads the whole map (missing keys take the row defaults).
void resonance_set_params(ResonanceSuppressor& r, const ParamMap& params);

// Silence in every buffer, the spectra and cuts cleared, the output gain at its target.
void resonance_reset(ResonanceSuppressor& r);

// In place over the common length of both buffers, N samples late.
void resonance_process(ResonanceSuppressor& r, std::span<float> left, std::span<float> right);

// N samples.
inline std::uint32_t resonance_latency(const ResonanceSuppressor& r) { return r.size; }

}  // namespace brovane
