#pragma once
// A plain placement of the delay and reverb pictures in an area, with the values and
// stamp they are built from: what the scenes, the benchmark and the size sweep draw.
// The stamp covers every value the picture reads (the parameters, the tempo, the
// rectangles, the accent); the pixel scale is matched by the cache itself.
#include <cstdint>

#include "engine/param_map.hpp"
#include "panels/devices/space/delay_view.hpp"
#include "panels/devices/space/reverb_view.hpp"

namespace brovane {

inline constexpr Rgba kDelayAccent = Rgba::hex(0x4fb3c8);
inline constexpr Rgba kReverbAccent = Rgba::hex(0x9a7bd8);
inline constexpr Rgba kGreyAccent = Rgba::hex(0x6e757f);

// The echo's window: whole bars covering six delay times (1 to 16 bars).
DelayViewInput delay_picture_input(std::uint64_t id, const Rect& area, const ParamMap& params, double tempo_bpm,
                                   bool grey, float pixels_per_point);

// The reverb's decays at 250 Hz and 6 kHz (at 48 kHz), its pre-delay (the tempo taken
// as at least 20 BPM) and a span of nice_value(1.15 x low decay + pre-delay).
ReverbViewInput reverb_picture_input(std::uint64_t id, const Rect& area, const ParamMap& params, double tempo_bpm,
                                     bool grey, float pixels_per_point);

}  // namespace brovane
