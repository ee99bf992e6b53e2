#include "engine/devices/zarv/fx/fx_rack.hpp"

#include "engine/devices/zarv/fx/dist_unit.hpp"

namespace brovane::zarv {

std::unique_ptr<FxUnit> make_fx_unit(std::size_t unit) {
  switch (unit) {
    case 0:
      return std::make_unique<DistUnit>();
    default:
      return nullptr;
  }
}

}  // namespace brovane::zarv
