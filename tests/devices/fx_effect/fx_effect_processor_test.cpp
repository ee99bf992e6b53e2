// Zarv's effect units as devices: the wrapper's rows, chunks, contexts, tap and number
// health through a probe unit, then the seven registry devices' slots, block sizes and
// real-time rule.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include "engine/devices/zarv/effect/fx_unit_effect.hpp"
#include "engine/dsp/simd/simd_path.hpp"
#include "tests/devices/device_signals.hpp"
#include "tests/devices/processor_checks.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane::fx_effect_processor_test {
namespace {

using namespace device_test;
using zarv::FxContext;
using zarv::FxUnit;
using zarv::kFxReadoutCount;

constexpr const char* kDevices[] = {"ott", "pump", "gater", "shimmer", "shifter", "autowah", "distortion"};

// What the probe saw on each process call.
struct ProbeCall {
  std::size_t frames = 0;
  std::uint64_t position = 0;
  std::size_t events = 0;
  // Null when the context has no left sidechain. Only the address is kept, for comparing with the
  // caller's buffer, so it must not be read after the call.
  const float* sidechain = nullptr;
  std::size_t sidechain_frames = 0;
  float sample_rate = 0.0f;
  float note_hz = 0.0f;
  std::uint32_t csr = 0;
};

// Kept outside the unit, which holds only a reference, because the unit is moved into the
// processor and a test could not reach it there.
struct ProbeLog {
  std::vector<ProbeCall> calls;
  std::vector<std::vector<float>> configured;
  std::vector<float> settings;
  int resets = 0;
  float poison_at = -1.0f;  // a process call whose input holds this turns the output to NaN
};

// Doubles its input, logs what it was handed and reads out 1, 2, 3.
class ProbeUnit final : public FxUnit {
 public:
  explicit ProbeUnit(ProbeLog& log) : log_(log) {}
  void set_sample_rate(float, std::size_t) override {}
  void reset() override { ++log_.resets; }
  void configure(std::span<const float> s) override { log_.configured.emplace_back(s.begin(), s.end()); }
  // Logs the call before touching the audio, then doubles in place. Settings keep just the latest
  // call's values, while calls grows by one entry per chunk.
  void process(std::span<const float> s, std::span<float> l, std::span<float> r, const FxContext& c) override {
    ProbeCall call{l.size(), c.process.position, c.process.events.size(), nullptr, 0, c.sample_rate, c.note_hz, 0};
    if (c.process.sidechain_left) {
      call.sidechain = c.process.sidechain_left->data();
      call.sidechain_frames = c.process.sidechain_left->size();
    }
#if defined(__SSE__)
    call.csr = _mm_getcsr();
#endif
    log_.calls.push_back(call);
    log_.settings.assign(s.begin(), s.end());
    for (std::size_t i = 0; i < l.size(); ++i) {
      // Looks at the right input before it is overwritten, by exact equality, so a test must plant
      // the very same float value.
      const bool poison = r[i] == log_.poison_at;
      l[i] *= 2.0f;
      // Only the right channel goes bad. A test that finds the left silent as well therefore shows
      // that both channels of a chunk are dropped together.
      r[i] = poison ? std::numeric_limits<float>::infinity() : r[i] * 2.0f;
    }
  }
  // Slots past the third are left unwritten; the tap test expects them to read 0.
  void readout(std::span<float, kFxReadoutCount> v) const override {
    v[0] = 1.0f;
    v[1] = 2.0f;
    v[2] = 3.0f;
  }

