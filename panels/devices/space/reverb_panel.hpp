#pragma once
// The reverb's editor: the tail's decay for lows and highs over a time axis sized to the
// tail with the algorithm choice on top, the output meter, the tail's ripple and level
// marker, time and level labels and the decay summary; below it the DECAY, PRE-DELAY
// and MIX knobs with the pre-delay sync picker, and a row of nine smaller knobs.
#include <string>

#include "engine/panel_snapshot.hpp"
#include "panels/devices/space/sorted_unique_values.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/kit/frames.hpp"
#include "panels/panel_table.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

// Pre-delay sync chips (beats, label).
inline constexpr BeatChoice kPredelaySyncChoices[] = {
    {0.0, "Free"}, {0.0625, "1/64"}, {0.125, "1/32"}, {0.25, "1/16"}, {0.5, "1/8"}};
inline constexpr double kPredelayLargestSync = 1.0;

// The display values: decays at 250 Hz and 6 kHz and the pre-delay, and the window.
struct ReverbDisplay {
  double lows_s = 1.0;
  double highs_s = 1.0;
  double predelay_s = 0.0;
  double window_s = 1.25;  // nice_value(1.15 x lows + pre-delay)
};
ReverbDisplay reverb_display(double lows_s, double highs_s, double predelay_s);

// The time labels' step for a window: 0.1 s up to 1 s, 0.25 to 2, 0.5 to 4, 1 to 10,
// 5 to 30, 10 to 60, else 20.
double reverb_label_step(double window_s);

// "ducking -4 dB" above 0.3 dB of ducking, else "pre-delay 20 ms".
std::string reverb_status_text(double predelay_s, float ducking_db);

// Where the panel puts its graph pieces in the graph rect G.
struct ReverbGraphLayout {
  Rect algo_row;
  Rect tail;             // the tail area E
  bool compact = false;  // G under 170 points high
};
ReverbGraphLayout reverb_graph_layout(const Rect& graph);

// The spacing of DECAY, PRE-DELAY and MIX in the main row, and the centre of knob i.
float reverb_main_spacing(const PanelFrame& frame);
Vec2 reverb_main_knob(const PanelFrame& frame, int i);

void reverb_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                  const MeterTap* tap);

// Its row in the panel table: the panel with the call's context, snapshot and tap.
void draw_reverb_panel(EffectPanelCall& call);

}  // namespace brovane
