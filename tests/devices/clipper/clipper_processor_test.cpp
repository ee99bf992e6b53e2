// The registry's clipper processor, its slots, and the real-time rule: nothing on the
// audio-thread path allocates or frees.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/devices/dynamics/clipper/clipper_processor.hpp"
#include "engine/stepped_controls.hpp"
#include "tests/devices/clipper/clipper_fixture.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

using namespace clipper_test;

// Checks the clipper as the engine's registry hands it out, then the delta switch, then that
// processing, setting parameters and resetting leave the heap alone. The registry matches names by
// case, and setting a parameter by index is refused, so settings go in as a map of names.
TEST(ClipperRegistry, BuildsTheClipperWithItsTapAndLatency) {
  std::unique_ptr<Processor> p = create_builtin_processor("clipper");
  ASSERT_NE(p, nullptr);
  ASSERT_NE(dynamic_cast<ClipperProcessor*>(p.get()), nullptr);
  ASSERT_NE(p->meter_tap(), nullptr);
  EXPECT_EQ(p->meter_tap()->short_lane_count(), 3u);
  EXPECT_EQ(p->latency(), 48u);
  EXPECT_FALSE(p->set_param(0, 1.0));
  EXPECT_EQ(create_builtin_processor("Clipper"), nullptr);
}

// The delta switch flips at 0.5, through the parameter layer's snap and in the device.
TEST(ClipperRegistry, DeltaSwitchFlipsAtOneHalf) {
  EXPECT_EQ(snap_stepped_param("clipper", "delta", 0.5), 1.0);
  EXPECT_EQ(snap_stepped_param("clipper", "delta", 0.4999), 0.0);
  for (double v : {0.4999, 0.5, 0.5001}) {
    auto c = make_clipper({{"delta", v}});
    EXPECT_EQ(c->delta.value, v > 0.5 ? 1.0f : 0.0f) << v;
  }
}

TEST(ClipperRealTime, NoAllocationOnTheAudioPath) {
  ClipperProcessor p;
  p.prepare(48000.0f, 1024);
  p.set_params({{"input_db", 18.0}, {"shape", 0.6}});
  std::vector<float> l = noise(1024, 0.8, 61), r = noise(1024, 0.8, 62);
  // One block runs before counting starts, so work done only on first use is not counted.
  p.process(l.data(), r.data(), 1024, ProcessContext{});
  // Built ahead of the scope, because filling the map may allocate by itself.
  const ParamMap delta_on = {{"delta", 1.0}};
  testing::AllocationScope scope;
  for (std::uint32_t frames : {1024u, 1u, 333u, 0u, 256u}) p.process(l.data(), r.data(), frames, ProcessContext{});
  p.set_params(delta_on);
  p.reset();
  p.process(l.data(), r.data(), 512, ProcessContext{});
  // The counts are copied before the expectations run, so anything the test framework allocates
  // stays out of them.
  const testing::AllocationCounts counts = scope.counts();
  EXPECT_EQ(counts.allocations, 0u);
  EXPECT_EQ(counts.frees, 0u);
}

}  // namespace
}  // namespace brovane
