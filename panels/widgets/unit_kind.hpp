#pragma once
// Value kinds of parameter widgets, the snapping of dragged values, and the three
// value-to-position scales (toolkit knobs, the monophonic synthesizer's knobs, the drum
// machine's pad knobs). Pure functions; a ParamSpec row is only read.
#include <cstdint>
#include <string_view>

#include "engine/builtin_spec.hpp"

namespace brovane {

// Numeric values are fixed: panels pass kinds as numbers.
enum class UnitKind : std::uint8_t {
  Hz = 0,
  Db = 1,
  Other = 2,
  Percent = 3,
  Ms = 4,
  Ratio = 5,
  Cents = 6,
  Semitones = 7,
  Note = 8,
};

// "" Percent, "Hz", "dB", "ms", ":1"; every other text (exact comparison) is Other.
UnitKind unit_kind_of(std::string_view unit);

// The kind and limits a widget uses for a parameter id of a device: the row's when the
// device's table has it, else Other with the widest finite limits.
struct ParamLimits {
  UnitKind kind = UnitKind::Other;
  double min = 0.0;
  double max = 0.0;
};
ParamLimits param_limits(std::string_view plugin_id, std::string_view param_id);

// The first row of the device's table with exactly this id, or nullptr.
const ParamSpec* find_param_row(std::string_view plugin_id, std::string_view param_id);

// Minimum above 0 and unit exactly "Q", "Hz", "ms" or ":1".
bool is_log_scale(const ParamSpec& row);

// v rounded to the step of its kind (the threshold is tested on the unsnapped value).
double snap_by_kind(UnitKind kind, double v);

// The toolkit's knob scale.
double value_to_norm(const ParamSpec& row, double v);
double norm_to_value(const ParamSpec& row, double n);

// The monophonic synthesizer's knob scale (cube root for "ms") and its inverse.
double param_to_knob_position(const ParamSpec& row, double v);
double knob_position_to_param(const ParamSpec& row, double n);

// The drum machine's pad-knob scale (square root for "ms" rows from 0).
double knob_position(const ParamSpec& row, double v);
double knob_position_to_value(const ParamSpec& row, double n);

}  // namespace brovane
