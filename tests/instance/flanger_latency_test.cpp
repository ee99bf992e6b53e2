// The flanger's through-zero latency reaches the host: switching it on through a
// parameter event publishes round(0.01 x rate) frames at once and asks for a restart.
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

TEST(FlangerLatency, ThroughZeroIsPublishedToTheHost) {
  TestHost host;
  Instance inst("flanger", host.clap());
  const auto* latency = inst.extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
  ASSERT_NE(latency, nullptr);
  ASSERT_TRUE(inst->activate(inst.get(), 44100.0, 1, 1024));
  EXPECT_EQ(latency->get(inst.get()), 0u);

  InputEvents on;
  on.param(0, inst.clap_id_of("through_zero"), 1.0);
  PortBuffers io(64);
  const clap_process_t first = io.process(64, 2, on.clap());
  ASSERT_EQ(inst->process(inst.get(), &first), CLAP_PROCESS_CONTINUE);
  EXPECT_EQ(latency->get(inst.get()), 441u);
  EXPECT_TRUE(inst.state().shared->has_flag(LATENCY_CHANGED));
  const clap_process_t quiet = io.process(64);
  inst->on_main_thread(inst.get());
  inst->process(inst.get(), &quiet);
  inst->on_main_thread(inst.get());
  EXPECT_EQ(host.restart_requests, 1);

  // After the restart the new activation starts from 441 frames.
  inst->deactivate(inst.get());
  ASSERT_TRUE(inst->activate(inst.get(), 44100.0, 1, 1024));
  EXPECT_EQ(latency->get(inst.get()), 441u);
  inst->deactivate(inst.get());
}

}  // namespace
}  // namespace brovane
