// The registry's compressor processor, its slots, and the real-time rule: nothing on the
// audio-thread path allocates or frees.
#include "engine/processor.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string_view>
#include <vector>

#include "engine/devices/dynamics/compressor/compressor_processor.hpp"
#include "tests/devices/compressor/compressor_fixture.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

using namespace compressor_test;

TEST(CompressorRegistry, BuildsCompressorOnlyForItsExactId) {
  // The registry hands back the base type, so the dynamic_cast is what shows that the concrete
  // class was built.
  std::unique_ptr<Processor> p = create_builtin_processor("compressor");
  ASSERT_NE(p, nullptr);
  EXPECT_NE(dynamic_cast<CompressorProcessor*>(p.get()), nullptr);
  std::shared_ptr<MeterTap> tap = p->meter_tap();
  ASSERT_NE(tap, nullptr);
  EXPECT_EQ(tap->lane_count(), 4u);
  EXPECT_EQ(tap->short_lane_count(), 4u);
  // The id must match whole and in case: these include a capital letter, a trailing space and a
  // name one letter short. An unknown id gives a null pointer, which callers must check before
  // use.
  for (std::string_view id : {"Compressor", "compressor ", "compresso", "", "not-a-device"}) {
    EXPECT_EQ(create_builtin_processor(id), nullptr) << id;
  }
  // Each call builds a new, independent processor with its own tap.
  EXPECT_NE(create_builtin_processor("compressor")->meter_tap(), tap);
}

TEST(CompressorProcessor, SlotsMapToTheRecord) {
  std::unique_ptr<Processor> p = create_builtin_processor("compressor");
  ASSERT_NE(p, nullptr);
  std::shared_ptr<MeterTap> tap = p->meter_tap();
  // The count is taken before the second call, so the rise of exactly one shows that meter_tap
  // shares ownership of one tap instead of building another.
  const long holders = tap.use_count();
  std::shared_ptr<MeterTap> again = p->meter_tap();
  EXPECT_EQ(again, tap);
  EXPECT_EQ(tap.use_count(), holders + 1);

  // These calls come before prepare, so they have to work on a processor that has not been
  // prepared.
  EXPECT_FALSE(p->set_param(0, -30.0));
  EXPECT_EQ(p->latency(), 0u);
  p->load_state("{}");
  p->set_offline(true);
  ProcessorMessage message;
  EXPECT_FALSE(p->message(message));

  // prepare stores the rate; set_params designs the time constants for it.
  p->prepare(44100.0f, 1024);
  EXPECT_EQ(tap->sample_rate.load(), 44100.0f);
  // A lane value covers a whole number of frames, 368 here, so the rate comes out at about 119.84
  // per second.
  EXPECT_FLOAT_EQ(tap->lane_rate.load(), 44100.0f / 368.0f);
  p->set_params({{"attack_ms", 20.0}});
  // An attack of 20 ms at 44100 Hz is 882 frames, so the signal lasts two time constants. Of the
  // full 8 dB, frame 881 should show 5.06 dB and the tap, read after the last frame, 6.92 dB. Time
  // constants designed for another rate would miss both.
  const Stereo in(square(882 * 2, db_to_gain(-6.0)));
  Stereo out = in;
  p->process(out.l.data(), out.r.data(), static_cast<std::uint32_t>(out.size()), ProcessContext{});
  EXPECT_NEAR(reduction_at(in, out, 881), 8.0 * (1.0 - std::exp(-1.0)), 5e-3);
  EXPECT_NEAR(tap->level(0), 8.0 * (1.0 - std::exp(-2.0)), 5e-3);

  // The slot last held about 6.92 dB. After the reset, a block of no frames must be enough for it
  // to read 0.
  p->reset();
  float none[1] = {0.0f};
  p->process(none, none, 0, ProcessContext{});
  EXPECT_EQ(tap->level(0), 0.0f);
}

// After warm-up, process (every key path), set_params and reset neither allocate nor free.
TEST(CompressorRealTime, NoAllocationOnTheAudioPath) {
  struct Case {
    const char* name;
    ParamMap params;
    bool sidechain;
  };
  const Case cases[] = {
      {"plain", {{"threshold_db", -30.0}}, false},
      {"key filter", {{"key_hpf_hz", 200.0}}, false},
      {"key listen", {{"key_hpf_hz", 200.0}, {"key_listen", 1.0}}, true},
      {"sidechain", {{"range_db", 6.0}}, true},
  };
  for (const Case& k : cases) {
    CompressorProcessor p;
    p.prepare(48000.0f, 1024);
    p.set_params(k.params);
    std::vector<float> l = noise(1024, 0.8, 61), r = noise(1024, 0.8, 62);
    const std::vector<float> kl = noise(1024, 0.8, 63), kr = noise(1024, 0.8, 64);
    ProcessContext ctx;
    if (k.sidechain) {
      // The spans only point into kl and kr, so both vectors must outlive every process call that
      // uses ctx.
      ctx.sidechain_left = std::span<const float>(kl);
      ctx.sidechain_right = std::span<const float>(kr);
    }
    p.process(l.data(), r.data(), 1024, ctx);  // warm-up
    testing::AllocationScope scope;
    for (std::uint32_t frames : {1024u, 1u, 333u, 0u, 256u}) {
      p.process(l.data(), r.data(), frames, ctx);
    }
    p.set_params(k.params);
    p.reset();
    p.process(l.data(), r.data(), 512, ctx);
    // The counts are copied before the checks, so anything a failing check allocates for its
    // message stays out of them.
    const testing::AllocationCounts counts = scope.counts();
    EXPECT_EQ(counts.allocations, 0u) << k.name;
    EXPECT_EQ(counts.frees, 0u) << k.name;
  }
}

}  // namespace
}  // namespace brovane
