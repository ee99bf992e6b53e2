/*
 * Ties each parameter key to its settings field in one table, from which the shared row reader
 * fills the struct.
 */
#include "engine/devices/dynamics/clipper/clipper_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

// A new setting needs an entry here as well as its struct field.
constexpr RowField<ClipperSettings> kClipperFields[] = {
    {"input_db", &ClipperSettings::input_db},
    {"ceiling_db", &ClipperSettings::ceiling_db},
    {"shape", &ClipperSettings::shape},
    {"output_db", &ClipperSettings::output_db},
    {"delta", &ClipperSettings::delta},
};

}  // namespace

std::span<const ParamSpec> clipper_rows() { return device_rows("clipper"); }

ClipperSettings read_clipper_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  return read_row_settings(params, rows, kClipperFields);
}

}  // namespace brovane
