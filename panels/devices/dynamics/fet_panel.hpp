#pragma once
// The FET compressor's editor in the classic arrangement: INPUT and OUTPUT in the side
// columns, the gain-reduction meter above the level history, and a knob row with the
// stepped ratio choice (and all ratios at once), ATTACK, RELEASE, MIX and the box of
// the harmonic colour it adds.
#include <array>

#include "engine/panel_snapshot.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

inline constexpr Rgba kFetAccent = Rgba::hex(0xe3a545);
inline constexpr std::array<double, 4> kFetRatios = {4.0, 8.0, 12.0, 20.0};

// The selected cell of the ratio choice: 4 ("ALL") while `all` is on, else the ratio
// nearest to `ratio` on a logarithmic scale.
std::size_t fet_ratio_cell(double ratio, double all);
// The colour box's fill: #e3a545 at 0 to #e06a4a at 1 (v held to 0..1, NaN as 0).
Rgba fet_colour_fill(float v);
// The colour box's word: "clean", "warm", "gritty", "crushed"; "rises with GR" when not lit.
const char* fet_colour_word(float v, bool lit);

// Draws the panel and applies the user's edits. `live` false: no live readouts.
void fet_panel(EditorSurface& editor, bool live, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
               const MeterTap* tap);

}  // namespace brovane
