/*
 * Maps the chord tool's state to and from JSON through a single record shape, with one reader that
 * keeps gaps and one that fills in the default set.
 */
#include "engine/devices/tamrisk/library/tamrisk_state.hpp"

namespace brovane::tamrisk {

const json::Record<TamriskState>& json_shape(std::type_identity<TamriskState>) {
  // Built on first use and never freed, so the returned reference stays valid during shutdown.
  static const auto& shape = *new json::Record<TamriskState>(json::Record<TamriskState>("TamriskState")
                                                                 .optional("set", &TamriskState::set)
                                                                 .optional("tonic", &TamriskState::tonic)
                                                                 .omit_if_empty()
                                                                 .optional("custom", &TamriskState::custom)
                                                                 .omit_if_empty());
  return shape;
}

TamriskState read_tamrisk_state(std::optional<std::string_view> text) {
  if (text) {
    auto read = json::read_as<TamriskState>(*text);
    // A failed read falls through to the empty state; its error is dropped.
    if (read) return std::move(read).value();
  }
  return {};
}

TamriskState parse_tamrisk_state(std::optional<std::string_view> text) {
  TamriskState state = read_tamrisk_state(text);
  // Fills in only an absent set; a set that is present, even an unknown name, is kept.
  if (!state.set) state.set = std::string(kDefaultSetSlug);
  return state;
}

std::string write_tamrisk_state(const TamriskState& state) { return json::write_as(state); }

std::string tamrisk_default_state_text() {
  return write_tamrisk_state(TamriskState{std::string(kDefaultSetSlug), std::string("A"), {}});
}

}  // namespace brovane::tamrisk
