#pragma once
// The drum machine's project state: the kit in use, the user's pad and microphone edits,
// the user's samples on pads, the chosen mix and the raw switch; its text both ways.
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/devices/thrumel/kit/manifest.hpp"
#include "engine/devices/thrumel/mod/controls.hpp"

namespace brovane::thrumel {

struct State {
  std::optional<std::string> kit;     // the kit's folder
  std::optional<std::string> kit_id;  // the manifest's id
  std::map<std::uint8_t, ValueMap> pads;
  NestedValueMap mics;
  std::vector<Assign> samples;
  std::optional<std::string> mix;
  bool raw = false;
  bool operator==(const State&) const = default;
};

// Longer state texts are refused unread (the default State).
inline constexpr std::size_t kMaxStateBytes = 4u << 20;

// Absent or unreadable text gives the default State.
State thrumel_state_from_json(std::optional<std::string_view> text);
// None for the default State, else compact JSON.
std::optional<std::string> thrumel_state_to_json(const State& s);

// One user edit stored, limited to the control's range (stepped controls rounded); a value
// back at `base` removes the edit. A value that is not a number is ignored.
void set_pad_value(State& s, std::uint8_t note, std::size_t index, double value, double base);
void set_mic_value(State& s, std::string_view mic, std::size_t index, double value, double base);

// The values with the State's edits of that pad or microphone laid over them.
PadValues apply_state_pad_edits(const PadValues& values, const State& s, std::uint8_t note);
MicValues apply_state_mic_edits(const MicValues& values, const State& s, std::string_view mic);

}  // namespace brovane::thrumel
