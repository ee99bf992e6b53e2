// The seed hash and the per-thread generator against known values.
#include "engine/assets/random.hpp"

#include <gtest/gtest.h>

#include <thread>

namespace brovane {
namespace {

// Pins the generator and the seed hash to exact 64-bit outputs, then checks that two threads draw
// different sequences. The three draws share one state that each call advances, so their order
// matters.
TEST(Random, KnownValues) {
  std::uint64_t state = 0;
  EXPECT_EQ(wyrand_next(state), 0x9a45cd888d59f0d6ull);
  EXPECT_EQ(wyrand_next(state), 0x01445b6a189663f5ull);
  EXPECT_EQ(wyrand_next(state), 0x1842218b97e7a496ull);
  EXPECT_EQ(seed_hash(0, 0, 0), 0x24de1cc795c400b0ull);
  EXPECT_EQ(seed_hash(1, 2, 3), 0x0753020b47be42e0ull);
}

TEST(Random, ThreadsDrawTheirOwnSequences) {
  std::uint64_t a[4], b[4];
  std::thread t1([&] {
    for (auto& v : a) v = thread_random_u64();
  });
  std::thread t2([&] {
    for (auto& v : b) v = thread_random_u64();
  });
  // Both joins come before the arrays are read, since the threads write them by reference.
  t1.join();
  t2.join();
  EXPECT_FALSE(std::equal(std::begin(a), std::end(a), std::begin(b)));
  EXPECT_NE(a[0], a[1]);
}

}  // namespace
}  // namespace brovane
