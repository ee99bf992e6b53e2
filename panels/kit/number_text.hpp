#pragma once
// Number text for everything a user sees: std::to_chars / std::from_chars only, so the
// process locale never turns "3.5" into "3,5".
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "engine/text/decimal_range.hpp"  // parse_decimal

namespace brovane {

// Fixed decimals, rounded on the exact binary value with ties to even ("{:.N}").
// Non-finite values print as "nan", "inf", "-inf".
std::string fixed_text(double v, int decimals);
void append_fixed(std::string& out, double v, int decimals);
// The same with the sign always written ("{:+.N}"): +3.0, -3.0, +0.0.
void append_fixed_signed(std::string& out, double v, int decimals);
// The shortest text that reads back as the same double ("{}"): 2, 0.5, 1e+30.
std::string shortest_text(double v);
// A whole number, optionally with "+" before non-negative values ("{:+}").
void append_integer(std::string& out, std::int64_t v, bool plus = false);

}  // namespace brovane
