#pragma once
// The host-visible parameter list of every device: CLAP ids, display names, groups,
// value kinds and choice names made from the engine's ParamSpec rows, plus the
// host-only parameters; and the two text conversions (value to text, text to value).
//
// A parameter's position in its list is its parameter index everywhere: the shared
// values of an instance, UiEvent.param_index and the editor.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

#include "clap-plugins/plugin_table.hpp"
#include "engine/builtin_spec.hpp"
#include "engine/param_kind.hpp"

namespace brovane {

struct ClapParam {
  // Position of the row in the device's ParamSpec table (the set_param index); none
  // for a host-only parameter.
  std::optional<std::uint64_t> engine_index;
  std::string name;
  std::string module;  // group shown by hosts; empty for most devices
  // Names of the values min, min + 1, ... of a Choice parameter.
  std::optional<std::vector<std::string>> choices;
  std::string_view id;    // "threshold_db": the key in parameter maps and states
  std::string_view unit;  // "dB", "ms", "Hz", ":1", "bool", "enum", "" ...
  double min = 0.0;
  double max = 1.0;
  double default_value = 0.0;
  std::uint32_t clap_id = 0;    // top bit always 0
  bool needs_full_map = false;  // host changes resend the whole map instead of set_param
  bool sends_message = false;   // host changes send the device's message, then the whole map
  ParamKind kind = ParamKind::Continuous;

  // Whether the values are whole numbers.
  bool stepped() const { return kind != ParamKind::Continuous; }
};

struct ClapParamList {
  std::vector<ClapParam> params;  // device rows in table order, then host-only ones
  std::string_view plugin_id;
  std::unordered_map<std::uint32_t, std::size_t> by_clap_id;
  bool snaps_steps = false;  // values pass through snap_stepped_param

  // Position of the parameter with this CLAP id (constant time), or none.
  std::optional<std::size_t> index_of_clap_id(std::uint32_t clap_id) const;
  // Position of the first parameter with this id text, or none.
  std::optional<std::size_t> index_of_id(std::string_view id) const;
};

// The host-only switch that routes the sidechain input to the key.
inline constexpr std::string_view kExternalSidechainId = "sc_external";
inline constexpr std::string_view kExternalSidechainName = "External Sidechain";

// Devices whose lists have more than this many rows group their parameters in modules.
inline constexpr std::size_t kModuleThreshold = 40;

// The 45 lists in plugin-table order, built once (thread-safe) on first use and never
// destroyed. A built-in table fault (a row without a spec, an id collision) stops the
// program with its message.
std::span<const ClapParamList> build_all_param_lists();

// The list of one row, built now. Stops the program on a built-in table fault.
ClapParamList build_param_list(const PluginRow& row);

// The same build with the fault as a message instead of a stop ("gate: parameter id
// collision on 'x'"), for any spec.
std::variant<ClapParamList, std::string> try_build_param_list(const PluginRow& row,
                                                              const BuiltinSpec& spec);

// FNV-1a 32-bit of the UTF-8 bytes with bit 31 cleared: a parameter's CLAP id.
std::uint32_t param_clap_id(std::string_view id);

// Display form of one word of a parameter id ("hpf" -> "HPF", "threshold" -> "Threshold").
std::string title_word(std::string_view word);

// Display name of a parameter id ("key_hpf_hz" -> "Key HPF").
std::string param_display_name(std::string_view id);

// Group of a parameter id in a device with many parameters ("osc1_table" -> "osc1",
// "fx_comp_ratio" -> "fx/comp").
std::string param_module(std::string_view id);

// Choice names listed in a help text ("0 bell, 1 low shelf, ..."), or none unless
// exactly round(max) + 1 names are found for a range starting at 0.
std::optional<std::vector<std::string>> choice_names_from_help(std::string_view help, double min,
                                                               double max);

// The text a host shows for `value` of parameter `index`; empty for an index past the list.
std::string param_value_text(const ClapParamList& list, std::uint64_t index, double value);

// A value as it is stored for parameter `index`: a NaN or infinity becomes the default,
// then clamped, rounded when stepped and snapped for the classic devices. Allocation-free
// (the audio thread uses it). The index must be inside the list.
double settled_param_value(const ClapParamList& list, std::size_t index, double value);

// The value a typed text means for parameter `index`, or none when no number can be read
// (or the index is past the list).
std::optional<double> parse_param_text(const ClapParamList& list, std::uint64_t index,
                                       std::string_view text);

}  // namespace brovane
