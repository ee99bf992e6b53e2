#pragma once
// The plugin table: the 45 devices a plug-in file can expose, in fixed order. A row's
// position is its row index everywhere (descriptor list, parameter lists, instances).
// The rows are data (id, four-letter code, features, VST3 category); a row's kind and
// every other device fact come from the engine's device table.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "engine/devices/device_traits.hpp"

namespace brovane {

using PluginKind = DeviceKind;

struct PluginRow {
  std::string_view id;
  std::string_view code;  // four letters: the AUv2 subtype
  std::span<const std::string_view> features;
  std::string_view vst3_category;  // "Fx|Dynamics"
  PluginKind kind;  // the device table's kind of the device
};

inline constexpr std::size_t kPluginRowCount = 45;

// All rows in table order.
std::span<const PluginRow, kPluginRowCount> plugin_table();

// The index of the first row whose id equals `id` exactly, or none.
std::optional<std::size_t> find_plugin_row(std::string_view id);

// The CLAP feature word of a kind: "instrument", "audio-effect" or "note-effect".
std::string_view kind_feature(PluginKind kind);

// The second audio input of an effect row (sidechain, or a carrier); none for other kinds.
SidechainPort sidechain_port(const PluginRow& row);
// Whether the row has a second audio input.
bool takes_sidechain(const PluginRow& row);

}  // namespace brovane
