#pragma once
// Graph painters of the effect panels: decibel and frequency grids, curve points from
// bins, mesh fills under and between curves, a bipolar bar and a meter bar.
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "panels/ui/painter.hpp"

namespace brovane {

// A graph rectangle with the frequencies at its left and right edges, logarithmic.
struct FreqAxis {
  Rect rect;
  double low = 20.0;
  double high = 20000.0;
  // left + width * ln(max(f, 1) / low) / ln(high / low); the left edge for a
  // degenerate axis.
  float x_of(double f) const;
};

// Lines at the multiples of `step` between low (exclusive) and high, labelled.
void paint_db_grid(Painter& p, const Rect& r, float low, float high, float step);
// Lines at 1..9 times each decade from 10 Hz to 90 kHz inside the axis, labelled.
void paint_freq_grid(const FreqAxis& axis, Painter& p);
// One point per bin, spread evenly across the rectangle; values map low..high to the
// bottom..top edge, at most 2 % of the height below the bottom.
std::vector<Vec2> curve_points(std::span<const float> bins, const Rect& r, float low, float high);
// The two triangles of each quad of a strip whose vertex k of the first row is 2k and of
// the second 2k + 1: 6 (pairs - 1) indices written from `out` on.
void write_strip_indices(std::uint32_t* out, std::size_t pairs);
// Mesh from the curve to a horizontal baseline, colour interpolated along each column.
void fill_under_curve(Painter& p, std::span<const Vec2> points, float baseline, Rgba top,
                      Rgba bottom);
// Mesh between two curves of equal length.
void fill_between_curves(Painter& p, std::span<const Vec2> upper, std::span<const Vec2> lower,
                         Rgba colour);
// A bar from the centre toward the value (-1..1).
void bipolar_bar(Painter& p, const Rect& r, float value, Rgba negative, Rgba positive);
// A bar growing down from the top edge, with ticks every 3 or 6 units.
void draw_meter_bar(Painter& p, const Rect& r, float value, float maximum, Rgba colour);

}  // namespace brovane
