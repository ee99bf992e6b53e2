#pragma once
// The readable description of a Zarv patch: the reply of the patch command.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/devices/zarv/zarv_params.hpp"

namespace brovane::zarv {

// The used modulation rows of a patch in slot order.
std::vector<ActiveModRow> collect_mod_rows(const ParamMap& patch);

// One effect unit's summary ("delay 350 ms fb 0.35 mix 0.25"), whether or not it is on.
std::string fx_summary_line(const ParamMap& patch, std::size_t unit);
// The display-rounded values of the first `count` steps of LFO `lfo` (1..4).
std::vector<std::string> lfo_step_texts(const ParamMap& patch, std::size_t lfo, std::size_t count);
// "macro{N} = {value} ({targets})" for every macro that a used row names as source or via.
std::vector<std::string> macro_lines(const ParamMap& patch);

// {"free_mod_slots", "mods", "preset", "summary"}: one summary line per shown section and a
// record per used modulation row. Never fails.
nlohmann::json describe_patch(const ParamMap& patch, std::optional<std::string_view> preset);

}  // namespace brovane::zarv
