// The vocal factory builds its devices for their exact ids only; every other text, the
// vocal devices without a processor among them, gets none and allocates nothing.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string_view>

#include "engine/devices/voice/vocal_factory.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/processor.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

TEST(VocalFactory, BuildsItsDevicesForExactIdsOnly) {
  struct Built {
    std::string_view id;
    std::uint32_t latency;  // straight after construction (built for 48 kHz)
    std::size_t lanes;
  };
  const Built built[] = {{"resonance", 1024, 3}, {"halftime", 0, 2}, {"rider", 0, 3}, {"voice", 0, 4}};
  for (const Built& b : built) {
    SCOPED_TRACE(b.id);
    std::unique_ptr<Processor> p = create_vocal_processor(b.id);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->latency(), b.latency);
    EXPECT_FALSE(p->set_param(0, 1.0));
    ASSERT_NE(p->meter_tap(), nullptr);
    EXPECT_EQ(p->meter_tap()->lane_count(), b.lanes);
    std::unique_ptr<Processor> registry = create_builtin_processor(b.id);
    ASSERT_NE(registry, nullptr);
    EXPECT_EQ(registry->latency(), b.latency);
  }
  testing::AllocationScope scope;
  for (std::string_view id : {"", "Resonance", "RESONANCE", "resonances", "resonanc", " resonance",
                              "Halftime", "HALFTIME", "halftimes", "halftim", "Rider", "riders",
                              "ride", "Voice", "voices", "voic", "tune", "bassenh"}) {
    EXPECT_EQ(create_vocal_processor(id), nullptr) << id;
  }
  EXPECT_EQ(scope.counts().allocations, 0u);
}

}  // namespace
}  // namespace brovane
