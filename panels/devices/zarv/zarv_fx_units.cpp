/*
 * Reads each effect unit's position and on switch from the parameters and hands them to the shared
 * ordering and filtering functions.
 */
#include "panels/devices/zarv/zarv_fx_units.hpp"

#include "panels/devices/zarv/zarv_widgets.hpp"

namespace brovane {

ZarvFxOrder zarv_fx_chain_order(EditorSurface& editor) {
  std::array<double, zarv::kFxUnitCount> positions{};
  for (std::size_t u = 0; u < positions.size(); ++u) {
    // A unit's block of rows starts with its on switch, at the bound itself; the position is the
    // row after it.
    positions[u] = get_zarv_param(editor, zarv::kFxFirstRow + zarv::kFxUnitBounds[u] + 1);
  }
  return zarv::fx_order_of_positions(positions);
}

ZarvUnitList enabled_fx_units(std::span<const std::uint8_t> order, EditorSurface& editor) {
  std::array<bool, zarv::kFxUnitCount> on{};
  for (std::size_t u = 0; u < on.size(); ++u) {
    on[u] = get_zarv_param(editor, zarv::kFxFirstRow + zarv::kFxUnitBounds[u]) > 0.5;
  }
  return zarv_enabled_units(order, on);
}

}  // namespace brovane
