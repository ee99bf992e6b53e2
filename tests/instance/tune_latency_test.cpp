// The pitch correction's look-ahead reaches the host: switching to mix mode with the high
// voice publishes 480 frames at 48 kHz and asks for a restart.
#include <gtest/gtest.h>

#include "clap-plugins/extensions.hpp"
#include "clap-plugins/instance.hpp"
#include "clap-plugins/rt.hpp"
#include "tests/support/plugin_harness.hpp"

namespace brovane {
namespace {

using testing::InputEvents;
using testing::Instance;
using testing::PortBuffers;
using testing::TestHost;

TEST(TuneLatency, MixModeLookAheadIsPublishedToTheHost) {
  TestHost host;
  Instance inst("tune", host.clap());
  const auto* latency = inst.extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
  ASSERT_NE(latency, nullptr);
  ASSERT_TRUE(inst->activate(inst.get(), 48000.0, 1, 1024));
  EXPECT_EQ(latency->get(inst.get()), 0u);

  InputEvents mix;
  mix.param(0, inst.clap_id_of("mode"), 1.0);
  mix.param(0, inst.clap_id_of("voice"), 2.0);
  PortBuffers io(64);
  const clap_process_t first = io.process(64, 2, mix.clap());
  ASSERT_EQ(inst->process(inst.get(), &first), CLAP_PROCESS_CONTINUE);
  EXPECT_EQ(latency->get(inst.get()), 480u);
  EXPECT_TRUE(inst.state().shared->has_flag(LATENCY_CHANGED));
  const clap_process_t quiet = io.process(64);
  inst->on_main_thread(inst.get());
  inst->process(inst.get(), &quiet);
  inst->on_main_thread(inst.get());
  EXPECT_EQ(host.restart_requests, 1);
  inst->deactivate(inst.get());
}

}  // namespace
}  // namespace brovane
