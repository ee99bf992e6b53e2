/*
 * Starts threads in two ways: detached ones that own their job and label, and a pool that is
 * joined before its function returns. Both catch a failed start: the first returns it as text, the
 * second carries on with fewer threads.
 */
#include "platform/os/threads.hpp"

#include <pthread.h>

#include <system_error>
#include <new>
#include <thread>
#include <vector>

namespace brovane::platform {

void name_current_thread(std::string_view name) {
  const std::string cut(name.substr(0, 15));
  ::pthread_setname_np(::pthread_self(), cut.c_str());
}

std::optional<std::string> start_detached_thread(const char* name, std::function<void()> body) {
  try {
    // The closure owns a copy of the name, since the caller's pointer may be gone when the thread
    // runs.
    std::thread([body = std::move(body), label = std::string(name)]() mutable {
      name_current_thread(label);
      body();
    }).detach();
  } catch (const std::system_error& e) {
    return e.code().message();
  } catch (const std::bad_alloc&) {
    return std::string("out of memory");
  }
  return std::nullopt;
}

void run_on_workers(std::size_t workers, const std::function<void()>& work) {
  // Destroying the jthreads joins them, so `work`, held by reference, outlives every worker. With
  // workers = 4, three are started and the caller is the fourth; 0 or 1 starts none.
  std::vector<std::jthread> pool;
  try {
    if (workers > 1) pool.reserve(workers - 1);
    while (pool.size() + 1 < workers) pool.emplace_back([&work] { work(); });
  } catch (const std::system_error&) {
    // the threads already running, and this one, share the rest
  } catch (const std::bad_alloc&) {
  }
  work();
}

}  // namespace brovane::platform
