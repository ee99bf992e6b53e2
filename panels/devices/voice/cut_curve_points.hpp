#pragma once
// The points of the resonance suppressor's band cuts on a logarithmic frequency axis:
// band i of n sits at max(20 (F / 20)^(i / (n - 1)), 1) Hz, F the top band's frequency,
// and at the height value x scale + offset.
#include <cstddef>
#include <span>

#include "panels/ui/geometry.hpp"

namespace brovane {

struct CutCurveMap {
  double top_hz = 24000.0;  // frequency of the last band; not finite or not above 0: 20 Hz
  float left = 0.0f;        // x of the axis's low end
  float right = 1.0f;       // x of its high end
  double low_hz = 20.0;     // the axis's frequency range
  double high_hz = 20000.0;
  float scale = 1.0f;       // points per unit of value
  float offset = 0.0f;      // y of a value of 0
};

// Frequency of band i of n (band 0 at 20 Hz, band n - 1 at the top frequency).
double cut_band_hz(std::size_t i, std::size_t n, double top_hz);

// Writes the points of min(values, out) bands into out and returns how many. A value that
// is not finite counts as 0; a degenerate axis puts every band at its left end.
std::size_t cut_curve_points(std::span<const float> values, const CutCurveMap& map, std::span<Vec2> out);

}  // namespace brovane
