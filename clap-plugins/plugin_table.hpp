#pragma once
// The plugin table: the 45 devices a plug-in file can expose, in fixed order. A row's
// position is its row index everywhere (descriptor list, parameter lists, instances).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace brovane {

enum class PluginKind : std::uint8_t { Instrument = 0, AudioEffect = 1, NoteEffect = 2 };

struct PluginRow {
  std::string_view id;
  std::string_view code;  // four letters: the AUv2 subtype
  std::span<const std::string_view> features;
  std::string_view vst3_category;  // "Fx|Dynamics"
  PluginKind kind;
};

inline constexpr std::size_t kPluginRowCount = 45;

// All rows in table order.
std::span<const PluginRow, kPluginRowCount> plugin_table();

// The index of the first row whose id equals `id` exactly, or none.
std::optional<std::size_t> find_plugin_row(std::string_view id);

// The CLAP feature word of a kind: "instrument", "audio-effect" or "note-effect".
std::string_view kind_feature(PluginKind kind);

// Whether the device has a second audio input (sidechain, or the vocoder's carrier).
bool takes_sidechain(const PluginRow& row);

}  // namespace brovane
