#pragma once
// The voicing engine: one chord's tone table to MIDI notes, in a shape, near the
// register and the previous voicing, with a bass note. Fixed arrays only: the audio
// thread calls it for every chord it starts.
#include <array>
#include <cstdint>

#include "engine/devices/tamrisk/library/voicing_settings.hpp"
#include "engine/devices/tamrisk/theory/chords.hpp"

namespace brovane::tamrisk {

struct Voicing {
  static constexpr std::size_t kMaxNotes = 12;
  std::array<std::uint8_t, kMaxNotes> notes{};  // ascending
  std::uint8_t count = 0;
  std::uint8_t bass = 0;  // 0: none
  friend bool operator==(const Voicing&, const Voicing&) = default;
};

// The notes that sound: the bass and the chord notes, once each, ascending.
struct SoundingNotes {
  std::array<std::uint8_t, Voicing::kMaxNotes> notes{};
  std::uint8_t count = 0;
};

Voicing voice_chord(const ChordTones& tones, const VoicingSettings& settings, const Voicing& previous) noexcept;
SoundingNotes voicing_notes(const Voicing& voicing) noexcept;

}  // namespace brovane::tamrisk
