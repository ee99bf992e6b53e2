#pragma once
// The stereo imager's editor: a vectorscope of the newest output samples (mid up, left
// and right on the diagonals) with a scale that follows loud peaks at once and relaxes
// slowly; the correlation bar and number, the side level against mid (or the width
// setting), a half-circle width gauge, the bass-mono bar and three knobs. The scope
// scale is its only memory, kept in the view state.
#include <cstddef>

#include "panels/editor_surface.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

inline constexpr Rgba kImagerAccent = Rgba::hex(0x4fb3c8);
inline constexpr std::size_t kScopePairs = 1536;
inline constexpr std::size_t kScopeScaleSlot = 0;  // EditorViewState::display slot
inline constexpr float kScopeRelease = 0.05f;

struct ImagerLayout {
  Rect graph;
  Rect band;
  float knob = 0.0f;
  Rect scope;     // B
  Rect readouts;  // Q
  Vec2 centre;    // of the scope
  float radius = 0.0f;  // may be 0 or less: no scope then
};
ImagerLayout imager_layout(const Rect& panel);

// The scale after one frame with dots: a louder peak at once, else 5 % of the gap; a
// non-finite scale starts again from the peak.
float scope_scale_step(float scale, float peak);

// Where a sample pair lands on the scope at scale factor k = R / (1.5 max(m, 0.001)).
Vec2 scope_point(Vec2 centre, float k, float left, float right);

void imager_panel(EditorSurface& editor, bool live, Ui& ui, const Rect& rect, bool grey, EditorViewState& view);

}  // namespace brovane
