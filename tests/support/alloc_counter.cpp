/*
 * Replaces operator new and delete, and outside sanitizer builds also malloc and its relatives, so
 * that calls pass through note_alloc or note_free on their way to the real allocator. Those two
 * raise per-thread counters, and only while an AllocationScope is open on that thread. A scope
 * notes the counters when it opens, and counts() returns the difference since then, so it has to
 * be used on the thread that opened it. The raw_ helpers go straight to the allocator underneath,
 * which keeps one new expression from being counted again as a malloc.
 */
#include "tests/support/alloc_counter.hpp"

#include <cstdlib>
#include <new>

namespace {

struct ThreadCounts {
  // Number of scopes open on this thread; a count rather than a flag, so closing an inner scope
  // leaves the outer one counting.
  int depth = 0;
  std::uint64_t allocations = 0;
  std::uint64_t frees = 0;
};

// initial-exec: reading it must never allocate (this runs inside malloc).
__attribute__((tls_model("initial-exec"))) thread_local ThreadCounts t_counts;

inline void note_alloc() {
  if (t_counts.depth > 0) ++t_counts.allocations;
}
inline void note_free(void* p) {
  // Freeing null does nothing and is left out. A block allocated before the scope opened still
  // counts when freed, so frees can exceed allocations.
  if (p != nullptr && t_counts.depth > 0) ++t_counts.frees;
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kCountsMalloc = false;
inline void* raw_malloc(std::size_t n) { return std::malloc(n); }
inline void raw_free(void* p) { std::free(p); }
inline void* raw_aligned(std::size_t align, std::size_t n) {
  void* p = nullptr;
  return posix_memalign(&p, align, n) == 0 ? p : nullptr;
}
#else
constexpr bool kCountsMalloc = true;
#endif

}  // namespace

#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* __libc_memalign(std::size_t, std::size_t);

void* malloc(std::size_t n) {
  note_alloc();
  return __libc_malloc(n);
}
void* calloc(std::size_t a, std::size_t b) {
  note_alloc();
  return __libc_calloc(a, b);
}
void* realloc(void* p, std::size_t n) {
  // Counts as one allocation and no free, even when the block moves.
  note_alloc();
  return __libc_realloc(p, n);
}
void free(void* p) {
  note_free(p);
  __libc_free(p);
}
void* aligned_alloc(std::size_t align, std::size_t n) {
  note_alloc();
  return __libc_memalign(align, n);
}
void* memalign(std::size_t align, std::size_t n) {
  note_alloc();
  return __libc_memalign(align, n);
}
int posix_memalign(void** out, std::size_t align, std::size_t n) {
  note_alloc();
  void* p = __libc_memalign(align, n);
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}
namespace {
// With malloc counted, operator new goes through it; count only once.
inline void* raw_malloc(std::size_t n) {
  return __libc_malloc(n);
}
inline void raw_free(void* p) { __libc_free(p); }
inline void* raw_aligned(std::size_t align, std::size_t n) { return __libc_memalign(align, n); }
}  // namespace
#endif

namespace {
void* counted_new(std::size_t n) {
  note_alloc();
  // malloc(0) may return null, which would look like exhaustion below, so an empty request asks
  // for one byte.
  void* p = raw_malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* counted_new_aligned(std::size_t n, std::align_val_t a) {
  note_alloc();
  std::size_t align = static_cast<std::size_t>(a);
  // posix_memalign rejects alignments smaller than a pointer; with 8-byte pointers a request for 4
  // becomes 8.
  if (align < sizeof(void*)) align = sizeof(void*);
  void* p = raw_aligned(align, n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void counted_delete(void* p) noexcept {
  note_free(p);
  raw_free(p);
}
}  // namespace

void* operator new(std::size_t n) { return counted_new(n); }
void* operator new[](std::size_t n) { return counted_new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted_new(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return counted_new(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t n, std::align_val_t a) { return counted_new_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_new_aligned(n, a); }
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
void operator delete(void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_delete(p); }
// Blocks from memalign and posix_memalign are released by plain free, so the alignment is not
// needed here.
void operator delete(void* p, std::align_val_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { counted_delete(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { counted_delete(p); }

namespace brovane::testing {

AllocationScope::AllocationScope() {
  // The counters are never reset, which lets scopes nest: if an outer scope starts at 0 and an
  // inner one at 3, two more allocations give 2 inside and 5 outside.
  at_start_ = {t_counts.allocations, t_counts.frees};
  ++t_counts.depth;
}

AllocationScope::~AllocationScope() { --t_counts.depth; }

AllocationCounts AllocationScope::counts() const {
  return {t_counts.allocations - at_start_.allocations, t_counts.frees - at_start_.frees};
}

bool counts_malloc() { return kCountsMalloc; }

}  // namespace brovane::testing
