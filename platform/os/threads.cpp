#include "platform/os/threads.hpp"

#include <pthread.h>

#include <cstring>
#include <system_error>
#include <new>
#include <thread>

namespace brovane::platform {

std::optional<std::string> start_detached_thread(const char* name, std::function<void()> body) {
  char shown[16] = {};
  std::strncpy(shown, name, sizeof shown - 1);
  try {
    std::thread([body = std::move(body), label = std::string(shown)]() mutable {
      pthread_setname_np(pthread_self(), label.c_str());
      body();
    }).detach();
  } catch (const std::system_error& e) {
    return e.code().message();
  } catch (const std::bad_alloc&) {
    return std::string("out of memory");
  }
  return std::nullopt;
}

}  // namespace brovane::platform
