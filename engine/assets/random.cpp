/*
 * Builds 64-bit seeds by hashing the monotonic clock together with the thread id, and steps a
 * small multiply-and-fold generator from them. Each thread keeps its own generator state, which
 * starts empty: the first draw seeds it, unless the thread has set a state itself beforehand. The
 * hash and the generator step also work on their own, on values the caller passes in.
 */
#include "engine/assets/random.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <ctime>
#include <optional>

namespace brovane {
namespace {

std::uint64_t rotl(std::uint64_t x, int b) { return (x << b) | (x >> (64 - b)); }

struct SipState {
  std::uint64_t v0 = 0x736f6d6570736575ull;  // keys 0: the constants themselves
  std::uint64_t v1 = 0x646f72616e646f6dull;
  std::uint64_t v2 = 0x6c7967656e657261ull;
  std::uint64_t v3 = 0x7465646279746573ull;

  void round() {
    v0 += v1;
    v1 = rotl(v1, 13);
    v1 ^= v0;
    v0 = rotl(v0, 32);
    v2 += v3;
    v3 = rotl(v3, 16);
    v3 ^= v2;
    v0 += v3;
    v3 = rotl(v3, 21);
    v3 ^= v0;
    v2 += v1;
    v1 = rotl(v1, 17);
    v1 ^= v2;
    v2 = rotl(v2, 32);
  }
  void absorb(std::uint64_t m) {
    v3 ^= m;
    round();
    v0 ^= m;
  }
};

std::uint64_t load_le(const unsigned char* p, std::size_t n) {
  std::uint64_t v = 0;
  for (std::size_t i = 0; i < n; ++i) v |= static_cast<std::uint64_t>(p[i]) << (8 * i);
  return v;
}

}  // namespace

std::uint64_t siphash13(const unsigned char* data, std::size_t size) {
  SipState s;
  std::size_t i = 0;
  for (; i + 8 <= size; i += 8) s.absorb(load_le(data + i, 8));
  // At most 7 bytes are left here, so the top byte is free for the length modulo 256. For 20
  // bytes, two blocks go in whole and this one holds bytes 16 to 19 with 20 on top; a size
  // divisible by 8 still gets this block, with the length alone.
  const std::uint64_t last = load_le(data + i, size - i) | (static_cast<std::uint64_t>(size) << 56);
  s.absorb(last);
  s.v2 ^= 0xff;
  s.round();
  s.round();
  s.round();
  return s.v0 ^ s.v1 ^ s.v2 ^ s.v3;
}

std::uint64_t seed_hash(std::uint64_t seconds, std::uint32_t nanoseconds, std::uint64_t thread_id) {
  unsigned char bytes[20];
  for (int k = 0; k < 8; ++k) bytes[k] = static_cast<unsigned char>(seconds >> (8 * k));
  for (int k = 0; k < 4; ++k) bytes[8 + k] = static_cast<unsigned char>(nanoseconds >> (8 * k));
  for (int k = 0; k < 8; ++k) bytes[12 + k] = static_cast<unsigned char>(thread_id >> (8 * k));
  return siphash13(bytes, sizeof bytes);
}

std::uint64_t random_seed() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  const auto tid = static_cast<std::uint64_t>(syscall(SYS_gettid));
  return seed_hash(static_cast<std::uint64_t>(now.tv_sec), static_cast<std::uint32_t>(now.tv_nsec), tid);
}

std::uint64_t wyrand_next(std::uint64_t& state) {
  // The increment is odd, so the state runs through all 2^64 values before it repeats.
  state += 0x2d358dccaa6c78a5ull;
  const unsigned __int128 t =
      static_cast<unsigned __int128>(state) * (state ^ 0x8bb84b93962eacc9ull);
  return static_cast<std::uint64_t>(t >> 64) ^ static_cast<std::uint64_t>(t);
}

namespace {
thread_local std::optional<std::uint64_t> thread_state;
}  // namespace

std::uint64_t thread_random_u64() {
  if (!thread_state) thread_state = random_seed();
  return wyrand_next(*thread_state);
}

void seed_thread_random(std::uint64_t state) { thread_state = state; }

}  // namespace brovane
