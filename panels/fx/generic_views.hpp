#pragma once
// The pictures under the generic panel's controls: what the effect does to the sound,
// drawn from its parameters and, while live, marks from its meter readouts. Each view is
// a pure function of the frame; it keeps nothing and writes no parameters.
#include <string_view>

#include "panels/ui/painter.hpp"

namespace brovane {

struct FxPanelContext;
struct MeterTap;

struct GenericViewFrame {
  Rect view;  // V
  Rect plot;  // P: V shrunk by 14 px left and right and 22 px top and bottom
  Rgba accent;
  bool live = false;
};

// True for the ids that have a view in this build.
bool has_generic_view(std::string_view plugin_id);

// Draws the view of the id with `p` (clipped to the view); other ids draw nothing.
void draw_generic_view(const FxPanelContext& ctx, Painter& p, std::string_view plugin_id,
                       const GenericViewFrame& frame, const MeterTap* tap);

}  // namespace brovane
