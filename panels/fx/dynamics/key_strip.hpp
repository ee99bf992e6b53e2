#pragma once
// The one-line "KEY" row of the dynamics panels that listen to a sidechain key: whether
// a key source is connected and the switch to the host's sidechain input; the extended
// form (the compressor's) adds the reduction range, key listen and the key high-pass.
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

inline constexpr Rgba kKeyColour = Rgba::hex(0xa98be6);

// Draws the row in `r` and applies its edits.
void sidechain_key_strip(EditorSurface& editor, Ui& ui, const Rect& r, bool has_source, bool extended);

}  // namespace brovane
