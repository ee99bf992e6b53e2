// The SYNTH view's middle and bottom bands: the arrowheads, the filter, amp and effects
// cards, the macro knobs and the modulation sources.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "engine/devices/zarv/library/param_text.hpp"
#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/devices/zarv/synth/zarv_envelope_graph.hpp"
#include "panels/devices/zarv/synth/zarv_filter_graph.hpp"
#include "panels/devices/zarv/zarv_fx_units.hpp"
#include "panels/devices/zarv/synth/zarv_synth_layout.hpp"
#include "panels/devices/zarv/synth/zarv_synth_view.hpp"
#include "panels/devices/zarv/zarv_chips.hpp"
#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/devices/zarv/zarv_widgets.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

using zv::kAmp;
using zv::kMacroRow;
// Parameter rows read or controlled directly by the cards. The filters' rows are worked out from
// 86 + 8 x index instead.
constexpr std::size_t kLevelRow = 0, kGlideRow = 3, kVelocityRow = 8, kRoutingRow = 9, kBalanceRow = 10,
                      kSoftClipRow = 18;
// Rows of envelope 0, whose block starts at 102. Row 103 is its hold, which has no knob on this
// card.
constexpr std::size_t kEnvAttack = 102, kEnvDecay = 104, kEnvSustain = 105, kEnvRelease = 106;

void zcards_arrow(Painter& p, Vec2 a, Vec2 b, Vec2 c, Rgba fill) {
  const std::array<Vec2, 3> pts = {a, b, c};
  p.closed_path(pts, fill, Stroke{0.0f, Rgba{}});
}

void zcards_caption(Painter& p, Vec2 at, std::string_view text) {
  paint_spaced_text(p, at, Align2::left_centre(), text, 8.8f, 1.6f, zv::kDim);
}

void zcards_plain(Painter& p, Vec2 at, std::string_view text, float size, Rgba colour) {
  TextRun run;
  run.text = text;
  run.size = size;
  run.colour = colour;
  p.text(at, Align2::left_centre(), run);
}

