#pragma once
// Paths of built files and committed fixtures, given to a test program relative to its
// own folder and made absolute when it runs: compile lines then hold no absolute path of
// the checkout, so a clone in another folder compiles to the same objects.

#include <deque>
#include <limits.h>
#include <mutex>
#include <string>
#include <unistd.h>

inline const char* brovane_test_file(const char* relative) {
  static std::mutex mutex;
  static std::deque<std::string> kept;  // stable addresses for the returned texts
  static const std::string folder = [] {
    char buf[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", buf, sizeof buf - 1);
    std::string self = n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
    const std::size_t slash = self.rfind('/');
    return slash == std::string::npos ? std::string(".") : self.substr(0, slash);
  }();
  const std::lock_guard<std::mutex> lock(mutex);
  for (const std::string& k : kept) {
    if (k.size() > folder.size() && k.compare(folder.size() + 1, std::string::npos, relative) == 0) {
      return k.c_str();
    }
  }
  return kept.emplace_back(folder + "/" + relative).c_str();
}
