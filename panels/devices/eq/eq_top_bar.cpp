/*
 * Lays out one row of controls from both ends: the range and analyser switches run rightwards from
 * the left edge, while output, scale and automatic gain are placed leftwards from the right edge.
 * Range and analyser choices live in EqPanelState, and the other three go through the editor's
 * parameters. A narrow layout drops the two left captions and uses smaller widths and gaps.
 */
#include "panels/devices/eq/eq_top_bar.hpp"

#include <array>
#include <cmath>
#include <string>

#include "engine/dsp/tap.hpp"
#include "panels/devices/eq/eq_panel_values.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {
namespace {
constexpr Rgba kEqTopBarCaption = Rgba::hex(0x6e757f);
constexpr Rgba kRangeAccent = Rgba::hex(0xe3a545);
constexpr Rgba kPreAccent = Rgba::hex(0x6f7886);
constexpr Rgba kPostAccent = Rgba::hex(0x4fb3c8);
constexpr Rgba kAutoAccent = Rgba::hex(0x58b98a);
constexpr std::array<std::string_view, 4> kRanges = {"\u00b13", "\u00b16", "\u00b112", "\u00b130"};
constexpr std::array<float, 4> kRangeValues = {3.0f, 6.0f, 12.0f, 30.0f};
}  // namespace

// Exact float comparison works because the row stores whole numbers from kRangeValues. Any other
// value, NaN included, marks index 2.
std::size_t eq_range_index(float r) {
  if (r == 3.0f) return 0;
  if (r == 6.0f) return 1;
  if (r == 30.0f) return 3;
  return 2;
}

// The negated comparison also sends a NaN switch value to plain "Auto". A level that is not finite
// reads as 0, and a level of 1.5 gives "Auto +1.5".
std::string eq_auto_gain_label(bool wide, double auto_gain, const MeterTap* tap) {
  if (!wide || !(auto_gain > 0.5) || tap == nullptr) return "Auto";
  double d = tap->level(kEqAutoGainSlot);
  if (!std::isfinite(d)) d = 0.0;
  std::string s = "Auto ";
  append_fixed_signed(s, d, 1);
  return s;
}

void eq_top_bar(EditorSurface& editor, Ui& ui, const EqLayout& l, EqPanelState& state, const MeterTap* tap) {
  Painter& p = ui.painter();
  const float ty0 = l.top_bar.top;
  const float ty1 = l.top_bar.bottom;
  const float ly = (ty0 + ty1) / 2.0f;
  const float gx0 = l.top_bar.left;
  const float gx1 = l.top_bar.right;
  const bool wide = l.wide;

  float x = gx0;
  if (wide) x = label_at(p, gx0, ly, Align2::left_centre(), "RANGE", kEqTopBarCaption).right + 7.0f;
  const float rw = wide ? 132.0f : 108.0f;
  if (const auto pick = segmented_row(ui, {x, ty0, x + rw, ty1}, ui.make_id("eq_range"), kRanges,
                                      eq_range_index(state.range_db), kRangeAccent);
      pick && *pick < kRangeValues.size()) {
    state.range_db = kRangeValues[*pick];
  }
  x += rw + (wide ? 16.0f : 8.0f);
  if (wide) x = label_at(p, x, ly, Align2::left_centre(), "ANALYZER", kEqTopBarCaption).right + 7.0f;
  const float pw = wide ? 44.0f : 36.0f;
  const Response pre = pill_toggle(ui, {x, ty0, x + pw, ty1}, ui.make_id("eq_pre"), "Pre", state.show_pre, kPreAccent);
  if (pre.hovered) ui.tooltip("Show the spectrum going in");
  // The pill was drawn with the old value, so the flip shows on the next draw.
  if (pre.clicked) state.show_pre = !state.show_pre;
  x += pw + 3.0f;
  const Response post =
      pill_toggle(ui, {x, ty0, x + pw, ty1}, ui.make_id("eq_post"), "Post", state.show_post, kPostAccent);
  if (post.hovered) ui.tooltip("Show the spectrum coming out");
  if (post.clicked) state.show_post = !state.show_post;

  const float gap = wide ? 14.0f : 7.0f;
  // From here x positions derive from the item to the right. In a wide row ending at 1000, the
  // output field starts at 928, its caption ends at 922, and the scale field ends 14 left of that
  // caption's measured left edge.
  Rect out{gx1 - (wide ? 72.0f : 62.0f), ty0, gx1, ty1};
  const float out_left = out.left;
  param_field(editor, ui, out, "output_db", "", UnitKind::Db);
  const Rect out_label = label_at(p, out_left - 6.0f, ly, Align2::right_centre(), "OUT", kEqTopBarCaption);
  const float sw = wide ? 60.0f : 52.0f;
  Rect scale{out_label.left - gap - sw, ty0, out_label.left - gap, ty1};
  const float scale_left = scale.left;
  param_field(editor, ui, scale, "scale", "", UnitKind::Percent);
  const Rect scale_label = label_at(p, scale_left - 6.0f, ly, Align2::right_centre(), "SCALE", kEqTopBarCaption);
  const float aw = wide ? 78.0f : 40.0f;
  const Rect autog{scale_label.left - gap - aw, ty0, scale_label.left - gap, ty1};
  param_toggle(editor, ui, autog, "auto_gain", eq_auto_gain_label(wide, editor.get_param("auto_gain"), tap),
               kAutoAccent);
}

}  // namespace brovane
