#pragma once
// The monophonic synthesizer's facts for the device table: its own row reading and its
// name index warm-up.
#include "engine/devices/device_traits.hpp"

namespace brovane::glorn {

extern const OwnRowReading kOwnRows;
void warm_up();

}  // namespace brovane::glorn
