// The process-wide replacements behind RtWatch. The plughost executable exports them
// (see interposed.list), so a plug-in file loaded later binds its calls to them.
#include "tools/plughost/rt_watch.hpp"

#include <dlfcn.h>
#include <pthread.h>
#include <semaphore.h>

#include <cstdlib>
#include <new>

namespace {

// One per thread. depth is the number of watches open on this thread; the three counters only
// grow, and a watch works with the difference between two readings.
struct ThreadCounts {
  int depth = 0;
  brovane::plughost::RtCounts counts;
};

// initial-exec: reading it never allocates (it is read inside malloc).
__attribute__((tls_model("initial-exec"))) thread_local ThreadCounts t_counts;

inline void note_alloc() noexcept {
  if (t_counts.depth > 0) ++t_counts.counts.allocations;
}
// Freeing null does nothing, so it is not counted; a plug-in may delete an empty pointer inside a
// watch without a mark against it.
inline void note_free(const void* p) noexcept {
  if (p != nullptr && t_counts.depth > 0) ++t_counts.counts.frees;
}
inline void note_lock(const char* name) noexcept {
  if (t_counts.depth > 0) {
    // Only the pointer is kept, so callers must pass a string that lives as long as the process,
    // as the literals below do.
    if (!t_counts.counts.first_lock) t_counts.counts.first_lock = name;
    ++t_counts.counts.locks;
  }
}

}  // namespace

