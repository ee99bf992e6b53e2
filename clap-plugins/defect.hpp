#pragma once
// Faults of the built-in tables (a plugin row without a device spec, a parameter id
// collision) cannot be handled at run time: the program stops with the message.
#include <string_view>

namespace brovane {

inline constexpr std::string_view kRowWithoutSpecMessage = "every plugin row names a built-in";

[[noreturn]] void stop_on_table_fault(std::string_view message) noexcept;

}  // namespace brovane
