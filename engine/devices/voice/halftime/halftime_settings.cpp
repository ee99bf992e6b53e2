/*
 * Turns a parameter map into settings held to fixed ranges, with the device's rows supplying the
 * defaults. Beat lengths are read as doubles, the rest as floats.
 */
#include "engine/devices/voice/halftime/halftime_settings.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/row_settings.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

// The beat lengths stay in doubles: a row's value as given, or its default.
double row_double(const ParamMap& params, std::span<const ParamSpec> rows, std::string_view id) {
  for (const ParamSpec& row : rows) {
    if (row.id != id) continue;
    const double v = param_or(params, id, row.default_value);
    // A NaN would pass through the caller's clamp, so it is replaced here.
    return std::isnan(v) ? row.default_value : v;
  }
  // An id without a row gives 0, which the caller's clamp lifts to its lower bound.
  return 0.0;
}

template <class I>
I rounded_choice(float v, I lo, I hi) {
  // Rounds first, then clamps as a double so the cast fits: for the pattern, 2.6 gives 3 and 300
  // gives 255.
  const double r = round_half_away(static_cast<double>(v));
  return static_cast<I>(std::clamp(r, static_cast<double>(lo), static_cast<double>(hi)));
}

}  // namespace

std::span<const ParamSpec> halftime_rows() { return device_rows("halftime"); }

HalftimeSettings read_halftime_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  HalftimeSettings s{};
  s.mode = static_cast<HalftimeMode>(rounded_choice<int>(row_value(params, rows, "mode"), 0, 3));
  // The window length must stay above zero because beats are divided by it.
  s.length_beats = std::clamp(row_double(params, rows, "length_beats"), 0.25, 8.0);
  s.slice_beats = std::clamp(row_double(params, rows, "slice_beats"), 0.0625, 2.0);
  s.active = row_value(params, rows, "active") > 0.5f;
  s.pattern = rounded_choice<std::uint32_t>(row_value(params, rows, "pattern"), 0u, 255u);
  s.mix = std::clamp(row_value(params, rows, "mix"), 0.0f, 1.0f);
  s.smooth_ms = std::clamp(row_value(params, rows, "smooth_ms"), 1.0f, 20.0f);
  return s;
}

}  // namespace brovane
