/*
 * Turns a parameter map into typed settings by pairing row names with struct members; the defaults
 * take the same path with an empty map.
 */
#include "engine/devices/dynamics/compressor/compressor_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

// key_listen is not in this table: it is a bool among float fields, so compressor_settings sets it
// after the table has been read.
constexpr RowField<CompressorSettings> kCompressorSettingsFields[] = {
    {"threshold_db", &CompressorSettings::threshold_db},
    {"ratio", &CompressorSettings::ratio},
    {"attack_ms", &CompressorSettings::attack_ms},
    {"release_ms", &CompressorSettings::release_ms},
    {"knee_db", &CompressorSettings::knee_db},
    {"makeup_db", &CompressorSettings::makeup_db},
    {"mix", &CompressorSettings::mix},
    {"range_db", &CompressorSettings::range_db},
    {"key_hpf_hz", &CompressorSettings::key_hpf_hz},
};

}  // namespace

std::span<const ParamSpec> compressor_rows() {
  // The static runs the lookup on the first call only; the span does not own the rows, so their
  // storage must outlive it.
  static const std::span<const ParamSpec> rows = device_rows("compressor");
  return rows;
}

CompressorSettings compressor_settings(const ParamMap& params) {
  const std::span<const ParamSpec> rows = compressor_rows();
  CompressorSettings s = read_row_settings(params, rows, kCompressorSettingsFields);
  // The comparison is strict: 0.5 is off, 0.51 is on.
  s.key_listen = row_value(params, rows, "key_listen") > 0.5f;
  return s;
}

CompressorSettings compressor_default_settings() { return compressor_settings(ParamMap{}); }

}  // namespace brovane
