/*
 * Binds each click parameter key to a ClickSettings field and leaves the reading to the shared row
 * reader. A new setting needs both a struct field and an entry in this table.
 */
#include "engine/devices/instruments/click/click_settings.hpp"

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

constexpr RowField<ClickSettings> kClickFields[] = {
    {"sound", &ClickSettings::sound},
    {"accent", &ClickSettings::accent},
    {"accent_db", &ClickSettings::accent_db},
    {"subdivision", &ClickSettings::subdivision},
    {"level_db", &ClickSettings::level_db},
};

}  // namespace

std::span<const ParamSpec> click_rows() { return device_rows("click"); }

ClickSettings read_click_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  return read_row_settings(params, rows, kClickFields);
}

}  // namespace brovane
