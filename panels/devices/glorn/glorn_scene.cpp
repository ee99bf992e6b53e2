/*
 * Draws still pictures of the panel and its mark. The panel scene copies the parameters into a
 * snapshot, fills a meter board with fixed live values and wraps the editor so that the panel
 * reads that board, then draws a single frame.
 */
#include "panels/devices/glorn/glorn_scene.hpp"

#include <algorithm>
#include <memory>

#include "engine/builtin_spec.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/glorn/glorn_panel.hpp"
#include "panels/icons/glorn_mark.hpp"
#include "panels/scene_editor.hpp"

namespace brovane {

void draw_glorn_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  PanelSnapshot snapshot;
  snapshot.plugin_id = "glorn";
  snapshot.device_id = "glorn";
  if (const BuiltinSpec* spec = find_builtin_spec("glorn")) {
    for (const ParamSpec& row : spec->params) snapshot.params[std::string(row.id)] = editor.get_param(row.id);
  }
  GlornPanelState state;
  // Slot 47 is read from the caller's own tap, before the scene's board takes its place.
  const bool browser = editor.meter_tap() != nullptr && editor.meter_tap()->level(47) > 0.0f;
  state.browser_open = browser;
  if (browser) state.browser.search = "bass";

  // A note held: both envelopes open, the filter swept above its knob, step 7 playing,
  // LFO 1 rising and LFO 2 low, one voice sounding.
  const std::shared_ptr<MeterTap> board = meter_tap_new(0, 0).tap;
  const std::pair<std::size_t, float> slots[] = {{0, 0.031f}, {1, 0.42f}, {2, 0.74f},  {3, 0.86f},  {4, 3400.0f},
                                                 {5, 6.0f},   {8, 1.0f},  {9, 57.0f},  {10, 64.07f}, {11, 0.6f},
                                                 {12, -0.5f}, {15, 1.0f}, {16, 1.0f},  {17, 0.55f}};
  for (const auto& [slot, value] : slots) board->set_level(slot, value);
  state.filter.glow = 0.86f;
  // Borrows the board by plain pointer; the shared pointer above keeps it alive until the frame is
  // drawn.
  SceneBoardEditor scene_editor(editor, board.get());
  // Equals slot 1: the panel decays the hold to 0.37, then the board's peak lifts it back to 0.42.
  float hold = 0.42f;
  glorn_panel(scene_editor, ui, r, "plugin", snapshot, hold, state);
}

void draw_glorn_mark_scene(EditorSurface&, Ui& ui, const Rect& r) {
  Painter& p = ui.painter();
  p.rect_filled(r, 0.0f, kGlornMarkGround);
  const float side = std::min(r.width(), r.height());
  const Vec2 c = r.center();
  paint_glorn_mark(p, {c.x - side / 2.0f, c.y - side / 2.0f, c.x + side / 2.0f, c.y + side / 2.0f});
}

}  // namespace brovane
