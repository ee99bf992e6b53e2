#pragma once
// Kesh's playing profiles turn notes into voices. This file holds what both share (the
// settings they read, the context of one event, zone choice, velocity shaping with
// humanize, linked release and noise sounds) and the generic profile: one voice set per
// note, a retriggered key fades its previous sound, note-off releases it.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "engine/devices/sampled/player/voice.hpp"

namespace brovane::sampled {

// The parameter values in the form the profiles read.
struct PlayerSettings {
  float release_ms = 120.0f;
  float slide_ms = 0.0f;
  float release_noise = 0.5f;
  float fret_noise = 0.4f;
  float humanize = 0.0f;
  float vel_curve = 0.0f;
  std::uint8_t string_lock = 0;
  bool legato = true;
  bool chan_strings = false;
};

// What a profile works with for one event.
struct ProfileContext {
  const LoadedInstrument& instrument;
  VoiceBank& voices;
  const PlayerSettings& settings;
  std::uint32_t& random;
  std::size_t articulation = 0;  // note_off replaces it for the duration of a trigger
  std::uint64_t clock = 0;       // frames the player has processed, up to the event
};

inline constexpr std::uint32_t kRandomSeed = 0x2545F491u;

struct ShapedVelocity {
  float velocity = 64.0f;
  float gain = 1.0f;
  std::uint32_t delay = 0;
  float cents = 0.0f;
};

// The cheapest zone of an articulation for a key (string and from-note optional).
std::optional<std::size_t> pick_zone(const LoadedInstrument& inst, std::size_t articulation, std::uint8_t key,
                                     std::optional<std::uint8_t> string, std::optional<std::uint8_t> from_note);

// The velocity curve and, with humanize, its random draws (timing ones when asked).
ShapedVelocity shape_velocity(ProfileContext& ctx, std::uint8_t velocity, bool with_timing);

// A played note's request: that zone at the shaped velocity, gain, delay and cents, offset
// and attack 0, ended by its own key.
NoteRequest shaped_note(std::size_t articulation, std::size_t zone, const ShapedVelocity& sv, std::uint8_t key,
                        std::int8_t string);

// One draw of the xorshift generator in [0, 1).
float humanize_draw(std::uint32_t& state);

// Starts the linked release (release set) or noise sounds of the context articulation;
// answers how many voices started.
std::size_t trigger_zones(ProfileContext& ctx, bool release, TriggerOn on, std::uint8_t note,
                          std::optional<std::uint8_t> string, float velocity, float gain);

// Whether a voice sounds this key for the playing instrument.
inline bool voice_belongs_to(const SampledVoice& v, std::uint8_t key) {
  return v.active && !v.old && v.trigger_key == key;
}

void generic_note_on(ProfileContext& ctx, std::uint8_t channel, std::uint8_t key, std::uint8_t velocity);
void generic_note_off(ProfileContext& ctx, std::uint8_t channel, std::uint8_t key);

}  // namespace brovane::sampled
