/*
 * Maps the rider's parameter keys to its settings fields for the shared row reader; the values are
 * limited later, in rider_set_params.
 */
#include "engine/devices/voice/rider/rider_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

// The switch voice_only is read as a float like the rest, and rider_set_params takes it as on
// above 0.5.
constexpr RowField<RiderSettings> kRiderSettingsFields[] = {
    {"target_db", &RiderSettings::target_db},
    {"range_db", &RiderSettings::range_db},
    {"speed_ms", &RiderSettings::speed_ms},
    {"gate_db", &RiderSettings::gate_db},
    {"output_db", &RiderSettings::output_db},
    {"voice_only", &RiderSettings::voice_only},
};

}  // namespace

std::span<const ParamSpec> rider_rows() { return device_rows("rider"); }

RiderSettings read_rider_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  return read_row_settings(params, rows, kRiderSettingsFields);
}

}  // namespace brovane
