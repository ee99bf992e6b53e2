#pragma once
// A contact sheet of all 56 icons for people to look at: each at 12, 20 and 30 px with
// its number and name, in rows of eight.
#include "panels/ui/ui.hpp"

namespace brovane {

void draw_icon_sheet(Ui& ui, const Rect& r);

}  // namespace brovane
