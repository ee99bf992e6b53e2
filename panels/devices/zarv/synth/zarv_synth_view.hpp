#pragma once
// Zarv's SYNTH view: the oscillator, sub and noise cards over the filter, amp and effects
// cards, the macro knobs and the modulation sources. Immediate: every frame reads the
// rows, lays the cards out from the rectangle alone and lets the widgets write.
#include <string_view>

#include "engine/panel_snapshot.hpp"
#include "panels/devices/zarv/zarv_panel.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// What one frame of a Zarv view lends its cards.
struct ZarvFrame {
  EditorSurface& editor;
  Ui& ui;
  ZarvPanelState& state;
  const ZarvLive& live;
  std::string_view track;
  const PanelSnapshot& snapshot;
  // A knob of `row` centred at (cx, cy).
  void knob(float cx, float cy, float size, std::size_t row, std::string_view label, Rgba colour) const;
  double param(std::size_t row) const;
  bool on(std::size_t row) const { return param(row) > 0.5; }
};

void zarv_synth_view(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const ZarvLive& live, const Rect& rect,
                     std::string_view track, const PanelSnapshot& snapshot);

// The four macro knobs across `rect`, each of `size`.
void zarv_macro_knobs(const ZarvFrame& f, const Rect& rect, float size);

// The middle and bottom bands of the view laid out as `g` says.
struct ZarvSynthLayout;
void zarv_synth_bands(const ZarvFrame& f, const ZarvSynthLayout& g, const Rect& view);

}  // namespace brovane
