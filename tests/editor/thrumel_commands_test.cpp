// The drum machine's kit load from end to end: on an instance that started without a
// kit, the command run in the background from the device's editor changes the
// instance's state, the processor takes the kit from the cache, its kit-state slot reads
// 1 once the kit plays, and a note on the kick's pad sounds.
#include <cmath>
#include <numbers>

#include "engine/assets/wav_writer.hpp"
#include "engine/devices/thrumel/state/state.hpp"
#include "tests/editor/editor_fixture.hpp"
#include "tests/support/temp_settings.hpp"

namespace brovane::testing {
namespace {

TEST(ThrumelCommandsEndToEnd, ALoadedKitReachesTheProcessorAndPlays) {
  TempFolder dir("thrumel-e2e");
  const std::filesystem::path kits = dir.root() / "kits", studio = kits / "studio-folder";
  const ScopedEnv kits_env("BROVANE_KITS_DIR", kits.string());
  const ScopedEnv packs_env("BROVANE_PACKS_URL", "http://127.0.0.1:9/");  // no starter kit fetched
  std::filesystem::create_directories(kits);

  std::function<void(EditorPanelContext&)> action;
  ScopedTestPanel panel([&](EditorPanelContext& editor, Ui&, const Rect&, PanelSnapshot*) {
    if (action) std::exchange(action, nullptr)(editor);
  });
  GuiHost host;
  Instance inst("thrumel", host.clap());
  EditorState& state = headless_editor(inst);
  ASSERT_TRUE(inst->activate(inst.get(), 48000.0, 1, 512));
  ASSERT_TRUE(inst->start_processing(inst.get()));

  PortBuffers io(512);
  OutputEvents out;
  const auto process = [&](const InputEvents* events) {
    const clap_process_t p = io.process(512, 0, events ? events->clap() : nullptr, out.clap());
    ASSERT_EQ(inst->process(inst.get(), &p), CLAP_PROCESS_CONTINUE);
    if (host.callback_requests.exchange(0) > 0) inst->on_main_thread(inst.get());
    headless_frame(state);
  };
  const auto kit_state = [&] { return inst.state().shared->meter_tap.get()->level(4); };
  // The loudest output of eight blocks from a note on the kick's pad.
  const auto played = [&] {
    InputEvents note;
    note.note(CLAP_EVENT_NOTE_ON, 0, 36, 0, 0.9);
    float loudest = 0.0f;
    process(&note);
    for (int block = 0; block < 8; ++block) {
      for (const float v : io.out(0)) loudest = std::max(loudest, std::fabs(v));
      process(nullptr);
    }
    return loudest;
  };
  // The instance started with an empty kits folder: no kit plays.
  EXPECT_EQ(played(), 0.0f);
  EXPECT_NE(kit_state(), 1.0f);

  write_file(studio / "kit.json", R"({"id":"studio","name":"Studio Kit","mics":["close"],"pads":[
    {"note":36,"name":"Kick","layers":[{"vel":[1,127],"rr":[{"files":{"close":"kick.wav"}}]}]}]})");
  std::vector<float> kick(9600);
  for (std::size_t i = 0; i < kick.size(); ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    kick[i] = static_cast<float>(0.8 * std::exp(-t * 20.0) * std::sin(2.0 * std::numbers::pi * 60.0 * t));
  }
  ASSERT_TRUE(write_wav_file((studio / "kick.wav").string(), {kick}, 1, 48000, 24));
  action = [](EditorPanelContext& e) { e.run_command_async("thrumel_kit_load", "load", {{"kit", "Studio Kit"}}); };
  headless_frame(state);
  ASSERT_TRUE(wait_until([&] { return state.replies.count("load") > 0; }, [&] { headless_frame(state); }));
  ASSERT_TRUE(state.replies.at("load").ok()) << state.replies.at("load").message();
  EXPECT_EQ(state.replies.at("load").value().dump(), R"({"id":"studio","kit":"Studio Kit"})");
  ASSERT_TRUE(inst.state().pending_state);
  EXPECT_EQ(thrumel::thrumel_state_from_json(*inst.state().pending_state).kit, studio.string());

  ASSERT_TRUE(wait_until([&] { return kit_state() == 1.0f; }, [&] { process(nullptr); },
                         std::chrono::milliseconds(30000)))
      << "kit state " << kit_state();

  EXPECT_GT(played(), 0.05f);
  inst->stop_processing(inst.get());
  inst->deactivate(inst.get());
}

}  // namespace
}  // namespace brovane::testing
