#pragma once
// Flush-to-zero and denormals-are-zero for a scope, the caller's modes restored at its
// end (SSE control register; nothing elsewhere).
#include <cstdint>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace brovane {

class DenormalScope {
 public:
#if defined(__SSE__)
  DenormalScope() : saved_(_mm_getcsr()) { _mm_setcsr(saved_ | kFlushToZero | kDenormalsAreZero); }
  ~DenormalScope() { _mm_setcsr(saved_); }
#endif
  DenormalScope(const DenormalScope&) = delete;
  DenormalScope& operator=(const DenormalScope&) = delete;

 private:
#if defined(__SSE__)
  static constexpr std::uint32_t kFlushToZero = 0x8000;
  static constexpr std::uint32_t kDenormalsAreZero = 0x0040;
  std::uint32_t saved_;
#endif
};

}  // namespace brovane
