/*
 * Draws the resonance suppressor's panel for one frame: the card is split into graph, side column
 * and bottom strip, which are filled from the editor's parameters, the snapshot and the view's
 * meter tap. The graph goes first because the cut it returns is what the side readout prints.
 * Without a usable rect or an editor nothing is drawn.
 */
#include "panels/devices/voice/resonance_panel.hpp"

#include <algorithm>
#include <array>

#include "panels/devices/voice/resonance_controls.hpp"
#include "panels/devices/voice/resonance_graph.hpp"
#include "panels/devices/voice/vocal_card.hpp"
#include "panels/devices/voice/vocal_knobs.hpp"
#include "panels/devices/voice/vocal_section_header.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/fx/knob_formatters.hpp"
#include "panels/kit/text.hpp"

namespace brovane {

void resonance_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                     EditorViewState& view) {
  if (rect.is_empty() || ctx.ctx == nullptr) return;
  EditorSurface& editor = *ctx.ctx;
  Painter& p = ui.painter();
  const Rgba cut_colour = snapshot.dimmed ? fx_colour::kCaption : kResonanceCut;
  const MeterTap* tap = view.meter_tap.get();
  const VocalCardLayout card = vocal_card(p, rect, kResonanceSideWidth);

  const Rect& g = card.graph;
  // Called outside the emptiness test because the side column needs the returned cut even when
  // there is no graph.
  const float cut_now = resonance_graph(editor, ui, g, snapshot, view, tap);
  if (!g.is_empty()) {
    const bool delta = editor.get_param("delta") > 0.5;
    const std::array<TextTag, 3> tags = {{{"IN", kResonanceIn}, {"OUT", kResonanceOut}, {"CUT", cut_colour}}};
    vocal_section_header(p, g, delta ? "SPECTRUM \u00b7 LISTENING TO WHAT IS REMOVED" : "SPECTRUM \u00b7 WHAT IS CUT",
                         delta ? "DELTA" : "SPECTRUM", tags);
    paint_well(p, g);
  }

  const Rect& s = card.side;
  if (!s.is_empty()) {
    // In a side column 200 px high the knob gets 200 - 54 - 60 = 86 px unless the card's hero size
    // is smaller; 36 px is the floor.
    const float size = std::max(36.0f, std::min(card.hero_size, s.bottom - 54.0f - s.top - 60.0f));
    vocal_hero_knob(editor, ui, {s.left, s.top, s.right, s.bottom - 54.0f}, size, snapshot, "depth_db", "DEPTH",
                    cut_colour, tenth_db_text);
    resonance_cut_readout(p, s, cut_now, editor.get_param("depth_db"), snapshot);
  }
  const double rate = ctx.musical ? ctx.musical->sample_rate : 48000.0;
  resonance_bottom_strip(editor, ui, card.bottom, card.knob_diameter, card.wide, snapshot, rate);
}

}  // namespace brovane
