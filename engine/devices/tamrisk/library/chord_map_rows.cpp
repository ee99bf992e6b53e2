/*
 * Turns a chord map into the rows a panel can show. Each entry is voiced with its own kind, its
 * notes are named, its origin is worked out against the map's key, and its trigger note is
 * computed from its place in the map. The entries must be in index order, because the voicing of
 * each main chord is the starting point for the next.
 */
#include "engine/devices/tamrisk/library/chord_map_rows.hpp"

#include <algorithm>
#include <array>

#include "engine/devices/tamrisk/theory/chord_names.hpp"
#include "engine/devices/tamrisk/theory/numerals.hpp"

namespace brovane::tamrisk {

namespace chord_map_rows_keys {

// Semitones above the base note, with the base taken as a C: the seven white keys carry the main
// and rich chords, the five black ones the colours.
constexpr std::array<int, 7> kWhite = {0, 2, 4, 5, 7, 9, 11};
constexpr std::array<int, 5> kBlack = {1, 3, 6, 8, 10};
constexpr std::uint8_t kLastPad = 51;

}  // namespace chord_map_rows_keys

std::string origin_text(const ChordOrigin& origin) {
  switch (origin.kind) {
    case OriginKind::InKey: return "in key";
    case OriginKind::Borrowed: return "borrowed from " + origin.text;
    case OriginKind::SecondaryDominant: return "secondary dominant " + origin.text;
    case OriginKind::PassingDiminished: return "passing diminished " + origin.text;
    case OriginKind::Chromatic: break;
  }
  return "chromatic colour";
}

std::string_view origin_tag(OriginKind kind) {
  switch (kind) {
    case OriginKind::InKey: return "diatonic";
    case OriginKind::Borrowed: return "borrowed";
    case OriginKind::SecondaryDominant: return "secondary";
    case OriginKind::PassingDiminished: return "passing";
    case OriginKind::Chromatic: break;
  }
  return "chromatic";
}

std::uint8_t entry_trigger(const MapEntry& entry, std::int64_t base_note, bool pads) {
  using namespace chord_map_rows_keys;
  // The number counts from 1; a 0, the default of an unfilled entry, is treated as the first so
  // that the subtraction cannot wrap.
  const std::size_t n = entry.number == 0 ? 0 : entry.number - 1;
  const bool rich = entry.index >= 7 && entry.index < 14;
  const bool colour = entry.index >= 14 && entry.index < 19;
  const bool rich_colour = entry.index >= 19;
  if (pads) {
    // Pads run 36 to 42 for main, 43 to 47 for colour and 48 to 51 for rich; rich 4 to 7 and the
    // rich colours all land on 51.
    if (rich) return n < 4 ? static_cast<std::uint8_t>(48 + n) : kLastPad;
    if (colour) return static_cast<std::uint8_t>(43 + std::min<std::size_t>(n, 4));
    if (rich_colour) return kLastPad;
    return static_cast<std::uint8_t>(36 + std::min<std::size_t>(n, 6));
  }
  const int offset = (colour || rich_colour) ? kBlack[std::min<std::size_t>(n, 4)] : kWhite[std::min<std::size_t>(n, 6)];
  // Clamping the base first keeps the sum from overflowing. With base 48, rich colour 2 is 48 + 3
  // + 12 = 63.
  const std::int64_t note = std::clamp<std::int64_t>(base_note, 0, 255) + offset + ((rich || rich_colour) ? 12 : 0);
  return static_cast<std::uint8_t>(std::min<std::int64_t>(note, 255));
}

std::vector<ChordMapRow> chord_map_rows(const ChordMap& map, Voicing& previous, std::int64_t base_note, bool pads) {
  std::vector<ChordMapRow> rows;
  rows.reserve(map.entries.size());
  for (const MapEntry& e : map.entries) {
    VoicingSettings settings = map.settings;
    settings.kind = static_cast<VoicingKind>(e.kind);
    const Voicing voicing = voice_chord(chord_tones(e.chord), settings, previous);
    // Once main 7 is voiced this stops changing, so the later entries all start from the same
    // voicing and their order does not matter. The caller gets main 7 back in previous.
    if (e.index < 7) previous = voicing;
    const SoundingNotes sounding = voicing_notes(voicing);
    const ChordOrigin origin = chord_origin(e.chord, map.key);
    ChordMapRow row;
    row.symbol = chord_symbol_text(e.chord);
    row.numeral = chord_numeral(e.chord, map.key);
    row.origin = origin_text(origin);
    // Only the first count notes of the sounding array are taken.
    row.notes.assign(sounding.notes.begin(), sounding.notes.begin() + sounding.count);
    row.note_names = voicing_note_names(row.notes, e.chord, map.key);
    row.tag = std::string(origin_tag(origin.kind));
    row.trigger = entry_trigger(e, base_note, pads);
    rows.push_back(std::move(row));
  }
  return rows;
}

}  // namespace brovane::tamrisk
