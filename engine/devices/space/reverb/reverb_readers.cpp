/*
 * Computes the panel's reverb figures from the parameter map, sharing the algorithm rows, size
 * factor and decay formulas with the processor. Except for the pre-delay, each reader first
 * resolves the algorithm: classic takes its own branch, and the others scale their row's times by
 * the size factor. Nothing is kept between calls.
 */
#include "engine/devices/space/reverb/reverb_readers.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/devices/space/host_tempo.hpp"
#include "engine/devices/space/reverb/space_algos.hpp"
#include "engine/devices/space/reverb/space_decay.hpp"

namespace brovane {
namespace {

std::uint32_t algo_of(const ParamMap& params) {
  return space_algo_choice(param_or(params, "algo", 0.0));
}

float size_factor_of(const ParamMap& params) {
  return space_size_factor(static_cast<float>(param_or(params, "size", 0.6)));
}

}  // namespace

// For a network algorithm this is twice the first line plus the four diffusers, scaled by size.
// Room at size 0.6 gives (15.8 + 11.4) x 1.1, about 29.9 ms.
double reverb_tail_onset(const ParamMap& params) {
  const std::uint32_t algo = algo_of(params);
  if (algo == kClassicAlgo) return 0.03;
  const SpaceAlgo& row = space_algo_row(algo);
  float diffusers = 0.0f;
  for (float d : row.diffuser_ms) diffusers += d;
  return static_cast<double>((2.0f * row.line_ms[0] + diffusers) * size_factor_of(params) *
                             0.001f);
}

std::vector<std::pair<double, double>> reverb_reflection_marks(const ParamMap& params) {
  std::vector<std::pair<double, double>> marks;
  const std::uint32_t algo = algo_of(params);
  if (algo == kClassicAlgo) return marks;
  const SpaceAlgo& row = space_algo_row(algo);
  const auto early = params.find("early");
  // A missing "early" plays the row's full level, the same as 0.5; higher values stay at that
  // level.
  const float d = early == params.end()
                      ? row.early_level
                      : std::min(2.0f * static_cast<float>(early->second), 1.0f) * row.early_level;
  const float factor = size_factor_of(params);
  for (std::size_t k = 0; k < 8; ++k) {
    const float g = row.early_gain[k];
    // Zero gains make no mark, which leaves plate empty, and the negated test also drops a NaN
    // level.
    if (!(g > 0.0f && d > 0.0f)) continue;
    marks.emplace_back(static_cast<double>(row.early_ms[k] * factor * 0.001f),
                       20.0 * std::log10(std::max(static_cast<double>(g * d), 1e-9)));
  }
  return marks;
}

double reverb_predelay_seconds(const ParamMap& params, double tempo_bpm) {
  const auto sync = params.find("predelay_sync");
  if (sync != params.end() && sync->second > 0.0) {
    return sync->second * 60.0 / usable_tempo(tempo_bpm);
  }
  return param_or(params, "predelay_ms", 20.0) * 0.001;
}

double reverb_display_decay(const ParamMap& params, double sample_rate, double frequency) {
  const auto sr = static_cast<float>(sample_rate);
  const auto f = static_cast<float>(frequency);
  const auto damping = static_cast<float>(param_or(params, "damping", 0.4));
  const std::uint32_t algo = algo_of(params);
  if (algo == kClassicAlgo) {
    return classic_decay_seconds(static_cast<float>(param_or(params, "size", 0.6)), damping, f,
                                 sr);
  }
  const SpaceAlgo& row = space_algo_row(algo);
  // The floor keeps the exponent's division finite for a zero decay.
  const float s = std::max(static_cast<float>(param_or(params, "decay_s", 1.8)), 0.05f);
  float mean = 0.0f;
  for (float l : row.line_ms) mean += l;
  mean /= 8.0f;
  // One line of average length stands for all eight; the in-line all-pass adds time only in the
  // space row, being 0 in the others.
  const float v = (mean + row.allpass_ms) * size_factor_of(params) * 0.001f;
  const float exponent = -3.0f * v / s;
  const float g = space_line_gain(exponent);
  const float p = space_damping_pole(damping, exponent, sr);
  const float fc = std::clamp(f, 1.0f, 0.49f * sr);
  const float w = 2.0f * std::numbers::pi_v<float> * fc / sr;
  // This is the loop gain times the one-pole low-pass's magnitude at w. Near w = 0 the filter
  // passes everything and l approaches g. The upper clamp keeps the logarithm below from reaching
  // zero.
  const float l = std::clamp(g * (1.0f - p) / std::sqrt(p * p + 1.0f - 2.0f * p * std::cos(w)),
                             1e-6f, 0.99999f);
  // Inverts the gain formula: with l = g it returns the decay s itself.
  return static_cast<double>(-3.0f * v / std::log10(l));
}

}  // namespace brovane
