/*
 * Supplies the phaser's part of the shared modulation panel: its curve, grid, knobs and captions.
 * phaser_graph reads the parameters into a ModGraph, modulation_panel_start draws it, and
 * modulation_panel_finish adds the header and controls. Values are read from the editor on every
 * call, and the panel keeps no state of its own between frames.
 */
#include "panels/devices/modulation/phaser_panel.hpp"

#include <array>

#include "panels/devices/modulation/modulation_panel.hpp"
#include "panels/devices/modulation/modulation_texts.hpp"
#include "panels/fx/knob_formatters.hpp"

namespace brovane {

namespace {

// Values that decide when the cached picture is rebuilt. Every parameter phaser_panel_sweep reads
// must be listed, or the curve would stay stale after a change; the others merely cause extra
// rebuilds.
constexpr std::array<std::string_view, 8> kPhaserPanelKeyIds = {"stages", "rate_hz", "sync", "depth",
                                                     "feedback", "center_hz", "spread", "mix"};
constexpr float kGrid[] = {100.0f, 1000.0f, 10000.0f};
constexpr ValueAxis kAxis{true, 50.0f, 16000.0f};

constexpr ModKnob kPhaserPanelRow1[] = {
    {"depth", "DEPTH", KnobMapping::Linear, knob_text_percent},
    {"mix", "MIX", KnobMapping::Linear, knob_text_percent},
};
constexpr ModKnob kPhaserPanelRow2[] = {
    {"stages", "STAGES", KnobMapping::Linear, format_count},
    {"feedback", "RESONANCE", KnobMapping::Linear, format_signed_percent},
    {"center_hz", "CENTER", KnobMapping::Log, knob_text_hz},
    {"spread", "STEREO", KnobMapping::Linear, knob_text_degrees},
};

}  // namespace

PhaserSweep phaser_panel_sweep(EditorSurface& editor) {
  // The spread goes from degrees to a fraction of a cycle: 90 becomes 0.25.
  return {static_cast<float>(editor.get_param("center_hz")), static_cast<float>(editor.get_param("depth")),
          static_cast<float>(editor.get_param("spread")) / 360.0f};
}

ModGraph phaser_graph(EditorSurface& editor) {
  const PhaserSweep sweep = phaser_panel_sweep(editor);
  ModGraph graph;
  graph.cache_salt = 2;
  graph.value_key = mod_value_key(editor, kPhaserPanelKeyIds);
  graph.axis = kAxis;
  // Both samplers capture the sweep by value, because they are called after this function has
  // returned. They must describe the same curve: run draws it and point places the markers on it.
  graph.sampler.point = [sweep](float phase, int channel) { return phaser_sweep(sweep, phase, channel); };
  graph.sampler.run = [sweep](const float* phases, int channel, float* out, std::size_t n) {
    phaser_sweep_run(sweep, phases, channel, out, n);
  };
  graph.grid_text = sweep_axis_hz;
  graph.grid.assign(std::begin(kGrid), std::end(kGrid));
  return graph;
}

void phaser_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                  const MeterTap* tap) {
  // rate_sync_control dereferences the editor pointer without a check, so this test has to come
  // first.
  if (rect.is_empty() || ctx.ctx == nullptr) return;
  EditorSurface& editor = *ctx.ctx;
  const Rgba accent = modulation_accent(snapshot, kPhaserAccent);
  // The temporary graph lives until the call ends, which is long enough for the spans the view
  // takes of it.
  const ModPanelStart start = modulation_panel_start(ui, rect, snapshot, tap, accent, phaser_graph(editor));

  const std::string caption = mod_rate_caption(editor.get_param("sync"), editor.get_param("rate_hz"), "per sweep");
  // The header refers to this array by span, so it must stay in scope until
  // modulation_panel_finish returns.
  const TextTag legend[] = {{"LEFT", accent}, {"RIGHT", kModRight}};
  const ModHeader header{"SWEEP", legend, phaser_notch_text(caption, editor.get_param("stages"))};
  // Fraction 0 lets the second row's knobs use the full width and leaves no free area, so the
  // returned rectangle is ignored.
  modulation_panel_finish(ctx, ui, start, snapshot, accent, header, {kSweepDivisions, kPhaserPanelRow1, kPhaserPanelRow2, 0.0f});
}

}  // namespace brovane
