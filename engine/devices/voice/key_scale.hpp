#pragma once
// The key and scale vocabulary of the voice devices and their panels: the scale and
// voice-range tables, note states, and the readers that turn a parameter map (and the
// project's key and scale) into a root, a scale index, a twelve-note mask and the mix
// mode's look-ahead. Nothing here allocates.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/param_map.hpp"

namespace brovane {

struct ScaleRow {
  std::string_view id;
  std::string_view label;
  std::span<const std::uint8_t> intervals;  // pitch classes up from the key; empty for custom
};

inline constexpr int kScaleCount = 14;
inline constexpr int kChromaticScale = 2;
inline constexpr int kCustomScale = 13;
extern const std::array<ScaleRow, kScaleCount> SCALES;

struct VoiceRange {
  std::string_view id;
  std::string_view label;
  float lowest_hz;
  float highest_hz;
  float lookahead_ms;  // of the mix mode
};

inline constexpr int kVoiceRangeCount = 4;
inline constexpr int kMidVoice = 1;
extern const std::array<VoiceRange, kVoiceRangeCount> VOICE_RANGES;

// One pitch class of a note mask.
enum class NoteState : std::uint8_t {
  Off = 0,     // never a target
  On = 1,      // a target
  Bypass = 2,  // sung near it, a note is left as sung
};

// C (index 0) to B (index 11).
using NoteMask = std::array<NoteState, 12>;

struct KeyScale {
  int key = 0;    // root pitch class 0..11
  int scale = 0;  // SCALES index 0..13
  bool operator==(const KeyScale&) const = default;
};

// The parameter ids of the custom scale's notes, C to B.
extern const std::array<std::string_view, 12> kNoteParamIds;

// A scale index from a name: blanks around it, letter case and spaces or hyphens for
// underscores do not matter; aliases such as "ionian", "aeolian" and "pentatonic" count.
std::optional<int> scale_from_name(std::string_view name);

// Engine side: the track's key and scale, or the project's (`_pkey`, `_pscale`) when the
// map follows the project and carries a project key of 0 or more.
KeyScale resolve_key_scale(const ParamMap& params);

// The mask of a scale on a key; the custom scale reads the note_* states whatever the key.
NoteMask scale_mask(int key, int scale, const ParamMap& params);

// Panel side: the key and scale from the map, or from the project's texts when following.
KeyScale parse_key_scale(const ParamMap& params, std::string_view project_key,
                         std::string_view project_scale);

// scale_mask of parse_key_scale.
NoteMask read_note_mask(const ParamMap& params, std::string_view project_key,
                        std::string_view project_scale);

// The look-ahead of the mix mode in samples at `sample_rate` (0 in live mode).
std::uint64_t lookahead_samples(const ParamMap& params, float sample_rate);

// A choice read from the map: a missing key or NaN takes the default; rounded half away
// from zero, then clamped.
int read_choice(const ParamMap& params, std::string_view id, int fallback, int lo, int hi);

// The voice range index of the map (default mid).
int read_voice_range(const ParamMap& params);

}  // namespace brovane
