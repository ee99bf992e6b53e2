#pragma once
// Retro lo-fi effect: generated noise (crackle, hiss or hum) is added to the input, which
// then runs through a wow-and-flutter delay, a soft drive at twice the rate, a bit
// crusher with sample-and-hold, a short four-line room, a tape stage (drive, head bump,
// top loss, random dropouts) and a master tone filter; the result is mixed with the dry
// input delayed by the same fixed 6 ms.
//
// Blocks are walked in runs of 32 frames (the tone glides and the tone and tape filters
// are redesigned at most once per run) and each run in passes: the sequential control
// work (glides, random draws, noise, drift, dropouts), then the delay reads, the drive
// curve, the room, the tape curve and the output mix over whole runs, with the filter
// recursions in between (both channels in vector lanes).
#include <array>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <span>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/colour/retro/retro_random.hpp"
#include "engine/devices/colour/retro/retro_settings.hpp"
#include "engine/dsp/biquad_lanes.hpp"
#include "engine/dsp/control_runs.hpp"
#include "engine/dsp/param_smoother.hpp"
#include "engine/dsp/stereo_oversampler.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

// The per-frame glides, in this order in `glides` (four to a vector).
enum RetroGlide : std::size_t {
  kRetroNoise = 0,
  kRetroWobble,
  kRetroDistort,
  kRetroDigital,
  kRetroSpace,
  kRetroMagnetic,
  kRetroMix,
  kRetroOutput,
  kRetroBits,
  kRetroRate,
  kRetroGate,
  kRetroGlides,  // the count (one lane of the last vector rests)
};

inline constexpr std::size_t kRetroRoomLines = 4;

// Per-piece working arrays (at most one run of frames).
struct RetroScratch {
  static constexpr std::size_t kFrames = kControlRun;
  alignas(16) std::array<std::array<float, kFrames>, kRetroGlides> glide{};
  alignas(16) std::array<float, kFrames> noise_l{}, noise_r{};
  alignas(16) std::array<float, kFrames> wow{}, flutter{}, drift{}, delay{};
  alignas(16) std::array<float, kFrames> dropout{};
  alignas(16) std::array<float, kFrames> wet_l{}, wet_r{}, dry_l{}, dry_r{};
  alignas(16) std::array<float, kFrames> mid{};
  alignas(16) std::array<float, kFrames> meter{};  // values for a short meter lane
  alignas(16) std::array<float, 4 * kFrames> pairs{};  // two sub-sample pairs per frame
};

// Meter: short lanes 0 the pitch readout in cents (hold-latest), 1 |left noise| (peak),
// 2 the dropout depth (peak); long lane 3 the output mid signal. Level slots after each
// block: 0 the pitch readout, 1 the dropout gain, 2 the largest |left noise|, 3 the
// largest |input|, 4 the largest |output|.
struct Retro {
  MeterTapWriter meter = meter_tap_new(3, 1, {{1, 1.0f}});  // no dropout
  std::span<const ParamSpec> rows = retro_rows();
  std::array<ParamSmoother, 12> glides{};
  ParamSmoother tone{};  // stepped once per run

  // Delay memory: wobble left, wobble right, dry left, dry right (empty until prepared).
  std::array<std::vector<float>, 4> memory{};
  std::uint32_t mask = 0;
  std::uint32_t position = 0;

  std::array<std::vector<float>, kRetroRoomLines> room{};
  std::array<std::uint32_t, kRetroRoomLines> room_position{};
  simd::f32x4 room_damping = simd::splat(0.0f);  // one lane per line
  std::uint32_t chunk = kControlRun;             // longest piece the block passes may take

  XorShift32 random{};

  // Wobble.
  float wow_phase = 0.0f;
  float flutter_phase = 0.0f;
  float drift_target = 0.0f;
  std::uint32_t drift_countdown = 0;
  float drift1 = 0.0f;
  float drift2 = 0.0f;
  float previous_delay = 0.0f;
  float pitch = 0.0f;

  // Noise.
  float hum_phase = 0.0f;
  float click = 0.0f;
  float click_gain_l = 1.0f;
  float click_gain_r = 1.0f;
  BiquadLanes crackle{};  // lanes: band-pass left, band-pass right, low-pass left, low-pass right
  BiquadLanes hiss_hp{}, hiss_shelf{};  // left and right in lanes 0 and 1

  StereoOversampler os{};

  // Digital.
  float hold_phase = 0.0f;
  float held_l = 0.0f;
  float held_r = 0.0f;

  // Magnetic.
  std::uint32_t dropout_countdown = 0;
  float dropout_target = 1.0f;
  float dropout_gain = 1.0f;
  BiquadLanes bump{}, top{};

  // Tone.
  BiquadLanes tone_lp{}, tone_hp{};
  float last_tone = std::numeric_limits<float>::quiet_NaN();      // the designed values;
  float last_magnetic = std::numeric_limits<float>::quiet_NaN();  // not a number: unknown
  bool lp_active = false;
  bool hp_active = false;

  std::uint8_t noise_type = 0;
  float wobble_rate = 0.6f;
  std::uint32_t latency = 288;
  float sample_rate = 48000.0f;

  // Constants of the rate.
  float room_h = 0.0f;
  float drift_coeff = 0.0f;
  float dropout_coeff = 0.0f;

  ControlRuns runs{};
  RetroScratch scratch{};

  Retro();
  Retro(const Retro&) = delete;
  Retro& operator=(const Retro&) = delete;
  Retro(Retro&&) noexcept = default;
  Retro& operator=(Retro&&) noexcept = default;
};

// Allocates the memories (main thread) and redesigns every filter.
void retro_prepare(Retro& r, float sample_rate);
void retro_set(Retro& r, const RetroSettings& s);
void retro_set_params(Retro& r, const ParamMap& params);
// Clears the memories, the room, every filter state, the held values and the click, and
// ends a dropout; glides, phases, drift, positions and the random state are kept.
void retro_reset(Retro& r);
// In place over the shorter of the two blocks; before prepare, nothing happens.
void retro_process(Retro& r, std::span<float> left, std::span<float> right,
                   const ProcessContext& context);
// round(0.006 x rate).
std::uint32_t retro_latency(const Retro& r);
// The tone filters for tone t (-1 darkest, +1 thinnest).
void retro_set_tone(Retro& r, float t);

}  // namespace brovane
