/*
 * Supplies the flanger's own parts to the shared modulation panel. flanger_panel_sweep reads the
 * parameters, and flanger_graph wraps them with axis, grid and sampling functions for
 * modulation_panel_start. The start value carries the layout on to the zero line and to
 * modulation_panel_finish, which returns the free area where the through-zero switch goes, so the
 * calls must keep this order.
 */
#include "panels/devices/modulation/flanger_panel.hpp"

#include <algorithm>
#include <array>

#include "panels/devices/modulation/modulation_panel.hpp"
#include "panels/devices/modulation/modulation_texts.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/fx/knob_formatters.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

namespace {

// Ids that make up the graph's value key. Parameters that shape the curves (delay, depth, spread,
// through zero) must be listed, or the key would not change with them.
constexpr std::array<std::string_view, 8> kKeyIds = {"delay_ms", "rate_hz", "sync", "depth",
                                                     "feedback", "through_zero", "spread", "mix"};
constexpr ModKnob kRow1[] = {
    {"depth", "DEPTH", KnobMapping::Linear, knob_text_percent},
    {"feedback", "FEEDBACK", KnobMapping::Linear, format_signed_percent},
    {"mix", "MIX", KnobMapping::Linear, knob_text_percent},
};
constexpr ModKnob kRow2[] = {
    {"delay_ms", "DELAY", KnobMapping::Log, knob_text_ms},
    {"spread", "STEREO", KnobMapping::Linear, knob_text_degrees},
};

}  // namespace

FlangerSweep flanger_panel_sweep(EditorSurface& editor) {
  // Spread goes from degrees to a fraction of a cycle, 90 becoming 0.25; the switch parameter
  // counts as on above 0.5.
  return {static_cast<float>(editor.get_param("delay_ms")), static_cast<float>(editor.get_param("depth")),
          static_cast<float>(editor.get_param("spread")) / 360.0f, editor.get_param("through_zero") > 0.5};
}

ValueAxis flanger_axis(float delay_ms, bool through_zero) {
  // The floor keeps the axis from collapsing at small delays: delay 0 gives 0..0.5, or -0.5..0.5
  // through zero, while delay 4 gives 0..4 or -4..4.
  const float a = std::max(delay_ms, 0.5f);
  return {false, through_zero ? -a : 0.0f, a};
}

ModGraph flanger_graph(EditorSurface& editor) {
  const FlangerSweep sweep = flanger_panel_sweep(editor);
  const float d = sweep.delay_ms;
  ModGraph graph;
  graph.cache_salt = 3;
  graph.value_key = mod_value_key(editor, kKeyIds);
  graph.axis = flanger_axis(d, sweep.through_zero);
  // Both functions capture the sweep by value, since they outlive this call inside the returned
  // graph.
  graph.sampler.point = [sweep](float phase, int channel) { return flanger_sweep(sweep, phase, channel); };
  graph.sampler.run = [sweep](const float* phases, int channel, float* out, std::size_t n) {
    flanger_sweep_run(sweep, phases, channel, out, n);
  };
  graph.grid_text = sweep_axis_ms;
  // Lines follow the real delay, not the floored axis end. Delay 4 gives 1, 2 and 3 ms, or -2, 0
  // and 2 through zero; delay 0.2 gives lines up to 0.15 on an axis ending at 0.5.
  if (sweep.through_zero) {
    graph.grid = {-0.5f * d, 0.0f, 0.5f * d};
  } else {
    graph.grid = {0.25f * d, 0.5f * d, 0.75f * d};
  }
  return graph;
}

void flanger_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                   const MeterTap* tap) {
  if (rect.is_empty() || ctx.ctx == nullptr) return;
  EditorSurface& editor = *ctx.ctx;
  const Rgba accent = modulation_accent(snapshot, kFlangerAccent);
  const FlangerSweep sweep = flanger_panel_sweep(editor);
  const ModPanelStart start = modulation_panel_start(ui, rect, snapshot, tap, accent, flanger_graph(editor));

  Painter& p = ui.painter();
  const Rect& plot = start.plot;
  if (sweep.through_zero && !plot.is_empty() && !start.layout.graph.is_empty()) {
    // The through-zero axis is symmetric, so 0 ms is the middle of the plot.
    const float y = (plot.top + plot.bottom) / 2.0f;
    p.dashed_line({plot.left, y}, {plot.right, y}, Stroke{1.0f, fx_colour::kSecondary}, 4.0f, 3.0f);
  }

  const std::string caption = mod_rate_caption(editor.get_param("sync"), editor.get_param("rate_hz"), "per sweep");
  const TextTag legend[] = {{"LEFT", accent}, {"RIGHT", kModRight}};
  const ModHeader header{sweep.through_zero ? "DELAY \u00b7 THROUGH ZERO" : "DELAY", legend, caption};
  const Rect free = modulation_panel_finish(ctx, ui, start, snapshot, accent, header,
                                            {kSweepDivisions, kRow1, kRow2, 0.4f});

  // Centres the switch in the free area, at most 150 wide, level with the middle of a small knob
  // placed at the area's top.
  const float cx = (free.left + free.right) / 2.0f;
  const float h = std::min(free.width(), 150.0f) / 2.0f;
  const float cy = free.top + start.layout.small_knob / 2.0f;
  param_toggle(editor, ui, {cx - h, cy - 11.0f, cx + h, cy + 11.0f}, "through_zero", "Through zero", accent);
  label_at(p, cx, cy + 21.0f, Align2::centre_centre(), "MODE", fx_colour::kSecondary);
}

}  // namespace brovane
