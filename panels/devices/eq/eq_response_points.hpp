#pragma once
// The equalizer graph's curves: the evaluation points across the graph (N = max(W / 2,
// 32) segments), one band's response in dB at every point (64-bit, each section run over
// all points so the loop vectorises), and dB values turned into screen points.
#include <cstdint>
#include <span>
#include <vector>

#include "engine/devices/eq/eq_filter.hpp"
#include "panels/devices/eq/eq_graph_map.hpp"

namespace brovane {

struct EqEvalPoints {
  std::vector<float> x;   // screen x of each point
  std::vector<double> t;  // tan(pi min(f, 0.4999 fs) / fs) of each point's frequency
};
// The graph's N + 1 points at the design rate (8000 Hz when the rate is not above it).
void eq_eval_points(const EqGraphMap& map, double sample_rate, EqEvalPoints& out);
// The rate the panel designs its curves at.
double eq_curve_rate(double sample_rate);

// 10 log10 of the cascade's power gain at each t (floored at 1e-30); 0 for an empty
// filter. The same values as eq_response_at, point by point.
void eq_band_response(const EqBandFilter& filter, std::span<const double> t, std::span<double> out);

// (x_i, cy - clamp(d_i, -200, 200) / R halfH), held to 40 points beyond the graph.
void eq_curve_points(const EqGraphMap& map, std::span<const float> x, std::span<const double> db,
                     std::vector<Vec2>& out);

// The evaluation points kept between frames, remade only when the graph's left edge, its
// width or the design rate changes; each remake takes a new generation.
struct EqPointSet {
  EqEvalPoints points;
  std::uint64_t generation = 0;  // 0: never made
  float left = 0.0f;
  float width = 0.0f;
  double rate = 0.0;
};
void eq_update_points(const EqGraphMap& map, double design_rate, EqPointSet& set);

// One curve kept between frames: its dB values for a cascade at a point set and its
// screen points on a map. The same sections at the same points give the same values,
// so a curve is evaluated again only when a section or the points change.
struct EqCurve {
  EqBandFilter filter;
  std::uint64_t generation = 0;  // of the points `db` was evaluated at; 0: none
  std::vector<double> db;
  bool placed = false;           // `pts` are of `db` on the map below
  float top = 0.0f, bottom = 0.0f, half_h = 0.0f, range = 0.0f, cy = 0.0f;
  std::vector<Vec2> pts;
};
// Brings the curve to `filter` at the set's points.
void eq_curve_update(EqCurve& curve, const EqBandFilter& filter, const EqPointSet& set);
// The curve's screen points on `map` (made again only when the map or the values changed).
const std::vector<Vec2>& eq_curve_screen(EqCurve& curve, const EqGraphMap& map, const EqPointSet& set);

}  // namespace brovane
