/*
 * Translates between the flat step rows of the parameter table and GlornStep values, so callers
 * need not work out row positions or defaults.
 */
#include "engine/devices/glorn/glorn_steps.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/glorn/glorn_params.hpp"
#include "engine/numeric.hpp"

namespace brovane {

std::string_view glorn_step_row_name(std::size_t step, std::size_t field) {
  // Step 2, field kStepTie is row 104 + 10 + 2 = 116.
  return GLORN_PARAMS[kGlornFirstStepRow + 5 * step + field].id;
}

GlornStep glorn_step_from(double note, double on, double tie, double accent, double glide) {
  GlornStep s;
  s.on = on > 0.5;
  s.tie = tie > 0.5;
  s.accent = accent > 0.5;
  s.glide = glide > 0.5;
  // Clamping before the cast keeps the value within int8: 2.5 becomes 3 and 300 becomes 127.
  const double n = std::isfinite(note) ? std::clamp(round_half_away(note), -128.0, 127.0) : 0.0;
  s.note = static_cast<std::int8_t>(n);
  return s;
}

void glorn_step_names(const ParamMap& params, std::size_t first, std::size_t end, std::vector<GlornStep>& out) {
  end = std::min(end, kGlornSteps);
  for (std::size_t i = first; i < end; ++i) {
    double v[5];
    for (std::size_t k = 0; k < 5; ++k) {
      const ParamSpec& spec = GLORN_PARAMS[kGlornFirstStepRow + 5 * i + k];
      v[k] = param_or(params, spec.id, spec.default_value);
    }
    out.push_back(glorn_step_from(v[kStepNote], v[kStepOn], v[kStepTie], v[kStepAccent], v[kStepGlide]));
  }
}

std::size_t glorn_pattern_length(const ParamMap& params) {
  const double n = round_half_away(param_or(params, "seq_length", 16.0));
  // NaN passes through clamp unchanged and cannot be cast to an integer, so it is caught first;
  // infinities clamp to 1 or 16.
  return std::isnan(n) ? 16 : static_cast<std::size_t>(std::clamp(n, 1.0, 16.0));
}

}  // namespace brovane
