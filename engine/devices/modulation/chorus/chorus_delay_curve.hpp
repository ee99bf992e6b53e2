#pragma once
// The chorus's delay time at an LFO phase, as its editor draws it: delay + depth x
// sin(2 pi phase), never below the 0.5 ms the delay lines hold at least.
#include <algorithm>
#include <cmath>
#include <numbers>

namespace brovane {

inline constexpr float kChorusMinDelayMs = 0.5f;
inline constexpr float kChorusRightPhaseOffset = 0.25f;  // the right channel runs a quarter cycle ahead

inline float chorus_delay_ms(float delay_ms, float depth_ms, float phase) {
  return std::max(delay_ms + depth_ms * std::sin(2.0f * std::numbers::pi_v<float> * phase), kChorusMinDelayMs);
}

}  // namespace brovane