 private:
  ProbeLog& log_;
};

// The last three columns are minimum, maximum and default: b runs from 0 to 7 and starts at 3. The
// order of the rows is the order of the values handed to configure and process.
constexpr ParamSpec kProbeRows[] = {
    {"a", "", "", 0, 1, 0.25},
    {"b", "enum", "", 0, 7, 3},
    {"c", "Hz", "", 20, 2000, 100},
};

// The log is declared before the processor, so it is built first and destroyed last, and the
// unit's reference to it stays valid for the processor's whole life.
struct Probe {
  ProbeLog log;
  std::unique_ptr<zarv::FxUnitProcessor> p;
  Probe() {
    log.calls.reserve(64);
    p = std::make_unique<zarv::FxUnitProcessor>(
        zarv::new_fx_unit_effect(std::make_unique<ProbeUnit>(log), kProbeRows));
    p->prepare(44100.0f, 1024);
  }
};

TEST(FxEffectWrapper, RowsComeFromTheMapClampedElseTheirDefaults) {
  Probe probe;
  // A single entry after both creation and prepare means that prepare does not configure the unit
  // again.
  ASSERT_EQ(probe.log.configured.size(), 1u);  // the defaults, at creation
  EXPECT_EQ(probe.log.configured[0], (std::vector<float>{0.25f, 3.0f, 100.0f}));
  struct Row {
    ParamMap map;
    std::vector<float> values;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // All rows run on one processor, so each map has to stand alone: after the clamped row left a at
  // 0, the NaN must bring back 0.25 and not keep the 0. The value 1e300 is finite as a double but
  // overflows a float, so c gets its default of 100 and not its maximum of 2000.
  const Row rows[] = {
      {{}, {0.25f, 3.0f, 100.0f}},
      {{{"b", 3.7}, {"zz", 9.0}}, {0.25f, 3.7f, 100.0f}},            // not rounded; unknown ignored
      {{{"a", -4.0}, {"b", 99.0}, {"c", 1e6}}, {0.0f, 7.0f, 2000.0f}},  // clamped
      {{{"a", nan}, {"b", inf}, {"c", 1e300}}, {0.25f, 3.0f, 100.0f}},  // not finite as a float
  };
  for (const Row& row : rows) {
    probe.p->set_params(row.map);
    EXPECT_EQ(probe.log.configured.back(), row.values);
    std::vector<float> l(3, 0.1f), r(3, 0.1f);
    // The unit logs its settings only while processing, so a short block is needed to see that
    // process gets the same values as configure did.
    probe.p->process(l.data(), r.data(), 3, {});
    EXPECT_EQ(probe.log.settings, row.values);
  }
  EXPECT_FALSE(probe.p->set_param(0, 0.5));
  EXPECT_EQ(probe.p->latency(), 0u);
}

TEST(FxEffectWrapper, BlocksRunIn64FrameChunksWithTheirContexts) {
  Probe probe;
  std::vector<float> l = noise(150, 0.5, 1), r = noise(150, 0.5, 2);
  const std::vector<float> key = noise(150, 0.5, 3);
  // One event goes in with the block, yet each chunk is expected to show none: the wrapper does
  // not hand events on to the unit.
  const MidiEvent event{};
  ProcessContext c;
  c.position = 1000;
  c.events = std::span<const MidiEvent>(&event, 1);
  c.sidechain_left = std::span<const float>(key);
  c.sidechain_right = std::span<const float>(key);
  probe.p->process(l.data(), r.data(), 150, c);
  ASSERT_EQ(probe.log.calls.size(), 3u);
  const std::size_t frames[] = {64, 64, 22};
  for (std::size_t k = 0; k < 3; ++k) {
    const ProbeCall& call = probe.log.calls[k];
    EXPECT_EQ(call.frames, frames[k]);
    // The position advances by the frames already run: 1000, 1064, 1128.
    EXPECT_EQ(call.position, 1000u + 64u * k);
    EXPECT_EQ(call.events, 0u);
    // Comparing addresses and not samples shows that the unit sees a view into the caller's key,
    // moved on by 64 frames per chunk, and not a copy.
    EXPECT_EQ(call.sidechain, key.data() + 64 * k);
    EXPECT_EQ(call.sidechain_frames, frames[k]);
    EXPECT_EQ(call.sample_rate, 44100.0f);
    EXPECT_EQ(call.note_hz, 220.0f);
  }
  // A sidechain shorter than the block is narrowed to what it holds.
  probe.log.calls.clear();
  // The 100 frames split into 64, 36 and 0, so the last chunk runs with no key frames left. Only
  // the left side is shortened, as it is the one the probe logs.
  c.sidechain_left = std::span<const float>(key).first(100);
  probe.p->process(l.data(), r.data(), 150, c);
  ASSERT_EQ(probe.log.calls.size(), 3u);
  EXPECT_EQ(probe.log.calls[1].sidechain_frames, 36u);
  EXPECT_EQ(probe.log.calls[2].sidechain_frames, 0u);
}

#if defined(__SSE__)
TEST(FxEffectWrapper, UnitsRunWithDenormalsFlushedAndTheCallersModesComeBack) {
  Probe probe;
  const std::uint32_t caller = _mm_getcsr();
  // 0x8040 is the flush-to-zero and denormals-are-zero bits of the SSE control register. Starting
  // once with both clear and once with both set tells a true restore from code that simply clears
  // or sets them on the way out.
  for (std::uint32_t modes : {caller & ~0x8040u, caller | 0x8040u}) {
    _mm_setcsr(modes);
    probe.log.calls.clear();
    // 70 frames make two chunks, 64 and 6, and since the whole right channel holds the poison
    // value, both of them take the non-finite path.
    std::vector<float> l(70, 0.1f), r(70, 0.2f);
    probe.log.poison_at = 0.2f;  // the non-finite path restores them too
    probe.p->process(l.data(), r.data(), 70, {});
    const std::uint32_t after = _mm_getcsr();
    // The test's own modes go back before any check, so a failed assertion cannot leave later
    // tests running with changed ones.
    _mm_setcsr(caller);
    // The whole register is compared, so the sticky exception flags have to come back too, not
    // just the two flush bits.
    EXPECT_EQ(after, modes);
    ASSERT_EQ(probe.log.calls.size(), 2u);
    for (const ProbeCall& call : probe.log.calls) EXPECT_EQ(call.csr & 0x8040u, 0x8040u);
  }
}
#endif

// On the vector path and its scalar twin, a bad sample among whole lanes or in a chunk's
// tail.
TEST(FxEffectWrapper, AChunkThatIsNotFiniteComesOutSilentAndResetsTheUnit) {
  for (SimdPath path : {SimdPath::Scalar, simd_machine_path()}) {
    simd_use_path(path);
    // Frame 70 is the seventh of the second full chunk; frame 149 is the last of the 22-frame
    // chunk that ends the block.
    for (std::size_t bad : {70u, 149u}) {
      SCOPED_TRACE(bad);
      Probe probe;
      // Creation and prepare may already have reset the unit, so the count is taken as a
      // difference.
      const int resets = probe.log.resets;
      probe.log.poison_at = 0.75f;
      std::vector<float> l(150, 0.1f), r(150, 0.2f);
      // The planted 0.75 is itself finite and becomes infinite only inside the unit, so the
      // wrapper has to check the unit's output and not just its input.
      r[bad] = 0.75f;
      probe.p->process(l.data(), r.data(), 150, {});
      EXPECT_EQ(probe.log.resets, resets + 1);
      // For frame 70 the silent range is 64 to 128. For frame 149 it starts at 128 and is cut from
      // 192 to the block's end at 150. Chunks outside the range must keep their doubled samples.
      const std::size_t from = bad / 64 * 64, to = std::min<std::size_t>(from + 64, 150);
      for (std::size_t i = 0; i < 150; ++i) {
        const bool silent = i >= from && i < to;
        EXPECT_EQ(l[i], silent ? 0.0f : 0.2f) << i;
        EXPECT_EQ(r[i], silent ? 0.0f : 0.4f) << i;
      }
    }
  }
  // Without this the path forced in the last round would stay in use for the tests that follow.
  simd_use_chosen_path();
}

TEST(FxEffectWrapper, TapCarriesBothMonoSumsAndTheReadout) {
  Probe probe;
  const std::shared_ptr<MeterTap> tap = probe.p->meter_tap();
  ASSERT_EQ(tap->lane_count(), 2u);
  EXPECT_EQ(tap->short_lane_count(), 0u);
  EXPECT_EQ(tap->lane(0).length(), 8192u);
  EXPECT_EQ(tap->lane(1).length(), 8192u);
  // An empty block only publishes the readout.
  probe.p->process(nullptr, nullptr, 0, {});
  EXPECT_TRUE(probe.log.calls.empty());
  EXPECT_EQ(tap->lane(0).write_count(), 0u);
  const float slots[kFxReadoutCount] = {1, 2, 3, 0, 0, 0, 0, 0};
  for (std::size_t i = 0; i < kFxReadoutCount; ++i) EXPECT_EQ(tap->level(i), slots[i]) << i;
  EXPECT_EQ(tap->sample_rate.load(), 44100.0f);
  const std::vector<float> in_l = noise(100, 0.5, 4), in_r = noise(100, 0.5, 5);
  // Processing is in place, so the inputs are kept apart to work out what lane 0 should hold: the
  // sum from before the unit ran. Lane 1 is taken from the processed buffers.
  std::vector<float> l = in_l, r = in_r;
  probe.p->process(l.data(), r.data(), 100, {});
  const std::vector<float> lane_in = lane_values(*tap, 0), lane_out = lane_values(*tap, 1);
  ASSERT_EQ(lane_in.size(), 100u);
  ASSERT_EQ(lane_out.size(), 100u);
  for (std::size_t i = 0; i < 100; ++i) {
    EXPECT_EQ(lane_in[i], (in_l[i] + in_r[i]) * 0.5f);
    EXPECT_EQ(lane_out[i], (l[i] + r[i]) * 0.5f);
  }
}

// The registry's seven devices.

TEST(FxEffectDevices, RegistryBuildsEachWithItsRowsAndTap) {
  struct Device {
    const char* id;
    std::size_t rows;
    std::size_t readouts;  // slots a unit fills; the rest stay 0
  };
  const Device devices[] = {{"ott", 5, 6},     {"pump", 6, 2},    {"gater", 5, 1},     {"shimmer", 10, 2},
                            {"shifter", 5, 0}, {"autowah", 8, 2}, {"distortion", 6, 2}};
  for (const Device& d : devices) {
    SCOPED_TRACE(d.id);
    std::unique_ptr<Processor> p = create_builtin_processor(d.id);
    auto* fx = dynamic_cast<zarv::FxUnitProcessor*>(p.get());
    ASSERT_NE(fx, nullptr);
    const BuiltinSpec* spec = find_builtin_spec(d.id);
    ASSERT_EQ(fx->effect().params.size(), d.rows);
    // The same address, not just equal rows: the effect refers to the registry's own table, so the
    // two cannot drift apart.
    EXPECT_EQ(fx->effect().params.data(), spec->params.data());
    p->prepare(48000.0f, 1024);
    p->set_params({});
    for (std::size_t i = 0; i < d.rows; ++i) {
      EXPECT_EQ(fx->effect().values[i], static_cast<float>(spec->params[i].default_value));
    }
    std::vector<float> l = sine(4096, 0.5, 220.0, 48000.0), r = l;
    p->process(l.data(), r.data(), 4096, {});
    const std::shared_ptr<MeterTap> tap = p->meter_tap();
    for (std::size_t i = d.readouts; i < kFxReadoutCount; ++i) EXPECT_EQ(tap->level(i), 0.0f) << i;
    // A nonzero first slot after a sine shows that the readout really reaches the tap; zeros in
    // the unused slots alone would also pass with no readout at all.
    if (d.readouts > 0) EXPECT_NE(tap->level(0), 0.0f);
  }
  std::unique_ptr<Processor> dist = create_builtin_processor("distortion");
  dist->set_params({});
  EXPECT_EQ(static_cast<zarv::FxUnitProcessor&>(*dist).effect().values[0], 1.0f);  // tube
  // Ids that name no effect unit give null, even one that the registry may know as another kind of
  // device.
  EXPECT_EQ(zarv::create_fx_unit_processor("reverb"), nullptr);
  EXPECT_EQ(zarv::create_fx_unit_processor("zarv"), nullptr);
}

// The auto-wah follows its input once per unit call, so only its fixed filter (no range)
// is free of the block sizes; its full output is the same for blocks made of whole chunks.
TEST(FxEffectDevices, SameOutputWhateverTheBlockSizes) {
  for (const char* id : kDevices) {
    if (std::string_view(id) == "autowah") continue;
    SCOPED_TRACE(id);
    expect_same_output_whatever_the_blocks(id, {});
  }
  expect_same_output_whatever_the_blocks("autowah", {{"range", 0.0}});
  expect_same_output_whatever_the_blocks("distortion", {{"type", 5.0}, {"dynamics", 1.0}});
  expect_same_output_whatever_the_blocks("shifter", {{"mode", 1.0}, {"feedback", 0.5}});
  expect_same_output_whatever_the_blocks("shimmer", {{"freeze", 1.0}});
}

TEST(FxEffectDevices, AutowahIsTheSameForBlocksOfWholeChunks) {
  const Stereo in(noise(6000, 0.5, 23), noise(6000, 0.5, 24));
  Stereo whole = in;
  prepared("autowah", {})->process(whole.l.data(), whole.r.data(), 6000, {});
  // Every size is a multiple of 64, so all cuts fall on chunk borders and each run ends in the
  // same 48-frame chunk (6000 = 93 x 64 + 48). The auto-wah then gets identical calls.
  for (auto sizes : {std::initializer_list<std::size_t>{64}, {256}, {128, 64, 1024}}) {
    Stereo s = in;
    std::unique_ptr<Processor> p = prepared("autowah", {});
    run_blocks(s, sizes, nullptr, [&p](std::span<float> l, std::span<float> r, const ProcessContext& c) {
      p->process(l.data(), r.data(), static_cast<std::uint32_t>(l.size()), c);
    });
    EXPECT_EQ(std::memcmp(s.l.data(), whole.l.data(), s.size() * 4), 0) << *sizes.begin();
  }
}

// Blocks of 150 frames run as 64, 64, 22: with constant work per call the output is the
// one of 256-frame blocks.
TEST(FxEffectDevices, ChunksOf150FrameBlocksGiveThe256FrameOutput) {
  for (const char* id : kDevices) {
    if (std::string_view(id) == "autowah") continue;
    SCOPED_TRACE(id);
    const Stereo in(noise(6000, 0.5, 21), noise(6000, 0.5, 22));
    Stereo a = in, b = in;
    std::unique_ptr<Processor> pa = prepared(id, {}), pb = prepared(id, {});
    // The returned function holds the processor by reference, so pa and pb must outlive their
    // runs.
    auto runner = [](Processor& p) {
      return [&p](std::span<float> l, std::span<float> r, const ProcessContext& c) {
        p.process(l.data(), r.data(), static_cast<std::uint32_t>(l.size()), c);
      };
    };
    run_blocks(a, {150}, nullptr, runner(*pa));
    run_blocks(b, {256}, nullptr, runner(*pb));
    // Compares bits, four bytes per float, which is stricter than ==: 0 and -0 would count as
    // different.
    EXPECT_EQ(std::memcmp(a.l.data(), b.l.data(), a.size() * 4), 0);
    EXPECT_EQ(std::memcmp(a.r.data(), b.r.data(), a.size() * 4), 0);
  }
}

TEST(FxEffectDevices, ProcessNeitherAllocatesNorFrees) {
  for (const char* id : kDevices) {
    SCOPED_TRACE(id);
    std::unique_ptr<Processor> p = create_builtin_processor(id);
    p->prepare(48000.0f, 4096);
    p->set_params({});
    std::vector<float> l = noise(4096, 0.3, 31), r = noise(4096, 0.3, 32);
    const std::vector<float> key = noise(4096, 0.3, 33);
    ProcessContext c;
    c.sidechain_left = std::span<const float>(key);
    c.sidechain_right = std::span<const float>(key);
    // A full-size block runs before the counting starts, so work done only on a first call is not
    // counted.
    p->process(l.data(), r.data(), 4096, c);
    ::brovane::testing::AllocationScope scope;
    // One frame, a block with a short last chunk, whole chunks, the prepared maximum and an empty
    // block, each with and without a key.
    for (std::uint32_t frames : {1u, 150u, 256u, 4096u, 0u}) {
      c.sidechain_left = std::span<const float>(key).first(frames);
      c.sidechain_right = c.sidechain_left;
      p->process(l.data(), r.data(), frames, c);
      p->process(l.data(), r.data(), frames, {});
    }
    // Reset is held to the same rule because the wrapper also calls the unit's reset from within
    // process, after a chunk that is not finite.
    p->reset();
    p->process(l.data(), r.data(), 256, {});
    EXPECT_EQ(scope.counts().allocations, 0u);
    EXPECT_EQ(scope.counts().frees, 0u);
  }
}

// After reset a device plays as a fresh one: the shifter's oscillator and the shimmer's
// pitch window start over too.
TEST(FxEffectDevices, ResetPlaysAsAFreshDevice) {
  for (const char* id : kDevices) {
    SCOPED_TRACE(id);
    const ParamMap params{{"mix", 1.0}};
    std::unique_ptr<Processor> used = prepared(id, params), fresh = prepared(id, params);
    // 7777 frames are 121 chunks and 33 frames, so the reset comes while the device is partway
    // through a chunk's length and its state is well away from the start.
    std::vector<float> l = noise(7777, 0.4, 71), r = noise(7777, 0.4, 72);
    used->process(l.data(), r.data(), 7777, {});
    used->reset();
    Stereo a(noise(9000, 0.4, 73), noise(9000, 0.4, 74));
    Stereo b = a;
    used->process(a.l.data(), a.r.data(), 9000, {});
    fresh->process(b.l.data(), b.r.data(), 9000, {});
    EXPECT_EQ(std::memcmp(a.l.data(), b.l.data(), a.size() * 4), 0);
    EXPECT_EQ(std::memcmp(a.r.data(), b.r.data(), a.size() * 4), 0);
  }
}

// A NaN from the host silences its chunk; the unit is reset and later blocks play again.
TEST(FxEffectDevices, ANonFiniteInputDoesNotPoisonLaterBlocks) {
  for (const char* id : kDevices) {
    SCOPED_TRACE(id);
    std::unique_ptr<Processor> p = prepared(id, {{"mix", 1.0}});
    std::vector<float> l = noise(256, 0.3, 41), r = noise(256, 0.3, 42);
    // Only the left input is bad, and within the first chunk, so frames 0 to 63 are the ones
    // expected silent.
    l[3] = std::numeric_limits<float>::quiet_NaN();
    p->process(l.data(), r.data(), 256, {});
    for (std::size_t i = 0; i < 64; ++i) EXPECT_EQ(l[i], 0.0f);
    bool finite = true;
    for (int block = 0; block < 20; ++block) {
      l = noise(256, 0.3, 43 + block);
      r = noise(256, 0.3, 63 + block);
      p->process(l.data(), r.data(), 256, {});
      for (std::size_t i = 0; i < 256; ++i) finite = finite && std::isfinite(l[i]) && std::isfinite(r[i]);
    }
    EXPECT_TRUE(finite);
  }
}

TEST(FxEffectDevices, PumpOnSidechainTriggerWithoutASidechainRunsOnTempo) {
  const Stereo in(noise(9600, 0.5, 51), noise(9600, 0.5, 52));
  Stereo tempo = in, keyed = in;
  std::unique_ptr<Processor> a = prepared("pump", {}), b = prepared("pump", {{"trigger", 1.0}});
  a->process(tempo.l.data(), tempo.r.data(), 9600, {});
  b->process(keyed.l.data(), keyed.r.data(), 9600, {});
  EXPECT_EQ(std::memcmp(tempo.l.data(), keyed.l.data(), in.size() * 4), 0);
  // Slot 1 tells whether the pump is being keyed: 0 while it falls back to tempo, although its
  // trigger asks for the sidechain.
  EXPECT_EQ(b->meter_tap()->level(1), 0.0f);
  // With a loud key it is keyed.
  const std::vector<float> key = sine(9600, 0.9, 60.0, 48000.0);
  ProcessContext c;
  c.sidechain_left = std::span<const float>(key);
  c.sidechain_right = std::span<const float>(key);
  // The same processor goes on from its tempo run, so this also shows that it switches over once a
  // key arrives. Only the readout is checked here, not the audio.
  b->process(keyed.l.data(), keyed.r.data(), 9600, c);
  EXPECT_EQ(b->meter_tap()->level(1), 1.0f);
}

}  // namespace
}  // namespace brovane::fx_effect_processor_test
