#pragma once
// The vocal rider's editor: the input and output level history over a -66..0 dB grid
// with the ride gain in a lane below, TARGET and GATE lines dragged in the graph, the
// target knob with the riding state, ride readout and meter beside it, and the rider's
// other controls along the bottom.
#include <array>
#include <span>
#include <string_view>
#include <vector>

#include "engine/panel_snapshot.hpp"
#include "panels/devices/voice/vocal_card.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;
struct EffectPanelCall;

inline constexpr Rgba kRiderAccent = Rgba::hex(0xe3a545);
inline constexpr Rgba kRiderRide = Rgba::hex(0x58b98a);
inline constexpr Rgba kRiderIn = Rgba::hex(0x6f7886);
inline constexpr Rgba kRiderOut = Rgba::hex(0x4fb3c8);
inline constexpr float kRiderSideWidth = 170.0f;
inline constexpr float kRiderFloorDb = -66.0f;

struct RiderLayout {
  VocalCardLayout card;
  Rect levels;  // the level area, -66 dB at its bottom, 0 dB at its top
  Rect lane;    // the ride lane
  std::size_t history = 0;  // values a lane: 480 wide, 300 narrow
};

// The layout of a panel rect. The ride lane takes max(40, 0.34 x the room below the
// header) but never more than half of it, so the level area keeps its height.
RiderLayout rider_layout(const Rect& panel);

// The y of a level in the level area (held to it; a value that is not finite reads 0 dB).
float rider_level_y(const Rect& levels, double db);

// The lane's scale: max(range_db, 3) x 1.15 dB from the centre to 0.46 of its height.
float rider_lane_scale(double range_db);

// The three lane histories and the points made from them, kept in the ui's memory
// between frames (under "rider_scr" and the scope) so steady frames reuse them.
struct RiderHistory {
  std::array<std::vector<float>, 3> lanes;
  std::vector<Vec2> in, out, ride, centre;
};
RiderHistory& rider_history(Ui& ui, std::string_view scope);

void rider_panel(EditorSurface& editor, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot, const MeterTap* tap);

// The dispatcher's entry.
void draw_rider_panel(EffectPanelCall& call);

}  // namespace brovane
