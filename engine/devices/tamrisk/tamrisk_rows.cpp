/*
 * Looks up parameter values, falling back from the map to the spec rows; whole_param rounds what
 * real_param returns.
 */
#include "engine/devices/tamrisk/tamrisk_rows.hpp"

#include <cmath>

#include "engine/catalog/spec_families.hpp"
#include "engine/numeric.hpp"

namespace brovane::tamrisk {

double row_default(std::string_view id) noexcept {
  for (const BuiltinSpec& spec : specs::tamrisk_specs()) {
    for (const ParamSpec& row : spec.params) {
      if (row.id == id) return row.default_value;
    }
  }
  return 0.0;
}

double real_param(const ParamMap& params, std::string_view id) {
  // Infinity and NaN count as missing, so callers get a finite map value or the default.
  if (const auto it = params.find(id); it != params.end() && std::isfinite(it->second)) return it->second;
  return row_default(id);
}

std::int64_t whole_param(const ParamMap& params, std::string_view id) {
  return saturating_cast<std::int64_t>(round_half_away(real_param(params, id)));
}

}  // namespace brovane::tamrisk
