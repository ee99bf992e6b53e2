#pragma once
// Counts heap allocations and frees made by the calling thread while a scope is open.
// operator new/delete are always counted; malloc and friends too, except in sanitizer
// builds (the sanitizer owns them there).
#include <cstdint>

namespace brovane::testing {

struct AllocationCounts {
  std::uint64_t allocations = 0;
  std::uint64_t frees = 0;
};

class AllocationScope {
 public:
  AllocationScope();
  ~AllocationScope();
  AllocationScope(const AllocationScope&) = delete;
  AllocationScope& operator=(const AllocationScope&) = delete;
  AllocationCounts counts() const;

 private:
  AllocationCounts at_start_;
};

// True when malloc/free themselves are counted (not only operator new/delete).
bool counts_malloc();

}  // namespace brovane::testing