// ---- heap ----

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
namespace {
// The sanitizer runtime brings its own malloc, which must stay in place, so this build replaces
// only operator new and delete and passes their work on to it.
constexpr bool kCountsMalloc = false;
inline void* raw_malloc(std::size_t n) { return std::malloc(n); }
inline void raw_free(void* p) { std::free(p); }
// Turns the error code of posix_memalign into a null pointer, so that both builds report failure
// to counted_new_aligned in the same way.
inline void* raw_aligned(std::size_t align, std::size_t n) {
  void* p = nullptr;
  return posix_memalign(&p, align, n) == 0 ? p : nullptr;
}
}  // namespace
#else
extern "C" {
// glibc's own entry points. Calling them directly spares malloc a dlsym lookup, which may itself
// allocate and so come back into malloc.
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void __libc_free(void*);
void* __libc_memalign(std::size_t, std::size_t);
void* __libc_valloc(std::size_t);
void* __libc_pvalloc(std::size_t);

void* malloc(std::size_t n) {
  note_alloc();
  return __libc_malloc(n);
}
void* calloc(std::size_t a, std::size_t b) {
  note_alloc();
  return __libc_calloc(a, b);
}
// Counts as one allocation and no free, even when the block is resized where it lies.
void* realloc(void* p, std::size_t n) {
  note_alloc();
  return __libc_realloc(p, n);
}
void* reallocarray(void* p, std::size_t a, std::size_t b) {
  note_alloc();
  std::size_t n = 0;
  // Without this check a wrapped product would ask for too little: 2^62 items of 8 bytes come to 0
  // in 64 bits. The old block stays as it was, and the attempt has already been counted.
  if (__builtin_mul_overflow(a, b, &n)) return nullptr;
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
void* valloc(std::size_t n) {
  note_alloc();
  return __libc_valloc(n);
}
void* pvalloc(std::size_t n) {
  note_alloc();
  return __libc_pvalloc(n);
}
// Gives its error as the return value, and writes *out only on success, so a caller's pointer is
// unchanged after a failure.
int posix_memalign(void** out, std::size_t align, std::size_t n) {
  note_alloc();
  void* p = __libc_memalign(align, n);
  if (p == nullptr) return 12;  // ENOMEM
  *out = p;
  return 0;
}
}  // extern "C"

namespace {
constexpr bool kCountsMalloc = true;
// operator new is counted itself; it must not be counted again inside malloc.
inline void* raw_malloc(std::size_t n) { return __libc_malloc(n); }
inline void raw_free(void* p) { __libc_free(p); }
inline void* raw_aligned(std::size_t align, std::size_t n) { return __libc_memalign(align, n); }
}  // namespace
#endif

namespace {
// A request for 0 bytes becomes 1, because operator new must return a non-null pointer while
// malloc(0) may return null. The count comes first, so an attempt that ends in bad_alloc is
// counted too.
void* counted_new(std::size_t n) {
  note_alloc();
  void* p = raw_malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* counted_new_aligned(std::size_t n, std::align_val_t a) {
  note_alloc();
  std::size_t align = static_cast<std::size_t>(a);
  // posix_memalign, used in sanitizer builds, rejects alignments smaller than a pointer; on a
  // 64-bit system a request for 4 is raised to 8.
  if (align < sizeof(void*)) align = sizeof(void*);
  void* p = raw_aligned(align, n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  return p;
}
void* counted_new_nothrow(std::size_t n) noexcept {
  note_alloc();
  return raw_malloc(n == 0 ? 1 : n);
}
// Serves plain and aligned blocks alike, since free also releases memory obtained through memalign
// or posix_memalign. It goes through raw_free so that one delete is not counted a second time in
// free.
void counted_delete(void* p) noexcept {
  note_free(p);
  raw_free(p);
}
}  // namespace

// The plain and array forms share one body each, so new[] counts exactly as new does.
void* operator new(std::size_t n) { return counted_new(n); }
void* operator new[](std::size_t n) { return counted_new(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return counted_new_nothrow(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return counted_new_nothrow(n); }
void* operator new(std::size_t n, std::align_val_t a) { return counted_new_aligned(n, a); }
void* operator new[](std::size_t n, std::align_val_t a) { return counted_new_aligned(n, a); }
void operator delete(void* p) noexcept { counted_delete(p); }
void operator delete[](void* p) noexcept { counted_delete(p); }
// The size and alignment arguments are dropped, because the heap finds the block from its address
// alone.
void operator delete(void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::size_t) noexcept { counted_delete(p); }
void operator delete(void* p, std::align_val_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::align_val_t) noexcept { counted_delete(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { counted_delete(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { counted_delete(p); }

// ---- locks and waits ----

namespace {

// The next definition of each function (the C library's), found once at start-up.
template <class Fn>
struct Next {
  const char* name;
  Fn fn = nullptr;
  // RTLD_NEXT searches the objects after this one; an ordinary lookup could find the replacement
  // below, which would then call itself without end. The null test covers a call that arrives
  // before resolve_next_functions has run.
  Fn get() noexcept {
    if (!fn) fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    return fn;
  }
};

// These objects are initialised from constants alone, so they are ready before any constructor
// runs, including the early one below.
Next<int (*)(pthread_mutex_t*)> next_mutex_lock{"pthread_mutex_lock"};
Next<int (*)(pthread_mutex_t*, const timespec*)> next_mutex_timedlock{"pthread_mutex_timedlock"};
Next<int (*)(pthread_rwlock_t*)> next_rwlock_rdlock{"pthread_rwlock_rdlock"};
Next<int (*)(pthread_rwlock_t*)> next_rwlock_wrlock{"pthread_rwlock_wrlock"};
Next<int (*)(pthread_rwlock_t*, const timespec*)> next_rwlock_timedrdlock{"pthread_rwlock_timedrdlock"};
Next<int (*)(pthread_rwlock_t*, const timespec*)> next_rwlock_timedwrlock{"pthread_rwlock_timedwrlock"};
Next<int (*)(pthread_spinlock_t*)> next_spin_lock{"pthread_spin_lock"};
Next<int (*)(pthread_cond_t*, pthread_mutex_t*)> next_cond_wait{"pthread_cond_wait"};
Next<int (*)(pthread_cond_t*, pthread_mutex_t*, const timespec*)> next_cond_timedwait{
    "pthread_cond_timedwait"};
Next<int (*)(sem_t*)> next_sem_wait{"sem_wait"};
Next<int (*)(sem_t*, const timespec*)> next_sem_timedwait{"sem_timedwait"};

// Priority 101 is the first that is not reserved for the implementation, so this runs ahead of
// ordinary static constructors. Looking the names up early keeps dlsym, which may allocate or
// lock, out of an open watch.
__attribute__((constructor(101))) void resolve_next_functions() {
  next_mutex_lock.get();
  next_mutex_timedlock.get();
  next_rwlock_rdlock.get();
  next_rwlock_wrlock.get();
  next_rwlock_timedrdlock.get();
  next_rwlock_timedwrlock.get();
  next_spin_lock.get();
  next_cond_wait.get();
  next_cond_timedwait.get();
  next_sem_wait.get();
  next_sem_timedwait.get();
}

}  // namespace

extern "C" {

// Counted before the call and whether or not the lock is contended: the rule is about locking at
// all, not about having waited. The try variants have no replacement here.
int pthread_mutex_lock(pthread_mutex_t* m) noexcept {
  note_lock("pthread_mutex_lock");
  return next_mutex_lock.get()(m);
}
int pthread_mutex_timedlock(pthread_mutex_t* m, const timespec* t) noexcept {
  note_lock("pthread_mutex_timedlock");
  return next_mutex_timedlock.get()(m, t);
}
int pthread_rwlock_rdlock(pthread_rwlock_t* l) noexcept {
  note_lock("pthread_rwlock_rdlock");
  return next_rwlock_rdlock.get()(l);
}
int pthread_rwlock_wrlock(pthread_rwlock_t* l) noexcept {
  note_lock("pthread_rwlock_wrlock");
  return next_rwlock_wrlock.get()(l);
}
int pthread_rwlock_timedrdlock(pthread_rwlock_t* l, const timespec* t) noexcept {
  note_lock("pthread_rwlock_timedrdlock");
  return next_rwlock_timedrdlock.get()(l, t);
}
int pthread_rwlock_timedwrlock(pthread_rwlock_t* l, const timespec* t) noexcept {
  note_lock("pthread_rwlock_timedwrlock");
  return next_rwlock_timedwrlock.get()(l, t);
}
int pthread_spin_lock(pthread_spinlock_t* l) noexcept {
  note_lock("pthread_spin_lock");
  return next_spin_lock.get()(l);
}
// The condition and semaphore waits are cancellation points, so glibc declares them without
// noexcept and these definitions follow it.
int pthread_cond_wait(pthread_cond_t* c, pthread_mutex_t* m) {
  note_lock("pthread_cond_wait");
  return next_cond_wait.get()(c, m);
}
int pthread_cond_timedwait(pthread_cond_t* c, pthread_mutex_t* m, const timespec* t) {
  note_lock("pthread_cond_timedwait");
  return next_cond_timedwait.get()(c, m, t);
}
int sem_wait(sem_t* s) {
  note_lock("sem_wait");
  return next_sem_wait.get()(s);
}
int sem_timedwait(sem_t* s, const timespec* t) {
  note_lock("sem_timedwait");
  return next_sem_timedwait.get()(s, t);
}

}  // extern "C"

namespace brovane::plughost {

// Clears the name so that a report does not show a lock from an earlier watch, then keeps the
// present totals as the base that counts() subtracts.
RtWatch::RtWatch() noexcept {
  t_counts.counts.first_lock = nullptr;
  at_start_ = t_counts.counts;
  ++t_counts.depth;
}

// Must run on the thread that opened the watch: depth is thread-local, and closing elsewhere would
// leave the first thread counting and push the other below zero.
RtWatch::~RtWatch() { --t_counts.depth; }

// May be called repeatedly while the watch is open, on the thread that opened it. With 5
// allocations at the start and 7 now, it reports 2.
RtCounts RtWatch::counts() const noexcept {
  RtCounts c;
  c.allocations = t_counts.counts.allocations - at_start_.allocations;
  c.frees = t_counts.counts.frees - at_start_.frees;
  c.locks = t_counts.counts.locks - at_start_.locks;
  c.first_lock = c.locks > 0 ? t_counts.counts.first_lock : nullptr;
  return c;
}

bool rt_watch_counts_malloc() noexcept { return kCountsMalloc; }

}  // namespace brovane::plughost
