#pragma once
// Kesh's voices: one note of a loaded instrument, one or two velocity layers of a zone
// through their round robins, at a pitch step, with an attack, an exponential release, a
// linear fade for stealing and a start delay. The bank is fixed in size: starting and
// rendering never allocate.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/devices/sampled/load/loaded_instrument.hpp"

namespace brovane::sampled {

inline constexpr std::size_t kVoiceCount = 64;
inline constexpr std::size_t kRoundRobinCounters = 4096;
inline constexpr std::uint8_t kNoKey = 0xFF;

// Fade times in seconds.
inline constexpr float kStealFade = 0.005f;
inline constexpr float kPluckFade = 0.008f;
inline constexpr float kLegatoFade = 0.010f;
inline constexpr float kSwapFade = 0.012f;
inline constexpr float kRetriggerFade = 0.025f;

struct SampledVoice {
  float gain_a = 1.0f;
  float gain_b = 0.0f;
  double position = 0.0;
  double step = 1.0;
  double target_step = 1.0;
  double glide = 1.0;
  std::uint64_t stamp = 0;
  std::uint16_t layer_a = 0;
  std::uint16_t layer_b = 0;
  std::uint16_t rr_a = 0;
  std::uint16_t rr_b = 0;
  float note_gain = 1.0f;
  float envelope = 1.0f;
  float attack_step = 0.0f;
  float release_factor = 1.0f;
  float fade = 1.0f;
  float fade_rate = 0.0f;
  std::uint32_t delay = 0;
  float level = 0.0f;
  std::uint16_t articulation = 0;
  std::uint16_t zone = 0;
  std::uint8_t layer_count = 0;
  std::uint8_t note = 0;
  std::uint8_t trigger_key = kNoKey;
  std::int8_t string = -1;
  ArticulationKind kind = ArticulationKind::sustain;
  bool active = false;
  bool old = false;
  bool held = false;
  bool releasing = false;
};

struct VoiceBank {
  std::array<SampledVoice, kVoiceCount> voices{};
  std::array<std::uint16_t, kRoundRobinCounters> rr_counters{};
  std::uint64_t stamp_counter = 0;
  float sample_rate = 48000.0f;
};

struct NoteRequest {
  std::size_t articulation = 0;
  std::size_t zone = 0;
  float velocity = 64.0f;  // 1..127 after the profile's curve
  float gain = 1.0f;
  float offset_ms = 0.0f;
  float attack_ms = 0.0f;
  std::uint32_t delay = 0;  // frames
  float cents = 0.0f;
  std::uint8_t key = 60;
  std::uint8_t trigger_key = kNoKey;
  std::int8_t string = -1;
};

// Oneshot, release and noise voices play once to their end, never loop and take no release.
inline bool one_shot_like(ArticulationKind k) {
  return k == ArticulationKind::oneshot || k == ArticulationKind::release || k == ArticulationKind::noise;
}
inline bool one_shot_like(const SampledVoice& v) { return one_shot_like(v.kind); }

// The voice started, or none when the articulation or zone is out of range or has no layer.
std::optional<std::size_t> sampled_voice_start(VoiceBank& bank, const LoadedInstrument& inst, const NoteRequest& r);

// Adds voice `index` over n frames to left and right (not cleared here) and moves it on.
// output_gains weigh the instrument's two outputs.
void sampled_voice_render(VoiceBank& bank, std::size_t index, const LoadedInstrument& inst,
                          const std::array<float, 2>& output_gains, float* left, float* right, std::size_t n);

// Linear fade to silence over `seconds`, unless the voice already fades faster; clears held.
void voice_fade(SampledVoice& v, float seconds, float sample_rate);
// Starts the 60 dB release over max(release_ms, 1) ms (not for one-shot-like voices nor
// twice); clears held in any case.
void voice_release(SampledVoice& v, float release_ms, float sample_rate);

// Every voice idle, at once.
void voice_bank_silence(VoiceBank& bank);

}  // namespace brovane::sampled
