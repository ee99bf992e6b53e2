/*
 * Looks up a built-in device's parameter rows and reads single values against them, with the row's
 * default standing in for missing or NaN input.
 */
#include "engine/devices/row_settings.hpp"

#include <cmath>
#include <limits>

namespace brovane {

std::span<const ParamSpec> device_rows(std::string_view device_id) {
  const BuiltinSpec* spec = find_builtin_spec(device_id);
  return spec != nullptr ? spec->params : std::span<const ParamSpec>{};
}

float row_value(const ParamMap& params, std::span<const ParamSpec> rows, std::string_view id) {
  for (const ParamSpec& row : rows) {
    if (row.id != id) continue;
    double v = param_or(params, id, row.default_value);
    if (std::isnan(v)) v = row.default_value;
    constexpr double kMax = std::numeric_limits<float>::max();
    // Converting a double beyond the float range is undefined behaviour, so such values are caught
    // before the cast.
    if (v > kMax) return std::numeric_limits<float>::infinity();
    if (v < -kMax) return -std::numeric_limits<float>::infinity();
    return static_cast<float>(v);
  }
  return 0.0f;
}

}  // namespace brovane
