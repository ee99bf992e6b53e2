#pragma once
// Patch edits from a JSON object: a base (factory preset, category or the initial patch),
// values by name, modulation rows by source and destination, and the effect order.
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/devices/zarv/library/factory_presets.hpp"
#include "engine/or_message.hpp"
#include "engine/param_map.hpp"

namespace brovane::zarv {

// The factory preset the arguments start from ("preset", "category"), none, or a message.
OrMessage<const FactoryPreset*> choose_patch_base(const FactoryBank& bank, const nlohmann::ordered_json& args);

// Applies the arguments to `patch` and answers the factory preset chosen as base (null for
// none). Changes made before a failure stay in the map. Never throws on any JSON value.
OrMessage<const FactoryPreset*> read_json_patch(const FactoryBank& bank, ParamMap& patch,
                                                const nlohmann::ordered_json& args);

// Places, changes (same source and destination) or removes (amount 0) one modulation row;
// answers its 1-based slot, 0 when there was nothing to remove, or a message.
OrMessage<std::size_t> check_mod_row(ParamMap& patch, std::string_view source, std::string_view destination,
                                     double amount, std::optional<std::string_view> via);
// `found` when given, else the lowest slot (0-based) not in `active_slots`; none when all
// 32 are active.
std::optional<std::size_t> first_free_mod_slot(std::optional<std::size_t> found,
                                               std::span<const std::size_t> active_slots);
// Puts the four rows of slot `slot` (0-based) back to their defaults.
void clear_mod_slot(ParamMap& patch, std::size_t slot);
// Stores a value under the row's name as `apply_named_values` does (clamped, rounded,
// dropped at the default); a failure is ignored.
void set_patch_value(ParamMap& patch, std::size_t row, double value);

}  // namespace brovane::zarv
