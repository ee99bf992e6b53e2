#pragma once
// The wavetable synthesizer's facts for the device table: its own row reading, the
// effect rows that resend the whole map, its name index warm-up and the oscillator rows
// naming wavetables.
#include <span>
#include <string_view>

#include "engine/devices/device_traits.hpp"

namespace brovane::zarv {

extern const OwnRowReading kOwnRows;
bool needs_whole_map(std::string_view row_id);
void warm_up();
std::span<const std::string_view> wavetable_rows();
// The rows naming an oscillator's table.
bool is_wavetable_row(std::string_view row_id);

}  // namespace brovane::zarv
