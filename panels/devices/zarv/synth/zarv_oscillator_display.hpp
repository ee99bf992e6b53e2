#pragma once
// An oscillator's wavetable as a small landscape: the table's frames as filled curves
// receding upwards and inwards, the frame at the oscillator's position in front with a
// glow (one cached layer), and, while notes play and modulation moves the position, a
// bright curve of the frame morphed at the modulated position (drawn every frame).
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "engine/devices/zarv/wavetable/wavetable.hpp"
#include "panels/devices/zarv/synth/zarv_synth_view.hpp"
#include "panels/kit/layer_cache.hpp"

namespace brovane {

inline constexpr std::size_t kPreviewCurvePoints = 128;
inline constexpr std::size_t kPreviewBackLayers = 22;

// Where a frame's curve lies: amplitude A, base line Y, left edge X and span V, and the
// preview's peak the samples are divided by.
struct PreviewGeometry {
  float amplitude = 0, base = 0, left = 0, span = 0;
  float peak = 1;
};

// The largest absolute finite sample, at least 0.000001 (NaN and infinities count as 0).
float table_preview_peak(const zarv::WavetablePreview& preview);
// The geometry of depth g (0 front, 1 far) in rectangle r; `single` is the one geometry
// of a table of one frame, centred.
PreviewGeometry preview_geometry(const Rect& r, float g, bool single, float peak);

// The 128 points of frame A + (B - A) x mix, every second sample (non-finite samples as 0).
void morph_frame_points(std::span<const float> a, std::span<const float> b, float mix, const PreviewGeometry& g,
                        std::span<Vec2, kPreviewCurvePoints> out);

// The preview's shapes in r: the horizon (two frames or more), up to 22 back layers from
// the last frame to frame 0, then the front frame filled and glowing. Off, the curves are
// in the grey base colour.
void render_table_preview(ShapeList& shapes, const Rect& r, const zarv::WavetablePreview& preview,
                          std::size_t front, Rgba colour, bool on);
// The preview as a cached layer over `rect` inset by 1.
Layer table_preview_layer(LayerCache& cache, Ui& ui, std::uint64_t id, std::uint64_t key, const Rect& rect,
                          const zarv::WavetablePreview& preview, std::size_t front, Rgba colour, bool on);
// The frame morphed at `position` (0..1) as a bright line with a glow; nothing below two frames.
void draw_frame_curve(Painter& p, const Rect& r, const zarv::WavetablePreview& preview, float position, float peak);

// Oscillator X's display in D: the table at its position, in `colour`, on or off.
void zarv_oscillator_display(const ZarvFrame& f, const Rect& D, std::size_t X, Rgba colour, bool on);

}  // namespace brovane
