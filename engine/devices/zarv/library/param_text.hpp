#pragma once
// Zarv's parameter values as people read and type them.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "engine/devices/zarv/zarv_params.hpp"
#include "engine/param_map.hpp"

namespace brovane::zarv {

// A value or the message that says why there is none.
using ParsedNumber = std::variant<double, std::string>;

// The shortest text that reads back to the same double, never in exponent form ("12",
// "0.7", "-0").
std::string plain_number(double x);
void append_plain_number(std::string& out, double x);
// round(x * d) / d (half away from zero) with d = 1, 10, 100 or 1000 as |x| is at least
// 100, 10, 1 or below.
double display_rounded(double x);
// The plain number of `display_rounded`.
std::string display_round(double x);

// Display text of a row's value ("20 kHz", "2.5 s", "on", "1/4", "7").
std::string format_param_value(std::size_t row, double value);
// The same text added to `out`.
void append_param_value(std::string& out, std::size_t row, double value);
// Display text of a modulation amount on a destination row ("+2.49 oct", "-24 st").
std::string format_mod_depth(std::size_t dst_row, double amount);
// "fx_delay_time_ms" -> "fx delay time", "level_db" -> "level".
std::string param_label(std::string_view name);
// Short label of a modulation destination row ("delay", "wave", "filter1 cutoff").
std::string mod_destination_label(std::size_t row);
// What macro `index` (0..3) drives: the first two distinct destination labels.
std::string macro_label(const ParamMap& patch, std::size_t index);
// The same over rows already collected in slot order.
std::string macro_label_of(std::span<const ActiveModRow> rows, std::size_t index);

// Lower case with everything but ASCII letters and digits removed ("1/8 D" -> "18d").
std::string normalized_name(std::string_view text);

// A choice index of a choice row from a typed name (aliases accepted), or a message.
ParsedNumber parse_choice(std::size_t row, std::string_view text);
// A typed value of a named row: nothing for an unknown name, else a number or a message.
// Ranges are not checked here.
std::optional<ParsedNumber> parse_param_value(std::string_view name, std::string_view text);
// Applies `values` to `patch` in name order: clamped, rounded by kind, defaults removed.
// Nothing on success; a failure leaves the names before it applied.
std::optional<std::string> apply_named_values(ParamMap& patch, const ParamMap& values);

}  // namespace brovane::zarv
