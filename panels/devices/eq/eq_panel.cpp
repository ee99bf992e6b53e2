/*
 * Runs one frame of the equalizer panel. It first settles the kept state, then reads all values
 * once into v, which painting, gestures, menu and strip share. Gestures run after the curves but
 * before the handles, so the handles show this frame's hover and drag.
 */
#include "panels/devices/eq/eq_panel.hpp"

#include "engine/catalog/eq_params.hpp"
#include "panels/devices/eq/eq_add_band.hpp"
#include "panels/devices/eq/eq_band_menu.hpp"
#include "panels/devices/eq/eq_band_strip.hpp"
#include "panels/devices/eq/eq_graph_gestures.hpp"
#include "panels/devices/eq/eq_graph_paint.hpp"
#include "panels/devices/eq/eq_top_bar.hpp"
#include "panels/editor_surface.hpp"

namespace brovane {

void eq_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, std::string_view salt, PanelSnapshot& snapshot,
              EditorViewState& view) {
  if (ctx.ctx == nullptr || ctx.editor_state == nullptr) return;
  EditorSurface& editor = *ctx.ctx;
  EqPanelState& state = ctx.editor_state->eq;

  eq_take_add_reply(editor, state);
  // Another scope means another equalizer: a running drag is dropped, and the selection survives
  // only if that band is on there too. The modulo keeps the table lookup in range before the index
  // itself is tested.
  if (snapshot.scope != state.id_text) {
    state.id_text = snapshot.scope;
    state.drag.reset();
    if (state.selected) {
      const auto it = snapshot.params.find(EQ_PARAMS[eq_band_row(*state.selected % kEqPanelBands, 0)].id);
      if (*state.selected >= kEqPanelBands || it == snapshot.params.end() || !(it->second >= 0.5)) {
        state.selected.reset();
      }
    }
  }

  const EqLayout layout = eq_layout(rect);
  const MeterTap* tap = view.meter_tap.get();
  static thread_local EqPanelValues v;
  eq_panel_values(editor, snapshot, tap, ctx.live, v);
  // A running drag keeps the stored selection even while its band reads as off; the local copy
  // below is still empty then.
  if (state.selected && !eq_band_if_on(v, state.selected) && !state.drag) state.selected.reset();
  const std::optional<std::size_t> selected = eq_band_if_on(v, state.selected);

  Painter& outer = ui.painter();
  // The inset keeps curves and handles off the border.
  Painter graph = outer.with_clip(layout.graph.shrink(1.0f));
  const EqGraphMap map(layout.graph, state.range_db);
  const double rate = ctx.musical ? ctx.musical->sample_rate : 48000.0;
  const bool grey = snapshot.dimmed;

  if (!layout.graph.is_empty()) {
    eq_paint_backdrop(outer, graph, map, state, view, ui.delta_time());
    eq_paint_curves(graph, map, v, selected, rate, grey);
  }
  const EqGestureOutcome g = eq_graph_gestures(editor, ui, state, map, v, selected, salt, snapshot);
  ui.context_menu(g.area, [&](Menu& menu) {
    EqToolkitMenu sink(menu);
    eq_band_menu(sink, editor, state, v, salt, snapshot, map.has_width());
  });
  if (!layout.graph.is_empty()) {
    EqHandlesView h;
    h.selected = selected;
    h.grey = grey;
    const std::optional<std::size_t> dragged =
        state.drag ? std::optional<std::size_t>(static_cast<std::size_t>(state.drag->band)) : std::nullopt;
    // A dragged band stays highlighted even when the pointer is over another handle.
    h.hot = dragged ? dragged : g.hover;
    h.readout = h.hot;
    eq_paint_handles(graph, map, v, h);
    if (v.bands_on == 0) eq_paint_hint(graph, map);
    eq_paint_border(outer, map);
  }
  eq_top_bar(editor, ui, layout, state, tap);
  eq_band_strip(editor, ui, layout, state, v, selected);
}

}  // namespace brovane
