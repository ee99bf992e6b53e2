#pragma once
// The effect rack as the SYNTH and FX views read it: the units in chain order and those
// switched on.
#include <array>
#include <cstdint>
#include <span>

#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/devices/zarv/synth/zarv_synth_layout.hpp"
#include "panels/editor_surface.hpp"

namespace brovane {

using ZarvFxOrder = std::array<std::uint8_t, zarv::kFxUnitCount>;
// The 17 units in chain order from their `_pos` rows: by position, ties by unit index.
ZarvFxOrder zarv_fx_chain_order(EditorSurface& editor);
// The units of `order` whose on row is above 0.5, in order.
ZarvUnitList enabled_fx_units(std::span<const std::uint8_t> order, EditorSurface& editor);

}  // namespace brovane
