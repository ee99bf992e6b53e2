#pragma once
// The echo's editor: the echo train of one hit over whole bars at the playing tempo with
// the style and head choices on top, level meters, the ducking shade, beat marks and
// the repeat summary; below it the tempo-sync picker with the TIME, FEEDBACK and MIX
// knobs, and a row of seven smaller knobs.
#include <array>
#include <span>
#include <string>

#include "engine/panel_snapshot.hpp"
#include "panels/devices/space/delay_view.hpp"
#include "panels/devices/space/sorted_unique_values.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/kit/frames.hpp"
#include "panels/panel_table.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

// Tempo-sync chips of the delay (beats, label).
inline constexpr BeatChoice kDelaySyncChoices[] = {{0.0, "Free"}, {0.25, "1/16"}, {0.5, "1/8"},
                                                   {1.0, "1/4"},  {2.0, "1/2"},   {4.0, "Bar"}};
inline constexpr double kDelayLargestSync = 4.0;

// What the panel derives from the echo's values and the tempo.
struct DelayPanelValues {
  std::array<double, kDelayValueCount> values{};
  double tempo_bpm = 120.0;  // at least 20
  double beat_s = 0.5;
  int style = 0;             // 0..4
  double delay_s = 0.35;
  int repeats = 1;           // to fall 60 dB, 1..48
  int bars = 1;              // 1..16
  double window_s = 2.0;
  double decay_s = 0.35;     // to -60 dB
};
DelayPanelValues delay_panel_values(const std::array<double, kDelayValueCount>& values, double tempo_bpm);

// "1/8 · 250 ms" while synced, else "350 ms · ≈ 1/8" (the nearest note name).
std::string delay_time_text(const DelayPanelValues& v);
// "ducking -6 dB" above 0.2 dB of ducking, else "120 BPM · -60 dB after 2.3 s".
std::string delay_status_text(const DelayPanelValues& v, float ducking_db);

// Where the panel puts its graph pieces in the graph rect G.
struct DelayGraphLayout {
  float row_top = 0.0f;  // the style row
  Rect style_row;
  Rect side;             // heads or the bounce switch; empty for the other styles
  Rect area;             // the echo area
  bool compact = false;  // G under 170 points high
};
DelayGraphLayout delay_graph_layout(const Rect& graph, int style);

// The centre of TIME (0), FEEDBACK (1) or MIX (2) in the main row, after the sync picker.
Vec2 delay_main_knob(const PanelFrame& frame, int i);

void delay_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                 const MeterTap* tap);

// Its row in the panel table: the panel with the call's context, snapshot and tap.
void draw_delay_panel(EffectPanelCall& call);

}  // namespace brovane
