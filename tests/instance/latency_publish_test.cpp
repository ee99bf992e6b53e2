// A latency that a parameter switches on reaches the host: the flanger's through-zero
// delay and the pitch correction's mix-mode look-ahead are published at once through a
// parameter event, with a restart request, and a new activation starts from them.
#include <gtest/gtest.h>

#include <utility>
#include <vector>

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

struct LatencyCase {
  const char* id;
  std::vector<std::pair<const char*, double>> events;
  double rate;
  std::uint32_t latency;
};

TEST(LatencyPublish, SwitchedLatencyIsPublishedToTheHost) {
  const LatencyCase cases[] = {
      {"flanger", {{"through_zero", 1.0}}, 44100.0, 441},         // round(0.01 x rate)
      {"tune", {{"mode", 1.0}, {"voice", 2.0}}, 48000.0, 480},  // 10 ms for the high voice
  };
  for (const LatencyCase& c : cases) {
    SCOPED_TRACE(c.id);
    TestHost host;
    Instance inst(c.id, host.clap());
    const auto* latency = inst.extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
    ASSERT_NE(latency, nullptr);
    ASSERT_TRUE(inst->activate(inst.get(), c.rate, 1, 1024));
    EXPECT_EQ(latency->get(inst.get()), 0u);

    InputEvents on;
    for (const auto& [id, value] : c.events) on.param(0, inst.clap_id_of(id), value);
    PortBuffers io(64);
    const clap_process_t first = io.process(64, 2, on.clap());
    ASSERT_EQ(inst->process(inst.get(), &first), CLAP_PROCESS_CONTINUE);
    EXPECT_EQ(latency->get(inst.get()), c.latency);
    EXPECT_TRUE(inst.state().shared->has_flag(LATENCY_CHANGED));
    const clap_process_t quiet = io.process(64);
    inst->on_main_thread(inst.get());
    inst->process(inst.get(), &quiet);
    inst->on_main_thread(inst.get());
    EXPECT_EQ(host.restart_requests, 1);

    // After the restart the new activation starts from the new latency.
    inst->deactivate(inst.get());
    ASSERT_TRUE(inst->activate(inst.get(), c.rate, 1, 1024));
    EXPECT_EQ(latency->get(inst.get()), c.latency);
    inst->deactivate(inst.get());
  }
}

}  // namespace
}  // namespace brovane
