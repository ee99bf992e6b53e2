/*
 * Draws the top band of the view and hands the other bands to zarv_synth_bands. zarv_synth_view
 * bundles its arguments into a ZarvFrame, computes the layout once, then draws three oscillator
 * cards and two small cards from it. Each card first paints its section card, which yields the
 * content rectangle, and then places its controls by row number. Control state is read again on
 * each call, so an on switch changes a card's colours the next time it is drawn.
 */
#include "panels/devices/zarv/synth/zarv_synth_view.hpp"

#include <array>
#include <cmath>
#include <limits>
#include <string>
#include <string_view>

#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/devices/zarv/synth/zarv_oscillator_display.hpp"
#include "panels/devices/zarv/synth/zarv_synth_layout.hpp"
#include "panels/devices/zarv/synth/zarv_table_names.hpp"
#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/devices/zarv/zarv_knob.hpp"
#include "panels/devices/zarv/zarv_widgets.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

using zv::kOscColours;
constexpr float kCaptionSize = 8.8f;
constexpr float kCaptionSpacing = 1.6f;

Rect zsynth_square(Vec2 centre, float side) { return Rect::from_center_size(centre, {side, side}); }

void zsynth_caption(Painter& p, Vec2 at, std::string_view text) {
  paint_spaced_text(p, at, Align2::left_centre(), text, kCaptionSize, kCaptionSpacing, zv::kDim);
}

void zsynth_name(Painter& p, Vec2 at, std::string_view text, bool on) {
  paint_spaced_text(p, at, Align2::left_centre(), text, 9.5f, 1.6f, on ? zv::kText : zv::kDim);
}

// Rows of oscillator X: oscN_on is row 19 + 18X, the rest follow it.
namespace osc {
// Offsets from a card's base row. Oscillator 2 has base 19 + 36 = 55, so its route is row 72, just
// before the sub card's first row, 73.
constexpr std::size_t on = 0, table = 1, pos = 2, octave = 3, semi = 4, fine = 5, level = 6, pan = 7, phase = 8,
                      unison = 10, detune = 11, blend = 12, width = 13, warp = 14, warp_amt = 15, route = 17;
}

// Takes the interaction before painting, because the fill depends on hover, and passes the same
// response to zarv_table_box_input for the tooltip and the click. X goes into the widget id to
// keep the three boxes apart.
void zsynth_table_box(const ZarvFrame& f, const ZarvOscLayout& o, std::size_t X, std::size_t base, bool on, float T) {
  Painter& p = f.ui.painter();
  const Rect& box = o.table_box;
  const Response r = f.ui.interact(box, f.ui.make_id("zarv_table", X), Sense::clicks());
  p.rect_filled(box, 4.0f, r.hovered ? zv::kBoxHovered : zv::kBox);
  p.rect_stroke(box, 4.0f, Stroke{1.0f, zv::kStroke}, StrokeAlign::Inside);
  const std::size_t table = zarv_unsigned_index(f.param(base + osc::table));
  float limit = box.right;
  // The category is painted first since its left edge limits the name, which is elided to fit. The
  // box is 196 narrower than a card over 330 wide, so the category shows on cards wider than 366.
  if (box.width() > 170.0f) {
    limit = paint_spaced_text(p, {box.right - 8.0f, T + 14.0f}, Align2::right_centre(), zarv_table_category(table),
                              kCaptionSize, kCaptionSpacing, zv::kDim)
                .left;
  }
  label_elided(p, {box.left + 8.0f, T + 3.0f, limit - 6.0f, T + 25.0f}, zarv_table_name(f.state, table), 11.5f,
               on ? zv::kText : zv::kSecondary);
  zarv_table_box_input(f.ui, f.state, r, table, X);
}

