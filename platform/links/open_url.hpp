#pragma once
// Opening a web address in the user's browser: xdg-open with an argument vector, for
// http:// and https:// addresses only. Main thread.
#include <cstddef>
#include <string>
#include <string_view>

namespace brovane::platform {

// True for "http://" or "https://" (scheme in any case) followed by a host, with no
// white space, control characters or backslashes, at most 8192 bytes.
bool is_web_address(std::string_view url);

struct OpenUrlResult {
  bool started = false;
  std::string error;  // why not, when not started
};

// Starts xdg-open for a web address; anything else is refused. Does not wait: the
// opener is reaped later by reap_url_openers() (every call of open_url reaps too).
OpenUrlResult open_url(std::string_view url);

// Reaps the openers that have ended, without waiting; returns how many still run.
std::size_t reap_url_openers();

}  // namespace brovane::platform
