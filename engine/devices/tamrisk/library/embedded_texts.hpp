#pragma once
// The library texts compiled into the program, byte for byte.
#include <string_view>

namespace brovane::tamrisk {

std::string_view embedded_sets_text();
std::string_view embedded_progressions_text();

}  // namespace brovane::tamrisk