// Draws one oscillator card; X also picks the colour and the base row, and the view passes 0 to 2.
// Positions come from zarv_osc_layout, which needs both the card and the content rectangle.
void zsynth_osc_card(const ZarvFrame& f, const Rect& card, std::size_t X) {
  const std::size_t base = 19 + 18 * X;
  const bool on = f.on(base + osc::on);
  const Rgba own = kOscColours[X];
  // An oscillator that is off dims its card and knobs, while the lamp below still gets the
  // undimmed colour.
  const Rgba C = on ? own : zv::kDim;
  Painter& p = f.ui.painter();
  const float x0 = card.left, T = card.top;
  const Rect I = paint_section_card(p, card, "01", "", C);
  const ZarvOscLayout o = zarv_osc_layout(card, I);
  zarv_lamp(f.editor, f.ui, zsynth_square({x0 + 38.0f, T + 14.0f}, 18.0f), f.snapshot, base + osc::on, own);
  zsynth_name(p, {x0 + 50.0f, T + 14.0f}, ZarvLine().add("OSC ").add(X + 1).view(), on);
  zsynth_table_box(f, o, X, base, on, T);
  zarv_oscillator_display(f, o.display, X, C, on);
  zarv_dropdown(f.editor, f.ui, o.route_box, f.snapshot, base + osc::route, zv::kText);
  const double unison = f.param(base + osc::unison);
  if (unison >= 2.0) {
    // Capped before the cast to an integer, which would be undefined for a huge or infinite value.
    // NaN fails the test above. The text is painted after the display because it lies over its top
    // right corner.
    const double voices = unison < 1e9 ? std::floor(unison) : 1e9;
    paint_spaced_text(p, {I.right - 8.0f, I.top + 10.0f}, Align2::right_centre(),
                      ZarvLine().add(static_cast<std::uint64_t>(voices)).add(" VOICES").view(), kCaptionSize, kCaptionSpacing,
                      at_alpha(C, 229));
  }
  const float Iw = I.width();
  static constexpr std::array<std::pair<std::size_t, std::string_view>, 4> kRow1 = {
      {{osc::pos, "POSITION"}, {osc::unison, "UNISON"}, {osc::detune, "DETUNE"}, {osc::level, "LEVEL"}}};
  for (std::size_t i = 0; i < kRow1.size(); ++i) {
    // Four equal slots, each knob in the middle of its own: a content width of 320 gives centres
    // at 40, 120, 200 and 280.
    const float cx = I.left + (static_cast<float>(i) + 0.5f) * Iw / 4.0f;
    f.knob(cx, o.row1_y, i == 0 ? o.knob : o.small_knob, base + kRow1[i].first, kRow1[i].second, C);
  }
  if (o.tall) {
    static constexpr std::array<std::pair<std::size_t, std::string_view>, 5> kRow2 = {
        {{osc::width, "WIDTH"}, {osc::blend, "BLEND"}, {osc::warp_amt, "WARP"}, {osc::pan, "PAN"}, {osc::phase, "PHASE"}}};
    const float mid = (I.left + I.right) / 2.0f;
    for (std::size_t i = 0; i < kRow2.size(); ++i) {
      // Five slots centred as a group. At width 320 the step is 64 and they fill the row; at 400
      // the step stops at 74, leaving 15 free on each side.
      const float cx = mid - 2.5f * o.step2 + (static_cast<float>(i) + 0.5f) * o.step2;
      f.knob(cx, o.row2_y, 28.0f, base + kRow2[i].first, kRow2[i].second, at_alpha(C, 216));
    }
  }
  static constexpr std::array<std::pair<std::size_t, std::string_view>, 3> kFields = {
      {{osc::octave, "OCT"}, {osc::semi, "SEMI"}, {osc::fine, "FINE"}}};
  const float y3 = o.row3_top;
  for (std::size_t i = 0; i < kFields.size(); ++i) {
    const float x = I.left + static_cast<float>(i) * (o.field_width + 4.0f);
    // Narrow fields have a caption width of 0: the caption is dropped and the number box takes the
    // whole field.
    if (o.caption_width > 0.0f) zsynth_caption(p, {x + 1.0f, y3 + 11.0f}, kFields[i].second);
    zarv_number_field(f.editor, f.ui, {x + o.caption_width, y3, x + o.field_width, y3 + 22.0f}, f.snapshot,
                      base + kFields[i].first);
  }
  zarv_dropdown(f.editor, f.ui, {I.right - o.warp_width, y3, I.right, y3 + 22.0f}, f.snapshot, base + osc::warp,
                zv::kText);
}

