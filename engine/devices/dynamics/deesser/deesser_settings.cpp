/*
 * Ties the de-esser's settings fields to their parameter keys, so that one shared reader can fill
 * the whole struct from a map.
 */
#include "engine/devices/dynamics/deesser/deesser_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

// A key here has to match its row's name.
constexpr RowField<DeEsserSettings> kDeesserFields[] = {
    {"freq", &DeEsserSettings::freq},
    {"threshold_db", &DeEsserSettings::threshold_db},
    {"amount_db", &DeEsserSettings::amount_db},
};

}  // namespace

std::span<const ParamSpec> deesser_rows() { return device_rows("deesser"); }

DeEsserSettings read_deesser_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  return read_row_settings(params, rows, kDeesserFields);
}

}  // namespace brovane
