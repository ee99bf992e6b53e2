/*
 * Converts the device state between its struct and JSON text. Reading goes through one record
 * shape, while writing is done by hand so that empty slots and a missing preset appear as null.
 */
#include "engine/devices/zarv/library/zarv_state.hpp"

#include <algorithm>

namespace brovane::zarv {
namespace zarv_state {

const json::Record<ZarvState>& state_shape() {
  // Allocated once and never deleted, so the shape stays usable while other statics are destroyed
  // at exit. The fields are declared in the order of the array form, user before preset.
  static const auto& shape = *new json::Record<ZarvState>(json::Record<ZarvState>("ZarvState")
                                                              .optional("user", &ZarvState::user)
                                                              .optional("preset", &ZarvState::preset));
  return shape;
}

}  // namespace zarv_state

json::Result<ZarvState> read_zarv_state(std::string_view text) { return json::read(text, zarv_state::state_shape()); }

void write_zarv_state_object(json::Writer& w, const ZarvState& state) {
  w.begin_object();
  w.key("preset");
  if (state.preset) {
    w.string(*state.preset);
  } else {
    w.null();
  }
  w.key("user");
  w.begin_array();
  for (const auto& slot : state.user) {
    if (slot) {
      json_shape(std::type_identity<UserTable>{}).write(w, *slot);
    } else {
      w.null();
    }
  }
  w.end_array();
  w.end_object();
}

std::optional<std::string> write_zarv_state(const ZarvState& state) {
  const bool empty = std::none_of(state.user.begin(), state.user.end(), [](const auto& t) { return t.has_value(); });
  // A list of empty slots counts the same as no list.
  if (!state.preset && empty) return std::nullopt;
  try {
    json::Writer w;
    write_zarv_state_object(w, state);
    // A writer error or an exception also gives none, so none does not prove that the state was
    // empty.
    if (!w.ok()) return std::nullopt;
    return w.take();
  } catch (...) {
    return std::nullopt;
  }
}

UserTableSlots parse_user_tables(std::optional<std::string_view> text) {
  UserTableSlots slots;
  if (!text) return slots;
  json::Result<ZarvState> state = read_zarv_state(*text);
  if (!state) return slots;
  for (std::size_t i = 0; i < slots.size() && i < state->user.size(); ++i) slots[i] = std::move(state->user[i]);
  return slots;
}

}  // namespace brovane::zarv
