// Snib's sound controls: the control row (key map, play mode, stutter, cut mode, mono,
// in tune), the ten knobs and, on wide panels, the filter type, the wobble rate and ten
// value fields.
#include <algorithm>
#include <cmath>

#include "engine/numeric.hpp"
#include "panels/devices/snib/snib_panel.hpp"
#include "panels/kit/text.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/param_knob.hpp"
#include "panels/widgets/param_widgets.hpp"
#include "panels/widgets/unit_kind.hpp"

namespace brovane {

using namespace snib_ui;

namespace {

// One knob or value field: the parameter it edits, the caption and the unit its value is written
// in.
struct SnibKnob {
  std::string_view param;
  std::string_view label;
  UnitKind kind;
};
// Drawn from left to right in this order. snib_knob_colour picks some of these out by id, so a
// renamed id has to change there too, and snib_knob_step divides the row by ten to match the
// length of this table.
constexpr std::array<SnibKnob, 10> SNIB_KNOBS = {{
    {"cutoff", "FILTER", UnitKind::Hz},
    {"resonance", "RESO", UnitKind::Percent},
    {"wobble", "WOBBLE", UnitKind::Percent},
    {"drive", "DRIVE", UnitKind::Percent},
    {"crush", "CRUSH", UnitKind::Percent},
    {"squash", "SQUASH", UnitKind::Percent},
    {"comp", "COMP", UnitKind::Percent},
    {"delay", "DELAY", UnitKind::Percent},
    {"reverb", "REVERB", UnitKind::Percent},
    {"glide_ms", "GLIDE", UnitKind::Ms},
}};

// snib_controls shares the width left for these fields by a fixed 10, so a change in their number
// needs that divisor changed as well.
constexpr std::array<SnibKnob, 10> SNIB_FIELDS = {{
    {"transpose", "TRANSPOSE", UnitKind::Semitones},
    {"attack_ms", "ATTACK", UnitKind::Ms},
    {"release_ms", "RELEASE", UnitKind::Ms},
    {"velocity", "VELOCITY", UnitKind::Percent},
    {"delay_sync", "DELAY BEATS", UnitKind::Other},
    {"delay_feedback", "REPEATS", UnitKind::Percent},
    {"reverb_size", "SIZE", UnitKind::Percent},
    {"width", "WIDTH", UnitKind::Percent},
    {"split", "KEYS FROM", UnitKind::Note},
    {"level_db", "LEVEL", UnitKind::Db},
}};

constexpr std::array<std::string_view, 3> kKeymapLabels = {"Split", "Pads", "Keys"};
constexpr std::array<std::string_view, 3> kPlayNarrow = {"Gate", "1-shot", "Loop"};
constexpr std::array<std::string_view, 3> kPlayWide = {"Gate", "One-shot", "Loop"};
// Both stutter lists must keep the same order: the picked index is written as the parameter's
// value, and its meaning must not depend on the panel's width.
constexpr std::array<std::string_view, 6> kStutterNarrow = {"No stutter", "1/8", "1/16", "1/32", "1/8T", "1/16T"};
constexpr std::array<std::string_view, 6> kStutterWide = {"Stutter off", "Stutter 1/8", "Stutter 1/16",
                                                          "Stutter 1/32", "Stutter 1/8T", "Stutter 1/16T"};
constexpr std::array<std::string_view, 4> kFilterLabels = {"Off", "Low", "High", "Band"};
// The position in this list is the value written to wobble_rate.
constexpr std::array<std::string_view, 6> kWobbleRates = {"1/1", "1/2", "1/4", "1/8", "1/16", "1/4t"};

// A choice index from a parameter: rounded, negative as 0, at most `top`.
std::size_t choice_index(double v, std::size_t top) {
  // With a top of 5, 2.4 gives 2 and 9 gives 5, while NaN fails the comparison and gives 0. The
  // saturating cast comes before the limit, so a huge value cannot overflow on the way.
  const double r = std::round(v);
  return r > 0.0 ? std::min(saturating_cast<std::size_t>(r), top) : 0;
}

void recut(EditorSurface& editor, SnibPanelState& state, std::size_t k, std::size_t n) {
  // Set before the command starts, because snib_controls refuses another cut while this holds a
  // value. Nothing in this function clears it again.
  state.cutting = "re-cut";
  nlohmann::json args = nlohmann::json::object();
  args["how"] = std::string(SNIB_CUT_MODES[k].how);
  args["grid"] = SNIB_CUT_MODES[k].grid;
  // Asks for as many slices as there are now, but at least 16: 10 becomes 16 and 24 stays 24.
  args["slices"] = std::max<std::size_t>(16, n);
  editor.run_command_async("snib", "snib_cut", args);
}

}  // namespace

std::array<float, 6> snib_control_widths(float x0, float x1) {
  // The 40 covers the five gaps of 8 between six controls, and the shares 21, 25, 15, 17, 11 and
  // 11 add up to 100. A row 840 wide gives u = 8 and the widths 168, 200, 120, 136, 84 and 84; the
  // 4 taken off each of the last two leaves the row 8 short of x1.
  const float u = ((x1 - x0) - 40.0f) / 100.0f;
  return {21.0f * u, 25.0f * u, 15.0f * u, 17.0f * u, 11.0f * u - 4.0f, 11.0f * u - 4.0f};
}

// The results are positions in SNIB_CUT_MODES and have to follow its order. Words other than the
// two tested give 0.
std::size_t snib_cut_mode_index(std::string_view how) {
  if (how == "grid") return 2;
  if (how == "transients") return 1;
  return 0;
}

// Grey for the whole panel is tested first and overrides the rest. The cutoff, resonance and
// wobble knobs also turn grey while the filter is off, but only in colour: snib_controls still
// passes them to param_knob.
Rgba snib_knob_colour(std::string_view param, bool filter_on, bool grey) {
  if (grey) return kGrey;
  if (param == "squash" || param == "comp") return kOrange;
  if (param == "cutoff" || param == "resonance" || param == "wobble") return filter_on ? kLight : kGrey;
  return kLight;
}

// The knobs spread over ten equal shares until a share reaches the diameter plus 60, and after
// that they stay together at the left. With d = 30 the step stops at 90, reached at a row width of
// 900.
float snib_knob_step(float x0, float x1, float d) { return std::min((x1 - x0) / 10.0f, d + 60.0f); }

void snib_controls(EditorSurface& editor, Ui& ui, const SnibFrame& f, const PanelSnapshot& snapshot,
                   SnibPanelState& state) {
  const SnibLayout& l = f.l;
  Painter& p = ui.painter();
  const bool wide = l.wide;
  const std::array<float, 6> w = snib_control_widths(l.x0, l.x1);
  float x = l.x0;
  // Each call moves x past the control it placed, so the calls below have to run from 0 to 5 in
  // order; leaving one out would shift those after it.
  auto next = [&](std::size_t i) {
    const Rect r{x, l.control_top, x + w[i], l.control_top + 24.0f};
    x += w[i] + 8.0f;
    return r;
  };

  param_segmented(editor, ui, next(0), "keymap", kKeymapLabels, f.accent);
  param_segmented(editor, ui, next(1), "play", wide ? std::span<const std::string_view>(kPlayWide) : kPlayNarrow,
                  f.accent);
  const std::span<const std::string_view> stutter = wide ? std::span<const std::string_view>(kStutterWide)
                                                         : std::span<const std::string_view>(kStutterNarrow);
  // The limit 5 is the last index of the six labels, so a stored value past the list still shows
  // an entry.
  if (const auto k = dropdown_select(ui, next(2), ui.make_id("snib_stut", snapshot.scope), stutter,
                                     choice_index(editor.get_param("stutter"), 5))) {
    set_params_json(editor, {{"stutter", static_cast<double>(*k)}}, false);
  }
  std::array<std::string_view, 4> modes;
  for (std::size_t i = 0; i < modes.size(); ++i) modes[i] = wide ? SNIB_CUT_MODES[i].wide : SNIB_CUT_MODES[i].narrow;
  // f.state is read here even when there are no slices, so it must point to a state whenever this
  // function is called.
  if (const auto k = dropdown_select(ui, next(3), ui.make_id("snib_how", snapshot.scope), modes,
                                     snib_cut_mode_index(f.state->how))) {
    // A choice made with no slices, or while a cut is under way, is dropped, and the dropdown goes
    // on showing the mode held in the state.
    if (f.n > 0 && !state.cutting) recut(editor, state, *k, f.n);
  }
  param_toggle(editor, ui, next(4), "mono", "MONO", f.accent);
  param_toggle(editor, ui, next(5), "pitch_lock", wide ? "IN TUNE" : "TUNE", f.accent);
  p.line_segment({l.x0, l.knob_top - 0.5f}, {l.x1, l.knob_top - 0.5f}, Stroke{1.0f, kFrame});

  // Index 0 is "Off" in kFilterLabels, so a rounded value of 1 or more counts as on.
  const bool filter_on = std::round(editor.get_param("filter")) > 0.5;
  const float step = snib_knob_step(l.x0, l.x1, l.knob_d);
  for (std::size_t k = 0; k < SNIB_KNOBS.size(); ++k) {
    const SnibKnob& knob = SNIB_KNOBS[k];
    // A local copy lets the formatter below capture the unit by value.
    const UnitKind kind = knob.kind;
    // Each knob sits in the middle of its share: with a step of 90 the first centre is 45 in from
    // x0.
    param_knob(editor, ui, l.x0 + (static_cast<float>(k) + 0.5f) * step, l.knob_top + 10.0f + l.knob_d * 0.5f,
               l.knob_d, knob.param, knob.label, snib_knob_colour(knob.param, filter_on, f.grey),
               [kind](double v) { return format_value_by_kind(kind, v); });
  }
  if (!wide) return;

  draw_small_caps(p, l.x0, l.y1 - 29.0f, Align2::left_centre(), "FILTER", kDim);
  param_segmented(editor, ui, {l.x0, l.y1 - 22.0f, l.x0 + 230.0f, l.y1}, "filter", kFilterLabels, f.accent);
  draw_small_caps(p, l.x0 + 245.0f, l.y1 - 29.0f, Align2::left_centre(), "WOBBLE", kDim);
  if (const auto k = dropdown_select(ui, {l.x0 + 244.0f, l.y1 - 22.0f, l.x0 + 334.0f, l.y1},
                                     ui.make_id("snib_wr", snapshot.scope), kWobbleRates,
                                     choice_index(editor.get_param("wobble_rate"), 5))) {
    set_params_json(editor, {{"wobble_rate", static_cast<double>(*k)}}, false);
  }
  // The fields begin 14 past the wobble dropdown, which ends at 334, and share what is left. A row
  // 948 wide gives fs = 60, and with the 6 kept free on the right each field is 54 wide.
  const float f0 = l.x0 + 348.0f, fs = (l.x1 - f0) / 10.0f;
  for (std::size_t k = 0; k < SNIB_FIELDS.size(); ++k) {
    const float fx = f0 + static_cast<float>(k) * fs;
    Rect r{fx, l.y1 - 34.0f, fx + fs - 6.0f, l.y1};
    param_field(editor, ui, r, SNIB_FIELDS[k].param, SNIB_FIELDS[k].label, SNIB_FIELDS[k].kind);
  }
}

}  // namespace brovane
