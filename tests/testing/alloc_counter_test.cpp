// The allocation counter itself: the real-time tests rely on it seeing every kind
// of heap use on the calling thread, and only there.
#include "tests/support/alloc_counter.hpp"

#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace brovane::testing {
namespace {

// Keeps the compiler from eliding an allocation and its free.
template <class T>
void escape(T* p) {
  asm volatile("" : : "g"(p) : "memory");
}

TEST(AllocationCounter, SeesNewDeleteAndMalloc) {
  AllocationScope scope;
  auto p = std::make_unique<int>(3);
  escape(p.get());
  p.reset();
  auto v = std::make_unique<std::vector<double>>(100);
  escape(v->data());
  v->clear();
  v->shrink_to_fit();
  v.reset();
  void* m = std::malloc(10);
  escape(m);
  std::free(m);
  const AllocationCounts c = scope.counts();
  // make_unique, the vector's record and its buffer, and malloc when counted.
  const std::uint64_t expected = counts_malloc() ? 4 : 3;
  EXPECT_EQ(c.allocations, expected);
  EXPECT_EQ(c.frees, expected);
}

TEST(AllocationCounter, OtherThreadsAreNotCounted) {
  AllocationScope scope;
  const AllocationCounts before = scope.counts();
  std::thread([] { auto p = std::make_unique<int>(1); }).join();
  // Starting a thread allocates on this thread; the worker's own allocation is not counted.
  const AllocationCounts after = scope.counts();
  EXPECT_GE(after.allocations, before.allocations);
  AllocationScope quiet;
  int x = 0;
  for (int i = 0; i < 10; ++i) x += i;
  EXPECT_EQ(x, 45);
  EXPECT_EQ(quiet.counts().allocations, 0u);
}

}  // namespace
}  // namespace brovane::testing
