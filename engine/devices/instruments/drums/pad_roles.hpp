#pragma once
// The twelve drum roles of the drum kit and the drum machine, in their fixed order: the
// row index is the drum index everywhere.
#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace brovane {

struct PadRole {
  std::string_view key;
  std::string_view label;
  std::uint8_t note;    // default MIDI note
  std::uint8_t family;  // picks the level parameter
};

inline constexpr std::size_t kDrumCount = 12;

inline constexpr std::array<PadRole, kDrumCount> PAD_ROLES = {{
    {"kick", "Kick", 36, 0},
    {"snare", "Snare", 38, 1},
    {"clap", "Clap", 39, 1},
    {"rim", "Rim", 37, 1},
    {"hat", "Closed Hat", 42, 2},
    {"open_hat", "Open Hat", 46, 2},
    {"tom_low", "Low Tom", 41, 3},
    {"tom_mid", "Mid Tom", 45, 3},
    {"tom_high", "High Tom", 48, 3},
    {"crash", "Crash", 49, 4},
    {"ride", "Ride", 51, 4},
    {"perc", "Perc", 56, 5},
}};

// The level parameter of each family.
inline constexpr std::array<std::string_view, 6> kDrumFamilyLevels = {
    "kick_db", "snare_db", "hats_db", "toms_db", "cymbals_db", "perc_db"};

// The drum a MIDI note plays on the kit (notes 35..59), or none.
std::optional<std::size_t> drum_for_note(std::uint8_t note);

}  // namespace brovane
