// The shared store of built-in tables: sharing while owned, rebuilding after the last
// owner, one build for simultaneous requests, builds that never hold up other tables, the
// audio thread's lookup, and builds that fail. Threads meet on latches, never on time.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <new>
#include <thread>
#include <vector>

#include "engine/devices/zarv/wavetable/wavetable_store.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane::zarv {
namespace wavetable_store_test {

bool same_samples(const Wavetable& a, const Wavetable& b) {
  return a.frames == b.frames && std::memcmp(a.samples.get(), b.samples.get(), a.sample_count() * sizeof(float)) == 0;
}

// A one-frame table whose first sample tells which index it was built for.
WavetablePtr small_table(std::size_t index) {
  auto table = std::make_shared<Wavetable>();
  table->samples.reset(static_cast<float*>(std::malloc(sizeof(float) * table->sample_count())));
  std::fill(table->samples.get(), table->samples.get() + table->sample_count(), 0.0f);
  table->samples[0] = static_cast<float>(index);
  return table;
}

// While a build is held, the store's lock must be free: a live table is found at once.
// Otherwise the held build is let go and the test fails (rather than waiting forever).
bool lock_is_free(WavetableStore& store, const WavetablePtr& live, std::latch& release, std::thread& builder) {
  if (store.find(3) == live) return true;
  release.count_down();
  builder.join();
  return false;
}

TEST(WavetableStore, SharesWhileOwnedAndRebuildsAnEqualTableAfterwards) {
  WavetablePtr last = get_wavetable(159);
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(get_wavetable(200), last);
  EXPECT_EQ(find_wavetable(300), last);
  EXPECT_EQ(last->frames, builtin_table_frames(159));

  WavetablePtr first = get_wavetable(0);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(get_wavetable(0), first);
  std::vector<float> kept(first->samples.get(), first->samples.get() + first->sample_count());
  first.reset();
  EXPECT_EQ(find_wavetable(0), nullptr);
  const WavetablePtr again = get_wavetable(0);
  ASSERT_NE(again, nullptr);
  ASSERT_EQ(again->sample_count(), kept.size());
  EXPECT_EQ(std::memcmp(again->samples.get(), kept.data(), kept.size() * sizeof(float)), 0);
  EXPECT_TRUE(same_samples(*again, *build_builtin_table(0)));
}

TEST(WavetableStore, FindNeverBuildsAndAllocatesNothing) {
  std::atomic<int> builds{0};
  WavetableStore store([&builds](std::size_t i) {
    ++builds;
    return small_table(i);
  });
  EXPECT_EQ(store.find(5), nullptr);
  EXPECT_EQ(builds.load(), 0);
  const WavetablePtr held = store.get(5);
  EXPECT_EQ(builds.load(), 1);
  {
    testing::AllocationScope scope;
    EXPECT_EQ(store.find(5), held);
    EXPECT_EQ(store.find(6), nullptr);
    EXPECT_EQ(scope.counts().allocations, 0u);
  }
  EXPECT_EQ(builds.load(), 1);
}

TEST(WavetableStore, TwoRequestsAtOnceBuildOnce) {
  std::atomic<int> builds{0};
  std::latch entered(1), release(1);
  WavetableStore store([&](std::size_t i) {
    if (i == 3) return small_table(i);
    if (++builds == 1) entered.count_down();
    release.wait();
    return small_table(i);
  });
  const WavetablePtr live = store.get(3);
  WavetablePtr a, b;
  std::thread first([&] { a = store.get(7); });
  entered.wait();
  ASSERT_TRUE(lock_is_free(store, live, release, first));
  std::thread second([&] { b = store.get(7); });
  // The second request waits for the first build (or, wrongly, builds again).
  while (store.waiting(7) == 0 && builds.load() < 2) std::this_thread::yield();
  release.count_down();
  first.join();
  second.join();
  EXPECT_EQ(builds.load(), 1);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
}

// While one table is being built, a live one is found by the audio thread's lookup and
// by a full request, and another missing one is built beside it.
TEST(WavetableStore, ABuildHoldsUpNoOtherTable) {
  std::latch entered(1), release(1);
  WavetableStore store([&](std::size_t i) {
    if (i == 9) {
      entered.count_down();
      release.wait();
    }
    return small_table(i);
  });
  const WavetablePtr live = store.get(3);
  WavetablePtr slow;
  std::thread builder([&] { slow = store.get(9); });
  entered.wait();
  ASSERT_TRUE(lock_is_free(store, live, release, builder));
  EXPECT_EQ(store.get(3), live);
  const WavetablePtr other = store.get(4);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(other->samples[0], 4.0f);
  EXPECT_EQ(store.find(9), nullptr);
  release.count_down();
  builder.join();
  ASSERT_NE(slow, nullptr);
  EXPECT_EQ(slow->samples[0], 9.0f);
  EXPECT_EQ(store.find(9), slow);
}

// A build without memory (or one that throws) answers none to its request and to those
// that waited for it; the next request tries again.
TEST(WavetableStore, AFailedBuildAnswersNoneAndIsTriedAgain) {
  std::atomic<int> builds{0};
  std::latch entered(1), release(1);
  WavetableStore store([&](std::size_t i) -> WavetablePtr {
    if (i == 3) return small_table(i);
    const int n = ++builds;
    if (n == 1) {
      entered.count_down();
      release.wait();
      return build_builtin_table(i, [](std::size_t, std::size_t) -> void* { return nullptr; });
    }
    if (n == 2) throw std::bad_alloc();
    return small_table(i);
  });
  const WavetablePtr live = store.get(3);
  WavetablePtr a = small_table(0), b = small_table(0);
  std::thread first([&] { a = store.get(12); });
  entered.wait();
  ASSERT_TRUE(lock_is_free(store, live, release, first));
  std::thread second([&] { b = store.get(12); });
  while (store.waiting(12) == 0 && builds.load() < 2) std::this_thread::yield();
  release.count_down();
  first.join();
  second.join();
  EXPECT_EQ(a, nullptr);
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(store.get(12), nullptr);
  const WavetablePtr third = store.get(12);
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(builds.load(), 3);
}

TEST(WavetableCatalogue, PreviewsAreSharedAndSpreadOverTheTable) {
  const WavetablePreviewPtr sweep = wavetable_catalogue(12);  // "Harmonic Sweep", 64 frames
  ASSERT_NE(sweep, nullptr);
  EXPECT_EQ(wavetable_catalogue(12), sweep);
  ASSERT_EQ(sweep->frames, kCataloguePreviewFrames);
  for (std::size_t p : {std::size_t{0}, std::size_t{23}, std::size_t{47}}) {
    const HarmonicSpectrum s = table_spectrum(12, static_cast<float>(p) / 47.0f);
    std::vector<float> cycle(kTableCycle);
    render_frame(s, kPreviewHarmonics, std::span<float, kTableCycle>(cycle.data(), kTableCycle));
    for (std::size_t i = 0; i < kPreviewSamples; ++i) {
      ASSERT_EQ(sweep->samples[p * kPreviewSamples + i], cycle[8 * i]) << p << " " << i;
    }
  }
  EXPECT_EQ(wavetable_catalogue(0)->frames, 4u);
  EXPECT_EQ(wavetable_catalogue(400), wavetable_catalogue(159));
}

}  // namespace wavetable_store_test
}  // namespace brovane::zarv
