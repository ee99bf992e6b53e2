#pragma once
// The resonance panel's band cuts between frames: the newest 256 values of the tap's cut
// lane and the 128 cuts shown. A shown band rises 40 x dt of the way to a higher cut
// (at once from 25 ms on) and falls at most 30 dB per second, never below the new cut;
// while the suppressor reports no analysis every band sinks toward 0 the same way.
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "panels/ui/geometry.hpp"

namespace brovane {

struct MeterTap;

inline constexpr std::size_t kResonanceShownBands = 128;
inline constexpr std::size_t kResonanceCutWindow = 2 * kResonanceShownBands;

struct ResonanceCutDisplay {
  std::vector<float> window = std::vector<float>(kResonanceCutWindow, 0.0f);
  std::array<float, kResonanceShownBands> shown{};
  std::array<Vec2, kResonanceShownBands> points{};
};

// Where the newest complete frame starts in the window read at a lane's write count.
std::size_t resonance_frame_start(std::uint64_t write_count);

// One display step toward `target` (a cut that is not finite counts as 0).
float resonance_follow_band(float shown, float target, float dt);

// Reads the tap's cut lane and slots and moves the shown bands one frame of dt seconds
// (held to 0..0.1); returns the cut now (0 without an analysis). Without a tap, or one
// without the cut lane, the bands sink and the cut now is 0.
float resonance_cut_step(ResonanceCutDisplay& d, const MeterTap* tap, float dt);

// True when any shown band cuts more than 0.05 dB.
bool resonance_cut_visible(const ResonanceCutDisplay& d);

// The top band's frequency from the tap's slot: max(slot, 1000) Hz, 1000 when the slot
// is not finite (or there is no tap).
double resonance_top_hz(const MeterTap* tap);

}  // namespace brovane
