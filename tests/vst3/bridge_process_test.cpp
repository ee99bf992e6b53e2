// The process call of the VST3 face over the probe library: parameter points, buses
// and the processing state as the CLAP instance sees them.
#include <gtest/gtest.h>

#include <thread>

#include "tests/support/alloc_counter.hpp"
#include "tests/vst3/probe_session.hpp"

namespace {

using probe::ParamEvent;

// One automation point as the host queues it. The offset may lie outside the block, and the value
// is normalized from 0 to 1.
struct QueuePoint {
  vst3::ParamID id;
  vst3::int32 offset;
  double normalized;
};

// The points are added in the order given, so the first use of an id also decides the order of the
// queues.
struct QueueCase {
  const char* name;
  int frames;
  std::vector<QueuePoint> points;
  std::vector<ParamEvent> expected;  // plain values, in the order the instance receives them
};

TEST(BridgeProcess, EveryQueuePointActsAtItsOwnOffsetClampedAndSortedStably) {
  // Gain spans 0 to 2, so 0.75 arrives as 1.5. In a block of 64 frames, offset -5 becomes 0 and
  // 900 becomes 63, the last frame. At time 10 gain comes before mode because its queue was added
  // first; an unstable sort could swap them. Mode takes the normalized value times 3, rounded down
  // and capped at 2, so 0.5 gives 1.
  const QueueCase cases[] = {
      {"two points of one queue both act", 512,
       {{probe::kGain, 37, 0.75}, {probe::kGain, 300, 0.25}},
       {{37, probe::kGain, 1.5}, {300, probe::kGain, 0.5}}},
      {"offsets outside the block are clamped into it", 64,
       {{probe::kGain, -5, 0.5}, {probe::kGain, 900, 1.0}},
       {{0, probe::kGain, 1.0}, {63, probe::kGain, 2.0}}},
      {"two queues interleave by time, equal times keep queue order", 128,
       {{probe::kGain, 10, 0.5}, {probe::kGain, 90, 1.0}, {probe::kMode, 10, 1.0}, {probe::kMode, 50, 0.5}},
       {{10, probe::kGain, 1.0}, {10, probe::kMode, 2.0}, {50, probe::kMode, 1.0}, {90, probe::kGain, 2.0}}},
      {"stepped values follow the discrete rule", 32,
       {{probe::kMode, 0, 0.3}, {probe::kMode, 1, 0.34}, {probe::kMode, 2, 0.67}, {probe::kMode, 3, 1.0}},
       {{0, probe::kMode, 0.0}, {1, probe::kMode, 1.0}, {2, probe::kMode, 2.0}, {3, probe::kMode, 2.0}}},
  };
  for (const QueueCase& c : cases) {
    // The event list is compared whole, so each case needs a session of its own and must not see
    // the events of the one before.
    probe::Session s;
    ASSERT_TRUE(s.component) << c.name;
    ASSERT_EQ(s.component->setActive(1), vst3::kResultOk);
    s.processor->setProcessing(1);
    for (const QueuePoint& p : c.points) s.changes_in.add(p.id, p.offset, p.normalized);
    ASSERT_EQ(s.run(c.frames), vst3::kResultOk) << c.name;
    const auto& got = probe::record().events;
    // An assertion and not an expectation, because the loop below indexes the expected list by the
    // size of the received one.
    ASSERT_EQ(got.size(), c.expected.size()) << c.name;
    for (std::size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].time, c.expected[i].time) << c.name << " #" << i;
      EXPECT_EQ(got[i].id, c.expected[i].id) << c.name << " #" << i;
      EXPECT_DOUBLE_EQ(got[i].value, c.expected[i].value) << c.name << " #" << i;
    }
  }
}

TEST(BridgeProcess, GainPointChangesTheOutputFromItsFrame) {
  probe::Session s;
  s.component->setActive(1);
  s.processor->setProcessing(1);
  s.changes_in.add(probe::kGain, 37, 1.0);  // gain 2 from frame 37
  s.run(64);
  // The input is 0.5 and the default gain 1, so frame 36 still passes it unchanged, while frame 37
  // is the first with gain 2. A change applied to the whole block, or one frame late, would fail
  // here.
  EXPECT_FLOAT_EQ(s.out[0][36], 0.5f);
  EXPECT_FLOAT_EQ(s.out[0][37], 1.0f);
  EXPECT_FLOAT_EQ(s.out[1][63], 1.0f);
}

// The activation flag is what the host told the component; the channel and input counts are what
// it then passes to process. The two can disagree, and the bridge has to cope with that.
struct BusCase {
  const char* name;
  bool key_active;
  int key_channels;
  int num_inputs;
  float key_level;
  double expected_key_peak;
};

