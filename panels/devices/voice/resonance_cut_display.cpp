/*
 * Eases the band cuts published on a meter tap into values steady enough to draw. A step copies
 * the newest window of the lane, locates the last whole frame in it and moves every shown band
 * toward that frame. What persists lives in the caller's display object, so a step belongs to one
 * drawn frame and its dt.
 */
#include "panels/devices/voice/resonance_cut_display.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/voice/resonance/resonance.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/kit/finite_value.hpp"

namespace brovane {

namespace {

constexpr float kRiseRate = 40.0f;  // of the gap per second
constexpr float kFallDbPerSecond = 30.0f;
constexpr float kVisibleDb = 0.05f;

// The newest values before `count` (0 where none was written yet), read at that one
// count so the frame start found from it matches.
void read_window(const MeterRing& lane, std::uint64_t count, std::vector<float>& window) {
  const std::size_t n = window.size();
  // Masking in place of a modulo requires the ring length to be a power of two.
  const std::size_t mask = lane.length() - 1;
  for (std::size_t j = 0; j < n; ++j) {
    const std::uint64_t back = n - j;
    window[j] = back <= count && back <= lane.length() ? lane.at(static_cast<std::size_t>((count - back) & mask)) : 0.0f;
  }
}

}  // namespace

// Always 1 to 128, so a whole frame fits in the window of 256. At a count of 300 the window holds
// values 44 to 299 and the start is 84, which is value 128, a frame boundary.
std::size_t resonance_frame_start(std::uint64_t write_count) {
  return kResonanceShownBands - static_cast<std::size_t>(write_count % kResonanceShownBands);
}

float resonance_follow_band(float shown, float target, float dt) {
  const float s = finite_or_zero(shown);
  const float t = finite_or_zero(target);
  if (t > s) return s + (t - s) * std::min(kRiseRate * dt, 1.0f);
  return std::max(t, s - kFallDbPerSecond * dt);
}

float resonance_cut_step(ResonanceCutDisplay& d, const MeterTap* tap, float dt) {
  // A long stall counts as 0.1 s at most, and a dt that is not finite freezes the bands.
  const float step = std::isfinite(dt) ? std::clamp(dt, 0.0f, 0.1f) : 0.0f;
  const bool has_lane = tap != nullptr && tap->lane_count() > kResonanceBandLane;
  const bool active = has_lane && tap->level(kResonanceRunningSlot) > 0.5f;
  if (!active) {
    for (float& s : d.shown) s = resonance_follow_band(s, 0.0f, step);
    return 0.0f;
  }
  const MeterRing& lane = tap->lane(kResonanceBandLane);
  const std::uint64_t count = lane.write_count();
  read_window(lane, count, d.window);
  const std::size_t start = resonance_frame_start(count);
  for (std::size_t i = 0; i < kResonanceShownBands; ++i) {
    d.shown[i] = resonance_follow_band(d.shown[i], d.window[start + i], step);
  }
  return finite_or_zero(tap->level(kResonanceCutSlot));
}

bool resonance_cut_visible(const ResonanceCutDisplay& d) {
  return std::any_of(d.shown.begin(), d.shown.end(), [](float s) { return s > kVisibleDb; });
}

double resonance_top_hz(const MeterTap* tap) {
  const float slot = tap != nullptr ? tap->level(kResonanceNyquistSlot) : 0.0f;
  return std::isfinite(slot) ? std::max(static_cast<double>(slot), 1000.0) : 1000.0;
}

}  // namespace brovane
