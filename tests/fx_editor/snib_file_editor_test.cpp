// The slicer's editor end to end: the built snib.clap with its editor shown on a private
// Xvfb server. A WAV dropped on the window through XDND is cut into a copy in the
// recordings folder, the saved state names the copy, and the window's pixels show the
// pads; a click on a pad plays that slice, heard at its sung pitch through the plug-in.
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/xlib_macros_off.hpp"
#include "engine/assets/wav_writer.hpp"
#include "engine/devices/snib/state/snib_state.hpp"
#include "panels/devices/snib/snib_look.hpp"
#include "panels/devices/snib/snib_panel.hpp"
#include "tests/support/xlib_macros_on.hpp"
#include "tests/fx_editor/file_drop.hpp"
#include "tests/fx_editor/shown_editor.hpp"
#include "tests/fx_editor/window_shot.hpp"
#include "tests/support/sung_phrase.hpp"
#include "tests/support/temp_settings.hpp"

namespace brovane::testing::snib_file_editor_test {
namespace {

// The frequency of the loudest stretch of `audio` at 48 kHz, by its zero crossings where
// the signal holds at least half its peak.
double sounding_hz(const std::vector<float>& audio) {
  float peak = 0.0f;
  for (const float v : audio) peak = std::max(peak, std::fabs(v));
  std::size_t first = audio.size(), last = 0, crossings = 0, from = 0;
  for (std::size_t i = 0; i < audio.size(); ++i) {
    if (std::fabs(audio[i]) < 0.5f * peak) continue;
    first = std::min(first, i);
    last = i;
  }
  // Skip the opening burst: count from 30 ms after the loud stretch begins.
  from = first + 1440;
  for (std::size_t i = from + 1; i <= last && i < audio.size(); ++i) {
    crossings += (audio[i - 1] < 0.0f) != (audio[i] < 0.0f);
  }
  if (last <= from) return 0.0;
  return static_cast<double>(crossings) / 2.0 / (static_cast<double>(last - from) / 48000.0);
}

TEST(SnibFileEditor, ADroppedWavIsCutIntoPadsAndAPadPlaysItsSlice) {
#ifndef BROVANE_SNIB_CLAP
  GTEST_SKIP() << "snib.clap is not in this build";
#else
  TempFolder snibs("snibfile");
  TempFolder audio("snibfileaudio");
  ScopedEnv dir("BROVANE_SNIBS_DIR", snibs.root().string());
  const auto wav = audio.root() / "phrase.wav";
  ASSERT_TRUE(write_wav_file(wav.string(), {sung_phrase(44100.0)}, 1, 44100.0, 24).ok());

  ShownEditor e(1280, 800);
  ASSERT_TRUE(e.open(BROVANE_SNIB_CLAP, "snib")) << xvfb_failure() << ClapFile::get(BROVANE_SNIB_CLAP).error();
  const Window window = e.x.children().front();
  auto tick = [&] { e.host.run_ticks(e.plugin, 1, std::chrono::milliseconds(20)); };
  auto grab = [&] {
    XSync(e.x.display(), False);
    return std::make_unique<Shot>(XGetImage(e.x.display(), window, 0, 0, static_cast<unsigned>(e.panel.right),
                                            static_cast<unsigned>(e.panel.bottom), AllPlanes, ZPixmap));
  };
  using namespace snib_ui;
  const SnibLayout l = snib_layout(e.panel);
  const std::unique_ptr<Shot> before = grab();
  ASSERT_NE(before->image, nullptr);

  ASSERT_NO_FATAL_FAILURE(drop_file(e.x.display(), window, wav, e.x.parent_x() + 640, e.x.parent_y() + 200, tick));
  snib::State cut;
  ASSERT_TRUE(wait_until(
      [&] {
        const auto read = snib::read_snib_state(saved_state_text(saved_state(e.plugin)));
        if (read.ok()) cut = read.value();
        return !cut.slices.empty();
      },
      tick, std::chrono::milliseconds(30000)));
  // The state names the copy in the recordings folder and the dropped file's name.
  ASSERT_TRUE(cut.source.has_value());
  EXPECT_EQ(std::filesystem::path(*cut.source).parent_path(), snibs.root());
  EXPECT_TRUE(std::filesystem::is_regular_file(*cut.source));
  EXPECT_EQ(cut.from, "phrase");
  ASSERT_EQ(cut.slices.size(), 3u);

  // The pads: unlit fills on the window's background, none before the cut.
  for (int i = 0; i < 5; ++i) tick();
  const SnibPadGrid g = snib_pad_grid(cut.slices.size(), l.x0, l.x1, l.pads_top, l.pads_bottom);
  auto centre = [&](std::size_t i) {
    const Vec2 c = g.pad(i).center();
    return std::pair{static_cast<int>(std::lround(c.x)), static_cast<int>(std::lround(c.y))};
  };
  const std::unique_ptr<Shot> pads = grab();
  for (std::size_t i = 0; i < g.columns; ++i) {
    const auto [px, py] = centre(i);
    if (i < cut.slices.size()) {
      EXPECT_TRUE(pads->near(px, py, snib_pad_fill(0.0f), 9)) << i;
      EXPECT_FALSE(before->near(px, py, snib_pad_fill(0.0f), 3)) << i;
    } else {
      EXPECT_FALSE(pads->near(px, py, snib_pad_fill(0.0f), 3)) << i;
    }
  }

  // The highest sung slice's pad clicked: the plug-in then sounds that note, and its pad lights.
  std::size_t high = 0;
  for (std::size_t i = 0; i < cut.slices.size(); ++i) {
    if (cut.slices[i].pitch && (!cut.slices[high].pitch || *cut.slices[i].pitch > *cut.slices[high].pitch)) high = i;
  }
  ASSERT_TRUE(cut.slices[high].pitch.has_value());
  EXPECT_NEAR(*cut.slices[high].pitch, 64.0, 0.15);
  const auto [hx, hy] = centre(high);
  e.click({static_cast<float>(hx), static_cast<float>(hy)}, [] { return true; });
  std::vector<float> heard;
  ASSERT_TRUE(e.plugin->start_processing(e.plugin));
  signal_peak(e.plugin, [](std::uint64_t) { return 0.0f; }, 1.0, 0.0, &heard);
  e.plugin->stop_processing(e.plugin);
  EXPECT_NEAR(sounding_hz(heard), 440.0 * std::exp2((64.0 - 69.0) / 12.0), 6.0);
  tick();
  const std::unique_ptr<Shot> lit = grab();
  const auto p = lit->at(hx, hy);
  EXPECT_GT(p[0], p[2] + 40) << "the played pad flashes";
  const auto [ox, oy] = centre(high == 0 ? 1 : 0);
  EXPECT_TRUE(lit->near(ox, oy, snib_pad_fill(0.0f), 9)) << "the others stay dark";
#endif
}

}  // namespace
}  // namespace brovane::testing::snib_file_editor_test