// The tab chosen in filter_tab decides which filter's eight rows the type dropdown, the knobs and
// the graph's focus use. The lamps belong to both filters whichever tab is open, and routing and
// balance have rows of their own outside the filter blocks.
void zcards_filter(const ZarvFrame& f, const ZarvSynthLayout& g) {
  Painter& p = f.ui.painter();
  const Rect& card = g.filter;
  const float L = card.left, F1 = g.f1, h = g.header_y;
  const Rect C = paint_section_card(p, card, "02", "", zv::kAccent);
  const std::size_t sel = f.state.filter_tab == 0 ? 0 : 1;
  for (std::size_t t = 0; t < 2; ++t) {
    const float x = L + 36.0f + 89.0f * static_cast<float>(t);
    // The lamp is tied to the filter's on row, 86 or 94, and `lit` also colours the underline of
    // the selected tab.
    const auto [lit, lamp] = zarv_lamp(f.editor, f.ui, Rect::from_center_size({x, h}, {18.0f, 18.0f}), f.snapshot,
                                       86 + 8 * t, zv::kAccent);
    // The tab's hit area starts at x + 9, exactly where the 18-point lamp ends, so a click on the
    // lamp does not also switch tabs.
    const Response r = f.ui.interact({x + 9.0f, h - 10.0f, x + 71.0f, h + 10.0f}, f.ui.make_id("zarv_ftab", t),
                                     Sense::clicks());
    const Rgba colour = t == sel ? zv::kText : (r.hovered ? zv::kSecondary : zv::kDim);
    const Rect label = paint_spaced_text(p, {x + 11.0f, h}, Align2::left_centre(), t == 0 ? "FILTER 1" : "FILTER 2",
                                         9.5f, 1.4f, colour);
    if (t == sel) {
      p.line_segment({label.left, h + 9.0f}, {label.right, h + 9.0f}, Stroke{1.5f, lit ? zv::kAccent : zv::kDim});
    }
    // `sel` was read before the loop, so the rest of this call still draws the old tab and the new
    // one shows on the next call.
    if (r.clicked) f.state.filter_tab = static_cast<std::uint8_t>(t);
  }
  // First row of the selected filter: 86 or 94. Type is r + 1 and the six knobs are r + 2 to r +
  // 7.
  const std::size_t r = 86 + 8 * sel;
  const Rgba Cf = f.on(r) ? zv::kAccent : zv::kDim;
  const float Wt = card.width() > 470.0f ? 92.0f : 74.0f;
  const Rect type{L + 214.0f, h - 11.0f, L + 214.0f + Wt, h + 11.0f};
  zarv_dropdown(f.editor, f.ui, type, f.snapshot, r + 1, zv::kText);
  // Balance and routing appear when more than 150 points are free between the type box and F1 -
  // 10. At that limit the segmented control is 94 wide, and with more room it grows to at most
  // 128. On a narrower card neither is drawn.
  if ((F1 - 10.0f) - type.right > 150.0f) {
    zarv_percent(f.editor, f.ui, {F1 - 52.0f, h - 10.0f, F1 - 10.0f, h + 10.0f}, f.snapshot, kBalanceRow);
    static constexpr std::array<std::string_view, 2> kCells = {"Serial", "Parallel"};
    const std::size_t routing = zarv_unsigned_index(f.param(kRoutingRow));
    const Rect seg{std::max(type.right + 8.0f, F1 - 186.0f), h - 11.0f, F1 - 58.0f, h + 11.0f};
    if (const auto cell = zarv_segmented(f.ui, seg, f.ui.make_id("zarv_routing"), kCells, routing, zv::kAccent)) {
      set_zarv_param(f.editor, kRoutingRow, static_cast<double>(*cell));
    }
  }
  const float K = zarv_filter_knob_size(C);
  const float k = std::round(0.62f * K);
  const Rect graph = zarv_filter_graph_rect(C);
  zarv_filter_section(f, graph, sel, 0);
  const float y = graph.bottom + 6.0f;
  // Cutoff and resonance get half as much width again as the other four, to fit their larger
  // knobs.
  static constexpr std::array<float, 6> kWeights = {1.5f, 1.5f, 1.0f, 1.0f, 1.0f, 1.0f};
  // Label i belongs to row r + 2 + i, so the order must follow the filter's rows.
  static constexpr std::array<std::string_view, 6> kLabels = {"CUTOFF", "RESONANCE", "DRIVE", "KEY", "MORPH", "MIX"};
  for (std::size_t i = 0; i < kLabels.size(); ++i) {
    const float size = i < 2 ? K : k;
    // The last term lowers the small knobs so that all six end at y + K + 1. With K = 50 and k =
    // 31 the centres are y + 26 and y + 35.5, and both sizes end at y + 51.
    const float cy = y + K / 2.0f + 1.0f + (K - size) / 2.0f;
    f.knob(zarv_slot_centre(C.left, C.width(), kWeights, i), cy, size, r + 2 + i, kLabels[i], Cf);
  }
}

