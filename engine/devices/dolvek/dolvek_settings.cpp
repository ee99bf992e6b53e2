/*
 * Turns the parameter map into ten finite, range-limited floats and combines them with a rig's
 * captured numbers into the settings a chain runs on. Controls pass through control_value on the
 * way in, so chain_settings_for mainly has to guard the numbers that come from the rig.
 */
#include "engine/devices/dolvek/dolvek_settings.hpp"

#include <cmath>
#include <limits>

#include "engine/devices/dolvek/rig/rig_chain_kernels.hpp"
#include "engine/devices/row_settings.hpp"

namespace brovane::dolvek {
namespace dolvek_settings_detail {

// A rig's 64-bit number as a 32-bit float, held within the float range.
float narrow(double v) {
  // fmax returns the other operand for a NaN, so a NaN rig value becomes the lowest float and then
  // lands on the lower bound of the limit applied by the caller.
  constexpr double kMax = std::numeric_limits<float>::max();
  return static_cast<float>(std::fmin(std::fmax(v, -kMax), kMax));
}

}  // namespace dolvek_settings_detail

using kernels::limit;
using dolvek_settings_detail::narrow;

std::span<const ParamSpec> dolvek_rows() {
  static const std::span<const ParamSpec> rows = device_rows("dolvek");
  return rows;
}

float control_value(const ParamSpec& row, double value) {
  if (!std::isfinite(value)) value = row.default_value;
  // Limited in 64 bits first, so the conversion never leaves the float range.
  const float v = static_cast<float>(std::fmin(std::fmax(value, row.min), row.max));
  return limit(v, static_cast<float>(row.min), static_cast<float>(row.max));
}

DolvekControls dolvek_default_controls() { return dolvek_controls(ParamMap{}); }

DolvekControls dolvek_controls(const ParamMap& params) {
  DolvekControls c{};
  const std::span<const ParamSpec> rows = dolvek_rows();
  for (std::size_t i = 0; i < kControlCount && i < rows.size(); ++i) {
    c[i] = control_value(rows[i], param_or(params, rows[i].id, rows[i].default_value));
  }
  return c;
}

bool tight_upwards_only(const Rig& rig) { return rig.nam.has_value() || (rig.learned && rig.learned->solo); }

ChainSettings chain_settings_for(const DolvekControls& c, const Rig& rig) {
  const float gain_sum = c[kGain] + narrow(rig.gain_db);
  // A tight of 0.5 raises the rig's frequency two octaves (x4) on a capture but 0.75 octave (about
  // x1.68) elsewhere; below 0 a capture stays at its own frequency.
  const float octaves = tight_upwards_only(rig) ? 4.0f * std::fmax(c[kTight], 0.0f) : 1.5f * c[kTight];
  const float level_db = limit(narrow(rig.level_db), -60.0f, 60.0f);
  ChainSettings s;
  s.input_gain = std::pow(10.0f, c[kInputDb] / 20.0f);
  s.stage_drive = limit(gain_sum, -12.0f, 80.0f);
  s.tight = limit(narrow(rig.tight_hz) * std::exp2(octaves), 15.0f, 500.0f);
  s.push = limit(narrow(rig.push_db), -24.0f, 24.0f);
  s.sag = limit(narrow(rig.sag), 0.0f, 4.0f);
  s.low_clean = limit(narrow(rig.low_clean), 0.0f, 4.0f);
  s.bass = c[kBass];
  s.mid = c[kMid];
  s.treble = c[kTreble];
  s.presence = c[kPresence];
  s.cab_blend = limit(c[kCabBlend], 0.0f, 1.0f);
  s.output_level = std::pow(10.0f, (c[kLevelDb] + level_db) / 20.0f);
  // The same dB sum as stage_drive, held to a narrower range and turned into a factor of about
  // 0.063 to 63.
  s.model_drive = std::pow(10.0f, limit(gain_sum, -24.0f, 36.0f) / 20.0f);
  return s;
}

}  // namespace brovane::dolvek
