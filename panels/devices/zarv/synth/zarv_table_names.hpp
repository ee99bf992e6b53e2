#pragma once
// An oscillator table's texts by table index: generator tables, recipe tables, then the
// instrument's custom slots.
#include <cstddef>
#include <string_view>

#include "panels/devices/zarv/zarv_panel.hpp"

namespace brovane {

std::string_view zarv_table_name(const ZarvPanelState& state, std::size_t index);
std::string_view zarv_table_category(std::size_t index);
std::string_view zarv_table_description(std::size_t index);

}  // namespace brovane
