// Real-time rules of the process call: after warm-up it neither allocates nor frees,
// whatever arrives (host and editor events, new slots, auditions, messages, returns that
// find the ring full, reset); and processors are only ever destroyed on the main thread.
#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include <gtest/gtest.h>

#include "tests/process/rig.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

using testing::AllocationScope;
using testing::InputEvents;
using testing::Instance;
using testing::OutputEvents;
using testing::PortBuffers;
using testing::ProbeConfig;
using testing::ProbeDevices;
using testing::TestHost;

// Heap calls seen during one process or reset call.
struct Counted {
  std::uint64_t allocations = 0;
  std::uint64_t frees = 0;
};

// The real compressor, driven the way a host drives it.
struct CompressorHost {
  // Port 0 carries a sine and port 1, the sidechain, bursts of 20 loud frames in every 300, so the
  // compressor has a changing level to follow from either.
  CompressorHost() : inst("compressor", host.clap()) {
    EXPECT_TRUE(inst->activate(inst.get(), 48000.0, 1, 2048));
    for (int c = 0; c < 2; ++c) {
      for (std::size_t i = 0; i < 2048; ++i) {
        io.in(0, c)[i] = 0.5f * std::sin(0.01f * static_cast<float>(i + c));
        io.in(1, c)[i] = (i % 300) < 20 ? 0.9f : 0.0f;
      }
    }
  }
  ~CompressorHost() { inst->deactivate(inst.get()); }

  // One process call inside an allocation scope.
  Counted process(std::uint32_t frames, const clap_event_transport_t* transport = nullptr) {
    // The output list and the process struct are made ready before the scope opens, so that the
    // harness's own heap use is not counted.
    out.clear();
    const clap_process_t p = io.process(frames, 2, in.clap(), out.clap(), transport);
    AllocationScope scope;
    const clap_process_status s = inst->process(inst.get(), &p);
    // Read before the expectation below, which may allocate when it fails.
    const auto c = scope.counts();
    EXPECT_EQ(s, CLAP_PROCESS_CONTINUE);
    return {c.allocations, c.frees};
  }
  Counted reset() {
    AllocationScope scope;
    inst->reset(inst.get());
    const auto c = scope.counts();
    return {c.allocations, c.frees};
  }
  PluginInstance& state() { return inst.state(); }

  // Declared before inst, which is built with a pointer to it and must be destroyed first.
  TestHost host;
  Instance inst;
  PortBuffers io{2048};
  InputEvents in;
  OutputEvents out;
};

void expect_none(const Counted& c, const char* what) {
  EXPECT_EQ(c.allocations, 0u) << what;
  EXPECT_EQ(c.frees, 0u) << what;
}

