#pragma once
// Glorn's panel controls (knob, segmented choice, tabs, lamps, one-shot writes) and the
// OSCILLATORS section. Parameters are read through the editor and written through the
// toolkit; nothing here sends commands.
#include <optional>
#include <span>
#include <string_view>

#include "engine/panel_snapshot.hpp"
#include "panels/devices/glorn/glorn_look.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// The three colours of a selected segment for an accent.
struct GlornSegmentColours {
  Rgba fill;
  Rgba outline;
  Rgba text;
};
GlornSegmentColours glorn_segment_colours(Rgba accent);

// Writes one parameter as one complete change; a value that is not finite is not sent.
void glorn_write_param(EditorSurface& editor, std::string_view id, double value);

// A knob bound to a row of Glorn's table; `marker` is a knob position shown as the live
// dot. Nothing is drawn for an id without a row.
void glorn_knob(EditorSurface& editor, Ui& ui, float x, float y, float size, const PanelSnapshot& snapshot,
                std::string_view id, std::string_view label, Rgba accent, std::optional<float> marker = std::nullopt);

// A segmented choice bound to a choice parameter (segment i stands for value i).
void glorn_segmented(EditorSurface& editor, Ui& ui, const Rect& r, const PanelSnapshot& snapshot, std::string_view id,
                     std::span<const std::string_view> labels, Rgba accent);

// Unbound segments in amber; the index clicked this frame when it is not the selected one.
std::optional<std::size_t> glorn_tabs(Ui& ui, const Rect& r, std::string_view word,
                                      std::span<const std::string_view> labels, std::size_t selected);

// A lamp bound to a switch parameter (on above 0.5).
void glorn_lamp_switch(EditorSurface& editor, Ui& ui, const Rect& r, const PanelSnapshot& snapshot,
                       std::string_view id, std::string_view label, Rgba accent);

// An unbound lamp; the caller reads the response.
Response glorn_lamp_button(Ui& ui, const Rect& r, std::string_view word, std::string_view label, bool lit,
                           Rgba accent);

// The OSCILLATORS section.
void glorn_osc_section(EditorSurface& editor, Ui& ui, const Rect& r, const PanelSnapshot& snapshot,
                       const GlornLive& live);

// Oscillator N's colour (1 orange, 2 amber, 3 red).
Rgba glorn_osc_colour(int n);

}  // namespace brovane
