#pragma once
// The twelve scales and the chord tool's key: reading, writing, re-keying for another
// scale and the key's pitch set.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/devices/tamrisk/theory/notes.hpp"
#include "engine/or_message.hpp"

namespace brovane::tamrisk {

struct Scale {
  std::string_view id;
  std::string_view name;
  std::array<std::uint8_t, 7> step_table{};
  std::uint8_t count = 0;

  std::span<const std::uint8_t> steps() const { return {step_table.data(), count}; }
  bool has_step(int semitones) const;
  // Has the minor third and not the major one.
  bool minor_type() const { return has_step(3) && !has_step(4); }
};

inline constexpr std::size_t kScaleCount = 12;
extern const std::array<Scale, kScaleCount> SCALES;

// A scale index clamped into the table.
const Scale& scale_at(std::uint64_t index);

struct Key {
  std::uint64_t scale = 0;
  NoteName tonic;
  friend bool operator==(const Key&, const Key&) = default;
};

// "A minor", "F# dorian", "Eb" (major), "Am", "C# min".
OrMessage<Key> parse_key(std::string_view text);
// "A minor", "Eb major pentatonic".
std::string key_text(const Key& key);
// The scale of `scale_from` on the tonic of `key`, moved to the relative major or minor
// when the two scales differ in character.
Key relative_key(const Key& scale_from, const Key& key);
// Bit p set for every pitch class p of the key.
std::uint16_t key_pitch_set(const Key& key);
// 12-bit set of a scale built on a pitch class.
std::uint16_t scale_pitch_set(std::uint64_t scale, int tonic_pitch_class);
// Scale ids and aliases, any case, "_" for a blank; the empty text is major.
std::optional<std::uint64_t> parse_scale_name(std::string_view text);

constexpr bool set_has(std::uint16_t set, int pitch_class) { return (set >> mod12(pitch_class)) & 1u; }

}  // namespace brovane::tamrisk
