/*
 * Binds each tremolo parameter key to its settings field and lets the shared row reader fill them.
 * A field left out of the table would stay 0, and so would one whose key has no row.
 */
#include "engine/devices/modulation/tremolo/tremolo_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

constexpr RowField<TremoloSettings> kTremoloFields[] = {
    {"rate_hz", &TremoloSettings::rate_hz},     {"sync", &TremoloSettings::sync},
    {"depth", &TremoloSettings::depth},         {"shape", &TremoloSettings::shape},
    {"phase", &TremoloSettings::phase},         {"smooth_ms", &TremoloSettings::smooth_ms},
    {"mix", &TremoloSettings::mix},
};

}  // namespace

std::span<const ParamSpec> tremolo_rows() { return device_rows("tremolo"); }

TremoloSettings read_tremolo_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  return read_row_settings(params, rows, kTremoloFields);
}

}  // namespace brovane
