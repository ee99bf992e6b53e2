#pragma once
// The bound widgets in one picture, for people to look at: knobs of the device's first
// parameters, switches, a segmented row, a dropdown, buttons and chips, the spectrum
// and a sample curve of the meter tap, the drawn device marks and a link.
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

void draw_widget_sample(EditorSurface& editor, Ui& ui, const Rect& r);

}  // namespace brovane