// What differs between the sub and noise cards. The size_t members are row numbers, not offsets
// from a base, and choice_left is where the dropdown starts from the card's left edge, clear of
// the name.
struct ZsynthSmallCard {
  std::size_t on, choice, first, second, route;
  std::string_view name, first_label, second_label;
  Rgba lit, lamp;
  float choice_left;
};
constexpr ZsynthSmallCard kSubCard{73, 74, 76, 75, 78, "SUB", "LEVEL", "OCTAVE",
                                   Rgba::hex(0xd6e6ff), Rgba::hex(0xd6e6ff), 86.0f};
constexpr ZsynthSmallCard kNoiseCard{79, 80, 81, 84, 85, "NOISE", "LEVEL", "COLOUR",
                                     Rgba::hex(0x8aabb1), Rgba::hex(0xddeeef), 100.0f};

void zsynth_small_card(const ZarvFrame& f, const Rect& card, const ZsynthSmallCard& c) {
  const bool on = f.on(c.on);
  const Rgba C = on ? c.lit : zv::kDim;
  Painter& p = f.ui.painter();
  const float x0 = card.left, x1 = card.right, t = card.top;
  const Rect I = paint_section_card(p, card, "01", "", C);
  zarv_lamp(f.editor, f.ui, zsynth_square({x0 + 38.0f, t + 14.0f}, 18.0f), f.snapshot, c.on, c.lamp);
  zsynth_name(p, {x0 + 50.0f, t + 14.0f}, c.name, on);
  zarv_dropdown(f.editor, f.ui, {x0 + c.choice_left, t + 3.0f, x1 - 10.0f, t + 25.0f}, f.snapshot, c.choice, zv::kText);
  const ZarvSmallCardKnobs k = zarv_small_card_knobs(I);
  const float mid = (I.left + I.right) / 2.0f;
  // The two knobs sit half a step either side of the middle. With content 140 wide the step is 70,
  // so the centres are mid - 35 and mid + 35.
  f.knob(mid - k.step + 0.5f * k.step, k.centre_y, k.size, c.first, c.first_label, C);
  f.knob(mid - k.step + 1.5f * k.step, k.centre_y, k.size, c.second, c.second_label, C);
  // On a short card the route dropdown is left out, as it would crowd the knobs; its row keeps its
  // value.
  if (k.route) {
    zsynth_caption(p, {I.left, I.bottom - 10.0f}, "TO");
    zarv_dropdown(f.editor, f.ui, {I.left + 26.0f, I.bottom - 20.0f, I.right, I.bottom}, f.snapshot, c.route, zv::kText);
  }
}

void zsynth_plus(Painter& p, Vec2 c) {
  const Stroke s{1.2f, zv::kDim};
  p.line_segment({c.x - 3.0f, c.y}, {c.x + 3.0f, c.y}, s);
  p.line_segment({c.x, c.y - 3.0f}, {c.x, c.y + 3.0f}, s);
}

}  // namespace

// Adds the frame's shared arguments, so a card gives just position, size, row, label and colour.
void ZarvFrame::knob(float cx, float cy, float size, std::size_t row, std::string_view label, Rgba colour) const {
  zarv_knob(editor, ui, state, live, cx, cy, size, track, snapshot, row, label, colour);
}

// Reads through the editor, not the snapshot that the widgets are given; on() relies on this too.
double ZarvFrame::param(std::size_t row) const { return get_zarv_param(editor, row); }

void zarv_synth_view(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const ZarvLive& live, const Rect& rect,
                     std::string_view track, const PanelSnapshot& snapshot) {
  // The frame holds references to the arguments, so it must not outlive this call.
  const ZarvFrame f{editor, ui, state, live, track, snapshot};
  const ZarvSynthLayout g = zarv_synth_layout(rect);
  for (std::size_t x = 0; x < 3; ++x) {
    zsynth_osc_card(f, g.osc[x], x);
    // Centred in the 10-unit gap to the left of cards 1 and 2, and 30 above the middle of the top
    // band.
    if (x > 0) zsynth_plus(ui.painter(), {g.osc[x].left - 5.0f, (rect.top + g.split) / 2.0f - 30.0f});
  }
  zsynth_small_card(f, g.sub, kSubCard);
  zsynth_small_card(f, g.noise, kNoiseCard);
  zarv_synth_bands(f, g, rect);
}

}  // namespace brovane
