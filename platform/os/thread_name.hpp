#pragma once
// The calling thread's name as debuggers and `top -H` show it (at most 15 bytes on Linux:
// a longer name is cut).
#include <string_view>

namespace brovane::platform {

void name_current_thread(std::string_view name);

}  // namespace brovane::platform
