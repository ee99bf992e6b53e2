#pragma once
// The wavetable picker: the 163 tables of one oscillator in category columns, the chosen
// one marked, a preview pane of the hovered (else chosen) table, and a click that sets the
// oscillator's table and switches it on.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "panels/devices/zarv/zarv_panel.hpp"

namespace brovane {

inline constexpr std::size_t kPickerCategoryCount = 13;
inline constexpr std::array<std::string_view, kPickerCategoryCount> PICKER_CATEGORIES = {
    "analog", "sync", "digital", "spectral", "evolving", "vocal", "fm",
    "growl",  "metallic", "organ", "noise", "chiptune", "user"};

// The table indices of category k in index order; "user" always holds the three custom slots.
std::span<const std::uint16_t> zarv_picker_tables(std::size_t category);
// The grid's content height with `columns` categories a row.
float zarv_picker_content_height(std::size_t columns);

// One frame of the picker for oscillator `osc` (0..2) in the view rect.
void zarv_wavetable_picker(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const Rect& rect, std::size_t osc);

}  // namespace brovane
