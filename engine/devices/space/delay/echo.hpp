#pragma once
// Styled stereo echo: digital, tape, analog, three-head space echo and ping-pong. Four
// lines share one write position; each line's read value passes the loop filters (high
// cut, low cut, the style's tone) and the saturation before it recirculates. Repeats can
// swing (feel), wobble (wow and flutter), duck under the dry signal and spread in width.
//
// The record and its free functions serve any device that embeds an echo;
// EchoProcessor is the registry's processor around one record.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/devices/space/delay/echo_kernels.hpp"
#include "engine/devices/space/delay/echo_settings.hpp"
#include "engine/devices/modulation/smoothed_param.hpp"
#include "engine/devices/space/space_ducking.hpp"
#include "engine/dsp/biquad_lanes.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/param_map.hpp"
#include "engine/processor.hpp"

namespace brovane {

// Frames per internal pass; blocks of any length are processed in chunks of this size.
inline constexpr std::size_t kEchoChunk = 128;

// Lanes of the loop filters, one per line.
enum EchoLine : int { kLeftMain = 0, kLeftSecond = 1, kRightMain = 2, kRightSecond = 3 };

// The smoothed values, in their order.
enum EchoSmoothed : std::size_t {
  kEchoFeedback = 0,
  kEchoMix,
  kEchoFeel,
  kEchoSaturation,
  kEchoWobble,
  kEchoDuck,
  kEchoWidth,
  kEchoSmoothedCount,
};

// Working arrays for one chunk. They hold no state between calls, save the settled
// smoothed runs that Echo::held counts.
struct EchoScratch {
  alignas(16) std::array<std::array<float, kEchoChunk>, kEchoSmoothedCount> smoothed{};
  alignas(16) std::array<float, kEchoChunk> wow{};      // wow phase per frame
  alignas(16) std::array<float, kEchoChunk> flutter{};  // flutter phase per frame
  alignas(16) std::array<float, kEchoChunk> wobble{};   // offset in samples per frame
  alignas(16) std::array<float, kEchoChunk> drive{};    // saturation drive k
  alignas(16) std::array<float, kEchoChunk> inv_drive{};  // 1 / k
  alignas(16) std::array<float, kEchoChunk> wet_l{};
  alignas(16) std::array<float, kEchoChunk> wet_r{};
  alignas(16) std::array<float, kEchoChunk> detector{};  // max(|inL|, |inR|)
  alignas(16) std::array<float, kEchoChunk> work{};      // ducking envelope, then target
  alignas(16) std::array<float, kEchoChunk> gain{};      // ducking gain
  alignas(16) std::array<float, kEchoChunk> wet_peak{};
  alignas(16) std::array<float, kEchoChunk> delay{};        // present delay per frame
  alignas(16) std::array<float, kEchoChunk> fade_weight{};  // crossfade weight, 1 = none
  kernels::EchoReadPoints points{};
  alignas(16) std::array<float, 4 * kEchoChunk> reads{};  // the lines' reads, frame by frame
};

// Meter lanes: 0 input peak, 1 wet peak (after ducking and width). Slots after each
// block: 0 the present delay in seconds, 1 the duck reduction in dB, 2 the wow phase,
// 3 the present feel fraction.
struct Echo {
  // The four lines interleaved frame by frame (line k of frame j at lines[4 j + k], in
  // EchoLine order); empty until prepared.
  std::vector<float> lines;
  MeterTapWriter meter = meter_tap_new(2, 0);
  std::span<const ParamSpec> rows = echo_rows();
  std::array<SmoothedParam, kEchoSmoothedCount> smoothed{};
  // Frames at the start of each smoothed run that hold its settled value (0: unknown).
  std::array<std::size_t, kEchoSmoothedCount> held{};
  std::size_t write = 0;
  std::uint32_t style = 0;
  std::uint32_t heads = 6;
  BiquadLanes high_pass;  // loop filters, one lane per line
  BiquadLanes low_pass;
  BiquadLanes tone;
  SpaceDucker ducker;
  float sample_rate = 48000.0f;
  float delay = 0.0f;  // present delay in samples; 0 = take the next target at once
  float glide = 0.0005f;
  float previous_delay = 0.0f;  // crossfade source
  float fade = 1.0f;            // crossfade progress; 1 = none running
  float fade_step = 0.001f;
  float time_ms = 350.0f;
  float sync = 0.0f;
  float tone_hz = 0.0f;  // 0 = tone filters off
  float wow_phase = 0.0f;
  float flutter_phase = 0.0f;
  bool ping_pong = false;
  EchoScratch scratch;

  Echo() = default;
  // One writer per tap: a copy would share it.
  Echo(const Echo&) = delete;
  Echo& operator=(const Echo&) = delete;
  Echo(Echo&&) noexcept = default;
  Echo& operator=(Echo&&) noexcept = default;
};

// A new echo: nothing allocated, audio passes untouched until echo_prepare.
std::unique_ptr<Echo> echo_new();

// Allocates the lines (4.5 s each, zeroed) and sets the rate's coefficients. The present
// delay, the smoothed values and the loop filter designs stay: send the map again.
void echo_prepare(Echo& e, float sample_rate);

// Applies the settings: smoothed targets (taken at once the first time), style, heads,
// ping-pong, and the loop filters designed at the stored rate.
void echo_set(Echo& e, const EchoSettings& s);

// echo_set with the settings read from a parameter map (missing keys: defaults).
void echo_set_params(Echo& e, const ParamMap& params);

// Silences the lines and filters; the next block takes its delay at once.
void echo_reset(Echo& e);

// Processes one block in place (the common length of left and right). Before
// echo_prepare the audio passes untouched. Reads the context's tempo only.
void echo_process(Echo& e, std::span<float> left, std::span<float> right,
                  const ProcessContext& context);

}  // namespace brovane
