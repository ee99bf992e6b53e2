#pragma once
// Effect units driven as the rack drives them: settings slices from the rows' defaults
// with named changes, whole signals run in 16-frame steps at 48 kHz, and the level of a
// sine measured after it settles.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <complex>
#include <initializer_list>
#include <numbers>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/devices/zarv/fx/fx_unit.hpp"
#include "engine/devices/zarv/zarv_params.hpp"
#include "tests/devices/zarv/row_lookup.hpp"

namespace brovane::zarv::fx_harness {

constexpr float kRate = 48000.0f;
constexpr std::size_t kStep = 16;

// All 495 rows at their defaults.
inline std::vector<float> default_rows() {
  std::vector<float> v;
  for (const ParamSpec& p : param_rows()) v.push_back(static_cast<float>(p.default_value));
  return v;
}

// Unit `unit`'s settings slice from the defaults, with rows changed by name.
inline std::vector<float> settings_of(std::size_t unit, std::initializer_list<std::pair<std::string_view, float>> changes = {}) {
  std::vector<float> rows = default_rows();
  for (const auto& [name, value] : changes) rows[row_named(name)] = value;
  const std::size_t first = kFxFirstRow + kFxUnitBounds[unit] + 2;
  return {rows.begin() + static_cast<std::ptrdiff_t>(first),
          rows.begin() + static_cast<std::ptrdiff_t>(kFxFirstRow + kFxUnitBounds[unit + 1])};
}

// A unit built with `args`, its rate set and reset.
template <class Unit, class... Args>
Unit prepared_unit(float rate, Args... args) {
  Unit u(args...);
  u.set_sample_rate(rate, 1024);
  u.reset();
  return u;
}

struct Stereo {
  std::vector<float> left, right;
};

// The whole signal in steps of `step` frames (a context with no sidechain, 120 BPM).
inline Stereo run(FxUnit& unit, const std::vector<float>& settings, Stereo x, std::size_t step = kStep,
                  const ProcessContext& process = {}) {
  const FxContext context{process, kRate, 220.0f};
  for (std::size_t at = 0; at < x.left.size(); at += step) {
    const std::size_t n = std::min(step, x.left.size() - at);
    unit.process(settings, std::span(x.left).subspan(at, n), std::span(x.right).subspan(at, n), context);
  }
  return x;
}

inline std::vector<float> sine(double hz, double amplitude, std::size_t n, double phase = 0.0) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    v[i] = static_cast<float>(amplitude * std::sin(2.0 * std::numbers::pi * hz * static_cast<double>(i) / kRate + phase));
  }
  return v;
}

inline std::vector<float> impulse(std::size_t n, float at_zero = 1.0f) {
  std::vector<float> v(n, 0.0f);
  v[0] = at_zero;
  return v;
}

// Complex gain of y over x at f across the last `window` frames (Hann window).
inline std::complex<double> gain_at(const std::vector<float>& x, const std::vector<float>& y, double f,
                                    std::size_t window) {
  std::complex<double> xs = 0.0, ys = 0.0;
  const std::size_t start = x.size() - window;
  for (std::size_t i = 0; i < window; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(window));
    const std::complex<double> e =
        std::polar(w, -2.0 * std::numbers::pi * f * static_cast<double>(start + i) / kRate);
    xs += static_cast<double>(x[start + i]) * e;
    ys += static_cast<double>(y[start + i]) * e;
  }
  return ys / xs;
}

// Level in dB of the unit's response to a small sine at f on both channels (left reported;
// the right must agree when `same_channels`).
inline double measured_db(FxUnit& unit, const std::vector<float>& settings, double f, double amplitude = 1e-3,
                          bool same_channels = true) {
  constexpr std::size_t kSettle = 24000, kWindow = 9600;
  const std::vector<float> x = sine(f, amplitude, kSettle + kWindow);
  const Stereo y = run(unit, settings, {x, x});
  if (same_channels) {
    for (std::size_t i = 0; i < x.size(); ++i) {
      if (y.left[i] != y.right[i]) {
        ADD_FAILURE() << "channels differ at " << i;
        break;
      }
    }
  }
  return 20.0 * std::log10(std::abs(gain_at(x, y.left, f, kWindow)));
}

}  // namespace brovane::zarv::fx_harness
