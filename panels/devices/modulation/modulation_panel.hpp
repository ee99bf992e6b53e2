#pragma once
// What the phaser, flanger and tremolo panels share: the frame with its two knob rows,
// the LFO view over two cycles with live markers, the header row with the legend and an
// info text, the graph's well and the rate and sync controls. Each panel hands in its
// picture and knobs and draws its own extras in the areas returned.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/panel_snapshot.hpp"
#include "panels/devices/modulation/lfo_shape_view.hpp"
#include "panels/devices/modulation/rate_sync_control.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/kit/frames.hpp"
#include "panels/kit/text.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

inline constexpr Rgba kModRight = Rgba::hex(0x4fb3c8);

// Division table of the phaser and flanger, and of the tremolo.
inline constexpr BeatChoice kSweepDivisions[] = {
    {0.0, "Free"}, {1.0, "1/4"}, {2.0, "1/2"}, {4.0, "1 bar"}, {8.0, "2 bars"}, {16.0, "4 bars"}};
inline constexpr BeatChoice kTremoloDivisions[] = {
    {0.0, "Free"}, {0.125, "1/32"}, {0.25, "1/16"}, {0.5, "1/8"}, {1.0, "1/4"}, {2.0, "1/2"}};

// A panel's LFO picture: its parameter values (the cache key), axis, sampler and grid.
struct ModGraph {
  std::uint8_t cache_salt = 0;
  std::vector<double> value_key;
  ValueAxis axis;
  LfoSampler sampler;
  GridFormatter grid_text = nullptr;
  std::vector<float> grid;
};
// The parameter values of the ids, read in order.
std::vector<double> mod_value_key(EditorSurface& editor, std::span<const std::string_view> ids);
// The view's inputs for a panel's picture.
LfoViewInputs mod_view_inputs(const ModGraph& graph, const PanelSnapshot& snapshot, const MeterTap* tap, Rgba accent,
                              float pixels_per_point);

struct ModHeader {
  std::string_view title;
  std::span<const TextTag> legend;
  std::string info;
};

struct ModControls {
  std::span<const BeatChoice> table;
  std::span<const ModKnob> row1;
  std::span<const ModKnob> row2;
  float fraction = 0.0f;
};

// The frame and the LFO view; `plot` is the view's plot rectangle.
struct ModPanelStart {
  PanelFrame layout;
  Rect plot;
};
ModPanelStart modulation_panel_start(Ui& ui, const Rect& rect, const PanelSnapshot& snapshot, const MeterTap* tap,
                                     Rgba accent, const ModGraph& graph);
// The header, the well and both knob rows; returns the free area of the second row.
Rect modulation_panel_finish(const FxPanelContext& ctx, Ui& ui, const ModPanelStart& start,
                             const PanelSnapshot& snapshot, Rgba accent, const ModHeader& header,
                             const ModControls& controls);

// The panel's accent, or #6e757f while the snapshot is dimmed.
Rgba modulation_accent(const PanelSnapshot& snapshot, Rgba accent);

}  // namespace brovane
