#pragma once
// The two knob rows of the modulation panels: the TEMPO SYNC picker with a RATE knob
// that steps through note values while synced and turns a frequency while free, the
// first row's large knobs beside them and the second row's small knobs from a fraction
// of its width on.
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "engine/panel_snapshot.hpp"
#include "panels/devices/modulation/space_knob.hpp"
#include "panels/devices/modulation/sync_division_picker.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/kit/frames.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct ModKnob {
  std::string_view id;
  std::string_view label;
  KnobMapping mapping = KnobMapping::Linear;
  std::string (*text)(double value) = nullptr;
};

inline constexpr double kLargestSync = 16.0;  // beats
inline constexpr double kFreeRateMin = 0.02;  // Hz

// The LFO rate in Hz: synced (sync above 0), the tempo at the song position over 60 and
// the sync; else rate_hz.
double effective_rate_hz(EditorSurface& editor, const FxContext* musical, double position_s);

// The picker's rectangle in the first row.
Rect rate_picker_rect(const PanelFrame& layout);

// Draws both rows and returns the area the second row leaves before its knobs,
// (row2.left + 10, row2.top + 6) to (Y - 6, row2.bottom - 6) with Y = row2.left +
// fraction x its width.
Rect rate_sync_control(const FxPanelContext& ctx, Ui& ui, const PanelFrame& layout, const PanelSnapshot& snapshot,
                       Rgba accent, std::span<const BeatChoice> table, std::span<const ModKnob> row1,
                       std::span<const ModKnob> row2, float fraction);

}  // namespace brovane
