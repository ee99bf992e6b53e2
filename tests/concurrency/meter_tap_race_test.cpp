// One writer against several readers of a meter tap, for the thread sanitizer.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "engine/dsp/tap.hpp"

namespace brovane {
namespace {

TEST(MeterTapRace, WriterAgainstReaders) {
  MeterTapWriter w = meter_tap_new(2, 1);
  tap_set_sample_rate(w, 48000.0f);
  std::atomic<bool> done{false};
  std::thread writer([&] {
    for (int i = 0; i < 200000; ++i) {
      tap_offer(w, 0, static_cast<float>(i % 100));
      tap_offer(w, 1, 1.0f);
      tap_push(w.tap->lane(2), static_cast<float>(i));
      if (i % 256 == 0) w.tap->set_level(0, static_cast<float>(i));
      // A re-prepare at the same rate stores the tap's rates again while readers look.
      if (i % 50000 == 0) tap_set_sample_rate(w, 48000.0f);
    }
    done = true;
  });
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&, tap = w.tap] {
      std::vector<float> buf;
      while (!done) {
        tap_read_last_into(tap->lane(0), 64, buf);
        tap_read_blocks(tap->lane(2), 4, buf);
        (void)tap->exchange_level(0, 0.0f);
        (void)tap->lane_rate.load(std::memory_order_relaxed);
        (void)tap->sample_rate.load(std::memory_order_relaxed);
        (void)tap_lane_levels(tap.get(), true, 0, kLevelSlots);
      }
    });
  }
  writer.join();
  for (auto& t : readers) t.join();
  EXPECT_EQ(w.tap->lane(2).write_count(), 200000u);
  EXPECT_EQ(w.tap->lane(0).write_count(), 200000u / 400u);
}

}  // namespace
}  // namespace brovane
