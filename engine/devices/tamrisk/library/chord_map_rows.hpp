#pragma once
// What each trigger plays, as the panel shows it: symbol, numeral, origin, the notes
// the player would sound and the key or pad that plays it.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/devices/tamrisk/library/chord_map.hpp"
#include "engine/devices/tamrisk/theory/chord_origin.hpp"
#include "engine/devices/tamrisk/voicing/voice_chord.hpp"

namespace brovane::tamrisk {

struct ChordMapRow {
  std::string symbol;
  std::string numeral;
  std::string origin;
  std::vector<std::uint8_t> notes;
  std::vector<std::string> note_names;
  std::string tag;  // "diatonic", "borrowed", "secondary", "passing", "chromatic"
  std::uint8_t trigger = 0;
};

// "in key", "borrowed from Dorian", "secondary dominant V7/ii" ...
std::string origin_text(const ChordOrigin& origin);
std::string_view origin_tag(OriginKind kind);

// The key or pad note of a map entry: keyboard from `base_note` (capped at 255), or the
// sixteen pads from 36 where entries without a pad of their own share the last one.
std::uint8_t entry_trigger(const MapEntry& entry, std::int64_t base_note, bool pads);

// Main chords are voice-led in order through `previous`; the others are voiced after
// main 7 and leave it as it was.
std::vector<ChordMapRow> chord_map_rows(const ChordMap& map, Voicing& previous, std::int64_t base_note, bool pads);

}  // namespace brovane::tamrisk
