#pragma once
// Reading decimal number text, and which end a text that parsed out of the double range
// lies at.
#include <optional>
#include <string_view>

namespace brovane {

// `body` is an unsigned decimal: digits, an optional point and fraction, an optional
// exponent ("e", an optional sign, digits). True when its magnitude is too large for a
// double, false when too small: decided by the position of the first non-zero digit
// plus the exponent, never by the exponent's sign alone. Exponents of any length are
// read without overflow (they saturate far beyond any text's digit count).
bool decimal_text_overflows(std::string_view body);

// A decimal floating-point number, the whole text: an optional sign, digits with an
// optional decimal point (".5" and "5." count), an optional exponent, or one of the
// words "inf", "infinity", "nan" (any case). Nothing else, no blanks. Overflow reads as
// an infinity of its sign, underflow as a zero of its sign.
std::optional<double> parse_decimal(std::string_view text);

}  // namespace brovane
