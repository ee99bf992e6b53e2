#pragma once
// The bus compressor's editor in the classic arrangement: THRESHOLD and MAKE-UP in the
// side columns, the gain-reduction meter above the level history with a draggable
// threshold line, a key row (key strip, sidechain high-pass, and the mix on a narrow
// panel), and the stepped ratio, attack and release choices that write their values.
#include <array>
#include <cstddef>

#include "engine/panel_snapshot.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

inline constexpr Rgba kBusCompAccent = Rgba::hex(0x5b8def);
// The history's window: -48 .. +6 dB.
inline constexpr float kBusFloorDb = -48.0f;
inline constexpr float kBusSpanDb = 54.0f;

inline constexpr std::array<double, 3> kBusRatios = {2.0, 4.0, 10.0};
inline constexpr std::array<double, 6> kBusAttacks = {0.1, 0.3, 1.0, 3.0, 10.0, 30.0};
inline constexpr std::array<double, 4> kBusReleases = {0.1, 0.3, 0.6, 1.2};
inline constexpr std::size_t kBusAutoCell = 4;

// The history box and its plot below the header rule (where the threshold line lives)
// in a panel rectangle; empty when the panel has no room for them.
struct BusCompLayout {
  Rect history;
  Rect plot;
  Rect key_row;
};
BusCompLayout buscomp_layout(const Rect& panel);
// The threshold line's y on the plot.
float buscomp_threshold_y(const Rect& plot, double threshold_db);
// The selected release cell: "Auto" while `auto_release` is on, else the nearest time.
std::size_t buscomp_release_cell(double release_s, double auto_release);

// Draws the panel and applies the user's edits.
void buscomp_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                   const MeterTap* tap);

}  // namespace brovane