void zcards_amp(const ZarvFrame& f, const ZarvSynthLayout& g) {
  Painter& p = f.ui.painter();
  const Rect& card = g.amp;
  const float F2 = g.f2, h = g.header_y, t = card.top;
  const Rect A = paint_section_card(p, card, "03", "AMP", kAmp);
  const std::string level = zarv::format_param_value(kLevelRow, f.param(kLevelRow));
  ZarvLine line;
  line.add(level).add("  \u00b7  soft clip ").add(f.on(kSoftClipRow) ? "on" : "off");
  // The readout ends 6 points left of the CLIP latch, which starts at F2 - 54.
  mono_text(p, {F2 - 60.0f, h}, Align2::right_centre(), line.view(), 9.5f, zv::kDim);
  zarv_latch(f.editor, f.ui, {F2 - 54.0f, t + 5.0f, F2 - 10.0f, t + 23.0f}, f.snapshot, kSoftClipRow, "CLIP",
             zv::kAccent);
  const float K = zarv_amp_knob_size(A);
  const Rect graph = zarv_amp_graph_rect(A);
  // Envelope 0 with `editor` false, so the graph offers no hold handle here.
  zarv_envelope_graph(f, graph, 0, false);
  const float y = graph.bottom + 6.0f;
  struct Knob {
    std::string_view label;
    std::size_t row;
    float weight;
    bool envelope;
  };
  // The first n entries are the ones shown, so a narrow card loses knobs from the end. The four
  // envelope knobs must stay in front, because the divider below is tied to index 4.
  static constexpr std::array<Knob, 7> kKnobs = {{{"ATTACK", kEnvAttack, 1.25f, true},
                                                  {"DECAY", kEnvDecay, 1.25f, true},
                                                  {"SUSTAIN", kEnvSustain, 1.25f, true},
                                                  {"RELEASE", kEnvRelease, 1.25f, true},
                                                  {"LEVEL", kLevelRow, 1.0f, false},
                                                  {"VELOCITY", kVelocityRow, 1.0f, false},
                                                  {"GLIDE", kGlideRow, 1.0f, false}}};
  // n must not exceed 7, the size of both arrays.
  const std::size_t n = zarv_amp_knob_count(A.width());
  std::array<float, 7> weights{};
  for (std::size_t i = 0; i < n; ++i) weights[i] = kKnobs[i].weight;
  // Passing just the weights in use lets the visible knobs share the full width.
  const std::span<const float> used(weights.data(), n);
  for (std::size_t i = 0; i < n; ++i) {
    const float size = kKnobs[i].envelope ? K : 32.0f;
    const float cx = zarv_slot_centre(A.left, A.width(), used, i);
    // Draws the divider at the left edge of the LEVEL slot, half a slot before its centre. The
    // divisor is the sum of the weights: 4 x 1.25 + 3 = 8 for seven knobs, 4 x 1.25 + 1 = 6 for
    // five. With seven knobs on a width of 320, the line is 20 points left of the centre.
    if (i == 4) {
      const float left = cx - A.width() * kKnobs[i].weight / 2.0f / (n == 7 ? 8.0f : 6.0f);
      p.line_segment({left, y + 6.0f}, {left, y + K + 22.0f}, Stroke{1.0f, zv::kStroke});
    }
    // Bottoms are aligned as in the filter card: the 32-point knobs sit lower, so their lower
    // edges meet those of the envelope knobs.
    f.knob(cx, y + K / 2.0f + 1.0f + (K - size) / 2.0f, size, kKnobs[i].row, kKnobs[i].label,
           kKnobs[i].envelope ? kAmp : zv::kSecondary);
  }
}

