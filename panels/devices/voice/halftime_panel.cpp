/*
 * Lays out the half-time editor and passes one frame's data to its parts. halftime_panel reads the
 * parameters and the meter tap once into a HalftimeGraphView, from which the graph, pattern cells
 * and side card take the same mode, lengths and live state. bottom_card adds the switch and knobs,
 * and those controls write through the editor themselves. Nothing is kept here between frames.
 */
#include "panels/devices/voice/halftime_panel.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "panels/devices/voice/halftime_graph.hpp"
#include "panels/devices/voice/halftime_side.hpp"
#include "panels/devices/voice/vocal_card.hpp"
#include "panels/devices/voice/vocal_knobs.hpp"
#include "panels/devices/voice/vocal_note_length.hpp"
#include "panels/devices/voice/vocal_section_header.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/param_knob.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

namespace {

constexpr Rgba kDisabled = Rgba::hex(0x4a4f57);

void bottom_card(EditorSurface& editor, Ui& ui, const VocalCardLayout& card, const PanelSnapshot& snapshot,
                 bool sliced, Rgba accent) {
  const Rect& b = card.bottom;
  if (b.is_empty()) return;
  const float d = card.knob_diameter;
  const float ym = b.top + 8.0f + d / 2.0f;
  const float toggle_right = b.left + 10.0f + (card.wide ? 80.0f : 64.0f);
  param_toggle(editor, ui, {b.left + 10.0f, ym - 10.0f, toggle_right, ym + 12.0f}, "active", "ON", accent);
  // The knobs start 8 past the switch, held to 26% to 40% of the card. On a wide layout with a
  // card 300 across, the switch ends at 90, so they start at 98 and each gets 50.5; at 600 across,
  // the 26% limit moves the start to 156.
  const float f = std::clamp((toggle_right + 8.0f - b.left) / b.width(), 0.26f, 0.4f);
  const float xa = b.left + f * b.width();
  const float q = (1.0f - f) * b.width() / 4.0f;
  const float y = ym + 2.0f;
  auto x = [&](int i) { return xa + (static_cast<float>(i) + 0.5f) * q; };
  vocal_knob(editor, ui, x(0), y, d, snapshot, "length_beats", "WINDOW", kHalftimeWindowSteps, accent);
  if (sliced) {
    vocal_knob(editor, ui, x(1), y, d, snapshot, "slice_beats", "SLICE", kHalftimeSliceSteps, accent);
  } else {
    Painter& p = ui.painter();
    paint_knob(p, x(1), y, d, 0.0f, 0.0f, kDisabled, false);
    label_at(p, x(1), y + d / 2.0f + 9.0f, Align2::centre_centre(), "SLICE", kDisabled);
    mono_text(p, {x(1), y + d / 2.0f + 22.0f}, Align2::centre_centre(), "\u2014", 9.5f, kDisabled);
  }
  param_knob(editor, ui, x(2), y, d, "mix", "MIX", accent);
  param_knob(editor, ui, x(3), y, d, "smooth_ms", "SMOOTH", accent);
  label_at(ui.painter(), b.left + 10.0f, b.bottom - 10.0f, Align2::left_centre(), "ON THE BEAT \u00b7 NO LATENCY",
           fx_colour::kCaption);
}

}  // namespace

void halftime_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                    const MeterTap* tap) {
  if (rect.is_empty() || ctx.ctx == nullptr) return;
  EditorSurface& editor = *ctx.ctx;
  Painter& p = ui.painter();
  const Rgba accent = snapshot.dimmed ? fx_colour::kCaption : kHalftimeAccent;
  const VocalCardLayout card = vocal_card(p, rect, kHalftimeSideWidth);
  const double length = editor.get_param("length_beats");
  const std::string window_text = note_length_label(length);
  const std::string slice_text = note_length_label(editor.get_param("slice_beats"));

  HalftimeGraphView v;
  v.mode = halftime_mode(editor.get_param("mode"));
  v.slice = halftime_slice_fraction(editor.get_param("slice_beats"), length);
  // Only a view of window_text, which therefore has to stay alive and unchanged until the drawing
  // below is done.
  v.length_text = window_text;
  v.live = ctx.live;
  v.readouts = halftime_readouts(tap);
  v.tap = tap;
  v.accent = accent;
  const bool sliced = v.mode == HalftimeMode::Stutter || v.mode == HalftimeMode::Reverse;

  const Rect& m = card.graph;
  // Of the 38 kept free, halftime_pattern_strip uses 8 as a gap, leaving cells 30 high.
  const Rect g{m.left, m.top, m.right, m.bottom - 38.0f};
  if (!m.is_empty() && !g.is_empty()) {
    halftime_graph(ui, g, snapshot, v);
    // The table is indexed by the enum's value, so its rows must keep the order of HalftimeMode.
    const HalftimeModeText& text = kHalftimeModes[static_cast<std::size_t>(v.mode)];
    const std::array<TextTag, 1> tags = {{{"READS FROM", accent}}};
    vocal_section_header(p, g, text.description, text.button, tags);
    // Painted after the graph and header so that it lies over their edges.
    paint_well(p, g);
    halftime_pattern_strip(editor, ui, m, g, snapshot, v);
  }
  // Outside the size check above: the side and bottom cards are still drawn when the graph has no
  // room.
  halftime_side(editor, ui, card.side, snapshot, {v.mode, window_text, slice_text, v.live, v.readouts.acting(), accent});
  bottom_card(editor, ui, card, snapshot, sliced, accent);
}

}  // namespace brovane
