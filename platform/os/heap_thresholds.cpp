#include "platform/os/heap_thresholds.hpp"

#include <cstddef>
#include <cstdlib>
#include <mutex>

namespace brovane::platform {

void raise_heap_thresholds() {
#if defined(__GLIBC__)
  static std::once_flag once;
  std::call_once(once, [] {
    // Above the default mmap threshold, so the block is mapped; freeing it moves the
    // thresholds to its size (and twice that for trimming). Called through a volatile
    // pointer so that the pair is not folded away. No page of it is touched.
    constexpr std::size_t kBlock = std::size_t{8} << 20;
    void* (*volatile allocate)(std::size_t) = std::malloc;
    void* block = allocate(kBlock);
    std::free(block);
  });
#endif
}

}  // namespace brovane::platform
