#pragma once
// The attack-hold-decay-sustain-release graph of one envelope: its geometry and curve
// points as pure functions, and the drawn graph with its draggable handles.
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "panels/devices/zarv/synth/zarv_synth_view.hpp"
#include "panels/kit/layer_cache.hpp"

namespace brovane {

inline constexpr std::size_t kEnvelopeSegmentPoints = 25;
inline constexpr std::size_t kEnvelopeCurvePoints = 3 * kEnvelopeSegmentPoints + 2;

// Envelope e's eight rows from 102 + 8e: attack, hold, decay, sustain, release and the
// attack, decay and release curves.
using ZarvEnvelopeValues = std::array<double, 8>;
ZarvEnvelopeValues zarv_envelope_values(const ZarvFrame& f, std::size_t envelope);

struct ZarvEnvelopeGeometry {
  Rect inner;  // the graph inset by 14 across and 12 down
  float width = 0, height = 0, quarter = 0;
  float x0 = 0, xa = 0, xh = 0, xd = 0, xs = 0, xr = 0;
  float ys = 0;
  float y(float level) const { return inner.bottom - height * level; }
};
ZarvEnvelopeGeometry zarv_envelope_geometry(const Rect& rect, std::size_t envelope, const ZarvEnvelopeValues& v);

// A segment's shape at t in 0..1 for a curve amount c (straight below 0.001).
float envelope_segment_shape(float t, float c);
void envelope_attack_points(const ZarvEnvelopeGeometry& g, const ZarvEnvelopeValues& v,
                            std::span<Vec2, kEnvelopeSegmentPoints> out);
void envelope_decay_points(const ZarvEnvelopeGeometry& g, const ZarvEnvelopeValues& v,
                           std::span<Vec2, kEnvelopeSegmentPoints> out);
void envelope_release_points(const ZarvEnvelopeGeometry& g, const ZarvEnvelopeValues& v,
                             std::span<Vec2, kEnvelopeSegmentPoints> out);
// The 77 points: attack, the hold's end, decay, the sustain's end, release.
std::array<Vec2, kEnvelopeCurvePoints> envelope_curve_points(const ZarvEnvelopeGeometry& g,
                                                             const ZarvEnvelopeValues& v);

// A handle's drag: the time handles move their share by dx / q, the sustain by -dy / H;
// Shift a fifth. A zero q or H leaves the value at its start.
double envelope_handle_value(std::size_t envelope, std::size_t k, double start, float dx, float dy, bool shift,
                             float quarter, float height);

// The layer's content key: the rect rounded to whole points and the eight values as floats.
std::uint64_t envelope_layer_key(const Rect& rect, const ZarvEnvelopeValues& v);
// The curve's layer (release marker, shaded area, glowing line) under `id`, drawn only
// when the cache holds none for `key` at the area's pixel scale.
Layer build_envelope_layer(LayerCache& cache, Ui& ui, std::uint64_t id, std::uint64_t key,
                           const ZarvEnvelopeGeometry& g, const ZarvEnvelopeValues& v);

// The graph of envelope `envelope` (0..3): its layer, the live level, the handles (the
// hold handle only in the editor, whose layer is kept apart from the SYNTH view's).
void zarv_envelope_graph(const ZarvFrame& f, const Rect& rect, std::size_t envelope, bool editor);

}  // namespace brovane
