#pragma once
// A whole rig around a loaded capture: no gain stages, the cabinet chosen, and a level
// measured by playing the rig over the built-in performance.
#include <optional>

#include "engine/devices/dolvek/nam/nam_capture.hpp"
#include "engine/devices/dolvek/rig/rig_record.hpp"

namespace brovane::dolvek {

// with_cab: add the instrument's cabinet curve (true), a flat one (false), or, with none
// given, add it when the capture holds no cabinet of its own. Renders the capture over
// the excitation (allocates, takes a while): a command thread's work.
Rig rig_from_nam_capture(Capture capture, RigInstrument instrument, std::optional<bool> with_cab);

}  // namespace brovane::dolvek
