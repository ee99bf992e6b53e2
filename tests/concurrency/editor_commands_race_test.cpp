// Asynchronous editor commands on their own threads while the editor's frames drain and
// apply their replies and an audio thread processes, for the thread sanitizer: the
// command threads touch only their snapshot copies and the reply channel.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "clap-plugins/gui/commands.hpp"
#include "clap-plugins/gui/frame.hpp"
#include "clap-plugins/instance.hpp"
#include "tests/support/plugin_harness.hpp"

namespace brovane {
namespace {

using testing::Instance;
using testing::PortBuffers;
using testing::ProbeConfig;
using testing::ProbeDevices;
using testing::TestHost;

TEST(EditorCommandRace, RepliesFromManyThreadsReachTheFrameAndOnlyTheFrameTouchesTheInstance) {
  ProbeDevices probes({"compressor"}, ProbeConfig{1.0f, 0.0f, true, false});
  TestHost host;
  Instance inst("compressor", host.clap());
  ASSERT_TRUE(inst->activate(inst.get(), 48000.0, 1, 1024));
  PluginInstance& st = inst.state();

  // Answers only race_set and returns nullopt for other names. The new values go into the snapshot
  // it is given, never straight into the instance.
  set_test_command_handler([](std::string_view name, const nlohmann::json& args, PanelSnapshot& snapshot)
                               -> std::optional<CommandReply> {
    if (name != "race_set") return std::nullopt;
    snapshot.params["mix"] = args.value("mix", 0.0);
    snapshot.state_text = "state " + std::to_string(args.value("n", 0));
    return CommandReply::success(args.value("n", 0));
  });

  EditorState editor;
  editor.instance = &st;
  editor.panel = &device_panel(st.row.id);
  editor.ctx = std::make_unique<UiContext>(FontOptions{1.0f, false, {12.0f}});
  editor.painter = EditorPainter{};

  std::atomic<bool> stop{false};
  std::thread audio([&] {
    PortBuffers io(128);
    while (!stop.load()) {
      const clap_process_t p = io.process(128);
      inst->process(inst.get(), &p);
      std::this_thread::yield();
    }
  });

  constexpr int kCommands = 40;
  int filed = 0;
  // The first 40 frames each start one command, and later frames only collect replies. The cap of
  // 2000 frames makes a lost reply fail the count below instead of hanging the test.
  for (int frame = 0; frame < 2000 && filed < kCommands; ++frame) {
    if (frame < kCommands) {
      EditorFrameContext context{st, editor, nullptr, editor.now()};
      // Frame 13, for example, sends mix 0.3 and n 13 under the tag tag13.
      run_command_async(context, "tag" + std::to_string(frame), "race_set",
                        {{"mix", (frame % 10) / 10.0}, {"n", frame}});
    }
    editor_frame(editor, 800.0f, 500.0f, 1.0f);
    // Replies are counted before the list is cleared, and clearing keeps the next frame from
    // counting them again.
    filed += static_cast<int>(editor.replies.size());
    editor.replies.clear();
    // The exchange takes all waiting requests at once, so one call answers them. A request raised
    // during that call stays counted for the next frame.
    if (host.callback_requests.exchange(0) > 0) inst->on_main_thread(inst.get());
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  // The audio thread uses inst by reference, so it must end before the instance is deactivated.
  // Joining before the ASSERT below also matters, since an early return with a joinable thread
  // would terminate the program.
  stop = true;
  audio.join();
  set_test_command_handler(nullptr);
  EXPECT_EQ(filed, kCommands);
  EXPECT_GT(st.state_generation, 1u);
  ASSERT_TRUE(st.pending_state);
  // Only the prefix is checked, because thread timing decides which command's text is applied
  // last.
  EXPECT_EQ(st.pending_state->rfind("state ", 0), 0u);
  inst->deactivate(inst.get());
}

}  // namespace
}  // namespace brovane
