/*
 * Hands web addresses to xdg-open as child processes and remembers their pids until each has been
 * collected. open_url first collects the children that have ended, then checks the address, then
 * spawns and records the new pid; reap_url_openers does the collecting alone. Both work on one
 * process-wide list and hold its mutex for the whole call.
 */
#include "platform/links/open_url.hpp"

#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/dialog/spawn.hpp"

namespace brovane::platform {
namespace {

constexpr std::size_t max_url_length = 8192;

struct Openers {
  std::mutex mutex;
  std::vector<pid_t> running;
};

// Never destroyed: a host may call in while static destructors run.
Openers& openers() {
  static Openers& instance = *new Openers;
  return instance;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (text.size() < prefix.size()) return false;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != prefix[i]) return false;
  }
  return true;
}

// The caller holds o.mutex. With WNOHANG, waitpid gives 0 for a child still running, which keeps
// its pid listed.
std::size_t reap_locked(Openers& o) {
  std::erase_if(o.running, [](pid_t pid) {
    int status = 0;
    const pid_t r = waitpid(pid, &status, WNOHANG);
    // ECHILD: the host reaps children itself.
    return r == pid || (r < 0 && errno == ECHILD);
  });
  return o.running.size();
}

}  // namespace

bool is_web_address(std::string_view url) {
  if (url.size() > max_url_length) return false;
  std::string_view rest;
  if (starts_with_ignoring_case(url, "https://")) {
    rest = url.substr(8);
  } else if (starts_with_ignoring_case(url, "http://")) {
    rest = url.substr(7);
  } else {
    return false;
  }
  const std::size_t host_end = rest.find_first_of("/?#");
  if (rest.substr(0, host_end).empty()) return false;
  for (const char c : url) {
    // Where char is signed, UTF-8 bytes from 0x80 up would be negative and fail the test below.
    const auto byte = static_cast<unsigned char>(c);
    if (byte <= 0x20 || byte == 0x7f || c == '\\') return false;
  }
  return true;
}

OpenUrlResult open_url(std::string_view url) {
  Openers& o = openers();
  std::lock_guard lock(o.mutex);
  reap_locked(o);
  if (!is_web_address(url)) return {false, "only http:// and https:// addresses are opened"};
  const SpawnResult spawned =
      spawn_program({"xdg-open", std::string(url)}, -1, SpawnGroup::own_session);
  if (spawned.pid < 0) return {false, std::string("xdg-open: ") + std::strerror(spawned.error)};
  o.running.push_back(spawned.pid);
  return {true, {}};
}

std::size_t reap_url_openers() {
  Openers& o = openers();
  std::lock_guard lock(o.mutex);
  return reap_locked(o);
}

}  // namespace brovane::platform
