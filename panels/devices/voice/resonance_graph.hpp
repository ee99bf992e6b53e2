#pragma once
// The resonance suppressor's graph: the input and output spectra on a 20 Hz..20 kHz log
// axis, the cut applied per band hanging from the top of the plot, the depth limit over
// the focus band, and the focus band's two draggable edges.
#include <cstddef>

#include "engine/panel_snapshot.hpp"
#include "panels/editor_surface.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

inline constexpr Rgba kResonanceCut = Rgba::hex(0xe06a4a);
inline constexpr Rgba kResonanceAccent = Rgba::hex(0xe3a545);
inline constexpr Rgba kResonanceIn = Rgba::hex(0x6f7886);
inline constexpr Rgba kResonanceOut = Rgba::hex(0x4fb3c8);

// The plot inside a graph rectangle: below the 21-point header row.
Rect resonance_plot_rect(const Rect& graph);
// x of a frequency on the plot: left + ln(max(f, 1) / 20) / ln(1000) x width.
float resonance_plot_x(const Rect& plot, double hz);
// Spectrum points for a plot width: clamp(floor(w / 2), 64, 560).
std::size_t resonance_spectrum_points(float width);
// Points per dB of the cut display: 0.42 of the plot height over max(max(depth, 6) x 1.25, 1).
float resonance_cut_scale(float plot_height, double depth_db);

// The graph's background, header rule and contents (everything but the header texts and
// the outline); returns the cut now in dB. The band cuts are kept in the toolkit's
// widget memory, the spectra in the view state.
float resonance_graph(EditorSurface& editor, Ui& ui, const Rect& graph, const PanelSnapshot& snapshot,
                      EditorViewState& view, const MeterTap* tap);

}  // namespace brovane
