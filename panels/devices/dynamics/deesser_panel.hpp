#pragma once
// The de-esser's editor: the input and output spectra on a 200 Hz .. 22 kHz axis, the
// compressed band above the split frequency, a split line dragged sideways, the
// sibilance detector against the threshold on a small scale beside it, the
// gain-reduction bar and three knobs. The spectra's smoothing lives in the view state.
#include <cstddef>

#include "engine/panel_snapshot.hpp"
#include "panels/editor_surface.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

inline constexpr Rgba kDeesserAccent = Rgba::hex(0xd98ac0);
inline constexpr double kDeesserLowHz = 200.0;
inline constexpr double kDeesserHighHz = 22000.0;
inline constexpr float kDetectorLowDb = -72.0f;

struct DeesserLayout {
  Rect graph;
  Rect band;
  float knob = 0.0f;
  Rect spectrum;  // S
  Rect gr;        // R
};
DeesserLayout deesser_layout(const Rect& panel);

// x of the split line on the spectrum area.
float deesser_split_x(const Rect& spectrum, double freq_hz);
// Display bins of a spectrum area: clamp(floor(width / 2), 64, 560).
std::size_t deesser_bins(float spectrum_width);
// Height of a detector level on the scale (0 at -72 dB and below, full at 0 dB).
float detector_height(float level_db, float scale_height);

void deesser_panel(EditorSurface& editor, bool live, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                   EditorViewState& view);

}  // namespace brovane
