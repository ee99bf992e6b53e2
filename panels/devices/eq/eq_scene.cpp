/*
 * Draws the equalizer panel as a fixed, repeatable picture. The first draw for an editor makes a
 * new view state and a synthetic tap, and writes the scene's bands if band 1 is still off; later
 * draws reuse them. Each draw copies the editor's EQ values into a snapshot, refreshes the view
 * from the tap and hands the results to fx_panel. The view state and tap are function statics, so
 * they serve one editor at a time.
 */
#include "panels/devices/eq/eq_scene.hpp"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/catalog/eq_params.hpp"
#include "engine/devices/eq/eq_settings.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/devices/eq/eq_panel.hpp"
#include "panels/fx/fx_panel.hpp"

namespace brovane {
namespace {

constexpr std::size_t kMenuSlot = 40;

struct SceneBand {
  double type, freq, gain, q, place, dyn_range, bypass;
};
constexpr SceneBand kSceneBands[] = {
    {3, 40.0, 0.0, 0.7071067811865476, 0, 0, 0},  // low cut
    {0, 180.0, 4.0, 1.2, 1, 0, 0},                // left bell
    {0, 180.0, -3.0, 1.2, 2, 0, 0},               // right bell
    {0, 2500.0, 3.0, 2.0, 0, -6.0, 0},            // dynamic bell
    {2, 9000.0, 2.5, 0.7071067811865476, 0, 0, 0},
    {5, 5200.0, 0.0, 6.0, 0, 0, 1},               // bypassed notch
};

// Deterministic pink noise (white xorshift through Paul Kellet's economy filter).
struct Pink {
  std::uint32_t state = 0x2545f491u;
  float b0 = 0.0f, b1 = 0.0f, b2 = 0.0f;
  // Xorshift stays at zero once its state is zero, so the seed must be nonzero. The division maps
  // the 32-bit state to -1..1; 0x80000000 gives 0.
  float next() {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    const float w = static_cast<float>(state) / 2147483648.0f - 1.0f;
    b0 = 0.99765f * b0 + w * 0.0990460f;
    b1 = 0.96300f * b1 + w * 0.2965164f;
    b2 = 0.57000f * b2 + w * 1.0526913f;
    return 0.12f * (b0 + b1 + b2 + w * 0.1848f);
  }
};

std::shared_ptr<MeterTap> scene_tap() {
  MeterTapWriter w = meter_tap_new(0, 2);
  Pink pink;
  float held = 0.0f;
  for (std::size_t lane = 0; lane < 2; ++lane) {
    MeterRing& ring = w.tap->lane(lane);
    for (std::size_t k = 0; k < ring.length(); ++k) {
      const float x = pink.next();
      // The output lane: the input a little darker (a one-pole low-pass mixed in).
      held += 0.2f * (x - held);
      // The low-pass also runs through lane 0, so it has settled when lane 1 starts. Lows come out
      // at 0.6 + 0.5 = 1.1 of x, the very highest frequencies at about 0.66.
      ring.push(lane == 0 ? x : 0.6f * x + 0.5f * held);
    }
  }
  w.tap->set_level(3, -3.5f);  // the dynamic band is moving
  w.tap->set_level(24, 1.5f);
  return w.tap;
}

}  // namespace

void eq_scene_bands(EditorSurface& editor) {
  std::vector<std::pair<std::string, double>> values;
  for (std::size_t b = 0; b < std::size(kSceneBands); ++b) {
    const SceneBand& s = kSceneBands[b];
    // The order must match a band's rows in EQ_PARAMS, and kEqRowsPerBand must not exceed these
    // ten values.
    const double fields[] = {1.0, s.type, s.freq, s.gain, s.q, 24.0, s.place, -30.0, s.dyn_range, s.bypass};
    for (std::size_t f = 0; f < kEqRowsPerBand; ++f) values.emplace_back(EQ_PARAMS[eq_band_row(b, f)].id, fields[f]);
  }
  for (const auto& [id, v] : values) edit_param(editor, id, v, false);
}

void draw_eq_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  static std::unique_ptr<FxViewState> state;
  static std::shared_ptr<MeterTap> tap;
  static const EditorSurface* owner = nullptr;
  const bool first = owner != &editor;
  if (first) {
    owner = &editor;
    state = fx_view_state_new();
    tap = scene_tap();
    if (editor.get_param("b1_on") < 0.5) eq_scene_bands(editor);
    state->eq.selected = 3;
  }
  PanelSnapshot snapshot;
  snapshot.plugin_id = "eq";
  snapshot.device_id = "eq";
  for (const ParamSpec& row : EQ_PARAMS) snapshot.params[std::string(row.id)] = editor.get_param(row.id);
  const MeterTap* given = editor.meter_tap();
  // The menu switch comes from the editor's own tap, not the synthetic one, and a null tap means
  // no menu. The popup is opened on the first draw alone, at a point relative to the panel's
  // rectangle.
  const bool menu = given != nullptr && given->level(kMenuSlot) > 0.5f;
  if (first && menu) {
    const WidgetId graph = ui.make_id("eq_graph", snapshot.scope);
    ui.memory().put(graph.with("ctx_menu_at"), Vec2{r.left + r.width() * 0.62f, r.top + r.height() * 0.3f});
    ui.open_popup(graph);
    state->eq.menu_band = 3;
    state->eq.selected = 3;
  }
  std::shared_ptr<const FxContext> musical = fx_view_refresh(*state, 48000.0, 120.0, tap);
  fx_panel(editor, ui, r, "plugin", snapshot, state->view, *state, 0.0, true, std::move(musical));
}

}  // namespace brovane
