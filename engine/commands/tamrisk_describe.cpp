/*
 * Builds the JSON reply that describes the chord tool's whole set-up from a panel snapshot.
 * describe_tamrisk parses the state text, builds the chord map from it and the parameters, and has
 * chord_map_rows work out the trigger, symbol and notes for the map's entries. The rows and the
 * entries are then joined by position into the "keys" list, and the settings are added around it.
 * Stored values become names by indexing fixed arrays, so they are clamped first.
 */
#include "engine/commands/tamrisk_describe.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "engine/devices/tamrisk/library/chord_map_rows.hpp"
#include "engine/devices/tamrisk/tamrisk_rows.hpp"
#include "engine/devices/tamrisk/theory/chord_names.hpp"

namespace brovane::tamrisk {

namespace tamrisk_describe {

using nlohmann::json;
using nlohmann::ordered_json;

// Indexed by the stored "outside" value, in the same order as the values of the command's word
// table.
constexpr std::array<std::string_view, 3> kOutsideTexts = {"chords only (ignored)", "passed through",
                                                           "snapped into the key"};

constexpr std::string_view kPadsLayout = "pads: 16 pads from C1 (36): main 1-7, colour 1-5, rich 1-4";
constexpr std::string_view kKeysLayout =
    "keys: white keys of the first octave = the 7 chords, next octave = richer versions, black keys = colour chords";
constexpr std::string_view kScaleLockMode = "scale_lock (melody kept in key, no chords)";

// The stored value, the row's default when missing.
double stored(const ParamMap& params, std::string_view id) { return param_or(params, id, row_default(id)); }

// Clamps before the cast, as a negative number would turn into a huge index. Callers pass the last
// index of the array they read, such as 7 for the eight voicing names.
std::size_t choice(const ParamMap& params, std::string_view id, std::int64_t last) {
  return static_cast<std::size_t>(std::clamp<std::int64_t>(whole_param(params, id), 0, last));
}

// JSON has no way to write NaN or infinity.
json number(double v) { return std::isfinite(v) ? json(v) : json(nullptr); }

std::string trigger_name(std::uint8_t note) {
  return std::string(PITCH_CLASS_NAMES[note % 12]) + std::to_string(note / 12 - 1);
}

}  // namespace tamrisk_describe

std::vector<std::string> spelled_chord_tones(const Chord& chord) {
  const std::vector<NoteName> names = spell_chord_tones(chord);
  std::vector<std::string> out;
  out.reserve(names.size() + 1);
  // The bass is compared by spelling. For a C major chord, a bass of E is already among the tones
  // and adds nothing, while a bass of D goes in front and gives four names.
  if (chord.bass && std::find(names.begin(), names.end(), *chord.bass) == names.end()) {
    out.push_back(note_name_text(*chord.bass));
  }
  for (const NoteName& n : names) out.push_back(note_name_text(n));
  return out;
}

nlohmann::ordered_json played_notes_json(std::span<const std::uint8_t> notes, const Chord& chord, const Key& key) {
  nlohmann::ordered_json out = nlohmann::ordered_json::object();
  out["midi"] = std::vector<int>(notes.begin(), notes.end());
  out["names"] = voicing_note_names(notes, chord, key);
  return out;
}

nlohmann::ordered_json describe_tamrisk(const PanelSnapshot& snapshot) {
  using namespace tamrisk_describe;
  const ParamMap& params = snapshot.params;
  const TamriskState state = read_tamrisk_state(snapshot.state_text);
  const ChordMap map = build_chord_map(params, state);
  // build_chord_map must leave a set in the map, since its name, genre and style are read below.
  const ChordSet& set = *map.set;

  // The base note moves the reported range in the keys layout: 48 gives 48 to 71. The pads layout
  // reports 36 to 51 whatever the base note is.
  const std::int64_t base = std::clamp<std::int64_t>(whole_param(params, "base_note"), 0, 255);
  // Switches are stored as doubles, so anything above one half counts as on.
  const bool pads = stored(params, "layout") > 0.5;
  Voicing previous;
  // The loop below indexes rows and map.entries with the same i, so there must be a row for every
  // entry, in the same order.
  const std::vector<ChordMapRow> rows = chord_map_rows(map, previous, base, pads);

  // nlohmann::json keeps its fields sorted; the reply is converted to the ordered form once.
  json keys = json::array();
  for (std::size_t i = 0; i < map.entries.size(); ++i) {
    const MapEntry& e = map.entries[i];
    const ChordMapRow& row = rows[i];
    keys.push_back({
        {"key", trigger_name(row.trigger)},
        {"note", row.trigger},
        {"slot", e.index},
        {"role", e.group},
        {"number", e.number},
        {"chord", row.symbol},
        {"spelled", spelled_chord_tones(e.chord)},
        {"roman", row.numeral},
        {"function", row.origin},
        {"kind", row.tag},
        {"plays", json(played_notes_json(row.notes, e.chord, map.key))},
    });
  }

  const VoicingSettings& v = map.settings;
  const std::size_t voicing = choice(params, "voicing", 7);
  // Value 0, "producer", takes its style from the chosen set, so the text names and describes that
  // style; the other values need only their own name.
  const std::string style = voicing == 0 ? "producer (" + std::string(set.style->name) + ": " +
                                               std::string(set.style->description) + ")"
                                         : std::string(VOICING_NAMES[voicing]);
  // A velocity of 0 means no fixed velocity and is reported as "as played".
  const double velocity = stored(params, "velocity");

  json out = {
      {"plugin", snapshot.scope},
      {"bypass", snapshot.bypass},
      {"set", set.name},
      {"genre", set.genre},
      {"moods", set.moods},
      {"about", set.about},
      {"key", key_text(map.key)},
      {"set_key", key_text(set.key)},
      {"voicing",
       {
           {"style", style},
           {"voices", v.voices},
           {"bass", v.bass},
           {"top", v.top},
           {"register", v.register_note},
           {"range", {v.range_lo, v.range_hi}},
           {"voice_leading", v.lead},
           {"complexity", number(stored(params, "complexity"))},
       }},
      {"playing",
       {
           {"strum_ms", number(stored(params, "strum_ms"))},
           {"strum", STRUM_NAMES[choice(params, "strum_dir", 2)]},
           {"velocity", velocity > 0 ? number(velocity) : json("as played")},
           {"humanize_ms", number(stored(params, "humanize_ms"))},
           {"latch", stored(params, "latch") > 0.5},
           {"arp", ARP_NAMES[choice(params, "arp", 6)]},
           {"arp_rate_beats", number(stored(params, "arp_rate"))},
           {"arp_octaves", number(stored(params, "arp_octaves"))},
       }},
      {"mode", stored(params, "mode") > 0.5 ? kScaleLockMode : std::string_view("chords")},
      {"layout", pads ? kPadsLayout : kKeysLayout},
      {"trigger_range", pads ? json{36, 51} : json{base, base + 23}},
      {"outside", kOutsideTexts[choice(params, "outside", 2)]},
      {"keys", std::move(keys)},
  };
  return nlohmann::ordered_json(out);
}

}  // namespace brovane::tamrisk
