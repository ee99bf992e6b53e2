#pragma once
// Which end a decimal text that parsed out of the double range lies at.
#include <string_view>

namespace brovane {

// `body` is an unsigned decimal: digits, an optional point and fraction, an optional
// exponent ("e", an optional sign, digits). True when its magnitude is too large for a
// double, false when too small: decided by the position of the first non-zero digit
// plus the exponent, never by the exponent's sign alone. Exponents of any length are
// read without overflow (they saturate far beyond any text's digit count).
bool decimal_text_overflows(std::string_view body);

}  // namespace brovane
