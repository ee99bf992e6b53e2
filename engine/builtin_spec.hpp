#pragma once
// The engine's constant description of every device: display name, help paragraph
// and parameter rows. A row's position in `params` is its parameter index.
#include <span>
#include <string_view>

#include "engine/param_map.hpp"

namespace brovane {

struct ParamSpec {
  std::string_view id;    // snake_case, unit as suffix ("threshold_db")
  std::string_view unit;  // "dB", "ms", "Hz", ":1", "bool", "enum", "" ...
  std::string_view help;  // one line; a choice row lists its choices
  double min;
  double max;
  double default_value;
};

struct BuiltinSpec {
  std::string_view id;
  std::string_view name;
  std::string_view description;
  std::span<const ParamSpec> params;
  bool instrument;
};

// Device id to its spec, or nullptr. Also accepts the older id "quorbin" (any ASCII
// case) for glorn. The result points at constant data that lives forever.
const BuiltinSpec* find_builtin_spec(std::string_view id);

// The 38 table rows in table order, and the 8 rows kept apart in lookup order.
std::span<const BuiltinSpec* const> builtin_spec_table();
std::span<const BuiltinSpec* const> builtin_specs_kept_apart();

// Every row's id mapped to its default: the map a processor built with its defaults
// hands to its own set_params. Allocates; never call it on the audio thread.
ParamMap default_param_map(const BuiltinSpec& spec);

}  // namespace brovane
