/*
 * Converts between panel points and the equalizer's frequencies and gains. eq_layout cuts the
 * panel into regions, and EqGraphMap holds the axes of a graph rectangle. Handles are placed
 * through x_of and y_of while drags read back through freq_at and gain_at, so the two directions
 * must stay inverses or a handle would jump when grabbed.
 */
#include "panels/devices/eq/eq_graph_map.hpp"

#include <algorithm>
#include <cmath>

#include "engine/numeric.hpp"

namespace brovane {

EqLayout eq_layout(const Rect& p) {
  EqLayout l;
  l.wide = p.width() >= 780.0f;
  l.margin = l.wide ? 12.0f : 8.0f;
  l.strip_height = l.wide ? 52.0f : 88.0f;
  const float m = l.margin;
  const float s = l.strip_height;
  // For an 800 by 400 panel at the origin the bar spans 11 to 33, the graph 41 to 328 and the
  // strip 336 to 388.
  l.top_bar = {p.left + m, p.top + m - 1.0f, p.right - m, p.top + m + 21.0f};
  l.graph = {p.left + m, p.top + m + 29.0f, p.right - m, p.bottom - m - s - 8.0f};
  l.strip = {p.left + m, p.bottom - m - s, p.right - m, p.bottom - m};
  return l;
}

EqGraphMap::EqGraphMap(const Rect& graph, float range_db) : rect(graph), range(range_db) {
  // The 34 points are 14 above the top mark and 20 below the bottom one. The negated test also
  // turns a height that is not a number into 0, which makes the map unusable.
  half_h = (graph.height() - 34.0f) / 2.0f;
  if (!(half_h > 0.0f)) half_h = 0.0f;
  cy = graph.top + 14.0f + half_h;
}

// Raising the frequency to 1 Hz keeps the logarithm finite, but the result is not held to the
// graph: 10 Hz lands left of it.
float EqGraphMap::x_of(double freq) const {
  const double w = rect.width();
  return static_cast<float>(rect.left + w * std::log(std::max(freq, 1.0) / kEqGraphLowHz) /
                                            std::log(kEqGraphHighHz / kEqGraphLowHz));
}

// Equal distances are equal ratios: the middle of the graph is 16 * sqrt(1500), about 620 Hz.
double EqGraphMap::freq_at(float x) const {
  if (!has_width()) return kEqGraphLowHz;
  return kEqGraphLowHz * std::pow(kEqGraphHighHz / kEqGraphLowHz, (x - rect.left) / rect.width());
}

float EqGraphMap::y_of(double gain_db) const {
  return static_cast<float>(cy - gain_db / range * half_h);
}

double EqGraphMap::gain_at(float y) const {
  if (!has_height()) return 0.0;
  return (static_cast<double>(cy) - y) / half_h * range;
}

bool eq_band_has_dynamics(const EqBand& band) {
  return eq_type_takes_gain(band.type) && std::fabs(band.dyn_range) > 0.05;
}

Vec2 eq_handle_at(const EqGraphMap& map, const EqBand& band, double scale) {
  const double r = map.range;
  const double h = eq_type_takes_gain(band.type) ? std::clamp(band.gain * scale, -r, r) : 0.0;
  return {map.x_of(band.freq), map.y_of(h)};
}

// Does not test the band's type; eq_dyn_handle_hit checks eq_band_has_dynamics before asking for
// this place.
Vec2 eq_dyn_handle_at(const EqGraphMap& map, const EqBand& band, double scale) {
  const double r = map.range;
  return {map.x_of(band.freq), map.y_of(std::clamp((band.gain + band.dyn_range) * scale, -r, r))};
}

double eq_round_to(double v, double step) { return round_half_away(v / step) * step; }

// The step follows from the held value: 12345 becomes 12300, 1234 becomes 1230, 440.4 becomes 440
// and 5 becomes 10.
double eq_snap_freq(double freq) {
  const double f = std::clamp(freq, 10.0, 30000.0);
  if (f >= 10000.0) return eq_round_to(f, 100.0);
  if (f >= 1000.0) return eq_round_to(f, 10.0);
  if (f >= 100.0) return eq_round_to(f, 1.0);
  return eq_round_to(f, 0.1);
}

}  // namespace brovane
