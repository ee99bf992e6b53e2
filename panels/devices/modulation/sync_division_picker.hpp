#pragma once
// The note division and feel chips of a tempo-synced length: a row of divisions (the
// first of which may be the free-running entry, value 0) over a row of feels (straight,
// dotted, triplet), bound to a "sync" parameter in beats.
#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include "engine/panel_snapshot.hpp"
#include "panels/devices/space/sorted_unique_values.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {


inline constexpr std::array<double, 3> kFeelFactors = {1.0, 1.5, 2.0 / 3.0};
inline constexpr std::array<std::string_view, 3> kFeelLabels = {"Straight", "Dotted", "Triplet"};
inline constexpr double kSyncMatch = 0.004;  // beats

// The division and feel a sync value reads as: at or below 0 the first entry and no
// feel; else the first entry above 0 whose value times a feel (tested in the feel order
// for each entry) lies within 0.004 beats; else nothing.
struct SyncChoice {
  std::optional<std::size_t> division;
  std::optional<std::size_t> feel;
};
SyncChoice recognise_sync(std::span<const BeatChoice> table, double sync);

// What the free entry writes besides sync 0.
struct FreeRateWrite {
  std::string_view id;
  double value = 0.0;
};

// The rows' rectangles in `rect`: each min((height - 6) / 2, 20) high, 5 apart.
struct PickerRows {
  Rect divisions;
  Rect feels;
};
PickerRows sync_picker_rows(const Rect& rect);

// Draws both rows and writes a picked division or feel as one change each: a division
// at or below 0 writes the sync 0 with the free rate (in one edit), any other its value
// times the recognised feel, or the plain value when that passes `largest`; a feel is
// taken only while a division above 0 is recognised and only up to `largest`.
void sync_division_picker(EditorSurface& editor, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                          std::string_view sync_id, std::span<const BeatChoice> table, double largest,
                          Rgba accent, std::optional<FreeRateWrite> free_rate);

}  // namespace brovane
