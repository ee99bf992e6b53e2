// Single-producer rings: capacity, position wrap, ownership of what is left inside,
// and the UiEvent item.
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "clap-plugins/rings.hpp"

namespace brovane {
namespace {

// An item that counts its live instances.
struct Tracked {
  // Each constructor adds one and the destructor takes one away, so a moved-from object still
  // counts until it is destroyed.
  explicit Tracked(int v, int* live) : value(v), live(live) { ++*live; }
  Tracked(Tracked&& o) noexcept : value(o.value), live(o.live) { ++*live; }
  // With a move constructor declared and assignment deleted, the type can't be copied or assigned.
  // A ring of Tracked therefore has to build items in their slots by move construction.
  Tracked& operator=(Tracked&&) = delete;
  ~Tracked() { --*live; }
  int value;
  int* live;
};

TEST(SpscRing, EveryCapacitySlotIsUsable) {
  // 7 is no power of two, yet capacity() must report it exactly and accept seven items, not a
  // rounded number.
  for (std::size_t capacity : {1u, 2u, 7u, 8u, 1024u}) {
    SCOPED_TRACE(capacity);
    auto [producer, consumer] = new_ring<int>(capacity);
    EXPECT_EQ(producer.capacity(), capacity);
    for (std::size_t i = 0; i < capacity; ++i) {
      ASSERT_FALSE(producer.push(static_cast<int>(i)).has_value());
    }
    EXPECT_FALSE(producer.has_room());
    // push returns an empty optional on success and hands the item back when the ring is full.
    const auto refused = producer.push(-1);
    ASSERT_TRUE(refused.has_value());
    EXPECT_EQ(*refused, -1);  // the item comes back
    for (std::size_t i = 0; i < capacity; ++i) EXPECT_EQ(consumer.pop(), static_cast<int>(i));
    EXPECT_FALSE(consumer.pop().has_value());
    EXPECT_TRUE(producer.has_room());
  }
}

TEST(SpscRing, KeepsOrderAcrossThePositionWrap) {
  auto [producer, consumer] = new_ring<int>(8);
  // Both counters run on through the two phases, so a lost, repeated or swapped item shows up as a
  // mismatch at the next pop.
  int next_in = 0, next_out = 0;
  // One at a time over three laps of 2 x capacity positions, then in uneven bursts.
  for (int i = 0; i < 3 * 16; ++i) {
    ASSERT_FALSE(producer.push(next_in++).has_value());
    ASSERT_EQ(consumer.pop(), next_out++);
  }
  for (int burst : {3, 8, 5, 1, 7, 8, 2}) {
    for (int i = 0; i < burst; ++i) ASSERT_FALSE(producer.push(next_in++).has_value());
    // Each burst starts on an empty ring, so room is gone only after a burst of 8, the full
    // capacity.
    EXPECT_EQ(producer.has_room(), burst < 8);
    for (int i = 0; i < burst; ++i) ASSERT_EQ(consumer.pop(), next_out++);
    ASSERT_FALSE(consumer.pop().has_value());
  }
}

TEST(SpscRing, ItemsLeftInsideAreDroppedWithTheLastHalf) {
  int live = 0;
  {
    // Moving a unique_ptr creates no Tracked, so here `live` counts heap objects, wherever their
    // pointers are.
    auto [producer, consumer] = new_ring<std::unique_ptr<Tracked>>(8);
    for (int i = 0; i < 5; ++i) {
      ASSERT_FALSE(producer.push(std::make_unique<Tracked>(i, &live)).has_value());
    }
    auto first = consumer.pop();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ((*first)->value, 0);
    // The popped item moved from the ring into `first`; it didn't die, so the count stays at five.
    EXPECT_EQ(live, 5);
    producer.reset();  // one half gone: the ring and its items stay
    EXPECT_EQ(live, 5);
    EXPECT_EQ((*consumer.pop())->value, 1);  // still readable
    EXPECT_EQ(live, 4);  // the popped one died with its optional
    consumer.reset();
    EXPECT_EQ(live, 1);  // the three left inside are freed; `first` is ours
  }
  // `first` is destroyed when the block ends, which takes the last count away.
  EXPECT_EQ(live, 0);
}

TEST(SpscRing, RefusedAndWrappedItemsAreNeitherLeakedNorDoubleFreed) {
  int live = 0;
  {
    auto [producer, consumer] = new_ring<Tracked>(2);
    for (int lap = 0; lap < 5; ++lap) {
      EXPECT_FALSE(producer.push(Tracked(1, &live)).has_value());
      EXPECT_FALSE(producer.push(Tracked(2, &live)).has_value());
      auto back = producer.push(Tracked(3, &live));
      ASSERT_TRUE(back.has_value());
      EXPECT_EQ(back->value, 3);
      // Two items sit in the ring and the refused one in `back`. The temporaries passed to push
      // died at the end of their statements.
      EXPECT_EQ(live, 3);
      back.reset();
      EXPECT_EQ(consumer.pop()->value, 1);
      // The optional returned by pop died with its statement and took item 1 along, which leaves
      // only item 2.
      EXPECT_EQ(live, 1);
      if (lap % 2 == 0) {
        EXPECT_EQ(consumer.pop()->value, 2);
      } else {
        // On odd laps item 2 is still inside, so 4 fills the ring again and the loop below drains
        // two items. Three accepted pushes instead of two also shift where later laps begin in
        // this ring of two.
        EXPECT_FALSE(producer.push(Tracked(4, &live)).has_value());
      }
      // Drain what is left so the next lap starts empty.
      while (consumer.pop()) {
      }
      EXPECT_EQ(live, 0);
    }
    // This item is never popped; destroying the halves at the end of the block has to free it.
    EXPECT_FALSE(producer.push(Tracked(5, &live)).has_value());
  }
  EXPECT_EQ(live, 0);
}

TEST(SpscRing, MovedHalvesKeepWorking) {
  auto [producer, consumer] = new_ring<int>(4);
  ASSERT_FALSE(producer.push(1).has_value());
  RingProducer<int> p2 = std::move(producer);
  RingConsumer<int> c2;
  // Move assignment into a default-made, empty half is tested beside move construction of the
  // producer above.
  c2 = std::move(consumer);
  EXPECT_FALSE(static_cast<bool>(producer));
  EXPECT_TRUE(producer.push(9).has_value());  // an empty half refuses
  EXPECT_FALSE(consumer.pop().has_value());
  ASSERT_FALSE(p2.push(2).has_value());
  // Item 1 went in before the moves and item 2 after them, so both new halves still work on the
  // same ring.
  EXPECT_EQ(c2.pop(), 1);
  EXPECT_EQ(c2.pop(), 2);
}

TEST(SpscRing, ZeroCapacityMeansOne) {
  auto [producer, consumer] = new_ring<int>(0);
  EXPECT_EQ(producer.capacity(), 1u);
  EXPECT_FALSE(producer.push(1).has_value());
  EXPECT_TRUE(producer.push(2).has_value());
  EXPECT_EQ(consumer.pop(), 1);
}

TEST(SpscRing, PositionsSitOnSeparateCacheLines) {
  // Producer and consumer positions never share a 128-byte line.
  static_assert(alignof(SpscRing<int>) >= 128);
  // At least 3 x 128 = 384 bytes. Both checks run at compile time, so a layout change breaks the
  // build, not the run.
  static_assert(sizeof(SpscRing<int>) >= 3 * 128);
}

TEST(UiEvent, LayoutAndNoteConversion) {
  static_assert(sizeof(UiEvent) == 16);
  struct Case {
    UiEvent event;
    std::optional<MidiEvent> midi;
  };
  // The MidiEvent fields are time, status, first and second data byte, and length. Data bytes hold
  // seven bits, so note 200 and velocity 255 are both limited to 127.
  const Case cases[] = {
      {UiEvent::note_on(60, 100), MidiEvent{0, 0x90, 60, 100, 3}},
      {UiEvent::note_on(60, 0), MidiEvent{0, 0x90, 60, 1, 3}},  // 0 would be a note off
      {UiEvent::note_on(200, 255), MidiEvent{0, 0x90, 127, 127, 3}},
      {UiEvent::note_off(200), MidiEvent{0, 0x80, 127, 0, 3}},
      {UiEvent::note_off(0), MidiEvent{0, 0x80, 0, 0, 3}},
      {UiEvent::set_value(3, 0.5), std::nullopt},
      {UiEvent::gesture_begin(3), std::nullopt},
      {UiEvent::gesture_end(3), std::nullopt},
      {UiEvent{7, 60, 100, 0, 0.0}, std::nullopt},  // unknown kind
  };
  for (const Case& c : cases) {
    const auto got = ui_event_midi(c.event, 0);
    ASSERT_EQ(got.has_value(), c.midi.has_value()) << int(c.event.kind);
    // The ASSERT above has shown that both sides agree, so an event without a MIDI form is
    // finished here.
    if (!got) continue;
    EXPECT_EQ(got->status, c.midi->status);
    EXPECT_EQ(got->data1, c.midi->data1);
    EXPECT_EQ(got->data2, c.midi->data2);
    EXPECT_EQ(got->length, 3);
  }
  // The second argument becomes the event's time unchanged.
  EXPECT_EQ(ui_event_midi(UiEvent::note_on(1, 1), 17)->time, 17u);
  EXPECT_EQ(UiEvent::set_value(42, -3.25).param_index, 42u);
  // The kind is stored as a plain byte, so the enum value needs a cast before the comparison.
  EXPECT_EQ(UiEvent::set_value(42, -3.25).kind, static_cast<std::uint8_t>(UiEventKind::Value));
  auto [producer, consumer] = new_ui_event_ring();
  EXPECT_EQ(producer.capacity(), 1024u);
}

}  // namespace
}  // namespace brovane
