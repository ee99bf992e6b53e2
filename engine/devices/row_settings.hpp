#pragma once
// A device's typed settings read from a parameter map against the device's rows: each
// field names its row, and a key the map lacks takes that row's default, so the
// defaults live in the rows alone.
#include <span>
#include <string_view>

#include "engine/builtin_spec.hpp"
#include "engine/param_map.hpp"

namespace brovane {

// The rows of a built-in device (constant data that lives forever); empty for an unknown
// id. The first call anywhere builds the engine's device table (it allocates): records
// take their rows when they are built, off the audio thread.
std::span<const ParamSpec> device_rows(std::string_view device_id);

// The value of row `id` as a 32-bit float: a missing key or a NaN takes the row default,
// values beyond the float range become infinities. An id without a row reads 0.
float row_value(const ParamMap& params, std::span<const ParamSpec> rows, std::string_view id);

// One field of a settings record and the row it comes from.
template <class Settings>
struct RowField {
  std::string_view id;
  float Settings::*member;
};

template <class Settings, std::size_t N>
Settings read_row_settings(const ParamMap& params, std::span<const ParamSpec> rows,
                           const RowField<Settings> (&fields)[N]) {
  Settings s{};
  for (const RowField<Settings>& f : fields) s.*(f.member) = row_value(params, rows, f.id);
  return s;
}

}  // namespace brovane
