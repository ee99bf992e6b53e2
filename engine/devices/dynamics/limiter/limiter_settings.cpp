/*
 * Binds the limiter's row keys to the fields of its settings, so that one generic reader fills
 * them from a map; an empty map yields the defaults.
 */
#include "engine/devices/dynamics/limiter/limiter_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

constexpr RowField<LimiterSettings> kLimiterFields[] = {
    {"gain_db", &LimiterSettings::gain_db},
    {"ceiling_db", &LimiterSettings::ceiling_db},
    {"release_ms", &LimiterSettings::release_ms},
};

}  // namespace

std::span<const ParamSpec> limiter_rows() {
  // Looked up once, on the first call.
  static const std::span<const ParamSpec> rows = device_rows("limiter");
  return rows;
}

LimiterSettings limiter_settings(const ParamMap& params) {
  return read_row_settings(params, limiter_rows(), kLimiterFields);
}

LimiterSettings limiter_default_settings() { return limiter_settings(ParamMap{}); }

}  // namespace brovane
