/*
 * Builds the table of 24 chords that the triggers play. The set and key are settled first, the
 * set's numerals become chords, custom chords replace some of them, and only then are complexity
 * and voicing kind applied. Entries 0 to 6 are main, 7 to 13 rich, 14 to 18 colour and 19 to 23
 * rich colour. Each rich group is compared with entries already placed, so its plain group must be
 * filled first.
 */
#include "engine/devices/tamrisk/library/chord_map.hpp"

#include <algorithm>

#include "engine/devices/tamrisk/readers.hpp"
#include "engine/devices/tamrisk/tamrisk_rows.hpp"
#include "engine/devices/tamrisk/theory/chord_names.hpp"
#include "engine/devices/tamrisk/theory/numerals.hpp"
#include "engine/devices/tamrisk/theory/tensions.hpp"

namespace brovane::tamrisk {

namespace chord_map_build {

// Seven main slots and five colour slots; the cap keeps slot - 7 within the five colour chords.
constexpr std::size_t kCustomSlots = 12;

Chord kept_tones(const Chord& chord, int highest_degree, bool drop_sixth_beside_seventh) {
  ToneList kept;
  for (const ChordTone& t : chord.tones) {
    if (t.degree <= highest_degree) kept.push_back(t);
  }
  if (drop_sixth_beside_seventh && has_degree(kept, 6) && has_degree(kept, 7)) {
    std::erase_if(kept, [](const ChordTone& t) { return t.degree == 6; });
  }
  // When nothing was removed the chord is returned as it came, not rebuilt from its tones.
  if (kept == chord.tones) return chord;
  return chord_with_tones(std::move(kept), chord);
}

void place(ChordMap& map, std::size_t index, std::string_view group, std::uint32_t number, Chord chord,
           VoicingKind kind) {
  MapEntry& e = map.entries[index];
  e.chord = std::move(chord);
  e.group = group;
  e.index = static_cast<std::uint32_t>(index);
  e.number = number;
  e.kind = static_cast<std::uint8_t>(kind);
}

}  // namespace chord_map_build

Chord apply_complexity(const Chord& chord, const Key& key, int level) {
  // Levels outside the range take the nearest end, so -1 acts as 0 and 9 as 4; level 2 reaches the
  // default.
  switch (std::clamp(level, 0, 4)) {
    case 0:
      if (chord.tones.size() == 2 && has_tone(chord.tones, 5, 0)) return chord;
      return chord_map_build::kept_tones(chord, 5, false);
    case 1: return chord_map_build::kept_tones(chord, 7, true);
    case 3: return add_tensions(chord, key, 1);
    case 4: return add_tensions(chord, key, 2);
    default: return chord;
  }
}

// Quartal and Spread map to themselves, so with those kinds a rich key that adds no note keeps the
// shape of its plain key.
VoicingKind alternative_kind(VoicingKind kind) {
  switch (kind) {
    case VoicingKind::Close: return VoicingKind::Open;
    case VoicingKind::Shell: return VoicingKind::Open;
    case VoicingKind::Quartal: return VoicingKind::Quartal;
    default: return VoicingKind::Spread;
  }
}

ChordMap build_chord_map(const ParamMap& params, const TamriskState& state) {
  using chord_map_build::place;
  ChordMap map;
  const auto& sets = chord_sets();
  const ChordSet* set = state.set ? find_chord_set(*state.set) : nullptr;
  // The pointer stays usable because the list of sets is never freed.
  map.set = set ? set : &sets.front();
  map.key = active_key(params, state.tonic ? std::optional<std::string_view>(*state.tonic) : std::nullopt);
  ResolvedSet r = resolve_chord_set(*map.set, map.key);

  const std::size_t slots = std::min(state.custom.size(), chord_map_build::kCustomSlots);
  for (std::size_t slot = 0; slot < slots; ++slot) {
    if (!state.custom[slot]) continue;
    auto chord = parse_chord_text(*state.custom[slot], map.key);
    if (!chord) continue;
    if (slot < 7) {
      // The rich chord is derived before the move on the next line empties the parsed chord.
      r.rich[slot] = add_tensions(chord.value(), map.key, 1);
      r.main[slot] = std::move(chord).value();
    } else {
      // No rich version is stored here: the rich colour entries are derived from r.colour further
      // down.
      r.colour[slot - 7] = std::move(chord).value();
    }
  }

  // Non-finite values count as the row default; rounding halves away from zero.
  const int level = static_cast<int>(std::clamp<std::int64_t>(whole_param(params, "complexity"), 0, 4));
  map.settings = read_voicing_settings(params, *map.set->style);
  const VoicingKind k = map.settings.kind;
  const VoicingKind alt = alternative_kind(k);

  for (std::size_t i = 0; i < 7; ++i) {
    place(map, i, "main", static_cast<std::uint32_t>(i + 1), apply_complexity(r.main[i], map.key, level), k);
  }
  for (std::size_t i = 0; i < 7; ++i) {
    Chord rich = apply_complexity(r.rich[i], map.key, level);
    // Both sides are compared after complexity. At level 0 a triad and the same triad with an
    // added ninth are both cut to the triad, so the rich key takes the alternative kind.
    const bool same = chord_pitch_set(rich) == chord_pitch_set(map.entries[i].chord);
    place(map, 7 + i, "rich", static_cast<std::uint32_t>(i + 1), std::move(rich), same ? alt : k);
  }
  for (std::size_t i = 0; i < 5; ++i) {
    place(map, 14 + i, "colour", static_cast<std::uint32_t>(i + 1), apply_complexity(r.colour[i], map.key, level), k);
  }
  for (std::size_t i = 0; i < 5; ++i) {
    // The tension is added before complexity, so level 0 can take it away again and level 3 asks
    // for one more on top.
    Chord rich = apply_complexity(add_tensions(r.colour[i], map.key, 1), map.key, level);
    const bool same = chord_pitch_set(rich) == chord_pitch_set(map.entries[14 + i].chord);
    place(map, 19 + i, "rich colour", static_cast<std::uint32_t>(i + 1), std::move(rich), same ? alt : k);
  }
  return map;
}

}  // namespace brovane::tamrisk
