#pragma once
// Half-time and stutter: a tempo-synced rhythm effect. The song is cut into windows of
// `length_beats` on the beat grid; in the windows the eight-step pattern selects, the
// signal is replaced by a re-read of the window's own recent audio: at half speed (an
// octave down), as its first slice repeated (stutter), as slices played backwards
// (reverse), or slowing to a halt (tape stop). Every jump of the read head crossfades
// from the old head with equal power. It keeps six seconds of history, adds no latency,
// follows the host's transport and runs on its own beat clock while the transport stops.
//
// The record and its free functions serve any device that embeds the effect;
// HalftimeProcessor is the registry's processor around one record.
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>

#include "engine/builtin_spec.hpp"
#include "engine/devices/voice/halftime/halftime_history.hpp"
#include "engine/devices/voice/halftime/halftime_settings.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

// Frames per internal pass; blocks of any length are processed in chunks of this size.
inline constexpr std::size_t kHalftimeChunk = 128;

// No window in force: the next frame starts one.
inline constexpr std::int64_t kNoWindow = std::numeric_limits<std::int64_t>::min();

// Meter lanes: 0 input peak, 1 output peak. Level slots, from the last frame of a block:
enum HalftimeSlot : std::size_t {
  kHalftimeWindowPosSlot,   // place within the window in force, 0..1
  kHalftimeHeadSlot,        // read head against the window: (head - start) / length
  kHalftimeStepSlot,        // the window's step in the pattern, index AND 7
  kHalftimeWetSlot,         // wet level
  kHalftimeSecondsSlot,     // window length in seconds
  kHalftimeShortenedSlot,   // 1 when the window had to be shortened to fit the history
};

// Working arrays for one chunk. They hold no state between calls.
struct HalftimeScratch {
  alignas(16) std::array<float, kHalftimeChunk> in_l{};   // the input as kept in the history
  alignas(16) std::array<float, kHalftimeChunk> in_r{};
  alignas(16) std::array<float, kHalftimeChunk> wet_l{};  // the heads' output
  alignas(16) std::array<float, kHalftimeChunk> wet_r{};
  alignas(16) std::array<float, kHalftimeChunk> level{};  // wet level per frame
  alignas(16) std::array<float, kHalftimeChunk> peak{};
  std::array<double, kHalftimeChunk> beat{};              // the beat clock at each frame
};

// The head that plays out during a crossfade.
struct HalftimeFadeHead {
  double position = 0.0;
  double speed = 0.0;  // samples per sample
  float gain = 0.0f;
};

struct HalfTime {
  MeterTapWriter meter = meter_tap_new(2, 0);
  std::span<const ParamSpec> rows = halftime_rows();
  HalftimeHistory history;

  double length_beats = 4.0;
  double slice_beats = 0.25;
  std::int64_t window = kNoWindow;  // index of the window in force
  double window_start = 0.0;        // absolute sample index
  double window_length = 1.0;       // samples, the read heads' span
  std::int64_t slice = 0;
  double free_beat = 0.0;           // the beat clock while the transport stops
  std::int64_t expected_position = -1;
  double last_beat = 0.0;           // beat position at the end of the last block
  HalftimeFadeHead fade;
  float wet = 1.0f;
  float wet_coeff = 0.0f;
  float sample_rate = 48000.0f;
  std::uint32_t pattern = 255;
  float mix = 1.0f;
  float smooth_ms = 4.0f;
  std::uint32_t fade_left = 0;
  std::uint32_t fade_length = 1;
  bool active = true;
  bool started = false;  // a window has begun since the last reset
  bool affected = true;  // the window in force is hit
  bool too_long = false;
  HalftimeMode mode = HalftimeMode::Halftime;
  HalftimeScratch scratch;

  // Prepared for 48000 Hz with every parameter at its default.
  HalfTime();
  // One writer per tap: a copy would share it.
  HalfTime(const HalfTime&) = delete;
  HalfTime& operator=(const HalfTime&) = delete;
  HalfTime(HalfTime&&) noexcept = default;
  HalfTime& operator=(HalfTime&&) noexcept = default;
};

// Allocates the history for the rate (call it off the audio thread), sets the meter
// decimation and the 5 ms wet coefficient, and forgets the history, the window and the
// transport tracking. The wet level stays.
void halftime_prepare(HalfTime& h, float sample_rate);

// Reads the whole map (missing keys take the row defaults); nothing else is recomputed.
void halftime_set_params(HalfTime& h, const ParamMap& params);

// Zeroes the history and forgets the window and the transport tracking.
void halftime_reset(HalfTime& h);

// Processes one block in place (the common length of left and right). Reads the
// context's playing flag, song position, tempo and tempo map.
void halftime_process(HalfTime& h, std::span<float> left, std::span<float> right,
                      const ProcessContext& context);

// The history at a fractional absolute sample position (see history_read).
StereoSample halftime_read(const HalfTime& h, double position);

// Crossfade length in samples for a fade time: max(trunc(ms x rate / 1000), 8).
std::uint32_t halftime_fade_samples(float smooth_ms, float sample_rate);

}  // namespace brovane
