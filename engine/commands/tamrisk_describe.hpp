#pragma once
// The chord tool's set-up as one JSON object: set and key, voicing, playing style, the
// trigger layout and, for every trigger, the chord it plays and the notes it sounds.
#include <array>
#include <cstdint>
#include <span>
#include <string_view>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/devices/tamrisk/theory/chords.hpp"
#include "engine/devices/tamrisk/theory/keys.hpp"
#include "engine/panel_snapshot.hpp"

namespace brovane::tamrisk {

// The names of the `voicing`, `arp` and `strum_dir` parameters' values, by value.
inline constexpr std::array<std::string_view, 8> VOICING_NAMES = {"producer", "close", "open",  "spread",
                                                                  "drop2",    "drop3", "shell", "quartal"};
inline constexpr std::array<std::string_view, 7> ARP_NAMES = {"off",    "up",    "down",   "updown",
                                                              "random", "chord", "pattern"};
inline constexpr std::array<std::string_view, 3> STRUM_NAMES = {"up", "down", "alternate"};

// Reads the snapshot only. Objects have their fields sorted by name at every level;
// numbers that are not finite are null. Never fails.
nlohmann::ordered_json describe_tamrisk(const PanelSnapshot& snapshot);

// The tones' names in tone order; a slash bass spelled unlike every tone comes first.
std::vector<std::string> spelled_chord_tones(const Chord& chord);

// {"midi": [...], "names": [...]}: the notes low to high and their names for the chord.
nlohmann::ordered_json played_notes_json(std::span<const std::uint8_t> notes, const Chord& chord, const Key& key);

}  // namespace brovane::tamrisk
