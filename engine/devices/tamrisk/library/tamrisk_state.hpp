#pragma once
// The chord tool's state text: the chosen set, the tonic as the user spelled it and the
// custom chords, read and written through the engine's JSON records.
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "engine/json/record.hpp"

namespace brovane::tamrisk {

inline constexpr std::string_view kDefaultSetSlug = "deep-house";

struct TamriskState {
  std::optional<std::string> set;
  std::optional<std::string> tonic;
  // Entries 1-7 replace main chords 1-7, 8-12 colour chords 1-5; null keeps the set's.
  std::vector<std::optional<std::string>> custom;
  friend bool operator==(const TamriskState&, const TamriskState&) = default;
};

// Objects by key (others skipped, duplicates unreadable) or arrays by position.
const json::Record<TamriskState>& json_shape(std::type_identity<TamriskState>);

// The record as written: a missing or unreadable text is the empty state (no set, no
// tonic, no custom chords). Never fails.
TamriskState read_tamrisk_state(std::optional<std::string_view> text);

// read_tamrisk_state, a missing set becoming "deep-house"; a missing tonic stays missing.
TamriskState parse_tamrisk_state(std::optional<std::string_view> text);

// {"set":...} always, then "tonic" when present and "custom" when not empty; texts as held.
std::string write_tamrisk_state(const TamriskState& state);

// {"set":"deep-house","tonic":"A"}
std::string tamrisk_default_state_text();

}  // namespace brovane::tamrisk
