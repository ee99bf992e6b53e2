#pragma once
// Zarv's knob: a vertical drag over the row's knob scale, the patch's modulation of the
// row as a ring outside the knob with a dot at the live modulated position, a drop
// target for a source dragged from the chips, and a context menu that lists and removes
// the row's modulations. Arcs come from one table of directions built once, so a frame
// computes no sine or cosine.
#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/panel_snapshot.hpp"
#include "panels/devices/zarv/zarv_panel.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// The row's modulation: offsets in the engine's unit scale and the live offset.
struct ModulationSummary {
  bool present = false;
  float low = 0.0f;
  float high = 0.0f;
  Rgba colour{};
  float live = 0.0f;
};
ModulationSummary knob_modulation_summary(const ZarvLive& live, std::size_t row);

// The knob angle of a position 0..1: 135 degrees at 0, clockwise to 405 at 1.
float zarv_knob_angle(float position);
// The points of an arc of radius `radius` from position p0 to p1 in `steps` equal steps
// (steps + 1 points) into `out`, which holds at least steps + 1; returns the count.
std::size_t zarv_arc_points(Vec2 centre, float radius, float p0, float p1, std::size_t steps, std::span<Vec2> out);
// Steps of an arc between two positions: one per 0.07 radians, at least 2.
std::size_t zarv_arc_steps(float p0, float p1);

void paint_zarv_knob(Painter& p, float cx, float cy, float diameter, float value_pos, float origin_pos, bool active,
                     Rgba accent);

// "lfo1 +0.5" texts, one per modulation aimed at the row, in row order.
std::vector<std::string> mod_source_entries(std::span<const zarv::ActiveModRow> rows, std::size_t row);

// The context menu's body; sets `remove` to a source whose row to remove, or `reset`.
void zarv_knob_menu(Menu& menu, const ZarvLive& live, std::size_t row, std::string_view row_name, std::size_t& remove,
                    bool& reset);

// Draws the knob of `row` at (cx, cy); returns the shown value (0 for a row the device
// does not hold, which draws nothing).
double zarv_knob(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const ZarvLive& live, float cx, float cy,
                 float diameter, std::string_view track, const PanelSnapshot& snapshot, std::size_t row,
                 std::string_view label, Rgba accent);

// Sends one "synth_patch" with a single "mods" entry.
void send_zarv_mod(EditorSurface& editor, std::string_view track, std::size_t source, std::string_view to,
                   double amount);

}  // namespace brovane