TEST(BridgeProcess, AnInactiveOrMissingKeyBusStillProcessesWithASilentKey) {
  const BusCase cases[] = {
      {"active key bus with audio", true, 2, 2, 0.25f, 0.25},
      {"inactive key bus, host still passes buffers", false, 2, 2, 0.25f, 0.0},
      {"active key bus with zero channels", true, 0, 2, 0.25f, 0.0},
      {"host passes only the main input", true, 2, 1, 0.25f, 0.0},
  };
  for (const BusCase& c : cases) {
    probe::Session s;
    // Bus 1 is the sidechain. VST3 hosts switch buses while the component is inactive, so this
    // comes before setActive.
    s.component->activateBus(vst3::kAudio, vst3::kInput, 1, c.key_active ? 1 : 0);
    s.component->setActive(1);
    s.processor->setProcessing(1);
    ASSERT_EQ(s.run(32, c.key_level, c.key_channels, c.num_inputs), vst3::kResultOk) << c.name;
    EXPECT_EQ(probe::record().process_calls, 1u) << c.name;
    // A peak of 0 where the host did pass 0.25 shows that the instance gets silence for an
    // inactive bus and not the host's buffers.
    EXPECT_DOUBLE_EQ(probe::record().sidechain_peak, c.expected_key_peak) << c.name;
    EXPECT_FLOAT_EQ(s.out[0][31], 0.5f) << c.name << ": the output is written";
  }
}

TEST(BridgeProcess, BusesAreInputSidechainOutputWithTheSidechainInactiveByDefault) {
  probe::Session s;
  ASSERT_EQ(s.component->getBusCount(vst3::kAudio, vst3::kInput), 2);
  ASSERT_EQ(s.component->getBusCount(vst3::kAudio, vst3::kOutput), 1);
  EXPECT_EQ(s.component->getBusCount(vst3::kEvent, vst3::kInput), 0);
  struct Expect {
    vst3::BusDirection dir;
    int index;
    const char* name;
    vst3::BusType type;
    vst3::uint32 flags;
  };
  for (const Expect& e : {Expect{vst3::kInput, 0, "Input", vst3::kMain, vst3::kDefaultActive},
                          Expect{vst3::kInput, 1, "Sidechain", vst3::kAux, 0},
                          Expect{vst3::kOutput, 0, "Output", vst3::kMain, vst3::kDefaultActive}}) {
    vst3::BusInfo info{};
    ASSERT_EQ(s.component->getBusInfo(vst3::kAudio, e.dir, e.index, info), vst3::kResultOk);
    EXPECT_EQ(vst3::host::narrow(info.name), e.name);
    EXPECT_EQ(info.channelCount, 2);
    EXPECT_EQ(info.busType, e.type) << e.name;
    EXPECT_EQ(info.flags, e.flags) << e.name;
  }
  vst3::BusInfo info{};
  // Index 2 is one past the last input bus.
  EXPECT_EQ(s.component->getBusInfo(vst3::kAudio, vst3::kInput, 2, info), vst3::kInvalidArgument);
  vst3::SpeakerArrangement stereo[2] = {vst3::kStereo, vst3::kStereo};
  vst3::SpeakerArrangement mono[1] = {vst3::kMono};
  // The arrangements follow the bus order: main input, sidechain, then output. Only the output
  // differs in the refused call, so a single mono bus is enough for a refusal.
  EXPECT_EQ(s.processor->setBusArrangements(stereo, 2, stereo, 1), vst3::kResultTrue);
  EXPECT_EQ(s.processor->setBusArrangements(stereo, 2, mono, 1), vst3::kResultFalse);
  EXPECT_EQ(s.processor->canProcessSampleSize(vst3::kSample64), vst3::kResultFalse);
  EXPECT_EQ(s.processor->getTailSamples(), vst3::kInfiniteTail);
}

