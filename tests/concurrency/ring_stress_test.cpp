// One producer thread against one consumer thread on a small ring, for the thread
// sanitizer: every item arrives once, in order, with its contents intact. A side that
// finds the ring full or empty yields, so on a machine with fewer free cores than
// spinning threads the other side still gets to run.
#include <atomic>
#include <cstdint>
#include <memory>
#include <thread>

#include <gtest/gtest.h>

#include "clap-plugins/rings.hpp"

namespace brovane {
namespace {

struct Payload {
  std::uint64_t sequence;
  std::uint64_t check;  // written by the producer, read by the consumer
};

TEST(RingStress, OwnedItemsCrossThreadsInOrder) {
  constexpr std::uint64_t kCount = 200000;
  auto [producer, consumer] = new_ring<std::unique_ptr<Payload>>(8);
  std::thread writer([&producer = producer] {
    for (std::uint64_t i = 0; i < kCount; ++i) {
      auto item = std::make_unique<Payload>(Payload{i, i * 2654435761u});
      while (auto back = producer.push(std::move(item))) {
        item = std::move(*back);
        std::this_thread::yield();
      }
    }
  });
  std::uint64_t expected = 0, bad = 0;
  while (expected < kCount) {
    if (auto item = consumer.pop()) {
      if ((*item)->sequence != expected || (*item)->check != expected * 2654435761u) ++bad;
      ++expected;
    } else {
      std::this_thread::yield();
    }
  }
  writer.join();
  EXPECT_EQ(bad, 0u);
  EXPECT_FALSE(consumer.pop().has_value());
}

TEST(RingStress, UiEventsWithBothSidesCheckingRoom) {
  constexpr std::uint32_t kCount = 300000;
  auto [producer, consumer] = new_ui_event_ring(16);
  std::atomic<bool> done{false};
  std::thread writer([&producer = producer, &done] {
    for (std::uint32_t i = 0; i < kCount;) {
      if (!producer.has_room()) {
        std::this_thread::yield();
        continue;
      }
      if (!producer.push(UiEvent::set_value(i, static_cast<double>(i) * 0.5))) ++i;
    }
    done = true;
  });
  std::uint32_t next = 0, bad = 0;
  while (next < kCount) {
    if (auto e = consumer.pop()) {
      if (e->param_index != next || e->value != static_cast<double>(next) * 0.5) ++bad;
      ++next;
    } else {
      std::this_thread::yield();
    }
  }
  writer.join();
  EXPECT_TRUE(done.load());
  EXPECT_EQ(bad, 0u);
}

// Both halves dropped on different threads: the ring (and what it holds) is freed once.
TEST(RingStress, HalvesReleasedConcurrently) {
  for (int round = 0; round < 200; ++round) {
    auto [producer, consumer] = new_ring<std::unique_ptr<int>>(4);
    (void)producer.push(std::make_unique<int>(round));
    (void)producer.push(std::make_unique<int>(round + 1));
    std::thread a([p = std::move(producer)]() mutable { p.reset(); });
    std::thread b([c = std::move(consumer)]() mutable {
      (void)c.pop();
      c.reset();
    });
    a.join();
    b.join();
  }
}

}  // namespace
}  // namespace brovane
