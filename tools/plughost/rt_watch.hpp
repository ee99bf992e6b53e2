#pragma once
// What a plug-in does on the calling thread while a watch is open: heap allocations,
// frees and blocking locks. plughost replaces malloc/free, operator new/delete and the
// pthread lock and wait functions for the whole process (a loaded plug-in file binds to
// them), and counts only on threads with an open watch, so the host's own work around a
// call is never counted.
#include <cstdint>

namespace brovane::plughost {

struct RtCounts {
  std::uint64_t allocations = 0;
  std::uint64_t frees = 0;
  std::uint64_t locks = 0;  // mutex and rwlock locks, condition and semaphore waits
  // The first lock function seen (a static name), for reports.
  const char* first_lock = nullptr;

  bool clean() const { return allocations == 0 && frees == 0 && locks == 0; }
};

class RtWatch {
 public:
  RtWatch() noexcept;
  ~RtWatch();
  RtWatch(const RtWatch&) = delete;
  RtWatch& operator=(const RtWatch&) = delete;
  // What happened on this thread since the watch opened.
  RtCounts counts() const noexcept;

 private:
  RtCounts at_start_;
};

// Whether malloc and friends are counted (sanitizer builds own them: only operator
// new/delete are counted there).
bool rt_watch_counts_malloc() noexcept;

}  // namespace brovane::plughost
