#pragma once
// The threads this process has now, from /proc, and the same once a thread that has
// just been joined is gone from it (microseconds; a running worker takes far longer).
#include <dirent.h>

#include <chrono>

namespace brovane::testing {

inline int thread_count() {
  int count = 0;
  if (DIR* dir = opendir("/proc/self/task")) {
    while (const dirent* e = readdir(dir)) count += e->d_name[0] != '.' ? 1 : 0;
    closedir(dir);
  }
  return count;
}

inline int settled_thread_count(int expected) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
  int n = thread_count();
  while (n != expected && std::chrono::steady_clock::now() < until) n = thread_count();
  return n;
}

}  // namespace brovane::testing
