/*
 * Draws the tremolo's editor around the shared modulation panel. tremolo_panel_sweep gathers the
 * values that shape the gain curve, and tremolo_graph wraps them in samplers with a cache key. The
 * result of modulation_panel_start goes into modulation_panel_finish, which gives back the
 * rectangle where the shape and mode rows are laid out, so that order is fixed. The mode is no
 * parameter of its own: it is read from the stereo phase, and its segments write that phase.
 */
#include "panels/devices/modulation/tremolo_panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <nlohmann/json.hpp>

#include "panels/devices/modulation/modulation_panel.hpp"
#include "panels/devices/modulation/modulation_texts.hpp"
#include "panels/fx/knob_formatters.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

namespace {

// These ids go into the graph's value key. The four that tremolo_panel_sweep reads have to be
// among them, or the key would not follow a change of the curve.
constexpr std::array<std::string_view, 7> kTremoloPanelKeyIds = {"rate_hz", "sync", "depth", "shape",
                                                     "phase", "smooth_ms", "mix"};
constexpr float kTremoloPanelGrid[] = {0.25f, 0.5f, 0.75f, 1.0f};
// The axis ends a little above 1, so the top grid line lies inside the plot and not on its edge.
constexpr ValueAxis kTremoloPanelAxis{false, 0.0f, 1.05f};
constexpr std::array<std::string_view, 4> kShapes = {"Sine", "Triangle", "Square", "Saw"};
constexpr std::array<std::string_view, 2> kTremoloPanelModes = {"Tremolo (both sides)", "Auto-pan (side to side)"};

constexpr ModKnob kTremoloPanelRow1[] = {
    {"depth", "DEPTH", KnobMapping::Linear, knob_text_percent},
    {"mix", "MIX", KnobMapping::Linear, knob_text_percent},
};
constexpr ModKnob kTremoloPanelRow2[] = {
    {"phase", "STEREO PHASE", KnobMapping::Linear, knob_text_degrees},
    {"smooth_ms", "SMOOTHING", KnobMapping::Linear, format_ms_1},
};

}  // namespace

int tremolo_shape_index(double shape) {
  // 2.6 becomes 3 and larger values stay at 3, so the index fits kShapes. NaN fails the test below
  // and gives 0.
  const double r = std::round(shape);
  return r >= 0.0 ? static_cast<int>(std::min(r, 3.0)) : 0;
}

std::string_view tremolo_mode_word(double phase) {
  // 179.5 reads as auto-pan, 0.4 as tremolo and 90 as stereo tremolo. The phase is not wrapped, so
  // 360 is stereo tremolo too.
  if (std::fabs(phase - 180.0) < 1.0) return "AUTO-PAN";
  if (phase < 1.0) return "TREMOLO";
  return "STEREO TREMOLO";
}

// Shares its limits with tremolo_mode_word; change them together, or the lit segment and the word
// above the graph would disagree.
std::optional<std::size_t> tremolo_mode_index(double phase) {
  if (phase < 1.0) return 0;
  if (std::fabs(phase - 180.0) < 1.0) return 1;
  return std::nullopt;
}

TremoloSweep tremolo_panel_sweep(EditorSurface& editor) {
  // Degrees become a part of a cycle: 180 gives 0.5.
  return {tremolo_shape_index(editor.get_param("shape")), static_cast<float>(editor.get_param("mix")),
          static_cast<float>(editor.get_param("depth")), static_cast<float>(editor.get_param("phase")) / 360.0f};
}

ModGraph tremolo_graph(EditorSurface& editor) {
  const TremoloSweep sweep = tremolo_panel_sweep(editor);
  ModGraph graph;
  graph.cache_salt = 4;
  graph.value_key = mod_value_key(editor, kTremoloPanelKeyIds);
  graph.axis = kTremoloPanelAxis;
  // Both samplers hold a copy of the sweep, because they leave with the graph and outlive the
  // local one.
  graph.sampler.point = [sweep](float p, int channel) { return tremolo_gain(sweep, p, channel).gain; };
  graph.sampler.run = [sweep](const float* phases, int channel, float* out, std::size_t n) {
    tremolo_gain_run(sweep, phases, channel, out, n);
  };
  graph.grid_text = sweep_axis_percent;
  graph.grid.assign(std::begin(kTremoloPanelGrid), std::end(kTremoloPanelGrid));
  return graph;
}

void tremolo_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                   const MeterTap* tap) {
  if (rect.is_empty() || ctx.ctx == nullptr) return;
  EditorSurface& editor = *ctx.ctx;
  const Rgba accent = modulation_accent(snapshot, kTremoloAccent);
  // The sweep and phase are taken before the knob rows are handled, so the mode word and both
  // segment rows show the same set of values.
  const TremoloSweep sweep = tremolo_panel_sweep(editor);
  const double phase = editor.get_param("phase");
  const ModPanelStart start = modulation_panel_start(ui, rect, snapshot, tap, accent, tremolo_graph(editor));

  const std::string caption = mod_rate_caption(editor.get_param("sync"), editor.get_param("rate_hz"), "per cycle");
  const TextTag legend[] = {{tremolo_mode_word(phase), accent}, {"LEFT", accent}, {"RIGHT", kModRight}};
  const Rect free = modulation_panel_finish(ctx, ui, start, snapshot, accent, {"LEVEL", legend, caption},
                                            {kTremoloDivisions, kTremoloPanelRow1, kTremoloPanelRow2, 0.58f});

  // From a free height of 46 on, both rows have their full 20.
  const float m = std::min((free.height() - 6.0f) / 2.0f, 20.0f);
  const Rect shape_row{free.left, free.top, free.right, free.top + m};
  const Rect mode_row{free.left, free.top + m + 5.0f, free.right, free.top + 2.0f * m + 5.0f};
  // sweep.shape was held to 0..3, so the cast to an unsigned index cannot wrap.
  if (const auto s = segmented_row(ui, shape_row, ui.make_id("trem_shape", snapshot.scope), kShapes,
                                   static_cast<std::size_t>(sweep.shape), accent)) {
    set_params_json(editor, nlohmann::json{{"shape", static_cast<double>(*s)}}, false);
  }
  // A phase such as 90 belongs to neither mode and passes 2, one past the last segment.
  if (const auto s = segmented_row(ui, mode_row, ui.make_id("trem_mode", snapshot.scope), kTremoloPanelModes,
                                   tremolo_mode_index(phase).value_or(kTremoloPanelModes.size()), accent)) {
    // Picking a mode overwrites whatever the stereo phase knob had set.
    set_params_json(editor, nlohmann::json{{"phase", *s == 0 ? 0.0 : 180.0}}, false);
  }
}

}  // namespace brovane
