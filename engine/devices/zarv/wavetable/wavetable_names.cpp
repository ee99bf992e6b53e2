/*
 * Hands out the constant name list as a span without copying.
 */
#include "engine/devices/zarv/wavetable/wavetable_names.hpp"

namespace brovane::zarv {

std::span<const std::string_view> wavetable_names() { return kWavetableNames; }

}  // namespace brovane::zarv
