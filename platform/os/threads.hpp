#pragma once
// Thread names, threads that nobody joins, and a few scoped workers sharing one job.
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace brovane::platform {

// Runs `body` on a new detached thread named `name` (cut to the system's 15 bytes).
// None when it started, else the system's error text.
std::optional<std::string> start_detached_thread(const char* name, std::function<void()> body);

// Runs `work` on the calling thread and on up to `workers` - 1 new threads at once, and
// returns when every run has returned. `work` must take shared items until none are left
// and must not throw: a thread that cannot start leaves its share to the others.
void run_on_workers(std::size_t workers, const std::function<void()>& work);

// Names the calling thread as debuggers and `top -H` show it (cut to 15 bytes).
void name_current_thread(std::string_view name);

}  // namespace brovane::platform
