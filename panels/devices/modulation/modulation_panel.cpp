/*
 * Frames the work of a modulation panel in two calls. modulation_panel_start lays out the frame
 * and draws the LFO view; modulation_panel_finish takes the returned layout and adds the header,
 * the well and the knobs. The order matters, as the header and well are painted over the graph.
 */
#include "panels/devices/modulation/modulation_panel.hpp"

#include "panels/fx/dynamics/fx_shared.hpp"

namespace brovane {

Rgba modulation_accent(const PanelSnapshot& snapshot, Rgba accent) {
  return snapshot.dimmed ? fx_colour::kCaption : accent;
}

// The ids' order is part of the key, so a panel should pass the same list each frame.
std::vector<double> mod_value_key(EditorSurface& editor, std::span<const std::string_view> ids) {
  std::vector<double> key;
  key.reserve(ids.size());
  for (std::string_view id : ids) key.push_back(editor.get_param(id));
  return key;
}

LfoViewInputs mod_view_inputs(const ModGraph& graph, const PanelSnapshot& snapshot, const MeterTap* tap, Rgba accent,
                              float pixels_per_point) {
  LfoViewInputs view;
  view.snapshot = &snapshot;
  view.tap = tap;
  view.accent = accent;
  view.cache_salt = graph.cache_salt;
  // The value key and grid are spans over the graph's vectors, and the snapshot is held by
  // pointer, so all must outlive the returned view.
  view.value_key = graph.value_key;
  view.axis = graph.axis;
  view.sampler = graph.sampler;
  view.grid_text = graph.grid_text;
  view.grid = graph.grid;
  view.pixels_per_point = pixels_per_point;
  return view;
}

ModPanelStart modulation_panel_start(Ui& ui, const Rect& rect, const PanelSnapshot& snapshot, const MeterTap* tap,
                                     Rgba accent, const ModGraph& graph) {
  Painter& p = ui.painter();
  ModPanelStart out;
  out.layout = fx_panel_frame(p, rect);
  const Rect& g = out.layout.graph;
  // Without a graph area the plot stays at its default, while modulation_panel_finish still draws
  // the knob rows.
  if (g.is_empty()) return out;
  out.plot = lfo_shape_view(p, g, mod_view_inputs(graph, snapshot, tap, accent, ui.context().font_scale()));
  return out;
}

Rect modulation_panel_finish(const FxPanelContext& ctx, Ui& ui, const ModPanelStart& start,
                             const PanelSnapshot& snapshot, Rgba accent, const ModHeader& header,
                             const ModControls& controls) {
  Painter& p = ui.painter();
  const Rect& g = start.layout.graph;
  if (!g.is_empty()) {
    Painter c = p.with_clip(g);
    chip_row(c, g, header.title, header.legend, header.info, fx_colour::kSecondary);
    paint_well(p, g);
  }
  return rate_sync_control(ctx, ui, start.layout, snapshot, accent, controls.table, controls.row1, controls.row2,
                           controls.fraction);
}

}  // namespace brovane
