/*
 * Lays out an effect's controls from its spec rows, top to bottom: knobs, choice rows, switches,
 * then a graph. A single running y carries the layout, so whatever fails to fit ends the rows and
 * leaves no room for the parts below. Choice names are not stored in the spec as a list; they are
 * parsed out of the help text and checked against the row's range before use. Values are read from
 * the editor on each draw and clicks are written straight back to it, so nothing is kept here
 * between frames.
 */
#include "panels/fx/generic_panel.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "engine/builtin_spec.hpp"
#include "engine/numeric.hpp"
#include "engine/text/unicode.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/editor_surface.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/fx/generic_views.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/param_knob.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

namespace {

constexpr Rgba kGenericPanelCard = Rgba::hex(0x202327);
constexpr float kRowHeight = 22.0f;
constexpr float kRowStep = 28.0f;
constexpr float kControlsLeft = 78.0f;

// An optional "+" then digits only, fitting in 32 bits.
bool is_unsigned_number(std::string_view s) {
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  // from_chars takes no sign of its own for an unsigned type: digits only.
  std::uint32_t v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  // The end test rejects "2x", where parsing stops early, and the error test rejects an empty
  // string, a lone "+" and numbers past 32 bits.
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

}  // namespace

// The order of the cuts matters. "2 mode = Soft (k = 3)" loses "2 ", then " (k = 3)", then
// everything up to the remaining " = ", giving "Soft"; taking the last " = " first would have
// landed inside the brackets. "0 = sine" becomes "= sine" after the number goes, which the final
// loop turns into "sine".
std::string option_label_from_help(std::string_view piece) {
  if (const std::size_t blank = piece.find(' '); blank != std::string_view::npos) {
    if (is_unsigned_number(piece.substr(0, blank))) piece.remove_prefix(blank + 1);
  }
  if (const std::size_t paren = piece.find(" ("); paren != std::string_view::npos) piece = piece.substr(0, paren);
  if (const std::size_t eq = piece.rfind(" = "); eq != std::string_view::npos) piece.remove_prefix(eq + 3);
  while (piece.substr(0, 2) == "= ") piece.remove_prefix(2);
  return std::string(piece);
}

namespace {

// (max - min) + 1 with the difference as an unsigned integer.
std::size_t choice_count(const ParamSpec& row) {
  const auto diff = saturating_cast<std::uint32_t>(row.max - row.min);
  return static_cast<std::size_t>(diff) + 1;
}

// Turns a value into a segment index counted from the row's minimum: with a minimum of 1, the
// value 3 is index 2. Values below the minimum select index 0 instead of wrapping round.
std::size_t selected_choice(const ParamSpec& row, double value) {
  const auto v = saturating_cast<std::uint32_t>(std::round(value));
  const auto lo = saturating_cast<std::uint32_t>(row.min);
  return v >= lo ? v - lo : 0;
}

}  // namespace

Rect titled_card(Painter& p, const Rect& r, std::string_view title, Rgba marker) {
  p.rect_filled(r, 5.0f, kGenericPanelCard);
  p.rect_stroke(r, 5.0f, Stroke{1.0f, fx_colour::kInnerBorder}, StrokeAlign::Inside);
  if (!title.empty()) {
    p.rect_filled({r.left + 9.0f, r.top + 8.0f, r.left + 12.0f, r.top + 17.0f}, 1.0f, marker);
    label_at(p, r.left + 17.0f, r.top + 12.5f, Align2::left_centre(), title, fx_colour::kSecondary);
  }
  // The 24 px title strip is taken off even when the title is empty, so content starts at the same
  // height in every card.
  return {r.left + 8.0f, r.top + 24.0f, r.right - 8.0f, r.bottom - 6.0f};
}

std::string generic_knob_label(std::string_view param_id) {
  // Each ending gets one turn, so order decides the result: "x_s_ms" loses both and gives X, but
  // "x_ms_s" loses just "_s", as the turn of "_ms" has passed, and gives X MS.
  for (std::string_view tail : {"_ms", "_db", "_hz", "_s"}) {
    while (param_id.ends_with(tail)) param_id.remove_suffix(tail.size());
  }
  std::string label(param_id);
  std::replace(label.begin(), label.end(), '_', ' ');
  return to_upper_full(label);
}

std::vector<std::string> choice_labels(std::string_view help) {
  if (const std::size_t colon = help.find(": "); colon != std::string_view::npos) help.remove_prefix(colon + 2);
  std::vector<std::string> out;
  // Runs at least once, so an empty help text yields one empty label rather than an empty list.
  // "Mode: 0 soft, 1 hard" yields "soft" and "hard".
  while (true) {
    const std::size_t comma = help.find(", ");
    out.push_back(option_label_from_help(help.substr(0, comma)));
    if (comma == std::string_view::npos) break;
    help.remove_prefix(comma + 2);
  }
  return out;
}

void generic_fx_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                      const MeterTap* tap) {
  const BuiltinSpec* spec = find_builtin_spec(snapshot.plugin_id);
  // Both exits come before any drawing, so an unknown plugin id or a missing editor leaves the
  // rectangle untouched.
  if (spec == nullptr || ctx.ctx == nullptr) return;
  EditorSurface& editor = *ctx.ctx;
  Painter& p = ui.painter();
  const Rgba accent = snapshot.dimmed ? fx_colour::kCaption : kGenericAccent;
  const bool live = ctx.live && !snapshot.dimmed;

  const Rect c = titled_card(p, rect.shrink(10.0f), to_upper_full(spec->name), kGenericAccent);
  const float w = c.width();
  label_elided(p, {c.left, c.top, c.left + w, c.top + 30.0f}, spec->description, 11.0f, fx_colour::kSecondary);

  // Knobs: every row that is neither a choice nor a switch.
  const float s = w > 700.0f ? 46.0f : 32.0f;
  std::vector<const ParamSpec*> knobs, choices, switches;
  for (const ParamSpec& row : spec->params) {
    if (row.unit == "enum") {
      choices.push_back(&row);
    } else if (row.unit == "bool") {
      switches.push_back(&row);
    } else {
      knobs.push_back(&row);
    }
  }
  // Knobs share the width but are never spread further than 70 px plus their size. At 800 px wide,
  // 8 knobs sit 100 px apart, while 4 stop at 116 px and gather on the left. The floor of one
  // avoids dividing by zero.
  const float spacing = std::min(w / static_cast<float>(std::max<std::size_t>(knobs.size(), 1)), 70.0f + s);
  for (std::size_t i = 0; i < knobs.size(); ++i) {
    const float x = c.left + (static_cast<float>(i) + 0.5f) * spacing;
    param_knob(editor, ui, x, c.top + 42.0f + s / 2.0f, s, knobs[i]->id, generic_knob_label(knobs[i]->id), accent);
  }

  // Choice rows, until one does not fit.
  float y = c.top + 42.0f + s + 44.0f;
  for (const ParamSpec* row : choices) {
    // Leaving the loop keeps y where it is, so the same height test then fails for the switches
    // and the view gets no room either.
    if (y + kRowHeight > c.bottom) break;
    label_at(p, c.left + 2.0f, y + 11.0f, Align2::left_centre(), to_upper_full(row->id), fx_colour::kCaption);
    const std::size_t count = choice_count(*row);
    std::vector<std::string> labels = choice_labels(row->help);
    // Commas later in the help text produce surplus pieces, which are cut off. With 4 choices, 5
    // pieces keep the first 4, but 3 pieces cannot be matched to values and the row falls back to
    // a value field.
    if (labels.size() > count) labels.resize(count);
    if (labels.size() == count) {
      std::vector<std::string_view> views(labels.begin(), labels.end());
      const Rect seg{c.left + kControlsLeft, y,
                     c.left + kControlsLeft + std::min(w - 80.0f, static_cast<float>(count) * 86.0f), y + kRowHeight};
      const std::size_t selected = selected_choice(*row, editor.get_param(row->id));
      const auto clicked =
          segmented_row(ui, seg, ui.make_id("rack_seg", snapshot.scope, row->id), views, selected, accent);
      if (clicked) {
        nlohmann::json edit = nlohmann::json::object();
        // The segment index is added to the minimum, the inverse of selected_choice: the third
        // segment of a row starting at 1 writes 3.
        edit[std::string(row->id)] = row->min + static_cast<double>(*clicked);
        set_params_json(editor, edit, false);
      }
    } else {
      Rect field{c.left + kControlsLeft, y, c.left + kControlsLeft + 70.0f, y + kRowHeight};
      param_field(editor, ui, field, row->id, "", UnitKind::Other);
    }
    y += kRowStep;
  }

  // Switches, all on one row, when it fits.
  if (y + kRowHeight <= c.bottom) {
    for (std::size_t i = 0; i < switches.size(); ++i) {
      const float x = c.left + kControlsLeft + 96.0f * static_cast<float>(i);
      param_toggle(editor, ui, {x, y, x + 90.0f, y + kRowHeight}, switches[i]->id, to_upper_full(switches[i]->id), accent);
    }
  }

  // The view, when more than 70 px remain for it.
  const float top = y + 34.0f;
  // The 34 px step over the switch row is taken even if the device has no switches.
  if (c.bottom - top <= 70.0f) return;
  const Rect v{c.left, top, c.right, c.bottom};
  paint_graph_bg(p, v);
  Painter vp = p.with_clip(v.shrink(1.0f));
  const GenericViewFrame frame{v, {v.left + 14.0f, v.top + 22.0f, v.right - 14.0f, v.bottom - 22.0f}, accent, live};
  draw_generic_view(ctx, vp, snapshot.plugin_id, frame, tap);
  // Painted after the view and without its clip, so it lies on top of the curves.
  paint_well(p, v);
}

}  // namespace brovane
