#pragma once
// Threads that nobody joins.
#include <functional>
#include <optional>
#include <string>

namespace brovane::platform {

// Runs `body` on a new detached thread named `name` (cut to the system's 15 bytes).
// None when it started, else the system's error text.
std::optional<std::string> start_detached_thread(const char* name, std::function<void()> body);

}  // namespace brovane::platform
