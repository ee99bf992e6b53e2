#pragma once
// Glorn's JSON patch: a base sound ("category", "preset", "init"), then single values
// ("params"), modulation routes ("mods") and a step pattern ("pattern").
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/devices/glorn/glorn_presets.hpp"
#include "engine/or_message.hpp"
#include "engine/param_map.hpp"

namespace brovane {

// One "params" entry as a number: footages and slopes by their written number, switch
// and choice words and numbers with units by the row's text reader.
OrMessage<double> glorn_json_value(std::string_view name, const nlohmann::ordered_json& value);

// Applies a patch to `params` over `bank`, completing every row. Success carries the
// factory preset that became the base sound (or none). On a fault the map may be half
// changed: the caller works on a copy.
OrMessage<const GlornPreset*> read_glorn_patch_json(ParamMap& params, const nlohmann::ordered_json& patch,
                                                    std::span<const GlornPreset> bank);
OrMessage<const GlornPreset*> read_glorn_patch_json(ParamMap& params, const nlohmann::ordered_json& patch);

}  // namespace brovane
