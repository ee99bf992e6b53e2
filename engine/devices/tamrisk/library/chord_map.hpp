#pragma once
// The chord each trigger plays: the chosen set in the tool's key, the user's custom
// chords in place, every chord at the chosen complexity, with the voicing kind to play
// it with.
#include <array>
#include <cstdint>
#include <string_view>

#include "engine/devices/tamrisk/library/chord_sets.hpp"
#include "engine/devices/tamrisk/library/tamrisk_state.hpp"
#include "engine/devices/tamrisk/library/voicing_settings.hpp"
#include "engine/param_map.hpp"

namespace brovane::tamrisk {

struct MapEntry {
  Chord chord;
  std::string_view group;  // "main", "rich", "colour", "rich colour"
  std::uint32_t index = 0;   // 0 .. 23
  std::uint32_t number = 0;  // 1-based within the group
  std::uint8_t kind = 0;     // VoicingKind number
};

struct ChordMap {
  static constexpr std::size_t kEntries = 24;
  std::array<MapEntry, kEntries> entries;
  const ChordSet* set = nullptr;
  Key key;
  VoicingSettings settings;
};

// Level 0 triads (power chords kept), 1 sevenths (a 6th dropped beside a 7th), 2 as
// written, 3 and 4 one and two tensions more.
Chord apply_complexity(const Chord& chord, const Key& key, int level);

// The wider shape a rich key takes when it adds no new note.
VoicingKind alternative_kind(VoicingKind kind);

// Never fails: an unknown set is the first set, an unreadable custom text is skipped.
ChordMap build_chord_map(const ParamMap& params, const TamriskState& state);

}  // namespace brovane::tamrisk
