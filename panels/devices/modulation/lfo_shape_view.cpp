/*
 * Paints the LFO graph in two layers. The still layer is a mesh that lfo_wave_mesh caches under
 * the id and hash prepared here; the labels and phase markers go on top and are drawn anew on each
 * call. Both layers take their geometry from lfo_plot_rect and the same axis, which is what keeps
 * the markers on the curves.
 */
#include "panels/devices/modulation/lfo_shape_view.hpp"

#include <bit>
#include <cmath>
#include <vector>

#include "engine/dsp/tap.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/kit/frames.hpp"
#include "panels/kit/text.hpp"

namespace brovane {

namespace {

constexpr Rgba kMarkerLine = Rgba::premultiplied(30, 30, 30, 30);  // white at opacity 30
// Least vertical distance, in points, between two drawn grid labels.
constexpr float kLabelGap = 13.0f;
constexpr Rgba kLfoRightMarker = Rgba::hex(0x4fb3c8);

}  // namespace

Rect lfo_plot_rect(const Rect& r) { return {r.left + 48.0f, r.top + 32.0f, r.right - 12.0f, r.bottom - 12.0f}; }

// Doubles enter the hash by bit pattern, so any change of a value, however small, gives a new key.
// The accent, axis and grid are not hashed: the grey flag covers the accent's change on dimming,
// and anything else that alters the picture has to show up in value_key.
std::uint64_t lfo_view_key(std::span<const double> value_key, const Rect& rect, bool grey, float pixels_per_point) {
  std::vector<std::uint64_t> words;
  words.reserve(value_key.size() + 1);
  for (double v : value_key) words.push_back(std::bit_cast<std::uint64_t>(v));
  words.push_back(std::bit_cast<std::uint32_t>(pixels_per_point));
  return hash_panel_id(words, rect, grey ? 1 : 0);
}

std::optional<float> lfo_marker_phase(float slot0) {
  if (!std::isfinite(slot0)) return std::nullopt;
  float p = std::fmod(slot0, 1.0f);
  if (p < 0.0f) p += 1.0f;
  // A tiny negative remainder plus 1 can round to exactly 1.0f, which is folded back to 0 so the
  // result stays in [0, 1). For example -0.25 gives 0.75.
  return p < 1.0f ? p : 0.0f;
}

LfoWaveInputs lfo_view_wave(const Rect& rect, const LfoViewInputs& in) {
  const bool grey = in.snapshot != nullptr && in.snapshot->dimmed;
  const std::string_view scope = in.snapshot != nullptr ? std::string_view(in.snapshot->scope) : "plugin";
  LfoWaveInputs wave;
  // The salt keeps apart pictures that share a scope; with equal ids they would keep replacing
  // each other's cache entry.
  wave.widget_id = id_hash_str_u8(scope, in.cache_salt);
  wave.input_hash = lfo_view_key(in.value_key, rect, grey, in.pixels_per_point);
  wave.grid = in.grid;
  wave.axis = in.axis;
  wave.plot = lfo_plot_rect(rect);
  // The marker position in lfo_shape_view assumes this count: its factor 0.5 is one cycle out of
  // two.
  wave.cycles = 2.0f;
  wave.curve = in.sampler.run;
  wave.colour = in.accent;
  wave.pixels_per_point = in.pixels_per_point;
  return wave;
}

Rect lfo_shape_view(Painter& p, const Rect& rect, const LfoViewInputs& in) {
  paint_graph_bg(p, rect);
  const Rect plot = lfo_plot_rect(rect);
  if (plot.is_empty()) return plot;
  lfo_wave_mesh(p, lfo_view_wave(rect, in));

  Painter c = p.with_clip(rect.shrink(1.0f));
  if (in.grid_text != nullptr) {
    bool first = true;
    float last = 0.0f;
    for (float g : in.grid) {
      const float y = value_axis_y(in.axis, plot.top, plot.bottom, g);
      // The distance is taken from the last label drawn, not the last grid value. With lines at y
      // = 100, 92 and 84, the one at 92 is skipped and the one at 84 is drawn, being 16 from 100.
      if (!first && std::fabs(y - last) < kLabelGap) continue;
      mono_text(c, {rect.left + 6.0f, y - 6.5f}, Align2::left_centre(), in.grid_text(g), 8.5f, fx_colour::kCaption);
      first = false;
      last = y;
    }
  }

  if (in.tap == nullptr || !in.sampler.point) return plot;
  const std::optional<float> phase = lfo_marker_phase(in.tap->level(0));
  if (!phase) return plot;
  // One cycle fills half the plot, so phase 0.25 on a plot 400 wide lies 50 points from its left
  // edge.
  const float x = plot.left + plot.width() * *phase * 0.5f;
  // Channel 0 comes last so that its marker lies on top where the two meet.
  for (int channel : {1, 0}) {
    const float y = value_axis_y(in.axis, plot.top, plot.bottom, in.sampler.point(*phase, channel));
    c.line_segment({x, plot.top - 6.0f}, {x, plot.bottom}, Stroke{1.0f, kMarkerLine});
    // The disc in the background colour covers the curve inside the ring.
    c.circle_filled({x, y}, 5.0f, fx_colour::kGraphBg);
    c.circle_stroke({x, y}, 5.0f, Stroke{2.0f, channel == 1 ? kLfoRightMarker : in.accent});
  }
  return plot;
}

}  // namespace brovane