TEST(RealTime, ProcessNeitherAllocatesNorFrees) {
  CompressorHost h;
  PluginInstance& st = h.state();
  clap_event_transport_t transport{};
  transport.flags = CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_HAS_TEMPO | CLAP_TRANSPORT_HAS_SECONDS_TIMELINE;
  transport.tempo = 128.0;
  for (int i = 0; i < 8; ++i) h.process(512, &transport);  // warm-up

  const clap_id thr = h.inst.clap_id_of("threshold_db");
  const clap_id sc = h.inst.clap_id_of("sc_external");
  // Threshold changes at frames 0, 7 and so on to 441, from -20 down to -38.9 dB.
  for (std::uint32_t t = 0; t < 64; ++t) h.in.param(t * 7, thr, -20.0 - t * 0.3);
  h.in.param(100, sc, 1.0);
  h.in.note(CLAP_EVENT_NOTE_ON, 3, 60, 0, 0.8);
  h.in.midi(9, 0xB0, 64, 127);
  expect_none(h.process(2000, &transport), "host events, many sub-blocks");
  // process leaves the input list as it is; without this the same events would arrive again in the
  // next block.
  h.in.clear();

  // An empty result from push means the ring took the event. All 601 events have to fit, since no
  // block runs in between.
  for (std::uint32_t i = 0; i < 200; ++i) {
    ASSERT_EQ(st.ui_events_in.push(UiEvent::gesture_begin(1)), std::nullopt);
    ASSERT_EQ(st.ui_events_in.push(UiEvent::set_value(1, 2.0 + (i % 10))), std::nullopt);
    ASSERT_EQ(st.ui_events_in.push(UiEvent::gesture_end(1)), std::nullopt);
  }
  ASSERT_EQ(st.ui_events_in.push(UiEvent::note_on(64, 0)), std::nullopt);
  expect_none(h.process(256), "editor events");

  // The slot is built here, outside the counted scope, so its allocations belong to the main
  // thread's side.
  ASSERT_TRUE(send_slot(st, build_processor_slot(st)));
  expect_none(h.process(256), "a new slot, the old one handed back");

  SlotBox audition = build_processor_slot(st);
  // With this flag the old processor is retired and faded out over 960 samples. The next three
  // blocks add up to 256, 768 and 1280 samples, so the release falls in the third.
  audition->audition = true;
  ASSERT_TRUE(send_slot(st, std::move(audition)));
  expect_none(h.process(256), "an audition slot");
  expect_none(h.process(512), "crossfading with the retired processor");
  expect_none(h.process(512), "the retired processor released");

  ASSERT_EQ(st.messages_to_audio.push(std::make_unique<testing::ProbeMessage>(3)), std::nullopt);
  expect_none(h.process(64), "a message and its return");

  // The main thread does not free anything for a while: returns find the ring full.
  for (int round = 0; round < 2; ++round) {
    for (int i = 0; i < 8; ++i) {
      // Every second slot is an audition, so both plain swaps and retirements send processors back
      // while nothing empties the return ring.
      SlotBox s = build_processor_slot(st);
      s->audition = i % 2 == 0;
      ASSERT_TRUE(send_slot(st, std::move(s)));
    }
    for (int i = 0; i < 8; ++i) expect_none(h.process(128), "returns with a full ring");
  }
  expect_none(h.reset(), "reset with retired processors");
  expect_none(h.process(0), "an empty block");
  st.shared->raise_flag(RESEND_PARAMS);
  expect_none(h.process(64), "the whole map resent");

  // Everything comes back to the main thread eventually.
  for (int i = 0; i < 10; ++i) {
    // The two calls have to alternate: the main thread empties the return ring, then a block moves
    // waiting slots from the stash into the room made.
    h.inst->on_main_thread(h.inst.get());
    h.process(64);
  }
  EXPECT_EQ(st.rt->slot_stash_count, 0u);
}

TEST(RealTime, ProcessorsAreDestroyedOnlyOnTheMainThread) {
  ProbeConfig quiet;
  // Without recording, the probes keep no log of the many blocks run here.
  quiet.record = false;
  ProbeDevices probes({"compressor"}, quiet);
  TestHost host;
  Instance inst("compressor", host.clap());
  PluginInstance& st = inst.state();
  ASSERT_TRUE(inst->activate(inst.get(), 48000.0, 1, 512));

  std::atomic<bool> stop{false};
  std::atomic<int> blocks{0};
  // This thread plays the host's audio thread, while the test's own thread stays the main thread.
  // The first block and each 97th after it are followed by a reset, which hands back retired
  // processors in mid-stream.
  std::thread audio([&] {
    PortBuffers io(512);
    while (!stop.load()) {
      const clap_process_t p = io.process(128);
      inst->process(inst.get(), &p);
      if (blocks.fetch_add(1) % 97 == 0) inst->reset(inst.get());
    }
  });
  // Counted, not timed: a loaded machine only takes longer to get there.
  int sent = 0;
  while (sent < 40 || blocks.load() < 40) {
    // Asked before building, so that a processor is not made for a ring that cannot take it.
    if (st.slots_to_audio.has_room()) {
      SlotBox s = build_processor_slot(st);
      s->audition = sent % 3 == 0;
      if (send_slot(st, std::move(s))) ++sent;
    }
    // The exchange takes all pending requests at once; one that comes in later stays for the next
    // round.
    if (host.callback_requests.exchange(0) > 0) inst->on_main_thread(inst.get());
    std::this_thread::yield();
  }
  stop = true;
  // The audio thread must have left process before the instance is deactivated.
  audio.join();
  inst->deactivate(inst.get());
  // Deactivation is expected to give up the active processor too, so the counts match while inst
  // still exists.
  EXPECT_EQ(probes.record->created, probes.record->destroyed.load());
  EXPECT_EQ(probes.record->destroyed_off_main, 0);
}

}  // namespace
}  // namespace brovane
