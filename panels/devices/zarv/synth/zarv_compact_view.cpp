/*
 * Lays out and paints the synth page for small panels, as a single row of knobs or as cards,
 * depending on the height. zarv_compact_view bundles its arguments into one ZarvFrame and passes
 * it to the chosen form. Sizes come from zarv_compact_row and zarv_compact_cards, which work from
 * the rect alone, and the painters place widgets by them. Both forms pick the filter from the
 * panel state's filter_tab, which the filter card's title toggles. Controls are addressed by
 * parameter row number, so the row arithmetic here has to match the parameter table.
 */
#include "panels/devices/zarv/synth/zarv_compact_view.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "engine/devices/zarv/library/param_text.hpp"
#include "panels/devices/zarv/synth/zarv_filter_graph.hpp"
#include "panels/devices/zarv/synth/zarv_oscillator_display.hpp"
#include "panels/devices/zarv/synth/zarv_synth_layout.hpp"
#include "panels/devices/zarv/synth/zarv_synth_view.hpp"
#include "panels/devices/zarv/synth/zarv_table_names.hpp"
#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/devices/zarv/zarv_widgets.hpp"

namespace brovane {

namespace {

using zv::kAmp;
using zv::kMacroRow;
using zv::kOscColours;

// Each oscillator owns a block of 18 rows from row 19, with its on switch at offset 0. Oscillator
// 1 at offset 2 is row 19 + 18 + 2 = 39.
std::size_t zcompact_osc_row(std::size_t x, std::size_t offset) { return 19 + 18 * x + offset; }

// Picks the lowest oscillator that is on. With all three off it falls back to 0, so the result can
// index the colours and rows without a check.
std::size_t zcompact_leading(const ZarvFrame& f) {
  for (std::size_t x = 0; x < 3; ++x) {
    if (f.on(zcompact_osc_row(x, 0))) return x;
  }
  return 0;
}

// Any tab value other than 0 counts as the second filter, which keeps the row base computed from
// it at 86 or 94.
std::size_t zcompact_filter(const ZarvPanelState& s) { return s.filter_tab == 0 ? 0 : 1; }

void zcompact_single_row(const ZarvFrame& f, const Rect& R) {
  Painter& p = f.ui.painter();
  const Rect C = paint_section_card(p, R, "", "", zv::kAccent);
  const ZarvCompactRow row = zarv_compact_row(R);
  const std::size_t x = zcompact_leading(f);
  const std::size_t r = 86 + 8 * zcompact_filter(f.state);
  const Rgba oc = kOscColours[x];
  // The knob table below holds views into these strings, so they must stay alive until the knobs
  // are drawn.
  const std::array<std::string, 4> macros = compact_macro_labels(f.live, 0, 4);
  struct Knob {
    std::size_t row;
    std::string_view label;
    Rgba colour;
  };
  // The order is a priority: only the first row.count entries are drawn. A narrow row loses the
  // macros from the last one back, while the oscillator and filter knobs stay.
  const std::array<Knob, 8> knobs = {{{zcompact_osc_row(x, 2), "POSITION", oc},
                                      {zcompact_osc_row(x, 11), "DETUNE", oc},
                                      {r + 2, "CUTOFF", zv::kAccent},
                                      {r + 3, "RES", zv::kAccent},
                                      {kMacroRow, macros[0], zv::kCream},
                                      {kMacroRow + 1, macros[1], zv::kCream},
                                      {kMacroRow + 2, macros[2], zv::kCream},
                                      {kMacroRow + 3, macros[3], zv::kCream}}};
  const float cy = (C.top - 18.0f + R.bottom) / 2.0f - 12.0f;
  for (std::size_t i = 0; i < row.count; ++i) {
    f.knob(R.left + (static_cast<float>(i) + 0.5f) * row.slot, cy, row.size, knobs[i].row, knobs[i].label,
           knobs[i].colour);
  }
  if (row.divider) {
    // The line falls after the fourth slot, between the sound knobs and the macros.
    const float dx = R.left + 4.0f * row.slot;
    p.line_segment({dx, R.top + 10.0f}, {dx, R.bottom - 10.0f}, Stroke{1.0f, zv::kStroke});
  }
}

void zcompact_osc_card(const ZarvFrame& f, const Rect& card, std::size_t X, float w, float hy) {
  Painter& p = f.ui.painter();
  const bool on = f.on(zcompact_osc_row(X, 0));
  // An oscillator that is off dims its display and knobs, while the lamp is still given the
  // oscillator's own colour.
  const Rgba cx = on ? kOscColours[X] : zv::kDim;
  const Rect C = paint_section_card(p, card, "", "", cx);
  zarv_lamp(f.editor, f.ui, Rect::from_center_size({card.left + 14.0f, hy}, {16.0f, 16.0f}), f.snapshot,
            zcompact_osc_row(X, 0), kOscColours[X]);
  // The click area starts 4 px right of the lamp, which ends at card.left + 22, so a click on the
  // switch does not also reach the table name.
  const Response r = f.ui.interact({card.left + 26.0f, hy - 9.0f, card.right - 8.0f, hy + 9.0f},
                                   f.ui.make_id("zarv_ctable", X), Sense::clicks());
  const std::size_t table = zarv_unsigned_index(f.param(zcompact_osc_row(X, 1)));
  ZarvLine text;
  text.add("OSC ").add(X + 1).add("  \u00b7  ").add(zarv_table_name(f.state, table));
  Painter clipped = p.with_clip(r.rect);
  paint_spaced_text(clipped, {card.left + 26.0f, hy}, Align2::left_centre(), text.view(), 8.8f, 1.6f,
                    r.hovered ? zv::kText : zv::kSecondary);
  zarv_table_box_input(f.ui, f.state, r, table, X);
  // The display gives up a strip of 34 + w at the bottom for the knobs. With w = 30 the strip is
  // 64 high and the knob centre lies 42 above the card's inner bottom.
  zarv_oscillator_display(f, {C.left, C.top, C.right, C.bottom - (34.0f + w)}, X, cx, on);
  // Slots take a third of the width but no more than 46 + w, so in a wide card the three knobs
  // stay grouped around the centre.
  const float s = std::min(C.width() / 3.0f, 46.0f + w);
  const float y = C.bottom - (34.0f + w) + 2.0f + w / 2.0f + 5.0f;
  static constexpr std::array<std::pair<std::size_t, std::string_view>, 3> kKnobs = {
      {{2, "POSITION"}, {10, "UNISON"}, {11, "DETUNE"}}};
  for (std::size_t i = 0; i < kKnobs.size(); ++i) {
    f.knob(C.center().x - 1.5f * s + (static_cast<float>(i) + 0.5f) * s, y, w, zcompact_osc_row(X, kKnobs[i].first),
           kKnobs[i].second, cx);
  }
}

void zcompact_filter_card(const ZarvFrame& f, const Rect& card, float w, float hy) {
  Painter& p = f.ui.painter();
  const std::size_t shown = zcompact_filter(f.state);
  const std::size_t r = 86 + 8 * shown;
  const Rect C = paint_section_card(p, card, "", "", zv::kAccent);
  zarv_lamp(f.editor, f.ui, Rect::from_center_size({card.left + 14.0f, hy}, {16.0f, 16.0f}), f.snapshot, r,
            zv::kAccent);
  const Response head = f.ui.interact({card.left + 26.0f, hy - 9.0f, card.left + 96.0f, hy + 9.0f},
                                      f.ui.make_id("zarv_cfilt"), Sense::clicks());
  paint_spaced_text(p, {card.left + 26.0f, hy}, Align2::left_centre(), shown == 0 ? "FILTER 1" : "FILTER 2", 8.8f,
                    1.6f, head.hovered ? zv::kText : zv::kSecondary);
  if (head.hovered) f.ui.tooltip("Click to show the other filter");
  // The rest of this pass keeps using the index read at the top, so the card is drawn consistently
  // for one filter and the switch shows at the next draw.
  if (head.clicked) f.state.filter_tab = shown == 0 ? 1 : 0;
  // The left edge is held at 100 or more from the card's left, clear of the title's click area
  // that ends at 96. A card 150 wide starts the dropdown at 100 instead of 70.
  zarv_dropdown(f.editor, f.ui, {std::max(card.right - 80.0f, card.left + 100.0f), hy - 10.0f, card.right - 8.0f, hy + 10.0f},
                f.snapshot, r + 1, zv::kText);
  zarv_filter_section(f, {C.left, C.top, C.right, C.bottom - (34.0f + w)}, shown, 1);
  const Rgba colour = f.on(r) ? zv::kAccent : zv::kDim;
  const float s = std::min(C.width() / 2.0f, 46.0f + w);
  const float y = C.bottom - (34.0f + w) + 2.0f + w / 2.0f + 5.0f;
  f.knob(C.center().x - s + 0.5f * s, y, w, r + 2, "CUTOFF", colour);
  f.knob(C.center().x - s + 1.5f * s, y, w, r + 3, "RES", colour);
}

void zcompact_cards(const ZarvFrame& f, const Rect& R) {
  Painter& p = f.ui.painter();
  const ZarvCompactCards c = zarv_compact_cards(R);
  const float hy = R.top + 14.0f;
  const float top_bottom = R.bottom - c.bottom - 6.0f;
  const std::size_t lead = zcompact_leading(f);
  for (std::size_t n = 0; n < c.oscillators; ++n) {
    const float x = R.left + static_cast<float>(n) * (c.card_width + 6.0f);
    // With three cards each shows its own oscillator; a lone card shows the leading one, so
    // switching oscillators on or off can change which one it edits.
    zcompact_osc_card(f, {x, R.top, x + c.card_width, top_bottom}, c.oscillators == 3 ? n : lead, c.knob, hy);
  }
  zcompact_filter_card(f, {R.right - c.column, R.top, R.right, top_bottom}, c.knob, hy);
  const float band = R.bottom - c.bottom;
  // Without the amp card the macros take the full width; otherwise they stop 6 px short of it.
  const float macros_right = c.amp ? R.right - c.amp_width - 6.0f : R.right;
  const Rect M = paint_section_card(p, {R.left, band, macros_right, R.bottom}, "MACROS", "", zv::kCream);
  zarv_macro_knobs(f, {M.left, M.top - 6.0f, M.right, M.bottom}, c.macro_knob);
  if (!c.amp) return;
  const Rect A = paint_section_card(p, {R.right - c.amp_width, band, R.right, R.bottom}, "AMP", "", kAmp);
  const float d = c.macro_knob - 4.0f;
  const float s = std::min(A.width() / 5.0f, 46.0f + d);
  // Rows 102 to 106 belong to the first envelope. Row 103, its hold time, has no knob here, and
  // LEVEL is row 0, outside the envelope block.
  static constexpr std::array<std::pair<std::size_t, std::string_view>, 5> kAmpKnobs = {
      {{102, "ATTACK"}, {104, "DECAY"}, {105, "SUSTAIN"}, {106, "RELEASE"}, {0, "LEVEL"}}};
  for (std::size_t i = 0; i < kAmpKnobs.size(); ++i) {
    f.knob(A.center().x - 2.5f * s + (static_cast<float>(i) + 0.5f) * s, A.top + 1.0f + d / 2.0f, d,
           kAmpKnobs[i].first, kAmpKnobs[i].second, kAmp);
  }
}

}  // namespace

bool zarv_compact_single_row(const Rect& rect) { return rect.height() < 236.0f; }

ZarvCompactRow zarv_compact_row(const Rect& R) {
  ZarvCompactRow row;
  const float W = R.width(), H = R.height();
  // The knob shrinks with the height or with an eighth of the width, whichever is tighter, but
  // stays within 24 to 40. A rect of 400 by 80 gives min(40, 30, 28) = 28, and floor(400 / 54) = 7
  // knobs.
  row.size = std::min({40.0f, std::max(24.0f, H - 50.0f), std::max(24.0f, W / 8.0f - 22.0f)});
  const float fit = std::floor(W / (26.0f + row.size));
  // The cap at 8 matches the length of the knob table that the painter indexes. Anything that fits
  // four or fewer still gets 4, even if the slots become tighter than the knobs ask for.
  const std::size_t n = fit > 4.0f ? static_cast<std::size_t>(std::min(fit, 8.0f)) : 4;
  row.count = n;
  row.slot = W / static_cast<float>(n);
  row.divider = n > 4;
  return row;
}

ZarvCompactCards zarv_compact_cards(const Rect& R) {
  ZarvCompactCards c;
  const float W = R.width();
  const bool tall = R.height() > 330.0f;
  c.knob = tall ? 34.0f : 30.0f;
  c.macro_knob = tall ? 40.0f : 32.0f;
  c.bottom = tall ? 102.0f : 94.0f;
  const bool wide = W >= 700.0f;
  c.oscillators = wide ? 3 : 1;
  c.column = wide ? std::clamp(0.26f * W, 200.0f, 320.0f) : 0.42f * (W - 6.0f);
  const float n = static_cast<float>(c.oscillators);
  // What remains after the filter column, the 6 px gap beside it and the gaps between cards is
  // shared equally. At a width of 800 the column is 208 and each of three cards is (800 - 208 - 6
  // - 12) / 3, about 191.
  c.card_width = (W - c.column - 6.0f - 6.0f * (n - 1.0f)) / n;
  c.amp = wide;
  c.amp_width = wide ? std::min(0.42f * W, 520.0f) : 0.0f;
  return c;
}

// Results are packed from index 0, not placed by macro number: first = 2 and end = 4 fill the
// first two entries and leave the others empty. An end above 4 is cut to 4.
std::array<std::string, 4> compact_macro_labels(const ZarvLive& live, std::size_t first, std::size_t end) {
  std::array<std::string, 4> out;
  for (std::size_t i = first; i < std::min<std::size_t>(end, 4); ++i) {
    const std::string names = zarv::macro_label_of(live.rows(), i);
    out[i - first] = names.empty() ? "M" + std::to_string(i + 1) : std::string(zarv_first_chars(names, 8));
  }
  return out;
}

void zarv_compact_view(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const ZarvLive& live, const Rect& rect,
                       std::string_view track, const PanelSnapshot& snapshot) {
  // Written as negated comparisons so that a NaN size is turned away along with zero and negative
  // ones.
  if (!(rect.width() > 0.0f) || !(rect.height() > 0.0f)) return;
  const ZarvFrame f{editor, ui, state, live, track, snapshot};
  if (zarv_compact_single_row(rect)) {
    zcompact_single_row(f, rect);
  } else {
    zcompact_cards(f, rect);
  }
}

}  // namespace brovane
