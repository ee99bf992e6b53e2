#pragma once
// Kesh's fretted profile: a string for each note from the hand position and a bias to
// low frets, every string monophonic, overlapping notes on one string as hammer-ons,
// pull-offs and slides (recorded, glided or restarted without the pluck), fret noise when
// the hand jumps and release noise when a string is let go. Fixed in size.
#include <array>
#include <cstdint>

#include "engine/devices/sampled/player/profile.hpp"

namespace brovane::sampled {

inline constexpr std::size_t kHeldPerString = 4;
inline constexpr std::uint16_t kNoVoice = 0xFFFF;

struct StringSlot {
  std::uint64_t stamp = 0;
  std::array<std::array<std::uint8_t, 2>, kHeldPerString> held_notes{};  // (note, velocity), oldest first
  std::uint16_t voice = kNoVoice;
  std::uint16_t articulation = 0;
  std::uint8_t note = kNoKey;
  std::uint8_t velocity = 0;
  std::uint8_t held_count = 0;
  bool held = false;
};

struct FrettedProfile {
  std::array<StringSlot, kMaxStrings> strings{};
  std::uint64_t last_note_time = 0;  // 0 = none
  float hand = 3.0f;
};

void fretted_reset(FrettedProfile& p);
void fretted_note_on(FrettedProfile& p, ProfileContext& ctx, std::uint8_t channel, std::uint8_t key,
                     std::uint8_t velocity);
void fretted_note_off(FrettedProfile& p, ProfileContext& ctx, std::uint8_t channel, std::uint8_t key);
// The legato move of string s to key, shared by note-on and note-off.
void fretted_transition(FrettedProfile& p, ProfileContext& ctx, std::size_t s, std::uint8_t key,
                        std::uint8_t velocity);

// The voice string s sounds, when it is active, not old, carries the slot's stamp and has
// not started fading; else null.
SampledVoice* fretted_live_voice(FrettedProfile& p, VoiceBank& bank, std::size_t s);

}  // namespace brovane::sampled