// Shows the enabled effects in chain order as chips, then up to four mix knobs, then a count of
// the units that are off. Each part is placed from flow.last_y, so the space the chips take
// decides whether the later parts fit.
void zcards_effects(const ZarvFrame& f, const ZarvSynthLayout& g) {
  Painter& p = f.ui.painter();
  const Rect& card = g.fx;
  const float Rr = card.right, t = card.top;
  const std::array<std::uint8_t, zarv::kFxUnitCount> order = zarv_fx_chain_order(f.editor);
  // Holds unit numbers in chain order; `on[i]` indexes FX_UNITS and is not a position in the
  // chain.
  const ZarvUnitList list = enabled_fx_units(order, f.editor);
  const std::span<const std::uint8_t> on = list.view();
  const Rect C = paint_section_card(p, card, "04", "EFFECTS", zv::kAccent);
  const Response rack = zarv_button(f.ui, {Rr - 92.0f, t + 4.0f, Rr - 10.0f, t + 24.0f}, f.ui.make_id("zarv_open_fx"),
                                    "Rack  \u203a", false);
  if (rack.hovered) f.ui.tooltip("Every effect in the rack, its order and controls");
  if (rack.clicked) f.state.view = ZarvView::Fx;
  // With nothing enabled the two hint lines replace the chips, the knobs and the count.
  if (on.empty()) {
    zcards_plain(p, {C.left, C.top + 14.0f}, "Dry: no effects are on.", 11.0f, zv::kSecondary);
    zcards_plain(p, {C.left, C.top + 32.0f}, "Open the rack to add some.", 11.0f, zv::kDim);
    return;
  }
  std::array<float, zarv::kFxUnitCount> widths{};
  for (std::size_t i = 0; i < on.size(); ++i) widths[i] = measure_text(p, zarv::FX_UNITS[on[i]], 11.5f) + 18.0f;
  const ZarvChipFlow flow = zarv_fx_chip_flow(C, std::span<const float>(widths.data(), on.size()));
  for (std::size_t i = 0; i < flow.count; ++i) {
    const Rect& chip = flow.chips[i];
    // The id is built from the unit, not from its place in the row, so a chip keeps its identity
    // when the chain is reordered.
    const Response r = f.ui.interact(chip, f.ui.make_id("zarv_fxc", on[i]), Sense::clicks());
    p.rect_filled(chip, 10.0f, r.hovered ? zv::kBoxHovered : at_alpha(zv::kAccent, 20));
    p.rect_stroke(chip, 10.0f, Stroke{1.0f, at_alpha(zv::kAccent, 102)}, StrokeAlign::Inside);
    TextRun run;
    run.text = zarv::FX_UNITS[on[i]];
    run.size = 11.0f;
    run.colour = zv::kText;
    p.text(chip.center(), Align2::centre_centre(), run);
    if (r.hovered) f.ui.tooltip("Open it in the rack");
    // The unit is stored along with the view change, so the rack knows which effect was chosen.
    if (r.clicked) {
      f.state.fx_open_unit = on[i];
      f.state.view = ZarvView::Fx;
    }
    // Tested against the number of enabled units, so the last chip gets no arrowhead when the flow
    // has placed them all.
    if (i + 1 < on.size()) {
      const float x = chip.right, y = chip.center().y;
      zcards_arrow(p, {x + 4.0f, y - 4.0f}, {x + 8.5f, y}, {x + 4.0f, y + 4.0f}, zv::kDim);
    }
  }
  // Takes the first four enabled units that have a mix row; units without one are skipped and use
  // up no place.
  std::array<std::pair<std::size_t, std::string_view>, 4> items{};
  std::size_t n = 0;
  for (std::size_t i = 0; i < on.size() && n < items.size(); ++i) {
    if (const auto mix = fx_mix_row(on[i])) items[n++] = *mix;
  }
  const float yk = flow.last_y + 20.0f;
  const float a = C.bottom - yk;
  // The knobs need more than 60 points between yk and the card's bottom; with less, the whole MIX
  // group is left out.
  if (n > 0 && a > 60.0f) {
    zcards_caption(p, {C.left, yk + 2.0f}, "MIX");
    // 44 points are reserved for the caption and labels: a = 80 gives a knob of 36, while a = 61
    // would give 17 and is raised to 28.
    const float s = std::clamp(a - 44.0f, 28.0f, 48.0f);
    const float nf = static_cast<float>(n);
    // Knobs sit at most s + 46 apart and the group is centred. With a width of 400, two knobs and
    // s = 36, the step is 82 and the centres lie 41 either side of the middle.
    const float step = std::min(C.width() / nf, s + 46.0f);
    const float mid = (C.left + C.right) / 2.0f;
    for (std::size_t i = 0; i < n; ++i) {
      f.knob(mid - nf * step / 2.0f + (static_cast<float>(i) + 0.5f) * step, yk + 17.0f + s / 2.0f, s, items[i].first,
             items[i].second, zv::kAccent);
    }
  }
  // With mix knobs present, the count is drawn when its card has more than 124 points below the
  // last chip row, which keeps it clear of the knobs.
  if (n == 0 || C.bottom - (flow.last_y + 110.0f) > 14.0f) {
    zcards_plain(p, {C.left, C.bottom - 6.0f}, ZarvLine().add(zarv::kFxUnitCount - on.size()).add(" more in the rack, off").view(),
                 10.5f, zv::kDim);
  }
}

