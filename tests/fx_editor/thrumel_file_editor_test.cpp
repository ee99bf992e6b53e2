// The drum machine's editor end to end: the built thrumel.clap loaded as a host loads
// it, with a kits folder holding one four-pad kit of real WAV files, its editor shown in
// a parent window on a private Xvfb server. The window's pixels show the grid's tiles
// and the selected pad's waveform once the kit is in memory; a WAV dragged and dropped
// on a tile through XDND becomes that pad's sample in the saved state.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <vector>

// The engine's headers come before Xlib's macros, whichever file of the batch came first.
#include "tests/support/xlib_macros_off.hpp"
#include "engine/assets/wav_writer.hpp"
#include "engine/devices/thrumel/state/state.hpp"
#include "tests/support/xlib_macros_on.hpp"
#include "tests/fx_editor/editor_drive.hpp"
#include "tests/fx_editor/file_drop.hpp"
#include "tests/fx_editor/window_shot.hpp"
#include "tests/support/clap_file.hpp"
#include "tests/support/temp_settings.hpp"

namespace brovane::testing::thrumel_file_editor_test {
namespace {

// A decaying sine of `hz` for `seconds` at 48 kHz.
std::vector<float> struck(double hz, double seconds, double decay) {
  std::vector<float> out(static_cast<std::size_t>(seconds * 48000.0));
  for (std::size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / 48000.0;
    out[i] = static_cast<float>(0.8 * std::exp(-t / decay) * std::sin(2.0 * M_PI * hz * t));
  }
  return out;
}

// The waveform's amber (bright or banded) rather than the well or a grey.
bool amber(const Shot& s, int x, int y) {
  const auto p = s.at(x, y);
  return p[0] > 60 && p[0] > p[2] + 30 && p[1] > p[2];
}

TEST(ThrumelFileEditor, TilesAndWaveformOfTheLoadedKitAndADroppedWavOnATile) {
#ifndef BROVANE_THRUMEL_CLAP
  GTEST_SKIP() << "thrumel.clap is not in this build";
#else
  TempFolder kits("tmfile");
  const auto kit = kits.root() / "wood-kit";
  const char* names[] = {"kick", "snare", "hat", "clap"};
  const double pitch[] = {55.0, 190.0, 3100.0, 900.0}, length[] = {1.2, 0.6, 0.25, 0.4};
  std::string pads;
  for (int i = 0; i < 4; ++i) {
    const std::string file = std::string(names[i]) + ".wav";
    ASSERT_TRUE(write_wav_file((kit / file).string(), {struck(pitch[i], length[i], length[i] / 4.0)}, 1, 48000.0, 24).ok());
    pads += std::string(i == 0 ? "" : ",") + "{\"note\": " + std::to_string(36 + i) + ", \"name\": \"" + names[i] +
            "\", \"layers\": [{\"vel\": [1, 127], \"rr\": [{\"files\": {\"close\": \"" + file + "\"}}]}]}";
  }
  write_file(kit / "kit.json", "{\"id\": \"wood-kit\", \"name\": \"Wood Kit\", \"category\": \"acoustic\", "
                               "\"mics\": [\"close\"], \"pads\": [" + pads + "]}");
  const auto dropped = kits.root() / "my snare.wav";
  ASSERT_TRUE(write_wav_file(dropped.string(), {struck(240.0, 0.5, 0.1)}, 1, 48000.0, 24).ok());
  ScopedEnv dir("BROVANE_KITS_DIR", kits.root().string());
  ScopedEnv packs("BROVANE_PACKS_URL", "http://127.0.0.1:9/");

  XTestHost x(1280, 800);
  ASSERT_TRUE(x.ok()) << xvfb_failure();
  GuiHost host;
  const clap_plugin_t* plugin = ClapFile::get(BROVANE_THRUMEL_CLAP).create(host.clap(), "com.brovane.thrumel");
  ASSERT_NE(plugin, nullptr) << ClapFile::get(BROVANE_THRUMEL_CLAP).error();
  const auto* gui = static_cast<const clap_plugin_gui_t*>(plugin->get_extension(plugin, CLAP_EXT_GUI));
  ASSERT_NE(gui, nullptr);
  ASSERT_TRUE(plugin->activate(plugin, 48000.0, 1, 512));
  ASSERT_TRUE(gui->create(plugin, CLAP_WINDOW_API_X11, false));
  const clap_window_t parent = x11_window(x.parent());
  ASSERT_TRUE(gui->set_parent(plugin, &parent));
  ASSERT_TRUE(gui->show(plugin));
  std::uint32_t w = 0, h = 0;
  ASSERT_TRUE(gui->get_size(plugin, &w, &h));
  ASSERT_GE(w, 1000u);
  host.run_ticks(plugin, 3, std::chrono::milliseconds(150));
  const std::vector<Window> windows = x.children();
  ASSERT_EQ(windows.size(), 1u);
  const Window editor = windows.front();

  // The wide layout of a one-mic kit: the grid card left of C, tiles from its content.
  const float W = static_cast<float>(w) - 16.0f, B = static_cast<float>(h) - 22.0f - 8.0f;
  const float C = 8.0f + std::clamp(0.4f * W, 380.0f, 600.0f), G = B - 258.0f;
  const Rect content{16.0f, 8.0f + 36.0f + 24.0f, C - 8.0f, G - 6.0f};
  const float tw = (content.width() - 18.0f) / 4.0f, th = (content.height() - 18.0f) / 4.0f;
  auto tile = [&](int i) {
    const float tx = content.left + static_cast<float>(i % 4) * (tw + 6.0f);
    const float ty = content.top + static_cast<float>(3 - i / 4) * (th + 6.0f);
    return Rect{tx, ty, tx + tw, ty + th};
  };
  // The selected pad's waveform box and its plot.
  const float top = 8.0f + 36.0f, box_top = top + 32.0f;
  const float box_bottom = box_top + std::clamp((B - top) * 0.26f, 140.0f, 240.0f);
  const Rect plot{C + 8.0f + 10.0f, box_top + 16.0f, W + 8.0f - 10.0f, box_bottom - 16.0f};
  const int centre = static_cast<int>(std::lround(plot.center().y));

  auto grab = [&] {
    XSync(x.display(), False);
    return std::make_unique<Shot>(XGetImage(x.display(), editor, 0, 0, w, h, AllPlanes, ZPixmap));
  };
  auto waveform_columns = [&](const Shot& s) {
    int n = 0;
    for (int px = static_cast<int>(plot.left) + 2; px < static_cast<int>(plot.right) - 2; px += 4) n += amber(s, px, centre);
    return n;
  };
  std::unique_ptr<Shot> shot;
  for (int i = 0; i < 200; ++i) {
    host.run_ticks(plugin, 1, std::chrono::milliseconds(50));
    shot = grab();
    ASSERT_NE(shot->image, nullptr);
    if (waveform_columns(*shot) > 20) break;
  }
  // The kick's 1.2 s hit fills the plot's width from the start.
  EXPECT_GT(waveform_columns(*shot), static_cast<int>(plot.width() / 4.0f) * 3 / 4);
  // Four tiles in the bottom row, the kick's selected; empty slots above are the card.
  for (int i = 0; i < 4; ++i) {
    const Rect t = tile(i);
    EXPECT_TRUE(shot->near(static_cast<int>(t.center().x), static_cast<int>(t.center().y), Rgba::hex(0x17191d), 12) ||
                shot->near(static_cast<int>(t.center().x), static_cast<int>(t.center().y), Rgba::hex(0x332c1f), 12))
        << i;
  }
  EXPECT_TRUE(shot->near(static_cast<int>(tile(4).center().x), static_cast<int>(tile(4).center().y),
                         Rgba::hex(0x101215), 12));

  // A WAV dragged over the snare's tile and dropped there.
  EXPECT_EQ(saved_state(plugin).find(dropped.filename().string()), std::string::npos);
  const Vec2 at = tile(1).center();
  ASSERT_NO_FATAL_FAILURE(drop_file(x.display(), editor, dropped, x.parent_x() + static_cast<int>(at.x),
                                    x.parent_y() + static_cast<int>(at.y),
                                    [&] { host.run_ticks(plugin, 1, std::chrono::milliseconds(20)); }));
  std::string saved;
  ASSERT_TRUE(wait_until(
      [&] {
        saved = saved_state(plugin);
        return saved.find(dropped.filename().string()) != std::string::npos;
      },
      [&] { host.run_ticks(plugin, 1, std::chrono::milliseconds(20)); }, std::chrono::milliseconds(10000)));
  const std::string text = saved_state_text(saved);
  ASSERT_FALSE(text.empty()) << saved;
  const thrumel::State state = thrumel::thrumel_state_from_json(text);
  ASSERT_EQ(state.samples.size(), 1u);
  EXPECT_EQ(state.samples[0].note, 37);  // the snare's tile
  EXPECT_EQ(state.samples[0].file, dropped.string());

  gui->destroy(plugin);
  plugin->deactivate(plugin);
  plugin->destroy(plugin);
#endif
}

}  // namespace
}  // namespace brovane::testing::thrumel_file_editor_test
