// The vocal factory builds the resonance suppressor and the voice shifter for their exact
// ids only; every other text, the vocal devices without a processor among them, gets none
// and allocates nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "engine/devices/voice/vocal_factory.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/processor.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

TEST(VocalFactory, BuildsItsDevicesForExactIdsOnly) {
  std::unique_ptr<Processor> p = create_vocal_processor("resonance");
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->latency(), 1024u);  // built for 48 kHz
  EXPECT_FALSE(p->set_param(0, 1.0));
  ASSERT_NE(p->meter_tap(), nullptr);
  EXPECT_EQ(p->meter_tap()->lane_count(), 3u);
  std::unique_ptr<Processor> registry = create_builtin_processor("resonance");
  ASSERT_NE(registry, nullptr);
  EXPECT_EQ(registry->latency(), 1024u);
  std::unique_ptr<Processor> voice = create_vocal_processor("voice");
  ASSERT_NE(voice, nullptr);
  EXPECT_EQ(voice->latency(), 0u);  // live mode
  EXPECT_FALSE(voice->set_param(0, 1.0));
  ASSERT_NE(voice->meter_tap(), nullptr);
  EXPECT_NE(create_builtin_processor("voice"), nullptr);
  testing::AllocationScope scope;
  for (std::string_view id : {"", "Resonance", "RESONANCE", "resonances", "resonanc", " resonance",
                              "halftime", "Voice", "voices", "voic", "rider", "tune", "bassenh"}) {
    EXPECT_EQ(create_vocal_processor(id), nullptr) << id;
  }
  EXPECT_EQ(scope.counts().allocations, 0u);
}

}  // namespace
}  // namespace brovane
