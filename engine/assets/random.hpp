#pragma once
// Seeds and a per-thread generator for dither and random names.
#include <cstddef>
#include <cstdint>

namespace brovane {

// SipHash-1-3 with both keys 0 over the monotonic clock's seconds (64 bits) and
// nanoseconds (32 bits), then the calling thread's id (64 bits), little-endian.
std::uint64_t random_seed();

// The next value of the calling thread's wyrand generator, seeded by random_seed() on
// the thread's first call. No lock: the state is the thread's own.
std::uint64_t thread_random_u64();

// Sets the calling thread's generator state, so that the draws after it are known.
void seed_thread_random(std::uint64_t state);

// The pieces, for tests and for callers with a state of their own.
std::uint64_t siphash13(const unsigned char* data, std::size_t size);
std::uint64_t seed_hash(std::uint64_t seconds, std::uint32_t nanoseconds, std::uint64_t thread_id);
std::uint64_t wyrand_next(std::uint64_t& state);

}  // namespace brovane
