#pragma once
// Stepped controls of the classic devices (buscomp, fet, opto, clipper): any value in
// range maps to the step or switch position the device really uses.
#include <span>
#include <string_view>

namespace brovane {

inline constexpr float BUS_RATIO_STEPS[] = {2.0f, 4.0f, 10.0f};
inline constexpr float BUS_ATTACK_STEPS_MS[] = {0.1f, 0.3f, 1.0f, 3.0f, 10.0f, 30.0f};
inline constexpr float BUS_RELEASE_STEPS_S[] = {0.1f, 0.3f, 0.6f, 1.2f};
inline constexpr float FET_RATIO_STEPS[] = {4.0f, 8.0f, 12.0f, 20.0f};

// The step nearest to `value` as a ratio (log space); ties keep the lower step.
float nearest_step(double value, std::span<const float> steps);

// The snapped value of a stepped parameter (rounded to four decimals), 0 or 1 for a
// switch, and the value itself for every other device/parameter pair.
double snap_stepped_param(std::string_view plugin_id, std::string_view param_id, double value);

// Whether the device's values pass through snap_stepped_param.
bool device_snaps_steps(std::string_view plugin_id);

}  // namespace brovane
