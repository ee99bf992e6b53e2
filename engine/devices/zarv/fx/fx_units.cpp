/*
 * Turns a unit's index into a newly built effect behind the FxUnit interface, so callers need not
 * know the concrete classes.
 */
#include "engine/devices/zarv/fx/fx_rack.hpp"

#include "engine/devices/zarv/fx/dist_unit.hpp"
#include "engine/devices/zarv/fx/dynamics_units.hpp"
#include "engine/devices/zarv/fx/mod_units.hpp"
#include "engine/devices/zarv/fx/pitch_units.hpp"
#include "engine/devices/zarv/fx/rhythm_units.hpp"
#include "engine/devices/zarv/fx/shimmer_unit.hpp"
#include "engine/devices/zarv/fx/time_units.hpp"
#include "engine/devices/zarv/fx/tone_units.hpp"

namespace brovane::zarv {

// The caller owns the result and has to call set_sample_rate before process: ChorusUnit,
// DimensionUnit and ResonatorUnit size their delay memory there, and return with the audio
// unchanged while it is empty.
std::unique_ptr<FxUnit> make_fx_unit(std::size_t unit) {
  switch (unit) {
    case 0:
      return std::make_unique<DistUnit>();
    case 1:
      return std::make_unique<FilterUnit>();
    case 2:
      // Two voices half a cycle apart, averaged on each side; index 4 builds the same class with a
      // single voice.
      return std::make_unique<ChorusUnit>(2);
    case 3:
      return std::make_unique<PhaserUnit>();
    case 4:
      return std::make_unique<ChorusUnit>(1);
    case 5:
      return std::make_unique<EqUnit>();
    case 6:
      return std::make_unique<CompUnit>();
    case 7:
      return std::make_unique<DelayUnit>();
    case 8:
      return std::make_unique<ReverbUnit>();
    case 9:
      return std::make_unique<ShimmerUnit>();
    case 10:
      return std::make_unique<DimensionUnit>();
    case 11:
      return std::make_unique<ShifterUnit>();
    case 12:
      return std::make_unique<ResonatorUnit>();
    case 13:
      return std::make_unique<GateUnit>();
    case 14:
      return std::make_unique<TapeUnit>();
    case 15:
      return std::make_unique<WahUnit>();
    case 16:
      return std::make_unique<PumpUnit>();
    // An index of 17 or more gives null, so check the result unless the index is known to be in
    // range.
    default:
      return nullptr;
  }
}

}  // namespace brovane::zarv
