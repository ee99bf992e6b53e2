// Zarv's pictures rendered offscreen at scales 1 and 2, written as PNG and read back from
// the file; they are left in the build folder for people to see:
// - the editor frame: the separator row under the header, the two meter bars' colours
//   (peak 0.6 lit, 0.95 in alarm), the five lit voice dots 6 points apart and the drawn
//   mark's teal waves;
// - the MOD view: LFO 2's steps on the engine's preview points and envelope 2 on its
//   curve's path;
// - the SYNTH view: Basic Shapes' front frames on the sine (position 0) and the saw (0.58)
//   of the table's preview, the amp envelope on its curve's path and filter 1 on the
//   engine's response above its cutoff (the compact forms are written too);
// - the FX view: the open delay tile and the lamps of the four units that are on.
#include <gtest/gtest.h>

#include <stb_image.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "engine/devices/zarv/wavetable/wavetable_store.hpp"
#include "panels/devices/zarv/browser/zarv_picker.hpp"
#include "panels/devices/zarv/fx/zarv_fx_view.hpp"
#include "panels/devices/zarv/mod/zarv_envelope_editor.hpp"
#include "panels/devices/zarv/mod/zarv_lfo_editor.hpp"
#include "panels/devices/zarv/mod/zarv_mod_view.hpp"
#include "panels/devices/zarv/synth/zarv_envelope_graph.hpp"
#include "panels/devices/zarv/synth/zarv_filter_graph.hpp"
#include "panels/devices/zarv/synth/zarv_oscillator_display.hpp"
#include "panels/devices/zarv/synth/zarv_synth_layout.hpp"
#include "panels/devices/zarv/synth/zarv_table_names.hpp"
#include "panels/devices/zarv/zarv_fx_units.hpp"
#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/devices/zarv/zarv_scene.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/harness.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "tests/support/offscreen_shot.hpp"

