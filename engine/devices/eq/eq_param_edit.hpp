#pragma once
// Editing the equalizer's parameter map by band and field: one field at a time
// (normalized and clamped to its row), a fresh band of a type, change sets with band,
// global and older-layout keys, and the conversion of maps in the older layout (three
// bells without switches, fixed hp / ls / hs / lp sections).
#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "engine/devices/eq/eq_filter.hpp"
#include "engine/or_message.hpp"
#include "engine/param_map.hpp"

namespace brovane {

// The Q a freshly set-up band of each type gets.
inline constexpr std::array<double, 8> EQ_DEFAULT_Q = {
    1.0, 0.7071067811865476, 0.7071067811865476, 0.7071067811865476, 0.7071067811865476,
    4.0, 1.0, 0.5};

inline constexpr std::string_view kEqAllBandsInUse =
    "all 24 EQ bands are in use \xe2\x80\x94 turn one off first (bN_on = 0)";

// Writes field `field` (0 on .. 9 bypass) of band `band` (0 .. 23): switches to 0 or 1,
// type and place rounded, the slope snapped, then clamped to the row's range.
void eq_set_band_field(ParamMap& map, std::size_t band, std::size_t field, double value);

// Sets the band up as a fresh band of `type` at `freq` (its switch stays as it was).
void eq_preset_band(ParamMap& map, std::size_t band, EqBandType type, double freq);

// Whether the map lacks "b1_on" or holds a key of the older layout.
bool eq_needs_migration(const ParamMap& map);

// Replaces the map by its conversion to the present layout.
void eq_migrate_legacy(ParamMap& map);

// A band for a section of `type`: the first switched-on band of that type, else the home
// band when it is off (set up for the type), else the first band that is off.
OrMessage<std::size_t> eq_band_for_type(ParamMap& map, EqBandType type, std::size_t home,
                                        double default_freq);

// Applies a change set in id order; any band field it sets switches that band on unless
// the set gives its switch. On failure the changes before it stay.
std::optional<std::string> eq_apply_changes(ParamMap& map, const ParamMap& changes);

std::string eq_unknown_key_message(std::string_view id);

// The first band that is off gets `band` (on, not bypassed); its number 1 .. 24. The map
// is converted first when it is in the older layout.
OrMessage<std::size_t> eq_first_free_band(ParamMap& map, const EqBand& band);

}  // namespace brovane
