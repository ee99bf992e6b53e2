#pragma once
// The tube EQ's editor: the response of its four sections (rebuilt from the parameters
// at the instance's rate) split into the low and high parts over the processed
// signal's spectrum, four handles on the total that set the gains, the low-section tag
// and the tube reading, and a two-row knob strip.
#include "engine/devices/colour/tubeeq/tubeeq_settings.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/devices/colour/colour_curves.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

inline constexpr Rgba kTubeEqLow = Rgba::hex(0xe3a545);
inline constexpr Rgba kTubeEqHigh = Rgba::hex(0x4fb3c8);

// The gain half-range: 6 dB while the largest gain is at most 4.5, 12 up to 10, else 18.
float tube_eq_range(double low_boost, double low_atten, double high_boost, double high_atten);

// The response graph of a panel rectangle at a rate with the editor's parameters.
struct TubeEqView {
  Rect graph;  // G
  Rect plot;   // P
  TubeEqGraph response;
};
TubeEqView tube_eq_view(const Rect& panel, const TubeEqSettings& settings, double sample_rate);
// The settings the editor's parameters give (non-finite values as 0).
TubeEqSettings tube_eq_panel_settings(const EditorSurface& editor);

void tube_eq_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                   EditorViewState& view);

}  // namespace brovane
