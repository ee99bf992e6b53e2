// Snib's own panel in a shown editor window on the test display: a WAV dropped by XDND
// events is cut into the recordings folder, the status line reports the pieces, the
// state names the copy and the pads are drawn; a click on a pad plays its slice.
#include <chrono>
#include <filesystem>

#include "tests/support/xlib_macros_off.hpp"
#include "engine/assets/wav_writer.hpp"
#include "engine/devices/snib/state/snib_state.hpp"
#include "panels/devices/snib/snib_panel.hpp"
#include "tests/support/xlib_macros_on.hpp"
#include "tests/editor/editor_fixture.hpp"
#include "tests/editor/x_input.hpp"
#include "tests/fx_editor/file_drop.hpp"
#include "tests/support/sung_phrase.hpp"
#include "tests/support/temp_settings.hpp"

namespace brovane::testing {
namespace {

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
  ASSERT_NO_FATAL_FAILURE(drop_file(x.display(), target, wav, x.parent_x() + 640, x.parent_y() + 200,
                                    [&] { host.run_frames(inst.get(), editor, 1); }));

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
