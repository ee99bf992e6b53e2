#pragma once
// Zarv's envelope card of the MOD view: tabs for the four envelopes with activity dots, a
// caption of what the shown envelope drives, its draggable graph and its eight knobs.
#include <array>
#include <cstddef>
#include <span>
#include <string_view>

#include "engine/panel_snapshot.hpp"
#include "panels/devices/zarv/mod/zarv_routes.hpp"
#include "panels/devices/zarv/zarv_panel.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// The live values of envelopes 1..4, all 0 when the record is not live.
std::array<float, 4> envelope_live_levels(const ZarvLive& live);
// The destination ids of envelope `envelope`'s rows (0 is envelope 1), in slot order.
ZarvRouteNames envelope_destination_names(std::span<const zarv::ActiveModRow> rows, std::size_t envelope);
// The caption of envelope `envelope` with those names: the amp envelope's fixed text,
// else its routes.
ZarvCaption envelope_caption(const ZarvRouteNames& names, std::size_t envelope);

// The card's geometry in its rect.
struct ZarvEnvelopeEditorLayout {
  Rect content, tabs, graph;
  float knob = 0.0f;
  // Knob i's centre and diameter, i = 0..7.
  Vec2 knob_centre(std::size_t i) const;
  float knob_diameter(std::size_t i) const;
};
ZarvEnvelopeEditorLayout zarv_envelope_editor_layout(const Rect& rect);

void zarv_envelope_editor(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const ZarvLive& live, const Rect& rect,
                          std::string_view track, const PanelSnapshot& snapshot);

}  // namespace brovane
