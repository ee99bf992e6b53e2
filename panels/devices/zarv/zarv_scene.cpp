#include "panels/devices/zarv/zarv_scene.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <memory>

#include <nlohmann/json.hpp>

#include "engine/builtin_spec.hpp"
#include "engine/devices/zarv/library/factory_presets.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/zarv/zarv_panel.hpp"
#include "panels/scene_editor.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

// One frame of the panel with `preset` loaded, five voices sounding, CPU 23 % and the
// peaks at 0.6 and 0.95.
void zscene_panel(EditorSurface& editor, Ui& ui, const Rect& r, ZarvPanelState& state, std::string_view preset) {
  PanelSnapshot snapshot;
  snapshot.plugin_id = "zarv";
  snapshot.device_id = "zarv";
  if (const BuiltinSpec* spec = find_builtin_spec("zarv")) {
    for (const ParamSpec& row : spec->params) snapshot.params[std::string(row.id)] = editor.get_param(row.id);
  }
  if (!preset.empty()) snapshot.state_text = nlohmann::json{{"preset", std::string(preset)}}.dump();

  const std::shared_ptr<MeterTap> board = meter_tap_new(0, 0).tap;
  board->set_level(0, 5.0f);
  board->set_level(1, 0.23f);
  board->set_level(2, 0.6f);
  board->set_level(3, 0.95f);
  board->set_level(4 + 5, 0.4f);  // lfo1 mid-swing
  SceneBoardEditor scene_editor(editor, board.get());
  zarv_panel(scene_editor, ui, r, "plugin", snapshot, state, 1);
}

// A panel state kept between the picture's frames (hover needs the frame before).
ZarvPanelState& zscene_state(Ui& ui, std::string_view salt, void (*setup)(ZarvPanelState&)) {
  auto& kept = ui.memory().get_or<std::shared_ptr<ZarvPanelState>>(ui.make_id("zarv_scene", salt), [&] {
    auto made = std::make_shared<ZarvPanelState>();
    setup(*made);
    return made;
  });
  return *kept;
}

}  // namespace

void draw_zarv_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  const auto presets = zarv::factory_presets();
  ZarvPanelState state;
  zscene_panel(editor, ui, r, state, presets.empty() ? std::string_view{} : std::string_view(presets.front().name));
}

void draw_zarv_browser_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  ZarvPanelState& state = zscene_state(ui, "browser", [](ZarvPanelState& s) {
    enter_zarv_presets(s);
    s.favourites_requested = true;
    s.browser.library.favourites = {"Reese"};
    s.browser.library.search_text = "bass";
  });
  zscene_panel(editor, ui, r, state, "Reese");
}

void draw_zarv_picker_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  ZarvPanelState& state = zscene_state(ui, "picker", [](ZarvPanelState& s) { s.picker_target = 1; });
  const auto presets = zarv::factory_presets();
  zscene_panel(editor, ui, r, state, presets.empty() ? std::string_view{} : std::string_view(presets.front().name));
}

namespace {

// The crescent between the moon's disc and its shadow, filled as thin quads from the
// shadow's edge (or the centre) out to the rim along each direction.
void zscene_crescent(Painter& p, Vec2 m, float r, Vec2 s, float rs, Rgba fill) {
  constexpr int kSteps = 96;
  const auto inner = [&](float a) {
    const Vec2 d{std::cos(a), std::sin(a)};
    // The far crossing of the ray m + t d with the shadow's circle, 0 when it misses.
    const float bx = m.x - s.x, by = m.y - s.y;
    const float b = d.x * bx + d.y * by;
    const float c = bx * bx + by * by - rs * rs;
    const float disc = b * b - c;
    const float t = disc > 0.0f ? std::clamp(-b + std::sqrt(disc), 0.0f, r) : 0.0f;
    return std::pair<Vec2, Vec2>{{m.x + t * d.x, m.y + t * d.y}, {m.x + r * d.x, m.y + r * d.y}};
  };
  for (int i = 0; i < kSteps; ++i) {
    const float a0 = 6.2831853f * static_cast<float>(i) / kSteps;
    const float a1 = 6.2831853f * static_cast<float>(i + 1) / kSteps;
    const auto [i0, o0] = inner(a0);
    const auto [i1, o1] = inner(a1);
    const std::array<Vec2, 4> quad = {i0, o0, o1, i1};
    p.closed_path(quad, fill, Stroke{0.0f, Rgba{}});
  }
}

}  // namespace

void draw_zarv_mark_scene(EditorSurface&, Ui& ui, const Rect& r) {
  Painter& p = ui.painter();
  const float side = std::min(r.width(), r.height());
  const Vec2 c = r.center();
  const float R = side / 2.0f - side * 0.04f;
  const float w = side / 90.0f;
  const Rgba line = Rgba::hex(0x78ebd7);
  const Rgba glow = at_alpha(Rgba::hex(0x38e2c4), 38);
  p.circle_stroke(c, R, Stroke{3.2f * w, glow});
  p.circle_stroke(c, R, Stroke{0.9f * w, line});
  const Vec2 moon{c.x + 0.3f * R, c.y - 0.34f * R};
  p.circle_filled(moon, 0.22f * R, at_alpha(Rgba::hex(0x38e2c4), 22));
  zscene_crescent(p, moon, 0.17f * R, {moon.x - 0.07f * R, moon.y - 0.03f * R}, 0.15f * R, line);
  static constexpr std::array<float, 3> kHeights = {0.02f, 0.24f, 0.46f};
  static constexpr std::array<float, 3> kWidths = {1.4f, 1.1f, 0.9f};
  static constexpr std::array<std::uint8_t, 3> kAlpha = {255, 200, 140};
  for (std::size_t k = 0; k < 3; ++k) {
    const float f = kHeights[k] * R;
    const float h = std::sqrt(std::max(R * R - f * f, 0.0f)) - 0.12f * R;
    const std::array<Vec2, 23> points = zarv_mark_points(c, h, c.y + f, k, 0.0f, R);
    p.polyline(points, Stroke{3.0f * kWidths[k] * w, at_alpha(Rgba::hex(0x38e2c4), kAlpha[k] / 6)});
    p.polyline(points, Stroke{kWidths[k] * w, at_alpha(line, kAlpha[k])});
  }
}

}  // namespace brovane
