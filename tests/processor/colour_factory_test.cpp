// The colour factory builds the bass enhancer, the tube EQ and the retro effect for their
// exact ids only; every other text gets none and allocates nothing.
#include <gtest/gtest.h>

#include <memory>
#include <string_view>

#include "engine/devices/colour/colour_factory.hpp"
#include "engine/processor.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

TEST(ColourFactory, BuildsItsDevicesForExactIdsOnly) {
  for (std::string_view id : {"bassenh", "tubeeq"}) {
    std::unique_ptr<Processor> p = create_color_processor(id);
    ASSERT_NE(p, nullptr) << id;
    EXPECT_EQ(p->latency(), 0u) << id;
    EXPECT_NE(p->meter_tap(), nullptr) << id;
    EXPECT_NE(create_builtin_processor(id), nullptr) << id;
  }
  std::unique_ptr<Processor> retro = create_color_processor("retro");
  ASSERT_NE(retro, nullptr);
  EXPECT_EQ(retro->latency(), 288u);  // 6 ms at the rate it starts with
  retro->prepare(44100.0f, 1024);
  EXPECT_EQ(retro->latency(), 265u);
  EXPECT_NE(create_builtin_processor("retro"), nullptr);
  EXPECT_EQ(create_builtin_processor("saturator")->latency(), 0u);
  testing::AllocationScope scope;
  for (std::string_view id : {"", "Retro", "retr", "retro ", "Bassenh", "TUBEEQ", "bassen", "tube", "bassenh ",
                              " tubeeq", "saturator", "compressor"}) {
    EXPECT_EQ(create_color_processor(id), nullptr) << id;
  }
  EXPECT_EQ(scope.counts().allocations, 0u);
}

}  // namespace
}  // namespace brovane
