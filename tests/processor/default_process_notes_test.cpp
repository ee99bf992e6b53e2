// The default process_notes: context events first, then input events, until the
// output list is full; the rest is dropped.
#include <gtest/gtest.h>

#include <vector>

#include "engine/processor.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

// Overrides what it must with empty bodies and a null meter tap, and leaves process_notes,
// load_state, set_param, message and latency to Processor, so the tests below run the base class's
// own defaults. Overriding one of those here would hide its default.
class Silent final : public Processor {
 public:
  void prepare(float, std::uint32_t) override {}
  void set_params(const ParamMap&) override {}
  void process(float*, float*, std::uint32_t, const ProcessContext&) override {}
  void reset() override {}
  std::shared_ptr<MeterTap> meter_tap() override { return nullptr; }
};

MidiEvent note(std::uint32_t time, std::uint8_t key) { return MidiEvent{time, 0x90, key, 100, 3}; }

TEST(DefaultProcessNotes, ContextEventsThenInputUntilFull) {
  struct Case {
    const char* what;
    std::size_t context_count, input_count, capacity;
    std::vector<std::uint8_t> keys;  // keys of the output in order
  };
  // Context events carry keys 10, 11, ...; input events 50, 51, ...
  const Case cases[] = {
      {"all fit", 2, 3, 8, {10, 11, 50, 51, 52}},
      {"exactly full", 2, 2, 4, {10, 11, 50, 51}},
      {"input cut short", 2, 3, 3, {10, 11, 50}},
      {"context alone fills it", 4, 3, 2, {10, 11}},
      {"no room", 2, 2, 0, {}},
      {"nothing in", 0, 0, 4, {}},
      {"input only", 0, 2, 4, {50, 51}},
  };
  Silent p;
  for (const Case& c : cases) {
    std::vector<MidiEvent> context_events, input;
    // Both lists count their times from 0, so the expected order is not a merge by time: in "all
    // fit" key 11 at time 1 still comes before key 50 at time 0.
    for (std::size_t i = 0; i < c.context_count; ++i)
      context_events.push_back(
          note(static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(10 + i)));
    for (std::size_t i = 0; i < c.input_count; ++i)
      input.push_back(note(static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(50 + i)));
    ProcessContext ctx;
    ctx.events = context_events;
    // One element more than the sink is told of. It starts with status 0 and a note-on would leave
    // 0x90 there, so the last check sees a write past the end, even at capacity 0.
    std::vector<MidiEvent> storage(c.capacity + 1);
    MidiEventSink out(storage.data(), c.capacity);
    // Opened after the vectors are filled, so that their own growth is not counted.
    testing::AllocationScope scope;
    p.process_notes(64, ctx, input, false, out);
    EXPECT_EQ(scope.counts().allocations, 0u) << c.what;
    // Stops the test on a wrong size, as the loop below indexes the output by the expected count.
    ASSERT_EQ(out.size(), c.keys.size()) << c.what;
    for (std::size_t i = 0; i < c.keys.size(); ++i) {
      EXPECT_EQ(out.events()[i].data1, c.keys[i]) << c.what << " at " << i;
    }
    EXPECT_EQ(storage[c.capacity].status, 0) << c.what << ": wrote past the capacity";
  }
}

TEST(DefaultProcessNotes, EventsAreCopiedWhole) {
  Silent p;
  const MidiEvent pc{17, 0xC3, 5, 0, 2};
  // Earlier than the context event (3 against 17), yet expected second.
  const MidiEvent in{3, 0x80, 60, 0, 3};
  ProcessContext ctx;
  ctx.events = std::span<const MidiEvent>(&pc, 1);
  MidiEvent storage[4];
  MidiEventSink out(storage, 4);
  p.process_notes(32, ctx, std::span<const MidiEvent>(&in, 1), true, out);
  ASSERT_EQ(out.size(), 2u);
  const MidiEvent& a = out.events()[0];
  const MidiEvent& b = out.events()[1];
  EXPECT_TRUE(a.time == 17 && a.status == 0xC3 && a.data1 == 5 && a.data2 == 0 && a.length == 2);
  EXPECT_TRUE(b.time == 3 && b.status == 0x80 && b.data1 == 60 && b.length == 3);
}

TEST(ProcessorDefaults, OptionalOperationsDeclineOrDoNothing) {
  // An empty message type, which the default must decline.
  struct Note final : ProcessorMessage {};
  Silent p;
  p.load_state(std::optional<std::string_view>("{}"));
  p.load_state(std::nullopt);
  p.reserved();
  p.set_offline(true);
  // A declined single change makes the caller send the whole map instead.
  EXPECT_FALSE(p.set_param(0, 0.5));
  // The largest 64-bit id, declined just like id 0.
  EXPECT_FALSE(p.set_param(~std::uint64_t{0}, 1.0));
  Note note;
  EXPECT_FALSE(p.message(note));
  EXPECT_EQ(p.latency(), 0u);
}

}  // namespace
}  // namespace brovane