namespace brovane::zarv_picture_test {
namespace {

struct Png {
  int width = 0, height = 0;
  std::vector<std::uint8_t> rgba;
  Rgba at(float x, float y, float s) const {
    const int px = static_cast<int>(x * s);
    const int py = static_cast<int>(y * s);
    const std::uint8_t* p = &rgba[(static_cast<std::size_t>(py) * width + px) * 4];
    return Rgba::from_straight(p[0], p[1], p[2], p[3]);
  }
};

Png read_png(const char* path) {
  Png png;
  int channels = 0;
  stbi_uc* data = stbi_load(path, &png.width, &png.height, &channels, 4);
  if (data == nullptr) return png;
  png.rgba.assign(data, data + static_cast<std::size_t>(png.width) * png.height * 4);
  stbi_image_free(data);
  return png;
}

using SceneDraw = void (*)(EditorSurface&, Ui&, const Rect&);

// A scene drawn at `size` (1280 x 778 unless told) and `scale`, written to `file` and
// read back; empty when there is no offscreen OpenGL (`skipped` says why).
Png scene_png(SceneDraw draw, float scale, const std::string& file, std::string& skipped, Vec2 size = {1280, 778}) {
  FakeEditor editor("zarv");
  const testing::OffscreenShot shot = testing::offscreen_shot(
      size.x, size.y, scale, [&](Ui& root) { draw(editor, root, {0, 0, size.x, size.y}); });
  if (!shot.made) {
    skipped = shot.error;
    return {};
  }
  std::string error;
  EXPECT_TRUE(write_png(file.c_str(), shot.image, error)) << error;
  Png png = read_png(file.c_str());
  EXPECT_EQ(png.width, static_cast<int>(size.x * scale));
  EXPECT_EQ(png.height, static_cast<int>(size.y * scale));
  return png;
}

// Whether a pixel within one point of (x, y) is within `tolerance` of `c`.
bool drawn_near(const Png& png, Vec2 at, float s, Rgba c, int tolerance) {
  for (const float dy : {-1.0f, 0.0f, 1.0f}) {
    for (const float dx : {-1.0f, 0.0f, 1.0f}) {
      const float x = at.x + dx, y = at.y + dy;
      if (x < 0 || y < 0 || x * s >= static_cast<float>(png.width) || y * s >= static_cast<float>(png.height)) continue;
      if (testing::near_colour(png.at(x, y, s), c, tolerance)) return true;
    }
  }
  return false;
}

// An editor holding a scene's values, for the pure layout functions.
std::unique_ptr<FakeEditor> scene_values(ZarvScene scene) {
  auto shown = std::make_unique<FakeEditor>("zarv");
  const FakeEditor defaults("zarv");
  for (const auto& [id, v] : zarv_scene_patch(defaults, scene)) shown->set_value(id, v);
  return shown;
}

// A point of a drawn path and one 8 points off it, across the path's direction there.
struct PathProbe {
  Vec2 on, off;
};
PathProbe probe_across(Vec2 before, Vec2 at, Vec2 after) {
  const float dx = after.x - before.x, dy = after.y - before.y;
  const float n = std::hypot(dx, dy);
  return {at, n > 0.0f ? Vec2{at.x - 8.0f * dy / n, at.y + 8.0f * dx / n} : Vec2{at.x, at.y + 8.0f}};
}

// The picture draws each probe's point in `c` and not its point off the path.
void expect_path(const Png& png, float s, std::span<const PathProbe> probes, Rgba c) {
  for (const PathProbe& m : probes) {
    EXPECT_TRUE(drawn_near(png, m.on, s, c, 40)) << m.on.x << ", " << m.on.y;
    EXPECT_FALSE(drawn_near(png, m.off, s, c, 40)) << m.off.x << ", " << m.off.y;
  }
}

// Envelope `e`'s values as the editor holds them, and the inner points of its attack,
// decay and release on the graph in `rect` (four points clear of each segment's ends,
// where the handles sit).
std::vector<PathProbe> envelope_path_inside(FakeEditor& shown, const Rect& rect, std::size_t e) {
  static constexpr std::array<std::string_view, 8> kRows = {"attack_ms", "hold_ms",      "decay_ms",    "sustain",
                                                            "release_ms", "attack_curve", "decay_curve", "release_curve"};
  ZarvEnvelopeValues values{};
  for (std::size_t k = 0; k < kRows.size(); ++k) {
    values[k] = shown.get_param("env" + std::to_string(e + 1) + "_" + std::string(kRows[k]));
  }
  const auto path = envelope_curve_points(zarv_envelope_geometry(rect, e, values), values);
  std::vector<PathProbe> inside;
  for (std::size_t seg = 0; seg < 3; ++seg) {
    const std::size_t first = seg == 0 ? 0 : seg * kEnvelopeSegmentPoints + seg;
    for (std::size_t i = first + 4; i + 4 < first + kEnvelopeSegmentPoints; ++i) {
      const PathProbe m = probe_across(path[i - 1], path[i], path[i + 1]);
      // Near a corner the point off the path may land on the next segment.
      const bool clear = std::all_of(path.begin(), path.end(), [&](Vec2 q) { return std::hypot(q.x - m.off.x, q.y - m.off.y) > 5.0f; });
      if (clear) inside.push_back(m);
    }
  }
  return inside;
}

// How closely a frame's samples follow a shape of one cycle, sign aside (|correlation|).
double shape_match(std::span<const float> frame, const std::function<double(double)>& shape) {
  double xy = 0, xx = 0, yy = 0;
  for (std::size_t j = 0; j < frame.size(); ++j) {
    const double y = shape(static_cast<double>(j) / static_cast<double>(frame.size()));
    xy += frame[j] * y;
    xx += static_cast<double>(frame[j]) * frame[j];
    yy += y * y;
  }
  return std::abs(xy) / std::sqrt(xx * yy + 1e-30);
}

// Oscillator `x`'s front frame in the SYNTH view: Basic Shapes' frame at `position` as the
// display lays it out at the front depth.
struct FrontFrame {
  std::span<const float> samples;
  std::array<Vec2, kPreviewCurvePoints> points{};
  float base = 0;
};
FrontFrame front_frame(const zarv::WavetablePreview& preview, const Rect& card, double position) {
  FrontFrame out;
  const std::size_t frames = preview.frames;
  const auto f = static_cast<std::size_t>(std::lround(static_cast<double>(frames - 1) * position));
  out.samples = std::span(preview.samples).subspan(f * zarv::kPreviewSamples, zarv::kPreviewSamples);
  const Rect display = zarv_osc_layout(card, zarv_section_content(card)).display.shrink(1.0f);
  const PreviewGeometry g = preview_geometry(
      display, std::pow(static_cast<float>(f) / static_cast<float>(frames - 1), 0.8f), false, table_preview_peak(preview));
  morph_frame_points(out.samples, out.samples, 0.0f, g, out.points);
  out.base = g.base;
  return out;
}

constexpr Rect kPanel{0, 0, 1280, 778};
constexpr Rgba kFrontLit = Rgba::hex(0xd6e6ff);  // the display's lit colour
constexpr Rgba kEnvelopeLine = Rgba::hex(0x9ef0d2);  // the envelope graph's curve
constexpr Rgba kOpenTile = Rgba::hex(0x103436);      // the accent at alpha 33 over the card

TEST(ZarvPicture, ModViewLfoStepsAndEnvelopeOnTheirPaths) {
  const std::unique_ptr<FakeEditor> shown = scene_values(ZarvScene::Mod);
  const ZarvModLayout l = zarv_mod_layout(zarv_header_layout(kPanel).content);
  // LFO 2's 241 preview points: the middles of its flat runs, two points clear of a
  // jump and away from the step dots.
  const ZarvLfoLayout lfo = zarv_lfo_layout(l.lfo);
  const ZarvLfoPicture picture = zarv_lfo_picture(*shown, 1);
  ASSERT_EQ(picture.settings.steps, 8u);
  const auto curve = zarv_lfo_curve(picture, lfo.inner);
  std::vector<Vec2> flats;
  for (std::size_t i = 2; i + 3 < curve.size(); ++i) {
    const Vec2 m{(curve[i].x + curve[i + 1].x) / 2.0f, curve[i].y};
    bool flat = true;
    for (std::size_t k = i - 2; k <= i + 3; ++k) flat &= curve[k].y == m.y;
    bool by_dot = false;
    for (std::size_t k = 0; k < 8; ++k) by_dot |= std::abs(zarv_lfo_step_rect(lfo.inner, 8, k).center().x - m.x) < 8.0f;
    if (flat && !by_dot) flats.push_back(m);
  }
  ASSERT_GT(flats.size(), 40u);
  const std::vector<PathProbe> on_path =
      envelope_path_inside(*shown, zarv_envelope_editor_layout(l.envelope).graph, 1);

  for (const float s : {1.0f, 2.0f}) {
    SCOPED_TRACE(s);
    std::string skipped;
    const Png png = scene_png(draw_zarv_mod_scene, s, s == 1.0f ? "zarv_mod.png" : "zarv_mod_x2.png", skipped);
    if (png.width == 0) GTEST_SKIP() << "no offscreen OpenGL: " << skipped;
    // The 1.8-point line with its one-pixel fringe shows about 80 % of its colour where it
    // straddles two pixel rows; the area below it stays far darker.
    for (const Vec2 m : flats) {
      EXPECT_TRUE(drawn_near(png, m, s, zv::kModBlue, 60)) << m.x << ", " << m.y;
      EXPECT_FALSE(drawn_near(png, {m.x, m.y + 6.0f}, s, zv::kModBlue, 60)) << m.x << ", " << m.y;
    }
    expect_path(png, s, on_path, kEnvelopeLine);
  }
}

TEST(ZarvPicture, SynthViewAmpEnvelopeAndFilterCurveOnTheirPaths) {
  const std::unique_ptr<FakeEditor> shown = scene_values(ZarvScene::Synth);
  const ZarvSynthLayout g = zarv_synth_layout(zarv_header_layout(kPanel).content);
  const std::vector<PathProbe> on_path =
      envelope_path_inside(*shown, zarv_amp_graph_rect(zarv_section_content(g.amp)), 0);
  // Filter 1's response at 48 kHz from twice its cutoff on, where envelope 2's raised
  // curve runs well above it, while it is above the graph's floor.
  const Rect graph = zarv_filter_graph_rect(zarv_section_content(g.filter));
  const ZarvFilterAxes axes{graph};
  zarv::ZarvFilterSettings settings;
  settings.filter_type = static_cast<std::uint64_t>(shown->get_param("filter1_type"));
  settings.cutoff_hz = static_cast<float>(shown->get_param("filter1_cutoff"));
  settings.res = static_cast<float>(shown->get_param("filter1_res"));
  settings.morph = static_cast<float>(shown->get_param("filter1_morph"));
  settings.mix = static_cast<float>(shown->get_param("filter1_mix"));
  std::array<Vec2, kFilterCurvePoints> curve{};
  for (std::size_t i = 0; i < kFilterCurvePoints; ++i) {
    const float hz = filter_curve_frequency(i);
    curve[i] = {axes.x(hz), axes.y(zarv::zarv_filter_response(settings, 48000.0f, hz))};
  }
  std::vector<PathProbe> response;
  for (std::size_t i = 1; i + 1 < kFilterCurvePoints; ++i) {
    if (filter_curve_frequency(i) > 2.0f * settings.cutoff_hz && curve[i].y < graph.bottom - 14.0f) {
      response.push_back(probe_across(curve[i - 1], curve[i], curve[i + 1]));
    }
  }
  ASSERT_GT(response.size(), 10u);
  // Basic Shapes' front frames: the sine at oscillator 1's position 0 and the saw at
  // oscillator 2's 0.58. Oscillator 1's position swings up the landscape with lfo1, whose
  // curve is drawn above it: its frame is read on the lower half-wave.
  const zarv::WavetablePreviewPtr shapes = zarv::wavetable_catalogue(0);
  ASSERT_TRUE(shapes && shapes->frames > 1);
  const FrontFrame sine = front_frame(*shapes, g.osc[0], shown->get_param("osc1_pos"));
  const FrontFrame saw = front_frame(*shapes, g.osc[1], shown->get_param("osc2_pos"));
  EXPECT_GT(shape_match(sine.samples, [](double t) { return std::sin(2.0 * std::numbers::pi * t); }), 0.99);
  EXPECT_GT(shape_match(saw.samples, [](double t) { return 1.0 - 2.0 * t; }), 0.95);
  std::vector<PathProbe> sine_probes, saw_probes;
  for (std::size_t j = 3; j + 3 < kPreviewCurvePoints; ++j) {
    if (sine.points[j].y > sine.base + 2.0f) {
      sine_probes.push_back(probe_across(sine.points[j - 1], sine.points[j], sine.points[j + 1]));
    }
    saw_probes.push_back(probe_across(saw.points[j - 1], saw.points[j], saw.points[j + 1]));
  }
  ASSERT_GT(sine_probes.size(), 40u);

  for (const float s : {1.0f, 2.0f}) {
    SCOPED_TRACE(s);
    std::string skipped;
    const Png png = scene_png(draw_zarv_synth_scene, s, s == 1.0f ? "zarv_synth.png" : "zarv_synth_x2.png", skipped);
    if (png.width == 0) GTEST_SKIP() << "no offscreen OpenGL: " << skipped;
    expect_path(png, s, on_path, kEnvelopeLine);
    expect_path(png, s, response, zv::kAccent);
    expect_path(png, s, sine_probes, move_toward(zv::kOscColours[0], kFrontLit, 0.25f));
    expect_path(png, s, saw_probes, move_toward(zv::kOscColours[1], kFrontLit, 0.25f));
    // The compact forms of the same run, for people to see.
    for (const Vec2 size : {Vec2{760, 420}, Vec2{700, 230}}) {
      const std::string name = "zarv_compact_" + std::to_string(static_cast<int>(size.y)) + (s == 1.0f ? "" : "_x2");
      scene_png(draw_zarv_synth_scene, s, name + ".png", skipped, size);
    }
  }
}

TEST(ZarvPicture, FxViewOpenTileAndLitLamps) {
  const std::unique_ptr<FakeEditor> shown = scene_values(ZarvScene::Fx);
  const Rect content = zarv_header_layout(kPanel).content;
  const ZarvFxOrder order = zarv_fx_chain_order(*shown);
  for (const float s : {1.0f, 2.0f}) {
    SCOPED_TRACE(s);
    std::string skipped;
    const Png png = scene_png(draw_zarv_fx_scene, s, s == 1.0f ? "zarv_fx.png" : "zarv_fx_x2.png", skipped);
    if (png.width == 0) GTEST_SKIP() << "no offscreen OpenGL: " << skipped;
    for (std::size_t j = 0; j < order.size(); ++j) {
      const std::string_view unit = ZARV_FX_UNITS[order[j]].word;
      SCOPED_TRACE(unit);
      const Rect tile = zarv_fx_tile(content, j);
      const bool on = unit == "delay" || unit == "reverb" || unit == "chorus" || unit == "comp";
      EXPECT_EQ(testing::near_colour(png.at(tile.left + 12.0f, tile.top + 13.0f, s), zv::kAccent, 24), on) << "lamp";
      // Only the open tile is tinted with the accent (over the card).
      EXPECT_EQ(testing::near_colour(png.at(tile.center().x, tile.top + 4.0f, s), kOpenTile, 4), unit == "delay")
          << "tint";
    }
  }
}

TEST(ZarvPicture, HeaderReadBackFromThePng) {
  const struct {
    float scale;
    const char* file;
  } cases[] = {{1, "zarv_frame.png"}, {2, "zarv_frame_x2.png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    FakeEditor editor("zarv");
    const testing::OffscreenShot shot =
        testing::offscreen_shot(1280, 778, c.scale, [&](Ui& root) { draw_zarv_scene(editor, root, {0, 0, 1280, 778}); });
    if (!shot.made) GTEST_SKIP() << "no offscreen OpenGL: " << shot.error;
    std::string error;
    ASSERT_TRUE(write_png(c.file, shot.image, error)) << error;
    const Png png = read_png(c.file);
    ASSERT_EQ(png.width, static_cast<int>(1280 * c.scale));
    ASSERT_EQ(png.height, static_cast<int>(778 * c.scale));
    const float s = c.scale;

    // Header 10..46, separator at round(46 + 6) + 0.5, a 1-point line (smoothed over
    // the rows next to it at scale 2).
    EXPECT_TRUE(testing::near_colour(png.at(640, 52.25f, s), zv::kStroke, 6)) << "separator";
    EXPECT_FALSE(testing::near_colour(png.at(640, 50.5f, s), zv::kStroke, 6));
    EXPECT_FALSE(testing::near_colour(png.at(640, 54.5f, s), zv::kStroke, 6));

    // Meter bars from x 1224, rows 19..26 and 29..36.
    EXPECT_TRUE(testing::near_colour(png.at(1240, 22.5f, s), zv::kLit, 3)) << "peak 0.6";
    EXPECT_TRUE(testing::near_colour(png.at(1240, 32.5f, s), zv::kAlarm, 3)) << "peak 0.95";

    // Voice dots on the header's centre line (y 28): the lit ones, as runs of light pixels.
    const auto lit = [&](int x) {
      for (int y = static_cast<int>(27 * s); y <= static_cast<int>(28 * s); ++y) {
        const std::uint8_t* p = &png.rgba[(static_cast<std::size_t>(y) * png.width + x) * 4];
        if (p[0] > 150 && p[2] > 180) return true;
      }
      return false;
    };
    std::vector<float> centres;
    int run_start = -1;
    for (int x = static_cast<int>(900 * s); x < static_cast<int>(1212 * s); ++x) {
      if (lit(x) && run_start < 0) run_start = x;
      if (!lit(x) && run_start >= 0) {
        centres.push_back((static_cast<float>(run_start) + static_cast<float>(x - 1)) / 2.0f);
        run_start = -1;
      }
    }
    ASSERT_EQ(centres.size(), 5u) << "five voices sounding";
    for (std::size_t i = 1; i < centres.size(); ++i) EXPECT_NEAR(centres[i] - centres[i - 1], 6 * s, 1.0) << i;

    // The drawn mark: teal waves inside its 30-point square at (10, 13).
    int teal = 0;
    for (int y = static_cast<int>(13 * s); y < static_cast<int>(43 * s); ++y) {
      for (int x = static_cast<int>(10 * s); x < static_cast<int>(40 * s); ++x) {
        const std::uint8_t* p = &png.rgba[(static_cast<std::size_t>(y) * png.width + x) * 4];
        teal += p[1] > 120 && p[2] > 100 && p[0] < 120;
      }
    }
    EXPECT_GT(teal, static_cast<int>(20 * s * s));
  }
}

// `over` at `alpha` on `under`, as the blend of the picture gives it.
Rgba zpicture_blend(Rgba under, Rgba over, int alpha) {
  const auto mix = [&](int u, int o) { return static_cast<std::uint8_t>(std::lround((o * alpha + u * (255 - alpha)) / 255.0)); };
  return Rgba::from_straight(mix(under.r, over.r), mix(under.g, over.g), mix(under.b, over.b), 255);
}

// A quarter of the way from `c` to the lit colour: the preview's front curve.
Rgba zpicture_front(Rgba c) { return zpicture_blend(c, zv::kLit, 64); }

// Pixels near `c` inside `r` (points).
int zpicture_count(const Png& png, const Rect& r, float s, Rgba c, int tolerance) {
  int n = 0;
  for (int y = static_cast<int>(r.top * s); y < static_cast<int>(r.bottom * s); ++y) {
    for (int x = static_cast<int>(r.left * s); x < static_cast<int>(r.right * s); ++x) {
      const std::uint8_t* p = &png.rgba[(static_cast<std::size_t>(y) * png.width + x) * 4];
      n += testing::near_colour(Rgba::from_straight(p[0], p[1], p[2], 255), c, tolerance);
    }
  }
  return n;
}

// The scene laid out headless (two frames, as the picture), the pointer at `pointer`.
struct ZpictureLayout {
  explicit ZpictureLayout(void (*scene)(EditorSurface&, Ui&, const Rect&), std::optional<Vec2> pointer = std::nullopt) {
    if (pointer) h.move_to(*pointer);
    const auto build = [&](Ui& ui) { scene(editor, ui, {0, 0, 1280, 778}); };
    h.frame(build);
    h.frame(build);
  }
  std::vector<Rect> rects(Rgba fill) const {
    std::vector<Rect> out;
    for (const DrawOp* op : h.painted().of_kind(DrawKind::Rect)) {
      if (op->fill == fill) out.push_back(op->rect);
    }
    return out;
  }
  FakeEditor editor{"zarv"};
  UiHarness h{{1280, 778}};
};

TEST(ZarvPicture, BrowserAndPickerReadBackFromThePng) {
  // The browser: "Reese" selected in the list, the "All presets" row's bar, the detail
  // pane's preview with its front curve in the accent.
  const ZpictureLayout browser(draw_zarv_browser_scene);
  const std::vector<Rect> selected = browser.rects(at_alpha(zv::kAccent, 33));
  ASSERT_EQ(selected.size(), 1u);
  const Rect row = selected[0];
  std::vector<Rect> bars;
  for (const Rect& r : browser.rects(zv::kAccent)) {
    if (r.width() == 2.0f) bars.push_back(r);
  }
  ASSERT_EQ(bars.size(), 1u);
  std::optional<Rect> box;
  for (const Rect& r : browser.rects(zv::kWell)) {
    if (r.left > 1280 - 330 && r.height() >= 90) box = r;
  }
  ASSERT_TRUE(box);

  // The picker for oscillator 2 with the pointer over the first recipe table of the grid.
  const ZpictureLayout plain(draw_zarv_picker_scene);
  std::optional<std::size_t> recipe;
  for (const std::size_t i : zarv_picker_tables(0)) {
    if (i >= 52 && !recipe) recipe = i;
  }
  ASSERT_TRUE(recipe);
  ZarvPanelState names;
  const auto entry_text = plain.h.painted().texts(zarv_table_name(names, *recipe));
  ASSERT_FALSE(entry_text.empty());
  const Vec2 at = entry_text[0]->rect.center();
  const ZpictureLayout picker(draw_zarv_picker_scene, at);
  const auto pane_names = picker.h.painted().texts(zarv_table_name(names, *recipe));
  EXPECT_EQ(pane_names.size(), 2u);  // the entry and the pane's title
  const std::vector<Rect> hovered = picker.rects(zv::kBoxHovered);
  ASSERT_EQ(hovered.size(), 1u);
  std::optional<Rect> pane;
  for (const Rect& r : picker.rects(zv::kWell)) {
    if (r.width() == 300.0f) pane = r;
  }
  ASSERT_TRUE(pane);

  const struct {
    float scale;
    const char* browser;
    const char* picker;
  } cases[] = {{1, "zarv_browser.png", "zarv_picker.png"}, {2, "zarv_browser_x2.png", "zarv_picker_x2.png"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    const float s = c.scale;
    FakeEditor editor("zarv");
    const testing::OffscreenShot shot = testing::offscreen_shot(
        1280, 778, s, [&](Ui& root) { draw_zarv_browser_scene(editor, root, {0, 0, 1280, 778}); });
    if (!shot.made) GTEST_SKIP() << "no offscreen OpenGL: " << shot.error;
    std::string error;
    ASSERT_TRUE(write_png(c.browser, shot.image, error)) << error;
    const Png png = read_png(c.browser);
    ASSERT_EQ(png.width, static_cast<int>(1280 * s));
    // Beside the name and above the about line: the row's tint over the card, and none on
    // the row below it.
    const Vec2 tint{row.right - 95.0f, row.top + 4.5f};
    EXPECT_TRUE(testing::near_colour(png.at(tint.x, tint.y, s), zpicture_blend(zv::kCard, zv::kAccent, 33), 5))
        << "selected row";
    EXPECT_FALSE(testing::near_colour(png.at(tint.x, tint.y + row.height() + 3.0f, s),
                                      zpicture_blend(zv::kCard, zv::kAccent, 33), 5));
    EXPECT_TRUE(testing::near_colour(png.at(bars[0].left + 0.5f, bars[0].center().y, s), zv::kAccent, 8)) << "bar";

    const testing::OffscreenShot pick = testing::offscreen_shot(
        1280, 778, s, [&](Ui& root) { draw_zarv_picker_scene(editor, root, {0, 0, 1280, 778}); }, at);
    ASSERT_TRUE(pick.made);
    ASSERT_TRUE(write_png(c.picker, pick.image, error)) << error;
    const Png picked = read_png(c.picker);
    EXPECT_TRUE(testing::near_colour(picked.at(hovered[0].right - 4.0f, hovered[0].center().y, s), zv::kBoxHovered, 4))
        << "hovered entry";
  }
}

}  // namespace
}  // namespace brovane::zarv_picture_test
