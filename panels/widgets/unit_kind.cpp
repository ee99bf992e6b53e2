/*
 * Classifies unit texts, finds parameter rows, rounds values to readable steps and converts
 * between values and knob positions. The conversions form three pairs: value_to_norm with
 * norm_to_value, param_to_knob_position with knob_position_to_param, and knob_position with
 * knob_position_to_value. A widget must stay within one pair, because they bend the same "ms" or
 * "Q" row differently. The directions from value to position first limit the value to the row's
 * range.
 */
#include "panels/widgets/unit_kind.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/numeric.hpp"

namespace brovane {

namespace {

// Clamp that lets NaN through (std::clamp's comparisons are false for NaN too, but
// spelling it out keeps the rule visible).
double clamp_keep_nan(double v, double lo, double hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

double linear_fraction(double c, double min, double max) {
  // The lower limit on the width makes a row with equal ends give 0 instead of dividing by zero.
  return (c - min) / std::max(max - min, 1e-12);
}

}  // namespace

UnitKind unit_kind_of(std::string_view unit) {
  // Cents, Semitones and Note never result from a unit text; a caller that wants them has to name
  // them.
  if (unit.empty()) return UnitKind::Percent;
  if (unit == "Hz") return UnitKind::Hz;
  if (unit == "dB") return UnitKind::Db;
  if (unit == "ms") return UnitKind::Ms;
  if (unit == ":1") return UnitKind::Ratio;
  return UnitKind::Other;
}

const ParamSpec* find_param_row(std::string_view plugin_id, std::string_view param_id) {
  const BuiltinSpec* spec = find_builtin_spec(plugin_id);
  if (spec == nullptr) return nullptr;
  for (const ParamSpec& row : spec->params) {
    if (row.id == param_id) return &row;
  }
  return nullptr;
}

ParamLimits param_limits(std::string_view plugin_id, std::string_view param_id) {
  if (const ParamSpec* row = find_param_row(plugin_id, param_id)) {
    return {unit_kind_of(row->unit), row->min, row->max};
  }
  // The lower limit is -max because numeric_limits<double>::min() is the smallest positive normal
  // number.
  constexpr double big = std::numeric_limits<double>::max();
  return {UnitKind::Other, -big, big};
}

bool is_log_scale(const ParamSpec& row) {
  // The logarithmic formulas divide by the minimum, so it must be above zero.
  if (!(row.min > 0.0)) return false;
  return row.unit == "Q" || row.unit == "Hz" || row.unit == "ms" || row.unit == ":1";
}

double snap_by_kind(UnitKind kind, double v) {
  double step = 0.01;
  switch (kind) {
    case UnitKind::Hz:
      // Coarser steps for higher frequencies: 12345 becomes 12300, 1234 becomes 1230, 123.4
      // becomes 123 and 12.34 becomes 12.3.
      step = v >= 10000.0 ? 100.0 : v >= 1000.0 ? 10.0 : v >= 100.0 ? 1.0 : 0.1;
      break;
    case UnitKind::Db: step = 0.1; break;
    case UnitKind::Other: step = 0.01; break;
    case UnitKind::Percent: step = 0.01; break;
    case UnitKind::Ms: step = v >= 100.0 ? 1.0 : 0.1; break;
    case UnitKind::Ratio: step = 0.1; break;
    case UnitKind::Cents: step = 1.0; break;
    case UnitKind::Semitones: step = 0.1; break;
    case UnitKind::Note: step = 1.0; break;
  }
  if (step == 1.0) return round_half_away(v);
  // Multiplying back can leave a tiny binary error, as 3 * 0.1 does, so compare snapped values
  // with a tolerance.
  return round_half_away(v / step) * step;
}

double value_to_norm(const ParamSpec& row, double v) {
  const double c = clamp_keep_nan(v, row.min, row.max);
  // Equal ratios take equal travel: from 20 to 20000, the value 1000 lies at log(50) / log(1000),
  // about 0.57.
  if (is_log_scale(row)) return std::log(c / row.min) / std::log(row.max / row.min);
  return linear_fraction(c, row.min, row.max);
}

double norm_to_value(const ParamSpec& row, double n) {
  const double t = clamp_keep_nan(n, 0.0, 1.0);
  if (is_log_scale(row)) return row.min * std::pow(row.max / row.min, t);
  return row.min + t * (row.max - row.min);
}

double param_to_knob_position(const ParamSpec& row, double v) {
  const double c = clamp_keep_nan(v, row.min, row.max);
  // Only "Hz" is logarithmic in this pair; "Q" and ":1" rows are linear here, unlike in
  // value_to_norm.
  if (row.unit == "Hz" && row.min > 0.0) {
    return std::log(c / row.min) / std::log(row.max / row.min);
  }
  // The cube root gives short times more travel: from 0 to 1000, the value 125 sits at 0.5.
  if (row.unit == "ms") return std::cbrt((c - row.min) / (row.max - row.min));
  return linear_fraction(c, row.min, row.max);
}

double knob_position_to_param(const ParamSpec& row, double n) {
  // n is used without a limit, unlike in the other two inverses, so a position outside 0..1 gives
  // a value outside the row's range.
  if (row.unit == "Hz" && row.min > 0.0) return row.min * std::pow(row.max / row.min, n);
  if (row.unit == "ms") return row.min + (row.max - row.min) * n * n * n;
  return row.min + n * (row.max - row.min);
}

double knob_position(const ParamSpec& row, double v) {
  const double c = clamp_keep_nan(v, row.min, row.max);
  const double e = (c - row.min) / (row.max - row.min);
  // Tested before the square root below, so an "ms" row with a minimum above 0 is logarithmic and
  // only the others use the root.
  if (row.min > 0.0 && (row.unit == "Hz" || row.unit == "ms")) {
    return std::log(c / row.min) / std::log(row.max / row.min);
  }
  if (row.unit == "ms") return std::sqrt(e);
  return e;
}

double knob_position_to_value(const ParamSpec& row, double n) {
  const double t = clamp_keep_nan(n, 0.0, 1.0);
  if (row.min > 0.0 && (row.unit == "Hz" || row.unit == "ms")) {
    return row.min * std::pow(row.max / row.min, t);
  }
  // Undoes the square root: from 0 to 400, position 0.5 gives 100.
  if (row.unit == "ms") return row.min + (row.max - row.min) * t * t;
  return row.min + t * (row.max - row.min);
}

}  // namespace brovane
