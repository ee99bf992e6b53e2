#pragma once
// The vocoder's eight carrier voices, kept as columns so that one vector holds the same
// oscillator of every voice.
#include <array>
#include <cstddef>
#include <cstdint>

namespace brovane {

inline constexpr std::size_t kCarrierVoices = 8;
inline constexpr std::size_t kMaxUnison = 5;
inline constexpr std::uint8_t kNoMidiNote = 255;

using VoiceColumn = std::array<float, kCarrierVoices>;

struct CarrierVoices {
  alignas(32) VoiceColumn target_pitch{};
  alignas(32) VoiceColumn glided_pitch{};
  alignas(32) VoiceColumn level{};
  alignas(32) VoiceColumn target_level{};
  // Unison oscillators: phase in cycles [0, 1), increment in cycles per sample (<= 0.45)
  // and its reciprocal, for oscillator j of voice k at [j][k].
  alignas(32) std::array<VoiceColumn, kMaxUnison> phase{};
  alignas(32) std::array<VoiceColumn, kMaxUnison> increment{};
  alignas(32) std::array<VoiceColumn, kMaxUnison> inv_increment{};
  std::array<std::uint32_t, kCarrierVoices> note_on{};  // counter value at the last note on
  std::array<std::uint8_t, kCarrierVoices> midi_note{kNoMidiNote, kNoMidiNote, kNoMidiNote,
                                                     kNoMidiNote, kNoMidiNote, kNoMidiNote,
                                                     kNoMidiNote, kNoMidiNote};
};

// The voice with the smallest note-on count (the first on ties).
std::size_t oldest_voice(const CarrierVoices& v);

}  // namespace brovane
