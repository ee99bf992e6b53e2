#pragma once
// Zarv's device state text: the active preset's name and the three custom-table slots,
// one record for the processor, the commands and the panels.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices/zarv/wavetable/user_table.hpp"
#include "engine/devices/zarv/wavetable/wavetable_names.hpp"
#include "engine/json/record.hpp"

namespace brovane::zarv {

struct ZarvState {
  std::optional<std::string> preset;
  std::vector<std::optional<UserTable>> user;  // slots in order; none is an empty slot

  bool operator==(const ZarvState&) const = default;
};

// Keys "user" and "preset" in any order (others skipped), or the array [user, preset].
json::Result<ZarvState> read_zarv_state(std::string_view text);

// {"preset":...,"user":[...]} without blanks; none when there is no preset and every slot
// is empty.
std::optional<std::string> write_zarv_state(const ZarvState& state);

// The state as that object, whatever it holds (the lab shows a state read back this way).
void write_zarv_state_object(json::Writer& w, const ZarvState& state);

// The three custom tables a state text gives the processor: its "user" list cut or padded
// to three; no text, or one that does not read, gives three empty slots.
using UserTableSlots = std::array<std::optional<UserTable>, kUserTableCount>;
UserTableSlots parse_user_tables(std::optional<std::string_view> text);

}  // namespace brovane::zarv
