#pragma once
// Thread names, and threads that nobody joins.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brovane::platform {

// Runs `body` on a new detached thread named `name` (cut to the system's 15 bytes).
// None when it started, else the system's error text.
std::optional<std::string> start_detached_thread(const char* name, std::function<void()> body);

// Names the calling thread as debuggers and `top -H` show it (cut to 15 bytes).
void name_current_thread(std::string_view name);

}  // namespace brovane::platform
