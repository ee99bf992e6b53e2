/*
 * Snaps control values to fixed positions by means of a rule table. The row that fits the device
 * and parameter sends the value to nearest_step or, when its step list is empty, through a
 * threshold at 0.5. A new stepped control needs a row here, and a new device also needs a place in
 * device_snaps_steps, which does not read the table.
 */
#include "engine/stepped_controls.hpp"

#include <cmath>
#include <limits>

namespace brovane {
namespace {

struct StepRule {
  std::string_view device;
  std::string_view param;
  std::span<const float> steps;  // empty for a switch
};

constexpr StepRule kRules[] = {
    {"buscomp", "ratio", BUS_RATIO_STEPS},
    {"buscomp", "attack_ms", BUS_ATTACK_STEPS_MS},
    {"buscomp", "release_s", BUS_RELEASE_STEPS_S},
    {"fet", "ratio", FET_RATIO_STEPS},
    {"buscomp", "auto_release", {}},
    {"fet", "all", {}},
    {"opto", "limit", {}},
    {"clipper", "delta", {}},
};

}  // namespace

float nearest_step(double value, std::span<const float> steps) {
  // Huge values (and infinity) count as the largest float: nearest to the last step, and
  // no out-of-range float conversion.
  constexpr double kLargest = std::numeric_limits<float>::max();
  float x = static_cast<float>(value > kLargest ? kLargest : value);
  if (!(x >= 1e-6f)) x = 1e-6f;  // also catches NaN
  // The step list must not be empty; snap_stepped_param handles switches before this call.
  float best = steps[0];
  for (std::size_t i = 1; i < steps.size(); ++i) {
    // Distance is a ratio, not a difference: 2.9 between steps 2 and 4 goes to 4, as 4 / 2.9 is
    // smaller than 2.9 / 2.
    const float d_step = std::fabs(std::log(x / steps[i]));
    const float d_best = std::fabs(std::log(x / best));
    if (d_step < d_best) best = steps[i];
  }
  return best;
}

double snap_stepped_param(std::string_view plugin_id, std::string_view param_id, double value) {
  for (const StepRule& rule : kRules) {
    if (rule.device != plugin_id || rule.param != param_id) continue;
    if (rule.steps.empty()) return value >= 0.5 ? 1.0 : 0.0;  // NaN gives 0
    const double step = static_cast<double>(nearest_step(value, rule.steps));
    // The widened 0.1f is slightly above 0.1; rounding gives plain 0.1.
    return std::round(step * 10000.0) / 10000.0;
  }
  return value;
}

bool device_snaps_steps(std::string_view plugin_id) {
  return plugin_id == "buscomp" || plugin_id == "clipper" || plugin_id == "opto" ||
         plugin_id == "fet";
}

}  // namespace brovane
