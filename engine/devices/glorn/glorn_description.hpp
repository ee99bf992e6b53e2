#pragma once
// Glorn's sound in words: the reply of the patch command, one line per section in use,
// with every parameter that differs from its default beside them.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "engine/param_map.hpp"

namespace brovane {

// The description object of a sound and the name of the preset in use; keys in name order.
nlohmann::ordered_json describe_glorn_patch(const ParamMap& params, std::optional<std::string_view> preset);

// One envelope's line (0 the filter envelope, 1 the amp envelope): "A 1 ms D 320 ms S 0.25 R 220 ms, velocity 0.30".
std::string describe_glorn_envelope(const ParamMap& params, std::size_t envelope);

}  // namespace brovane
