// The resonance suppressor's latency reaches the host: one frame from the first
// activation on, and a new frame size when the sample rate crosses 60 kHz.
#include <gtest/gtest.h>

#include "clap-plugins/extensions.hpp"
#include "clap-plugins/instance.hpp"
#include "tests/support/plugin_harness.hpp"

namespace brovane {
namespace {

using testing::Instance;
using testing::TestHost;

TEST(ResonanceLatency, FrameSizeIsPublishedOnEachActivation) {
  TestHost host;
  Instance inst("resonance", host.clap());
  const auto* latency = inst.extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
  ASSERT_NE(latency, nullptr);
  const struct {
    double rate;
    std::uint32_t frames;
    int changes;
  } steps[] = {{48000.0, 1024, 1}, {44100.0, 1024, 1}, {96000.0, 2048, 2}, {48000.0, 1024, 3}};
  for (const auto& s : steps) {
    ASSERT_TRUE(inst->activate(inst.get(), s.rate, 1, 1024)) << s.rate;
    EXPECT_EQ(latency->get(inst.get()), s.frames) << s.rate;
    EXPECT_EQ(host.latency_changes.load(), s.changes) << s.rate;
    inst->deactivate(inst.get());
  }
}

}  // namespace
}  // namespace brovane
