#pragma once
// What this process holds, counted from /proc: open file descriptors and threads, and
// the thread count once a thread that has just been joined is gone from it
// (microseconds; a running worker takes far longer).
#include <dirent.h>

#include <chrono>

namespace brovane::testing {

inline int entries_in(const char* folder) {
  int count = 0;
  if (DIR* dir = opendir(folder)) {
    while (const dirent* e = readdir(dir)) count += e->d_name[0] != '.' ? 1 : 0;
    closedir(dir);
  }
  return count;
}

inline int open_fds() { return entries_in("/proc/self/fd"); }
inline int thread_count() { return entries_in("/proc/self/task"); }

inline int settled_thread_count(int expected) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
  int n = thread_count();
  while (n != expected && std::chrono::steady_clock::now() < until) n = thread_count();
  return n;
}

}  // namespace brovane::testing
