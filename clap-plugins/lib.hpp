#pragma once
// The library side of the CLAP entry: which plugin row this file exposes, the
// one-time library initialisation and the three factories hosts and wrapper kits ask
// for. Each plug-in file's entry shim selects its device id before calling in here.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "platform/clap/clap.h"

namespace brovane {

// A once-only choice of one plugin row: the first successful selection wins and
// never changes. Safe against concurrent first calls.
class PluginSelection {
 public:
  // Selects the row of `id` when nothing is selected yet; true when `id` names the
  // selected row. An absent id, invalid UTF-8 or an unknown id gives false.
  bool select(const char* id) noexcept;
  std::optional<std::size_t> selected() const noexcept;

 private:
  std::atomic<int> row_{-1};
};

// The process-wide selection behind select_plugin and the factories.
bool select_plugin(const char* id) noexcept;
std::optional<std::size_t> selected_row() noexcept;

// Builds the descriptor list and pins this module in memory. Always true.
bool init_library() noexcept;

// The factory record of a factory id ("clap.plugin-factory",
// "clap.plugin-factory-info-as-vst3/0", "clap.plugin-factory-info-as-auv2.draft0"), or
// none for an absent or unknown id.
const void* get_factory(const char* factory_id) noexcept;

// ---- rules behind the factories, given the selection ----

// 1 with a selection, else 45.
std::uint32_t plugin_count(std::optional<std::size_t> selected) noexcept;

// With a selection only index 0 is valid and means the selected row; without one,
// indices 0..44 mean their rows. None for an invalid index.
std::optional<std::size_t> row_for_index(std::optional<std::size_t> selected,
                                         std::uint32_t index) noexcept;

// The row a host may create for a full plugin id: the vendor prefix followed by a row
// id exactly, and that row must be the selected one when there is a selection.
std::optional<std::size_t> row_for_plugin_id(std::optional<std::size_t> selected,
                                             const char* plugin_id) noexcept;

// AU type by kind ("aumu", "aufx", "aumi") and the row's code as subtype.
void write_auv2_info(std::size_t row, clap_plugin_info_as_auv2_t& info) noexcept;

}  // namespace brovane
