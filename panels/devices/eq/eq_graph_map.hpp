#pragma once
// Where things sit on the equalizer panel: the three regions of the panel rectangle,
// the graph's frequency and gain axes (16 Hz .. 24 kHz logarithmic, +-R dB linear with
// the 0 dB line 14 + halfH below the top), the handle positions and the snapping of
// the values a drag or an added band writes.
#include <cstddef>

#include "engine/devices/eq/eq_filter.hpp"
#include "panels/kit/graph.hpp"
#include "panels/ui/geometry.hpp"

namespace brovane {

inline constexpr double kEqGraphLowHz = 16.0;
inline constexpr double kEqGraphHighHz = 24000.0;

struct EqLayout {
  bool wide = true;
  float margin = 12.0f;
  float strip_height = 52.0f;
  Rect top_bar;
  Rect graph;
  Rect strip;
};
// Wide from 780 points across, compact below.
EqLayout eq_layout(const Rect& panel);

// The graph's axes. A graph without width, or not taller than its 34 points of margins,
// maps nothing (drags write nothing, no curve is drawn).
struct EqGraphMap {
  Rect rect;
  float range = 12.0f;  // R, dB at the top and bottom marks
  float half_h = 0.0f;  // (H - 34) / 2
  float cy = 0.0f;      // the 0 dB line

  EqGraphMap(const Rect& graph, float range_db);
  bool has_width() const { return rect.width() > 0.0f; }
  bool has_height() const { return half_h > 0.0f; }
  bool usable() const { return has_width() && has_height(); }
  FreqAxis axis() const { return FreqAxis{rect, kEqGraphLowHz, kEqGraphHighHz}; }
  float x_of(double freq) const;
  double freq_at(float x) const;
  float y_of(double gain_db) const;
  double gain_at(float y) const;
};

// The handle of a band: its gain (times scale, held to +-R) for the gain types, the 0 dB
// line for the others; and its dynamic handle at gain + range.
Vec2 eq_handle_at(const EqGraphMap& map, const EqBand& band, double scale);
Vec2 eq_dyn_handle_at(const EqGraphMap& map, const EqBand& band, double scale);
// Whether the band is of a gain type with dynamics on (|range| above 0.05 dB).
bool eq_band_has_dynamics(const EqBand& band);

// round(v / step) * step, halves away from zero.
double eq_round_to(double v, double step);
// A band frequency as written: held to 10 .. 30000 Hz, then to 100 Hz steps from 10 kHz,
// 10 Hz from 1 kHz, 1 Hz from 100 Hz and 0.1 Hz below.
double eq_snap_freq(double freq);

// The cuts (low and high cut).
constexpr bool eq_type_is_cut(EqBandType t) { return t == EqBandType::LowCut || t == EqBandType::HighCut; }

}  // namespace brovane
