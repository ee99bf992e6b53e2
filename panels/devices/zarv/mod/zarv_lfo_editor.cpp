/*
 * Draws the card that edits one of four LFOs, chosen by a tab index kept in the panel state. On
 * each draw the parameters are read into a picture with a bounded shape and step count; the curve,
 * the step dots and the shape buttons work from that copy, while edits go back to the parameters.
 * The curve passes through the layer cache under a key made from the picture, and the live dot is
 * painted over it. The layout is worked out first, since the graph, the step areas and the knobs
 * take their positions from it.
 */
#include "panels/devices/zarv/mod/zarv_lfo_editor.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/devices/zarv/synth/zarv_curves.hpp"
#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/devices/zarv/zarv_knob.hpp"
#include "panels/devices/zarv/zarv_widgets.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_drag.hpp"

namespace brovane {

namespace {

// The position in this list is the stored shape value, so the order is part of what the parameter
// means.
constexpr std::array<std::string_view, 8> kShapes = {"Sine", "Tri", "Saw up", "Saw down", "Square", "S & H", "Smooth",
                                                      "Steps"};
constexpr std::array<std::string_view, 4> kTabs = {"LFO 1", "LFO 2", "LFO 3", "LFO 4"};

// Offsets used here: 0 shape, 1 rate, 2 sync, 3 retrig, 4 poly, 5 phase, 6 fade in, 7 smooth, 8
// step count, and 9 to 24 the step values.
std::size_t zlfo_row(std::size_t lfo, std::size_t offset) { return zarv::kLfoFirstRow + zarv::kLfoRowCount * lfo + offset; }

// Gives each step a drag area as tall as the inner graph, with a dot at its value. The step count
// must be at most 16, which zarv_lfo_picture ensures, or the loop would run past the values and
// their rows.
void zlfo_steps(EditorSurface& editor, Ui& ui, const ZarvLfoPicture& picture, const ZarvLfoLayout& g,
                std::size_t lfo, std::string_view track) {
  Painter& p = ui.painter();
  const std::size_t n = picture.settings.steps;
  for (std::size_t k = 0; k < n; ++k) {
    const Rect area = zarv_lfo_step_rect(g.inner, n, k);
    const Response r = ui.interact(area, ui.make_id("zarv_step", track, lfo, k), Sense::click_and_drag());
    const std::string_view id = zarv::param_rows()[zlfo_row(lfo, 9 + k)].id;
    param_drag(editor, ui, r, id, ValueAxisDrag{1.0, -1.0, 2.0 * g.half, 0.2});
    const bool lit = r.hovered || r.dragged;
    // A value of 1 lands on the top edge of the inner area and -1 on the bottom; a NaN survives
    // the clamp and is put on the centre line.
    const float v = std::clamp(picture.values[k], -1.0f, 1.0f);
    p.circle_filled({area.center().x, g.mid - g.half * (std::isfinite(v) ? v : 0.0f)}, lit ? 5.0f : 3.2f,
                    lit ? zv::kLit : zv::kModBlue);
  }
}

void zlfo_controls(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const ZarvLive& live, const ZarvLfoLayout& g,
                   std::size_t lfo, std::string_view track, const PanelSnapshot& snapshot) {
  const Rect& c = g.content;
  const float yr = g.graph.bottom + 6.0f;
  struct Entry {
    std::size_t offset;
    std::string_view label;
  };
  static constexpr std::array<Entry, 5> kKnobs = {
      {{1, "RATE"}, {5, "PHASE"}, {6, "FADE IN"}, {7, "SMOOTH"}, {8, "STEPS"}}};
  const bool synced = get_zarv_param(editor, zlfo_row(lfo, 2)) >= 0.5;
  // With sync on, the RATE knob is left out by starting at the second entry, and the other four
  // are spread afresh around the same centre.
  const std::size_t first = synced ? 1 : 0;
  const std::size_t count = kKnobs.size() - first;
  const float side = std::min(0.32f * c.width(), 150.0f);
  const float aw = c.width() - side - 8.0f;
  // At a content width of 500 the knobs share 342 points: five sit 68.4 apart, while four knobs of
  // 34 points stop at 80 instead of 85.5.
  const float pitch = std::min(aw / static_cast<float>(count), g.knob + 46.0f);
  const float centre = c.left + aw / 2.0f;
  for (std::size_t e = 0; e < count; ++e) {
    const Entry& entry = kKnobs[first + e];
    const float x = centre - static_cast<float>(count) * pitch / 2.0f + (static_cast<float>(e) + 0.5f) * pitch;
    zarv_knob(editor, ui, state, live, x, yr + 3.0f + g.knob / 2.0f, g.knob, track, snapshot,
              zlfo_row(lfo, entry.offset), entry.label, zv::kModBlue);
  }
  const float L = c.right - side;
  Painter& p = ui.painter();
  paint_spaced_text(p, {L, yr + 6.0f}, Align2::left_centre(), "SYNC", 8.8f, 1.6f, zv::kDim);
  zarv_dropdown(editor, ui, {L + 38.0f, yr - 4.0f, c.right, yr + 18.0f}, snapshot, zlfo_row(lfo, 2), zv::kText);
  const float hw = (side - 6.0f) / 2.0f;
  zarv_latch(editor, ui, {L, yr + 26.0f, L + hw, yr + 48.0f}, snapshot, zlfo_row(lfo, 3), "RETRIG", zv::kModBlue);
  zarv_latch(editor, ui, {L + hw + 6.0f, yr + 26.0f, L + 2.0f * hw + 6.0f, yr + 48.0f}, snapshot, zlfo_row(lfo, 4),
             "POLY", zv::kModBlue);
}

}  // namespace

ZarvLfoLevels lfo_activity_levels(const ZarvLive& live, std::size_t first, std::size_t end) {
  ZarvLfoLevels out;
  // Sources 5 to 8 are the LFOs. The test against 4 keeps both the read and the fixed array in
  // bounds for a larger end.
  for (std::size_t i = first; i < end && i < 4; ++i) {
    out.values[out.count++] = live.live ? std::fabs(live.sources[5 + i]) : 0.0f;
  }
  return out;
}

ZarvRouteNames lfo_route_names(std::span<const zarv::ActiveModRow> rows, std::size_t lfo) {
  return zarv_route_names(rows, 5 + lfo);
}

ZarvLfoLayout zarv_lfo_layout(const Rect& rect) {
  ZarvLfoLayout g;
  g.content = zarv_section_content(rect);
  const Rect& c = g.content;
  const float ks = std::clamp(0.17f * c.height(), 30.0f, 40.0f);
  g.knob = std::isfinite(ks) ? ks : 30.0f;
  // The 28 points above hold the 22-point shape buttons and a gap. The space below is at least 64
  // points, enough for the sync column, which ends 54 points under the graph.
  g.graph = {c.left, c.top + 28.0f, c.right, c.bottom - 34.0f - g.knob};
  g.inner = {g.graph.left + 12.0f, g.graph.top + 10.0f, g.graph.right - 12.0f, g.graph.bottom - 10.0f};
  g.mid = (g.inner.top + g.inner.bottom) / 2.0f;
  g.half = (g.inner.bottom - g.inner.top) / 2.0f;
  return g;
}

ZarvLfoPicture zarv_lfo_picture(EditorSurface& editor, std::size_t lfo) {
  ZarvLfoPicture pic;
  const double shape = std::round(get_zarv_param(editor, zlfo_row(lfo, 0)));
  // A NaN or negative shape fails the comparison and becomes 0, so the unsigned cast only sees
  // positive values up to 7.
  pic.settings.shape = shape > 0.0 ? static_cast<std::uint64_t>(std::min(shape, 7.0)) : 0;
  // Truncated, not rounded: 5.9 means five steps. NaN and anything under 2 give 2.
  const double steps = std::trunc(get_zarv_param(editor, zlfo_row(lfo, 8)));
  pic.settings.steps = steps >= 2.0 ? static_cast<std::uint64_t>(std::min(steps, 16.0)) : 2;
  pic.settings.smooth = static_cast<float>(get_zarv_param(editor, zlfo_row(lfo, 7)));
  for (std::size_t k = 0; k < pic.values.size(); ++k) {
    pic.values[k] = static_cast<float>(get_zarv_param(editor, zlfo_row(lfo, 9 + k)));
  }
  return pic;
}

std::array<Vec2, zarv::kLfoPreviewPoints + 1> zarv_lfo_curve(const ZarvLfoPicture& picture, const Rect& inner) {
  std::array<Vec2, zarv::kLfoPreviewPoints + 1> out{};
  for (int j = 0; j <= zarv::kLfoPreviewPoints; ++j) {
    const zarv::LfoPreviewPoint pt = zarv::lfo_preview_point(j, picture.settings, picture.values, inner.left, inner.top,
                                                             inner.width(), inner.height());
    out[static_cast<std::size_t>(j)] = {pt.x, pt.y};
  }
  return out;
}

// Whatever build_lfo_curve_layer draws from has to enter the key, or an old curve would stay on
// screen. The inner area and centre line follow from the graph, and the LFO's number is not needed
// because equal pictures give equal curves.
std::uint64_t lfo_curve_key(const ZarvLfoPicture& picture, const Rect& graph) {
  LayerKey key("lfo");
  key.rounded(graph).number(picture.settings.shape).number(picture.settings.steps).bits(picture.settings.smooth);
  for (const float v : picture.values) key.bits(v);
  return key.value();
}

Layer build_lfo_curve_layer(LayerCache& cache, Ui& ui, const ZarvLfoPicture& picture, const ZarvLfoLayout& g) {
  return cache.layer(ui, zarv_layer_id("lfo", 0), lfo_curve_key(picture, g.graph), [&](ShapeList& s) {
    s.line_segment({g.graph.left, g.mid}, {g.graph.right, g.mid}, Stroke{1.0f, zv::kStroke});
    const auto points = zarv_lfo_curve(picture, g.inner);
    fill_zarv_curve_area(s, points, g.mid, at_alpha(zv::kModBlue, 51), at_alpha(zv::kModBlue, 5));
    glow_line(s, points, zv::kModBlue, 1.8f);
  });
}

Rect zarv_lfo_step_rect(const Rect& inner, std::size_t n, std::size_t k) {
  // Half the width, because the graph shows two cycles: 480 points and 16 steps give 15 points a
  // step, ending at the middle. The max avoids dividing by zero.
  const float sw = inner.width() / 2.0f / static_cast<float>(std::max<std::size_t>(n, 1));
  return {inner.left + static_cast<float>(k) * sw, inner.top, inner.left + static_cast<float>(k + 1) * sw, inner.bottom};
}

void zarv_lfo_editor(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const ZarvLive& live, const Rect& rect,
                     std::string_view track, const PanelSnapshot& snapshot) {
  Painter& p = ui.painter();
  paint_section_card(p, rect, "", "", zv::kModBlue);
  const ZarvLfoLayout g = zarv_lfo_layout(rect);
  const float w = rect.width();
  const ZarvLfoLevels levels = lfo_activity_levels(live, 0, 4);
  const Rect tabs{rect.left + 8.0f, rect.top + 3.0f, rect.left + 8.0f + std::min(w / 2.0f, 260.0f), rect.top + 25.0f};
  if (const auto pick =
          zarv_tab_strip(ui, tabs, ui.make_id("zarv_lfo", snapshot.scope), kTabs, state.lfo_tab, levels.view())) {
    state.lfo_tab = static_cast<std::uint8_t>(*pick);
  }
  const std::size_t lfo = std::min<std::size_t>(state.lfo_tab, 3);

  const ZarvRouteNames names = lfo_route_names(live.rows(), lfo);
  const ZarvCaption route = zarv_route_caption(names.view());
  paint_card_caption(p, rect, tabs.right, route.view(), names.empty() ? zv::kDim : zv::kModBlue);

  const ZarvLfoPicture picture = zarv_lfo_picture(editor, lfo);
  const Rect& c = g.content;
  if (const auto pick = zarv_segmented(ui, {c.left, c.top, c.right, c.top + 22.0f},
                                       ui.make_id("zarv_lfo_shape", snapshot.scope, lfo), kShapes,
                                       static_cast<std::size_t>(picture.settings.shape), zv::kModBlue)) {
    // The picture was read before this write, so the new shape is drawn from the next frame on.
    set_zarv_param(editor, zlfo_row(lfo, 0), static_cast<double>(*pick));
  }
  if (g.graph.width() > 0.0f && g.graph.height() > 0.0f) {
    p.rect_filled(g.graph, 4.0f, zv::kWell);
    // The one-point inset keeps the curve off the border, which is stroked last.
    Painter curve = p.with_clip(g.graph.shrink(1.0f));
    draw_layer(curve, build_lfo_curve_layer(state.layers, ui, picture, g));
    if (picture.settings.shape == zarv::kLfoSteps) zlfo_steps(editor, ui, picture, g, lfo, snapshot.scope);
    if (live.live) {
      const float v = std::clamp(live.sources[5 + lfo], -1.0f, 1.0f);
      const Vec2 at{c.right - 8.0f, g.mid - g.half * v};
      p.circle_filled(at, 6.0f, at_alpha(zv::kLit, 38));
      p.circle_filled(at, 3.2f, zv::kLit);
    }
    p.rect_stroke(g.graph, 4.0f, Stroke{1.0f, zv::kStroke}, StrokeAlign::Inside);
  }
  zlfo_controls(editor, ui, state, live, g, lfo, track, snapshot);
}

}  // namespace brovane
