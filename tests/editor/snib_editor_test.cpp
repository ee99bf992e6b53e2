// Snib's own panel in a shown editor window on the test display: a WAV dropped by XDND
// events is cut into the recordings folder, the status line reports the pieces, the
// state names the copy and the pads are drawn; a click on a pad plays its slice.
#include <chrono>
#include <cmath>
#include <filesystem>
#include <numbers>

#pragma push_macro("Bool")
#pragma push_macro("None")
#pragma push_macro("Status")
#undef Bool
#undef None
#undef Status
#include "engine/assets/wav_writer.hpp"
#include "engine/devices/snib/state/snib_state.hpp"
#include "panels/devices/snib/snib_panel.hpp"
#pragma pop_macro("Status")
#pragma pop_macro("None")
#pragma pop_macro("Bool")
#include "tests/editor/editor_fixture.hpp"
#include "tests/editor/x_input.hpp"
#include "tests/support/temp_settings.hpp"
#include "tests/support/x_drag_source.hpp"

namespace brovane::testing {
namespace {

// Three sung notes (A3, C4, E4) of 0.6 s, each opened by a short noise burst, 0.15 s apart.
std::vector<float> sung_phrase(double rate) {
  std::vector<float> out(static_cast<std::size_t>(rate * 2.4), 0.0f);
  const double notes[] = {57.0, 60.0, 64.0};
  std::uint32_t noise = 12345;
  for (int k = 0; k < 3; ++k) {
    const auto start = static_cast<std::size_t>(rate * (0.15 + 0.75 * k));
    const double f = 440.0 * std::exp2((notes[k] - 69.0) / 12.0);
    for (std::size_t i = 0; i < static_cast<std::size_t>(rate * 0.6); ++i) {
      const double t = static_cast<double>(i) / rate;
      double v = 0.45 * std::sin(2.0 * std::numbers::pi * f * t) * std::min(1.0, t / 0.02) * std::min(1.0, (0.6 - t) / 0.05);
      if (t < 0.015) {
        noise = noise * 1664525u + 1013904223u;
        v += 0.3 * (static_cast<double>(noise >> 8) / 8388608.0 - 1.0);
      }
      out[start + i] = static_cast<float>(v);
    }
  }
  return out;
}

TEST(SnibEditor, ADroppedWavIsCutAndAPadPlaysItsSlice) {
  TempFolder snibs("snibeditor");
  TempFolder audio("snibaudio");
  ScopedEnv dir("BROVANE_SNIBS_DIR", snibs.root().string());
  const std::string wav = (audio.root() / "phrase.wav").string();
  ASSERT_TRUE(write_wav_file(wav, {sung_phrase(44100.0)}, 1, 44100.0, 24).ok());

  XTestHost x{1280, 800};
  GuiHost host;
  Instance inst("snib", host.clap());
  const clap_plugin_gui_t* gui = show_editor_in(inst, x.parent());
  PaintRecorder recorder;
  EditorState& editor = editor_state(inst);
  editor.ctx->set_recorder(&recorder);
  auto frames_until = [&](auto done) {
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < give_up) {
      host.run_frames(inst.get(), editor, 1, std::chrono::milliseconds(20));
      if (done()) return true;
    }
    return false;
  };
  host.run_frames(inst.get(), editor, 3);

  const Window target = editor_host(inst).window->xid();
  DragSource source(x.display(), {"text/uri-list"}, "file://" + wav + "\r\n", 5);
  source.enter(target);
  source.position(target, x.parent_x() + 640, x.parent_y() + 200);
  ASSERT_TRUE(wait_until([&] { return source.status.has_value(); }, [&] {
    host.run_frames(inst.get(), editor, 1);
    source.process();
  }));
  source.drop(target);
  ASSERT_TRUE(wait_until([&] { return source.finished.has_value(); }, [&] {
    host.run_frames(inst.get(), editor, 1);
    source.process();
  }));

  ASSERT_TRUE(frames_until([&] { return editor.status && editor.status->starts_with("Cut "); }))
      << (editor.status ? *editor.status : std::string("no status"));
  EXPECT_FALSE(editor.status_is_error) << *editor.status;
  ASSERT_TRUE(inst.state().pending_state.has_value());
  const auto read = snib::read_snib_state(*inst.state().pending_state);
  ASSERT_TRUE(read.ok());
  const snib::State& cut = read.value();
  ASSERT_FALSE(cut.slices.empty());
  EXPECT_EQ(*editor.status, "Cut phrase into " + std::to_string(cut.slices.size()) + " pieces");
  ASSERT_TRUE(cut.source.has_value());
  EXPECT_EQ(std::filesystem::path(*cut.source).parent_path(), snibs.root());
  EXPECT_TRUE(std::filesystem::is_regular_file(*cut.source));

  // The pads are drawn: slice numbers in the pads' monospace type.
  host.run_frames(inst.get(), editor, 3);
  const DrawOp* first = nullptr;
  for (const DrawOp* op : recorder.texts("1")) {
    if (op->family == FontFamily::Monospace && op->font_size == 10.5f) first = op;
  }
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(recorder.texts(std::to_string(cut.slices.size())).empty(), false);

  // A click on the first pad plays its key (36) for the slice's length.
  editor.note_offs.clear();
  XInput in(x.display(), target);
  const int px = static_cast<int>(first->rect.left) + 12, py = static_cast<int>(first->rect.bottom) + 20;
  in.motion(px, py);
  host.run_frames(inst.get(), editor, 2);
  in.click(px, py);
  ASSERT_TRUE(frames_until([&] { return !editor.note_offs.empty(); }));
  EXPECT_EQ(editor.note_offs[0].key, 36);

  editor.ctx->set_recorder(nullptr);
  gui->destroy(inst.get());
  inst->deactivate(inst.get());
}

}  // namespace
}  // namespace brovane::testing