TEST(BridgeProcess, SetProcessingOnAnotherThreadOnlyRecordsTheWish) {
  probe::Session s;
  s.component->setActive(1);
  // The thread is joined at once, so nothing overlaps; what matters is only that the call comes
  // from another thread than process.
  std::thread ui([&] { s.processor->setProcessing(1); });
  ui.join();
  // The letters record the calls the instance saw: a for activate, s for start, p for stop and d
  // for deactivate. CLAP wants start and stop on the audio thread, so setProcessing only leaves a
  // wish that the next process call carries out.
  EXPECT_EQ(probe::record().lifecycle, (std::vector<char>{'a'})) << "nothing starts in setProcessing";
  s.run(16);
  EXPECT_EQ(probe::record().lifecycle, (std::vector<char>{'a', 's'}));
  EXPECT_EQ(probe::record().start_thread, std::this_thread::get_id()) << "started by the process call";
  std::thread ui2([&] { s.processor->setProcessing(0); });
  ui2.join();
  // This call finds the wish to stop, stops the instance and returns without processing, so the
  // process count stays at 1.
  s.run(16);
  EXPECT_EQ(probe::record().lifecycle, (std::vector<char>{'a', 's', 'p'}));
  EXPECT_EQ(probe::record().process_calls, 1u) << "no processing after the stop";
  // Started again, then deactivated with no process after setProcessing(false).
  s.processor->setProcessing(1);
  s.run(16);
  s.processor->setProcessing(0);
  // No process call comes to carry out the stop, so setActive(0) must do it itself: CLAP requires
  // processing to be stopped before deactivation.
  s.component->setActive(0);
  EXPECT_EQ(probe::record().lifecycle, (std::vector<char>{'a', 's', 'p', 's', 'p', 'd'}));
}

TEST(BridgeProcess, ZeroFramesFlushesParametersWithoutProcessing) {
  probe::Session s;
  s.component->setActive(1);
  s.processor->setProcessing(1);
  s.changes_in.add(probe::kGain, 0, 0.25);
  // VST3 hosts call process with zero samples just to deliver parameter changes. The instance must
  // receive the point, 0.25 as plain gain 0.5, but no process call with an empty block.
  ASSERT_EQ(s.run(0), vst3::kResultOk);
  EXPECT_EQ(probe::record().process_calls, 0u);
  ASSERT_EQ(probe::record().events.size(), 1u);
  EXPECT_DOUBLE_EQ(probe::record().events[0].value, 0.5);
}

TEST(BridgeProcess, TransportCarriesTempoOnlyWhenValidAndSecondsFromTheSamplePosition) {
  struct TransportCase {
    const char* name;
    vst3::uint32 state;
    bool has_tempo;
    bool playing;
  };
  for (const TransportCase& c : {TransportCase{"tempo valid, playing", vst3::kPlaying | vst3::kTempoValid, true, true},
                                 TransportCase{"tempo not valid, stopped", 0, false, false}}) {
    probe::Session s;
    s.component->setActive(1);
    s.processor->setProcessing(1);
    s.with_context = true;
    s.context.sampleRate = 48000.0;
    s.context.projectTimeSamples = 72000;  // 1.5 s
    // The tempo is filled in for both cases, so only the valid flag in the state can decide
    // whether it is passed on.
    s.context.tempo = 140.0;
    s.context.state = c.state;
    s.run(16);
    const auto& t = probe::record().transport;
    ASSERT_TRUE(probe::record().had_transport) << c.name;
    EXPECT_EQ((t.flags & CLAP_TRANSPORT_HAS_TEMPO) != 0, c.has_tempo) << c.name;
    EXPECT_DOUBLE_EQ(t.tempo, c.has_tempo ? 140.0 : 0.0) << c.name;
    EXPECT_EQ((t.flags & CLAP_TRANSPORT_IS_PLAYING) != 0, c.playing) << c.name;
    EXPECT_TRUE(t.flags & CLAP_TRANSPORT_HAS_SECONDS_TIMELINE) << c.name;
    // CLAP gives seconds as a 64-bit fixed-point number. With 2^31 units to the second, 1.5 s is
    // 3221225472, too large for a signed 32-bit integer.
    EXPECT_EQ(t.song_pos_seconds, static_cast<clap_sectime>(1.5 * CLAP_SECTIME_FACTOR)) << c.name;
  }
  // This session leaves the process context out, and the instance must then get no transport at
  // all instead of an empty one.
  probe::Session none;
  none.component->setActive(1);
  none.processor->setProcessing(1);
  none.run(16);
  EXPECT_FALSE(probe::record().had_transport) << "no context, no transport";
}

TEST(BridgeProcess, ProcessAllocatesNothingAfterSetActive) {
  // The second argument is the largest block size, equal to the longest run below, so buffers
  // sized during activation have to be enough.
  probe::Session s(nullptr, 4096);
  s.component->setActive(1);
  s.processor->setProcessing(1);
  s.run(16);  // the first call starts processing
  brovane::testing::AllocationScope scope;
  // The sizes cover a single frame, an odd count, the full maximum and the zero-frame flush.
  // Adding the points happens inside the measured scope too, so the host-side queues must not
  // allocate either.
  for (int frames : {1, 7, 256, 4096, 0}) {
    s.changes_in.add(probe::kGain, frames / 2, 0.5);
    s.changes_in.add(probe::kMode, 0, 1.0);
    s.run(frames);
  }
  EXPECT_EQ(scope.counts().allocations, 0u);
  EXPECT_EQ(scope.counts().frees, 0u);
}

}  // namespace
