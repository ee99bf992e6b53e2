// The amp matcher's commands from end to end: a capture loaded in the background from
// the device's editor reaches the processor, which plays it at the rig's level, and a
// relative tone value arrives at the host as a parameter event.
#include <cmath>
#include <fstream>
#include <map>
#include <numbers>

#include "engine/devices/dolvek/dolvek_settings.hpp"
#include "engine/devices/dolvek/nam/nam_file.hpp"
#include "engine/devices/dolvek/neural/nam_rig.hpp"
#include "engine/devices/dolvek/neural/render_rig.hpp"
#include "tests/devices/dolvek/nam_fixture.hpp"
#include "tests/editor/editor_fixture.hpp"
#include "tests/support/temp_settings.hpp"

namespace brovane::testing {
namespace {

// Correlates the window with a cosine and a sine at hz, so the result is the tone's peak amplitude
// whatever its phase; two signals with a different delay still compare. The window must lie inside
// x and span whole cycles, or the two sums no longer isolate the tone.
double dolvek_tone_amplitude(const std::vector<float>& x, std::size_t from, std::size_t n, double hz) {
  double re = 0.0, im = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double w = 2.0 * std::numbers::pi * hz * static_cast<double>(from + i) / 48000.0;
    re += x[from + i] * std::cos(w);
    im += x[from + i] * std::sin(w);
  }
  // Over whole cycles a sine of amplitude A sums to A x n / 2 against its own phase, so 2 / n
  // scales it back: a 0.1 tone gives 0.1.
  return 2.0 * std::hypot(re, im) / static_cast<double>(n);
}

TEST(DolvekCommandsEndToEnd, LoadedCaptureAndRelativeGain) {
  TempFolder dir("dolvek-e2e");
  const std::filesystem::path file = dir.root() / "tweed.nam";
  // The stream is a temporary, closed at the end of this statement, so the whole file is on disk
  // before the load command opens it.
  std::ofstream(file, std::ios::binary) << dolvek::nam_fixture::nam_text(
      "Linear", dolvek::nam_fixture::Json{{"receptive_field", 2}}, {0.5f, 0.25f},
      dolvek::nam_fixture::Json{{"metadata", {{"name", "Tweed"}, {"gear_type", "full_rig"}}}});

  std::function<void(EditorPanelContext&)> action;
  ScopedTestPanel panel([&](EditorPanelContext& editor, Ui&, const Rect&, PanelSnapshot*) {
    // The exchange empties action before calling it, so a command runs in one frame only and not
    // again while later frames wait for its reply.
    if (action) std::exchange(action, nullptr)(editor);
  });
  GuiHost host;
  Instance inst("dolvek", host.clap());
  EditorState& state = headless_editor(inst);
  ASSERT_TRUE(inst->activate(inst.get(), 48000.0, 1, 1024));
  ASSERT_TRUE(inst->start_processing(inst.get()));

  action = [&](EditorPanelContext& e) { e.run_command_async("dolvek_load", "load", {{"file", file.string()}}); };
  headless_frame(state);
  ASSERT_TRUE(wait_until([&] { return state.replies.count("load") > 0; }, [&] { headless_frame(state); }));
  ASSERT_TRUE(state.replies.at("load").ok()) << state.replies.at("load").message();
  EXPECT_EQ(state.replies.at("load").value()["rig"], "Tweed");

  // A 440 Hz tone through the instance; the rig the command built, rendered offline, is
  // the reference.
  constexpr std::size_t kBlocks = 48;
  std::vector<float> input(kBlocks * 1024), played;
  for (std::size_t i = 0; i < input.size(); ++i) {
    input[i] = static_cast<float>(0.1 * std::sin(2.0 * std::numbers::pi * 440.0 * static_cast<double>(i) / 48000.0));
  }
  PortBuffers io(1024);
  OutputEvents out;
  for (std::size_t block = 0; block < kBlocks; ++block) {
    for (std::uint32_t i = 0; i < 1024; ++i) io.in(0, 0)[i] = io.in(0, 1)[i] = input[block * 1024 + i];
    const clap_process_t p = io.process(1024, 1, nullptr, out.clap());
    ASSERT_EQ(inst->process(inst.get(), &p), CLAP_PROCESS_CONTINUE);
    // Taking the count and zeroing it together loses no request made meanwhile. The callback runs
    // between blocks, as on a host's main thread.
    if (host.callback_requests.exchange(0) > 0) inst->on_main_thread(inst.get());
    headless_frame(state);
    const std::vector<float> o = io.out(0);
    played.insert(played.end(), o.begin(), o.end());
  }
  OrMessage<dolvek::Capture> capture = dolvek::load_nam_file(file, file.string());
  ASSERT_TRUE(capture);
  const dolvek::Rig rig = dolvek::rig_from_nam_capture(capture.value(), dolvek::RigInstrument::guitar, std::nullopt);
  // With a level of 0 dB a processor that ignored the level would match the reference too, so the
  // comparison below needs a rig whose level is not zero.
  EXPECT_NE(rig.level_db, 0.0);
  const std::vector<float> want = dolvek::render_rig(rig, dolvek::dolvek_default_controls(), input, 48000.0f);
  // The last 48000 / 440 x 100 samples: whole cycles, long after the rig's fade-in.
  const std::size_t n = 10909, from = played.size() - n;
  // Both amplitudes come from the same window, so the ratio is the level error alone; 0.05 dB
  // allows about 0.6 percent.
  EXPECT_NEAR(20.0 * std::log10(dolvek_tone_amplitude(played, from, n, 440.0) /
                                dolvek_tone_amplitude(want, from, n, 440.0)),
              0.0, 0.05);

  // The signed string asks for a step from the current gain; landing on 3.0 takes a gain that
  // stood at 0.
  action = [](EditorPanelContext& e) { e.run_command_async("dolvek_set", "set", {{"gain", "+3"}}); };
  headless_frame(state);
  ASSERT_TRUE(wait_until([&] { return state.replies.count("set") > 0; }, [&] { headless_frame(state); }));
  ASSERT_TRUE(state.replies.at("set").ok()) << state.replies.at("set").message();
  std::map<clap_id, double> values = param_events_sent(inst, host, io, 1, 4);
  // Checked before the lookup, because operator[] on a missing id would insert 0.0 and hide that
  // no event came.
  ASSERT_TRUE(values.contains(inst.clap_id_of("gain")));
  EXPECT_EQ(values[inst.clap_id_of("gain")], 3.0);
  inst->stop_processing(inst.get());
  inst->deactivate(inst.get());
}

}  // namespace
}  // namespace brovane::testing
