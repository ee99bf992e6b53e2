// A main thread doing what an editor and a host do between blocks (parameter edits,
// slot rebuilds, auditions, render-mode switches, meter reads, main-thread callbacks)
// against an audio thread calling process, for the thread sanitizer.
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "clap-plugins/desc.hpp"
#include "clap-plugins/instance.hpp"
#include "clap-plugins/rt.hpp"
#include "clap-plugins/slots.hpp"
#include "clap-plugins/state.hpp"
#include "engine/json/writer.hpp"
#include "tests/state/state_support.hpp"
#include "tests/support/plugin_harness.hpp"

namespace brovane {
namespace {

using testing::InputEvents;
using testing::Instance;
using testing::PortBuffers;
using testing::ProbeConfig;
using testing::ProbeDevices;
using testing::TestHost;

using MainAction = std::function<void(PluginInstance&, int step)>;

// A host loading a saved state: every value and the state text replaced, a rebuilt
// processor sent to the audio thread (or left to a callback when the ring is full).
void load_saved_state(PluginInstance& st, int step) {
  const ClapParamList& list = st.params;
  std::string text = R"({"format":"brovane-plugin","version":1,"plugin":")" + plugin_clap_id(st.row) + R"(","params":{)";
  for (std::size_t i = 0; i < list.params.size(); ++i) {
    const ClapParam& p = list.params[i];
    const double v = p.min + (p.max - p.min) * static_cast<double>((step + static_cast<int>(i)) % 7) / 6.0;
    text += (i ? ",\"" : "\"") + std::string(p.id) + "\":" + json::f64_text(v);
  }
  text += R"(},"state":"state )" + std::to_string(step) + "\"}";
  testing::TextStream stream(text, step % 3 == 0 ? 17 : kStateReadPiece);
  const auto* ext = static_cast<const clap_plugin_state_t*>(st.clap_plugin.get_extension(&st.clap_plugin, CLAP_EXT_STATE));
  EXPECT_TRUE(ext->load(&st.clap_plugin, stream.clap()));
  // And saving it again, as a host does when the project is saved.
  testing::TextSink sink;
  EXPECT_TRUE(ext->save(&st.clap_plugin, sink.clap()));
}

// Runs the audio thread against the main-thread actions (taken in turn) for `duration`
// or until each side has run more than 50 times, whichever is later.
void stress(const clap_plugin_t* plugin, TestHost& host, const std::vector<MainAction>& actions,
            std::chrono::milliseconds duration) {
  PluginInstance& st = *instance_of(plugin);
  std::atomic<bool> stop{false};
  std::atomic<std::uint64_t> blocks{0};
  std::thread audio([&] {
    PortBuffers io(256);
    for (int c = 0; c < 2; ++c) {
      for (std::size_t i = 0; i < 256; ++i) io.in(0, c)[i] = (i % 64) < 8 ? 0.8f : 0.05f;
    }
    InputEvents in;
    const clap_id first = st.params.params[0].clap_id;
    clap_event_transport_t transport{};
    transport.flags = CLAP_TRANSPORT_IS_PLAYING | CLAP_TRANSPORT_HAS_TEMPO;
    transport.tempo = 120.0;
    while (!stop.load(std::memory_order_relaxed)) {
      const std::uint64_t n = blocks.fetch_add(1);
      in.clear();
      if (n % 3 == 0) in.param(static_cast<std::uint32_t>(n % 200), first, st.params.params[0].min);
      if (n % 5 == 0) in.note(CLAP_EVENT_NOTE_ON, 7, 60, 0, 0.9);
      const clap_process_t p = io.process(static_cast<std::uint32_t>(n % 7 == 0 ? 0 : 200 + n % 56), 2,
                                          in.clap(), nullptr, &transport);
      plugin->process(plugin, &p);
      if (n % 211 == 0) plugin->reset(plugin);
    }
  });
  // At least `duration`, and on until both sides have done enough work to meet: a loaded
  // machine stretches the run instead of failing it (a minute at most).
  const auto start = std::chrono::steady_clock::now();
  const auto until = start + duration;
  const auto give_up = start + std::chrono::seconds(60);
  int step = 0;
  auto running = [&] {
    const auto now = std::chrono::steady_clock::now();
    if (now >= give_up) return false;
    return now < until || blocks.load() <= 50u || step <= 50;
  };
  while (running()) {
    actions[static_cast<std::size_t>(step) % actions.size()](st, step);
    ++step;
    if (host.callback_requests.exchange(0) > 0) plugin->on_main_thread(plugin);
    std::this_thread::yield();
  }
  stop = true;
  audio.join();
  plugin->on_main_thread(plugin);
  EXPECT_GT(blocks.load(), 50u);
  EXPECT_GT(step, 50);
}

std::vector<MainAction> editor_and_host_actions() {
  auto session = std::make_shared<ParamEditSession>();
  return {
      // An editor drag and a one-shot edit.
      [session](PluginInstance& st, int step) {
        const std::vector<ParamWrite> edits{{st.params.params[1].id, step % 10 * 0.5},
                                            {st.params.params[0].id, -10.0 - step % 30}};
        edit_params(st, *session, edits, step % 4 == 0);
        end_all_param_gestures(st, *session);
      },
      // A rebuild, as a new state or a kit change asks for.
      [](PluginInstance& st, int) {
        if (st.slots_to_audio.has_room()) send_slot(st, build_processor_slot(st));
      },
      // A command result to audition.
      [](PluginInstance& st, int step) {
        st.audition_wanted = true;
        request_audition(st, step % 2 == 0);
      },
      // The host switches render modes.
      [](PluginInstance& st, int step) {
        const auto* render =
            static_cast<const clap_plugin_render_t*>(st.clap_plugin.get_extension(&st.clap_plugin, CLAP_EXT_RENDER));
        render->set(&st.clap_plugin, step % 2 ? CLAP_RENDER_OFFLINE : CLAP_RENDER_REALTIME);
      },
      // A panel reads the meters and the transport.
      [](PluginInstance& st, int) {
        if (auto tap = st.shared->meter_tap.get()) {
          float sum = 0.0f;
          for (std::size_t i = 0; i < tap->lane_count(); ++i) sum += tap->lane(i).at(0);
          for (std::size_t i = 0; i < kLevelSlots; ++i) sum += tap->level(i);
          (void)sum;
        }
        (void)st.shared->tempo.load();
        (void)st.shared->position_seconds.load();
        (void)st.shared->latency.load();
      },
      // The host reads values the audio thread writes.
      [](PluginInstance& st, int) {
        const auto* params =
            static_cast<const clap_plugin_params_t*>(st.clap_plugin.get_extension(&st.clap_plugin, CLAP_EXT_PARAMS));
        double v = 0.0;
        params->get_value(&st.clap_plugin, st.params.params[0].clap_id, &v);
        (void)build_param_map(st);
      },
      load_saved_state,
  };
}

TEST(InstanceStress, CompressorUnderEditsRebuildsAndAuditions) {
  TestHost host;
  Instance inst("compressor", host.clap());
  ASSERT_TRUE(inst->activate(inst.get(), 48000.0, 1, 512));
  stress(inst.get(), host, editor_and_host_actions(), std::chrono::milliseconds(600));
  inst->deactivate(inst.get());
}

TEST(InstanceStress, StateLoadsWhileProcessing) {
  TestHost host;
  Instance inst("compressor", host.clap());
  ASSERT_TRUE(inst->activate(inst.get(), 48000.0, 1, 512));
  const std::vector<MainAction> actions = {
      load_saved_state,
      // The host reads the restored values and their texts.
      [](PluginInstance& st, int) {
        const auto* params =
            static_cast<const clap_plugin_params_t*>(st.clap_plugin.get_extension(&st.clap_plugin, CLAP_EXT_PARAMS));
        for (const ClapParam& p : st.params.params) {
          double v = 0.0;
          char text[64];
          params->get_value(&st.clap_plugin, p.clap_id, &v);
          params->value_to_text(&st.clap_plugin, p.clap_id, v, text, sizeof text);
        }
      },
  };
  stress(inst.get(), host, actions, std::chrono::milliseconds(500));
  EXPECT_EQ(inst.state().pending_state.has_value(), true);
  inst->deactivate(inst.get());
}

TEST(InstanceStress, ChordPlansCrossWhileProcessing) {
  ProbeConfig quiet;
  quiet.record = false;
  ProbeDevices probes({"tamrisk"}, quiet);
  probes.chord_model_value = 5;
  TestHost host;
  Instance inst("tamrisk", host.clap());
  ASSERT_TRUE(inst.state().map_in_messages);
  ASSERT_TRUE(inst->activate(inst.get(), 48000.0, 1, 512));
  auto actions = editor_and_host_actions();
  actions.push_back([](PluginInstance& st, int) { st.shared->raise_flag(PARAMS_CHANGED); });
  stress(inst.get(), host, actions, std::chrono::milliseconds(400));
  inst->deactivate(inst.get());
  EXPECT_GT(probes.record->messages.load(), 0);
  EXPECT_EQ(probes.record->destroyed_off_main, 0);
  EXPECT_EQ(probes.record->created, probes.record->destroyed.load());
}

}  // namespace
}  // namespace brovane
