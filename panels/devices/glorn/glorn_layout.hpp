#pragma once
// The full layout of Glorn's panel: a top row of CONTROL, OSCILLATORS, MIXER, LADDER
// FILTER and OUTPUT, and a lower row of ENVELOPES, MODULATION (not in WIDE focus) and
// the pattern section. CONTROL, MIXER, OUTPUT and MODULATION are drawn here.
#include <optional>

#include "engine/panel_snapshot.hpp"
#include "panels/devices/glorn/glorn_look.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct GlornFullLayout {
  Rect control, oscillators, mixer, filter, output;
  Rect envelopes;
  std::optional<Rect> modulation;  // none in WIDE focus
  Rect pattern;
};
GlornFullLayout glorn_full_layout(const Rect& body, bool wide_focus);

void glorn_control_section(EditorSurface& editor, Ui& ui, const Rect& body, const PanelSnapshot& snapshot,
                           GlornPanelState& state, const GlornLive& live);

// The single sections, for the layout and for tests.
void glorn_control_column(EditorSurface& editor, Ui& ui, const Rect& r, const PanelSnapshot& snapshot);
void glorn_mixer_section(EditorSurface& editor, Ui& ui, const Rect& r, const PanelSnapshot& snapshot);
void glorn_output_section(EditorSurface& editor, Ui& ui, const Rect& r, const PanelSnapshot& snapshot,
                          const GlornLive& live);
void glorn_mod_section(EditorSurface& editor, Ui& ui, const Rect& r, const PanelSnapshot& snapshot,
                       const GlornLive& live);

// Glorn's choice parameters as an index: rounded, negative values 0.
std::size_t glorn_choice_index(double v);

}  // namespace brovane
