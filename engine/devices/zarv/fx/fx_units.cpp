#include "engine/devices/zarv/fx/fx_rack.hpp"

namespace brovane::zarv {

std::unique_ptr<FxUnit> make_fx_unit(std::size_t unit) {
  switch (unit) {
    default:
      return nullptr;
  }
}

}  // namespace brovane::zarv
