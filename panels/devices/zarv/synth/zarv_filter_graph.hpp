#pragma once
// The two voice filters' magnitude responses over a log-frequency grid: each filter that
// is on draws its own curve (the focused one filled and glowing), with the modulated
// response over it while modulation moves the filter.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/devices/zarv/voice/filter_response.hpp"
#include "panels/devices/zarv/synth/zarv_synth_view.hpp"
#include "panels/kit/layer_cache.hpp"

namespace brovane {

inline constexpr std::size_t kFilterCurvePoints = 121;

// The graph's axes: 16 Hz .. 24 kHz across, -42 .. +24 dB with a 4-point margin.
struct ZarvFilterAxes {
  Rect rect;
  float x(float hz) const;
  float y(float db) const;
};
// The frequency of curve point i: 20 Hz to 20 kHz in 120 log steps.
float filter_curve_frequency(std::size_t i);
// The 121 points of the filter's response at 48 kHz on the axes.
void filter_curve_points(const ZarvFilterAxes& axes, const zarv::ZarvFilterSettings& settings,
                         std::span<Vec2, kFilterCurvePoints> out);
// Filter `index` (0, 1) as its rows set it; drive is left at 0.
zarv::ZarvFilterSettings zarv_filter_settings(const ZarvFrame& f, std::size_t index, bool modulated);

// What the graph's still part is drawn from.
struct ZarvFilterCurves {
  Rect rect;
  std::size_t focused = 0;  // 0 or 1
  std::array<bool, 2> on{};
  std::array<zarv::ZarvFilterSettings, 2> settings{};
};
ZarvFilterCurves zarv_filter_curves(const ZarvFrame& f, const Rect& rect, std::size_t focused);
// The content key: the rounded rectangle, the focus, the on flags and each filter's type,
// cutoff, resonance, morph and mix (drive and keytrack are not drawn).
std::uint64_t filter_curve_key(const ZarvFilterCurves& c);
// The grid lines, the 0 dB line and the curves of the filters that are on, the focused one
// last, filled and glowing.
void draw_filter_curves(ShapeList& shapes, const ZarvFilterCurves& c);
// The still part as a cached layer.
Layer build_filter_curve_layer(LayerCache& cache, Ui& ui, std::uint64_t id, std::uint64_t key,
                               const ZarvFilterCurves& c);

// The graph in `rect`; `id` tells the callers' graphs apart (the SYNTH view's 0, the
// compact view's 1), so each keeps a layer of its own.
void zarv_filter_section(const ZarvFrame& f, const Rect& rect, std::size_t focused, std::size_t id);

}  // namespace brovane
