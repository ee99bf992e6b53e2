#pragma once
// Split-band de-esser. Each channel is split at `freq` into a low band (two low-pass
// sections) and a high band (two high-pass sections); a peak detector on the high band
// with fixed attack (0.5 ms) and release (40 ms) drives one gain reduction, which glides
// by a fixed factor per frame and is applied to the input minus the low band only.
//
// The record and its free functions serve any device that embeds a de-esser;
// DeEsserProcessor is the registry's processor around one record.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/devices/dynamics/deesser/deesser_settings.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"

namespace brovane {

// Frames per internal pass; blocks of any length are processed in chunks of this size.
inline constexpr std::size_t kDeEsserChunk = 128;

// Working arrays for one chunk. They hold no state between calls.
struct DeEsserScratch {
  alignas(16) std::array<float, kDeEsserChunk> low_l{};
  alignas(16) std::array<float, kDeEsserChunk> low_r{};
  alignas(16) std::array<float, kDeEsserChunk> high_l{};
  alignas(16) std::array<float, kDeEsserChunk> high_r{};
  alignas(16) std::array<float, kDeEsserChunk> envelope{};  // the detector peak, then its envelope
  alignas(16) std::array<float, kDeEsserChunk> reduction{};  // the target, then the glided reduction
  alignas(16) std::array<float, kDeEsserChunk> mid{};
};

// Section order: left low-pass 1, 2, right low-pass 1, 2, left high-pass 1, 2, right
// high-pass 1, 2.
using DeEsserSections = std::array<BiquadSection, 8>;

// Meter lanes: 0 the reduction in dB, 1 the detector envelope (linear), both short;
// 2 the input mid signal and 3 the output mid signal, long, one value per frame.
// Level slots: 0 the reduction at the end of the block, 1 the detector level in dB.
struct DeEsser {
  MeterTapWriter meter = meter_tap_new(2, 2, {{1, kTapRestDb}});
  std::span<const ParamSpec> rows = deesser_rows();
  DeEsserSections sections{};  // pass-through until the first deesser_set
  float sample_rate = 48000.0f;
  float threshold_db = -30.0f;
  float amount_db = 8.0f;
  float envelope = 0.0f;
  float reduction_db = 0.0f;
  std::uint32_t check_phase = 0;  // frames since the section states were last checked
  DeEsserScratch scratch;

  DeEsser() = default;
  // One writer per tap: a copy would share it.
  DeEsser(const DeEsser&) = delete;
  DeEsser& operator=(const DeEsser&) = delete;
  DeEsser(DeEsser&&) noexcept = default;
  DeEsser& operator=(DeEsser&&) noexcept = default;
};

// Stores the rate and sets the meter decimation; the filters wait for the next
// deesser_set.
void deesser_prepare(DeEsser& d, float sample_rate);

// Redesigns the eight sections at the stored rate (their states stay) and stores the
// threshold and amount.
void deesser_set(DeEsser& d, const DeEsserSettings& s);

// deesser_set with the settings read from a parameter map.
void deesser_set_params(DeEsser& d, const ParamMap& params);

// Clears the envelope, the reduction and every section state; settings and meters stay.
void deesser_reset(DeEsser& d);

// Processes one block in place (the common length of left and right).
void deesser_process(DeEsser& d, std::span<float> left, std::span<float> right);

}  // namespace brovane
