/*
 * Looks up a note's row in PAD_ROLES through a fixed table in which several notes may share one
 * drum: 35 and 36 both give drum 0.
 */
#include "engine/devices/instruments/drums/pad_roles.hpp"

namespace brovane {

std::optional<std::size_t> drum_for_note(std::uint8_t note) {
  // Notes 35..59; -1 plays nothing.
  static constexpr std::int8_t kMap[25] = {
      0,  0,  3, 1, 2, 1,  6,  4, 6, 4, 7,  5,  7,  // 35 .. 47
      8,  9,  8, 10, -1, 10, -1, -1, 11, 9, -1, 10,  // 48 .. 59
  };
  if (note < 35 || note > 59) return std::nullopt;
  const std::int8_t d = kMap[note - 35];
  if (d < 0) return std::nullopt;
  return static_cast<std::size_t>(d);
}

}  // namespace brovane
