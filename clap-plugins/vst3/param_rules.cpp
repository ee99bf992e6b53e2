/*
 * Converts parameter records and values between CLAP's plain ranges and VST3's 0 to 1 range. Both
 * directions take their steps from step_count, so a stepped value survives the round trip.
 */
#include "clap-plugins/vst3/param_rules.hpp"

#include <algorithm>
#include <cmath>

#include "clap-plugins/vst3/utf16_text.hpp"

namespace brovane::vst3bridge {
namespace {

bool is_stepped(const clap_param_info_t& info) {
  return (info.flags & (CLAP_PARAM_IS_STEPPED | CLAP_PARAM_IS_ENUM)) != 0;
}

// NaN is handled apart because std::clamp would let it through.
double clamp01(double v) { return std::isnan(v) ? 0.0 : std::clamp(v, 0.0, 1.0); }

}  // namespace

vst3::int32 step_count(const clap_param_info_t& info) noexcept {
  if (!is_stepped(info)) return 0;
  const double span = std::round(info.max_value - info.min_value);
  // Written as a negation so that a NaN span also gives 0.
  if (!(span > 0.0)) return 0;
  return span > 2147483647.0 ? 2147483647 : static_cast<vst3::int32>(span);
}

double normalized_to_plain(const clap_param_info_t& info, double normalized) noexcept {
  const double n = clamp01(normalized);
  const double span = info.max_value - info.min_value;
  if (!(span > 0.0)) return info.min_value;
  if (is_stepped(info)) {
    const vst3::int32 steps = step_count(info);
    // With range 0 to 3, 0.5 gives floor(0.5 * 4) = 2. The min is for 1.0, where floor gives 4,
    // one past the last step.
    const double discrete = std::min(static_cast<double>(steps), std::floor(n * (steps + 1.0)));
    return info.min_value + discrete;
  }
  return info.min_value + n * span;
}

double plain_to_normalized(const clap_param_info_t& info, double plain) noexcept {
  const double span = info.max_value - info.min_value;
  if (!(span > 0.0) || std::isnan(plain)) return 0.0;
  if (is_stepped(info)) {
    const vst3::int32 steps = step_count(info);
    // A stepped span below one half, such as 0.4, rounds to no steps; this avoids dividing by
    // zero.
    if (steps == 0) return 0.0;
    const double discrete = std::clamp(std::round(plain - info.min_value), 0.0, static_cast<double>(steps));
    return discrete / steps;
  }
  return clamp01((plain - info.min_value) / span);
}

void fill_parameter_info(const clap_param_info_t& info, vst3::ParameterInfo& out) noexcept {
  out = vst3::ParameterInfo{};
  // VST3 leaves the top bit of parameter ids to the host, so ids differing in that bit alone would
  // collide.
  out.id = info.id & 0x7FFFFFFFu;
  utf8_to_utf16(info.name, out.title, 128);
  utf8_to_utf16(info.name, out.shortTitle, 128);
  out.units[0] = 0;
  out.stepCount = step_count(info);
  out.defaultNormalizedValue = plain_to_normalized(info, info.default_value);
  out.unitId = vst3::kRootUnitId;
  vst3::int32 flags = 0;
  if (info.flags & CLAP_PARAM_IS_AUTOMATABLE) flags |= vst3::kCanAutomate;
  if (info.flags & CLAP_PARAM_IS_READONLY) flags |= vst3::kIsReadOnly;
  if (info.flags & CLAP_PARAM_IS_HIDDEN) flags |= vst3::kIsHidden;
  if (info.flags & CLAP_PARAM_IS_BYPASS) flags |= vst3::kIsBypass;
  if (info.flags & CLAP_PARAM_IS_ENUM) flags |= vst3::kIsList;
  out.flags = flags;
}

}  // namespace brovane::vst3bridge
