/*
 * Answers a host's requests for factories and maps its indices and plugin ids to rows of the
 * plugin table. The factory callbacks read the process-wide selection on each call and pass it to
 * row_for_index or row_for_plugin_id, and the resulting row indexes the descriptor and VST3 lists.
 * A selection has to come before the host enumerates, because it changes the count and the meaning
 * of index 0. The selection is one atomic that leaves -1 at most once.
 */
#include "clap-plugins/lib.hpp"

#include <cstring>
#include <string_view>

#include "engine/build_config.hpp"
#include "clap-plugins/desc.hpp"
#include "clap-plugins/instance.hpp"
#include "clap-plugins/plugin_table.hpp"
#include "engine/text/unicode.hpp"
#include "platform/os/dynamic_library.hpp"

namespace brovane {
namespace {

PluginSelection g_selection;  // constant-initialised: nothing runs at load time

constexpr std::string_view kIdPrefix = build_config::kVendorIdPrefix;

// The view borrows the caller's characters, so it must not outlive s. Null and malformed text give
// the same empty result, which callers treat as an unknown id.
std::optional<std::string_view> utf8_text(const char* s) {
  if (!s) return std::nullopt;
  std::string_view v(s);
  if (!is_valid_utf8(v)) return std::nullopt;
  return v;
}

// ---- plugin factory ----

std::uint32_t CLAP_ABI factory_count(const clap_plugin_factory_t*) {
  return plugin_count(selected_row());
}

const clap_plugin_descriptor_t* CLAP_ABI factory_descriptor(const clap_plugin_factory_t*,
                                                            std::uint32_t index) {
  // The caller is the host's C code, which cannot take a C++ exception, so a failure while the
  // list is built becomes a null answer.
  try {
    const auto row = row_for_index(selected_row(), index);
    if (!row) return nullptr;
    // The list is indexed by table row, not by the host's index: with row 7 selected, index 0
    // returns entry 7.
    return &descriptor_list()[*row];
  } catch (...) {
    return nullptr;
  }
}

const clap_plugin_t* CLAP_ABI factory_create(const clap_plugin_factory_t*, const clap_host_t* host,
                                             const char* plugin_id) {
  if (!host) return nullptr;
  try {
    const auto row = row_for_plugin_id(selected_row(), plugin_id);
    if (!row) return nullptr;
    return new_instance(*row, &descriptor_list()[*row], host);
  } catch (...) {
    return nullptr;
  }
}

constexpr clap_plugin_factory_t kPluginFactory = {factory_count, factory_descriptor,
                                                  factory_create};

// ---- VST3 information factory ----

const clap_plugin_info_as_vst3_t* CLAP_ABI vst3_info(const clap_plugin_factory_as_vst3_t*,
                                                     std::uint32_t index) {
  try {
    const auto row = row_for_index(selected_row(), index);
    if (!row) return nullptr;
    return &vst3_info_list()[*row];
  } catch (...) {
    return nullptr;
  }
}

// No e-mail contact is published.
constexpr clap_plugin_factory_as_vst3_t kVst3Factory = {
    build_config::kVendorName, build_config::kVendorSite, nullptr, vst3_info};

// ---- AUv2 information factory ----

bool CLAP_ABI auv2_info(const clap_plugin_factory_as_auv2_t*, std::uint32_t index,
                        clap_plugin_info_as_auv2_t* info) {
  const auto row = row_for_index(selected_row(), index);
  if (!row || !info) return false;
  write_auv2_info(*row, *info);
  return true;
}

constexpr clap_plugin_factory_as_auv2_t kAuv2Factory = {
    build_config::kAuManufacturerCode, build_config::kVendorName, auv2_info};

// Writes four characters and a closing zero. Longer codes are cut at four, and shorter ones keep
// zeros from the memset: "ab" becomes a, b, 0, 0, 0.
void copy_code(char (&out)[5], std::string_view code) {
  std::memset(out, 0, sizeof out);
  std::memcpy(out, code.data(), code.size() < 4 ? code.size() : 4);
}

}  // namespace

bool PluginSelection::select(const char* id) noexcept {
  const auto text = utf8_text(id);
  if (!text) return false;
  const auto row = find_plugin_row(*text);
  if (!row) return false;
  int expected = -1;
  // Only the exchange that finds -1 stores its row. A later or losing call changes nothing, so the
  // load below decides the answer: choosing the same row again gives true, another row false.
  row_.compare_exchange_strong(expected, static_cast<int>(*row), std::memory_order_acq_rel,
                               std::memory_order_acquire);
  return row_.load(std::memory_order_acquire) == static_cast<int>(*row);
}

std::optional<std::size_t> PluginSelection::selected() const noexcept {
  const int r = row_.load(std::memory_order_acquire);
  if (r < 0) return std::nullopt;
  return static_cast<std::size_t>(r);
}

bool select_plugin(const char* id) noexcept { return g_selection.select(id); }

std::optional<std::size_t> selected_row() noexcept { return g_selection.selected(); }

bool init_library() noexcept {
  try {
    (void)descriptor_list();
  } catch (...) {
    // Out of memory while building: the factories try again on use.
  }
  // A function-local static runs its initialiser once even under concurrent calls, so repeated
  // initialisation does not pin again. The function's own address identifies the module to pin.
  static const bool pinned =
      platform::pin_module_containing(reinterpret_cast<const void*>(&init_library));
  (void)pinned;
  return true;
}

// The returned records have static storage, so the host may keep the pointer for as long as the
// module stays loaded. The untyped pointer must match the id, since the host casts it to that id's
// factory type.
const void* get_factory(const char* factory_id) noexcept {
  if (!factory_id) return nullptr;
  if (std::strcmp(factory_id, CLAP_PLUGIN_FACTORY_ID) == 0) return &kPluginFactory;
  if (std::strcmp(factory_id, CLAP_PLUGIN_FACTORY_INFO_VST3) == 0) return &kVst3Factory;
  if (std::strcmp(factory_id, CLAP_PLUGIN_FACTORY_INFO_AUV2) == 0) return &kAuv2Factory;
  return nullptr;
}

std::uint32_t plugin_count(std::optional<std::size_t> selected) noexcept {
  return selected ? 1u : static_cast<std::uint32_t>(kPluginRowCount);
}

std::optional<std::size_t> row_for_index(std::optional<std::size_t> selected,
                                         std::uint32_t index) noexcept {
  if (selected) {
    if (index == 0) return selected;
    return std::nullopt;
  }
  if (index < kPluginRowCount) return index;
  return std::nullopt;
}

std::optional<std::size_t> row_for_plugin_id(std::optional<std::size_t> selected,
                                             const char* plugin_id) noexcept {
  const auto text = utf8_text(plugin_id);
  // The prefix test comes first so that substr starts within the text. What remains must name a
  // row by itself.
  if (!text || !text->starts_with(kIdPrefix)) return std::nullopt;
  const auto row = find_plugin_row(text->substr(kIdPrefix.size()));
  if (!row) return std::nullopt;
  // A known id of another row is refused too, so creation agrees with the single plugin that the
  // factory lists under a selection.
  if (selected && *selected != *row) return std::nullopt;
  return row;
}

void write_auv2_info(std::size_t row, clap_plugin_info_as_auv2_t& info) noexcept {
  const PluginRow& r = plugin_table()[row];
  // Effects are the default: a kind other than Instrument or NoteEffect keeps this type.
  std::string_view type = "aufx";
  if (r.kind == PluginKind::Instrument) type = "aumu";
  if (r.kind == PluginKind::NoteEffect) type = "aumi";
  copy_code(info.au_type, type);
  copy_code(info.au_subt, r.code);
}

}  // namespace brovane