void zcards_modulation(const ZarvFrame& f, const Rect& card) {
  Painter& p = f.ui.painter();
  const Rect Mo = paint_section_card(p, card, "", "MODULATION  \u00b7  DRAG A SOURCE ONTO ANY KNOB", zv::kModBlue);
  const float Rr = card.right, t = card.top;
  const Response r = zarv_button(f.ui, {Rr - 140.0f, t + 4.0f, Rr - 10.0f, t + 24.0f}, f.ui.make_id("zarv_open_mod"),
                                 ZarvLine().add(f.live.row_count).add(" routings  \u203a").view(), false);
  if (r.hovered) f.ui.tooltip("The whole modulation matrix, every envelope and LFO");
  if (r.clicked) f.state.view = ZarvView::Mod;
  // Source numbers in the order they are handed on, which is not numeric: 15 to 18 come before 9,
  // and 12 before 11.
  static constexpr std::array<std::uint8_t, 16> kSources = {2, 3, 4, 5, 6, 7, 8, 15, 16, 17, 18, 9, 10, 12, 11, 14};
  zarv_source_chip(f.ui, f.state, f.live, {Mo.left, Mo.top + 4.0f, Mo.right, Mo.bottom}, kSources);
}

}  // namespace

// Splits Q into four equal columns and centres a knob in each: a width of 400 gives centres at 50,
// 150, 250 and 350 from the left. The column width also goes to zarv_macro_text along with the
// macro's label. Knob i controls row kMacroRow + i.
void zarv_macro_knobs(const ZarvFrame& f, const Rect& Q, float size) {
  const float q = Q.width() / 4.0f;
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string label = zarv_macro_text(zarv::macro_label_of(f.live.rows(), i), i, q);
    f.knob(Q.left + (static_cast<float>(i) + 0.5f) * q, Q.top + size / 2.0f + 2.0f, size, kMacroRow + i, label,
           zv::kCream);
  }
}

// The arrowheads are painted before the cards, so a card would cover an arrowhead wherever the two
// overlapped. One points down at the split, centred over the filter column; the other two point
// right, just past f1 and f2.
void zarv_synth_bands(const ZarvFrame& f, const ZarvSynthLayout& g, const Rect& view) {
  Painter& p = f.ui.painter();
  const Rgba arrow = at_alpha(zv::kAccent, 178);
  const float S = g.split, c = (view.left + g.f1) / 2.0f;
  zcards_arrow(p, {c - 4.0f, S + 3.0f}, {c, S + 7.5f}, {c + 4.0f, S + 3.0f}, arrow);
  for (const float x : {g.f1, g.f2}) zcards_arrow(p, {x + 3.0f, S + 20.0f}, {x + 7.5f, S + 24.0f}, {x + 3.0f, S + 28.0f}, arrow);
  zcards_filter(f, g);
  zcards_amp(f, g);
  zcards_effects(f, g);
  const Rect M = paint_section_card(p, g.macros, "", "MACROS", zv::kCream);
  // The area starts 6 points higher than the card's content. The knob size is the content height
  // less 36, held between 34 and 62: a height of 80 gives 44.
  zarv_macro_knobs(f, {M.left, M.top - 6.0f, M.right, M.bottom}, std::clamp(M.height() - 36.0f, 34.0f, 62.0f));
  zcards_modulation(f, g.mod);
}

}  // namespace brovane
