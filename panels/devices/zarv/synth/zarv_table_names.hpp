#pragma once
// An oscillator table's texts by table index: generator tables, recipe tables, then the
// instrument's custom slots.
#include <cstddef>
#include <string>
#include <string_view>

#include "panels/devices/zarv/zarv_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

std::string_view zarv_table_name(const ZarvPanelState& state, std::size_t index);
std::string_view zarv_table_category(std::size_t index);
std::string_view zarv_table_description(std::size_t index);

// A custom table's preview key: its name, ":", its frame count, ":", the length of its data
// text, ":" and a 64-bit hash of its partial count and data in hex, so a replaced table of
// the same name, count and length gets a preview of its own.
std::string zarv_user_table_key(const zarv::UserTable& table);
// The preview frames of table `index`: a built-in table's from the catalogue, a custom
// table's decoded once per key into the panel's cache (at most 13 held); an empty or
// missing custom slot previews table 0. Never null.
zarv::WavetablePreviewPtr zarv_table_preview(ZarvPanelState& state, std::size_t index);

// A table box's tooltip (while hovered) and click: the picker opens on oscillator X.
void zarv_table_box_input(Ui& ui, ZarvPanelState& state, const Response& r, std::size_t table, std::size_t osc);

}  // namespace brovane
