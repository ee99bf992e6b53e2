#include "platform/os/heap_thresholds.hpp"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <array>
#include <cstdlib>
#include <cstring>

namespace {

long thread_faults() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_minflt;
}

// Allocates 4 MB in 64 KB blocks, writes every page, frees them all; the faults taken.
long churn() {
  constexpr std::size_t kBlock = 64 * 1024;
  std::array<void*, 64> blocks{};
  const long before = thread_faults();
  for (void*& block : blocks) {
    block = std::malloc(kBlock);
    if (block != nullptr) std::memset(block, 1, kBlock);
  }
  const long faults = thread_faults() - before;
  for (void* block : blocks) std::free(block);
  return faults;
}

// What a GL driver's per-frame scene blocks do: after the first frame the heap keeps the
// freed pages, so the next frames take no page fault for them.
TEST(HeapThresholds, FreedFrameBlocksStayMappedForTheNextFrame) {
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || !defined(__GLIBC__)
  GTEST_SKIP() << "the sanitizer's allocator or a C library other than glibc owns the heap";
#else
  brovane::platform::raise_heap_thresholds();
  churn();
  EXPECT_LT(churn(), 16);
  EXPECT_LT(churn(), 16);
#endif
}

}  // namespace
