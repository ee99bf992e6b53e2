#pragma once
// An oscillator table's texts by table index: generator tables, recipe tables, then the
// instrument's custom slots.
#include <cstddef>
#include <string_view>

#include "panels/devices/zarv/zarv_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

std::string_view zarv_table_name(const ZarvPanelState& state, std::size_t index);
std::string_view zarv_table_category(std::size_t index);
std::string_view zarv_table_description(std::size_t index);

// A table box's tooltip (while hovered) and click: the picker opens on oscillator X.
void zarv_table_box_input(Ui& ui, ZarvPanelState& state, const Response& r, std::size_t table, std::size_t osc);

}  // namespace brovane
