#pragma once
// The equalizer graph's curves: the evaluation points across the graph (N = max(W / 2,
// 32) segments), one band's response in dB at every point (64-bit, each section run over
// all points so the loop vectorises), and dB values turned into screen points.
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

}  // namespace brovane
