/*
 * Draws the filter and amp envelopes as stacked rows and lets the user drag their times and
 * sustain directly on the curve. The section splits its area in two and passes a row its parameter
 * prefix and live level; the row reads the four values from the editor, turns them into a polyline
 * and fill, then places handles on the same axis. Drags go back through param_drag, so the next
 * frame is drawn from the editor's values rather than from a copy kept here. Time is compressed by
 * a cube root, and drawing, handles and drag arithmetic must share that mapping or a handle leaves
 * its curve.
 */
#include "panels/devices/glorn/glorn_env.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/devices/glorn/glorn_params.hpp"
#include "panels/devices/glorn/glorn_controls.hpp"
#include "panels/devices/glorn/glorn_painters.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_drag.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

namespace {

using namespace glorn_ui;

// The row lookup is dereferenced without a check, so the id must exist in GLORN_PARAMS; the ids
// built from the "fenv" and "aenv" prefixes have to match the table.
const ParamSpec& glorn_env_row(const std::string& id) { return GLORN_PARAMS[*glorn_param_row(id)]; }

void glorn_env_row_graph(EditorSurface& editor, Ui& ui, const Rect& inner, float t, float b, std::string_view prefix,
                         std::string_view label, Rgba colour, float level, const PanelSnapshot& snapshot) {
  Painter& p = ui.painter();
  const std::string pre(prefix);
  const std::string ids[4] = {pre + "_attack_ms", pre + "_decay_ms", pre + "_sustain", pre + "_release_ms"};
  const double A = editor.get_param(ids[0]), D = editor.get_param(ids[1]), S = editor.get_param(ids[2]),
               R = editor.get_param(ids[3]);
  // The 70 px kept free on the right hold the text readouts and the LOOP switch.
  const Rect graph{inner.left, t, inner.right - 70.0f, b};
  p.rect_filled(graph, 5.0f, kWell);
  const float xl = inner.left + 8.0f, Wp = graph.right - inner.left - 16.0f;
  const float yb = b - 8.0f, yt = t + 16.0f, Hp = yb - yt;
  // The sum of the compressed stages is the full axis width, with a fixed 0.35 for the sustain
  // plateau. That constant also keeps the divisor above zero when the three times are 0.
  const double U = glorn_env_u(A) + glorn_env_u(D) + 0.35 + glorn_env_u(R);
  auto at = [&](double v, double l) {
    return Vec2{xl + static_cast<float>(v / U) * Wp, yb - static_cast<float>(l) * Hp};
  };

  const auto shape = glorn_env_shape(A, D, S, R);
  std::vector<Vec2> pts;
  pts.reserve(shape.size());
  for (const GlornEnvPoint& pt : shape) pts.push_back(at(pt.v, pt.level));
  // Fill opacity follows the live level: 0 gives alpha 56 and 1 gives 132, so an idle envelope
  // stays visible.
  const auto upper = static_cast<std::uint8_t>(255.0 * std::clamp(0.3 * level + 0.22, 0.0, 1.0));
  std::vector<MeshVertex> verts;
  std::vector<std::uint32_t> idx;
  // Point k adds its curve vertex at index 2k and its baseline vertex at 2k + 1. From the second
  // point on, two triangles join it to the previous pair; k = 1 adds 0,1,2 and 1,2,3.
  for (std::uint32_t k = 0; k < pts.size(); ++k) {
    verts.push_back({pts[k], at_alpha(colour, upper)});
    verts.push_back({{pts[k].x, yb}, at_alpha(colour, 5)});
    if (k > 0) idx.insert(idx.end(), {2 * k - 2, 2 * k - 1, 2 * k, 2 * k - 1, 2 * k, 2 * k + 1});
  }
  p.mesh(verts, idx);
  p.polyline(pts, Stroke{1.8f, colour});
  if (level > 0.001f) {
    const float y = yb - level * Hp;
    p.line_segment({inner.left + 2.0f, y}, {inner.left + 6.0f, y}, Stroke{3.0f, colour});
  }
  label_at(p, xl, t + 9.0f, Align2::left_centre(), label, kDim);

  const double uA = glorn_env_u(A), uD = glorn_env_u(D);
  // The handles are the attack peak, the end of decay at sustain level, and the end of release.
  // The last stays at the right edge because the axis is rescaled to the total.
  const Vec2 handles[3] = {{xl + static_cast<float>(uA / U) * Wp, yt},
                           {xl + static_cast<float>((uA + uD) / U) * Wp, yb - static_cast<float>(S) * Hp},
                           {xl + Wp, yb}};
  const std::string* times[3] = {&ids[0], &ids[1], &ids[3]};
  for (int k = 0; k < 3; ++k) {
    const Vec2 h = handles[k];
    // Prefix and k are both part of the id, which keeps the handles of the two envelopes apart
    // within one scope.
    const Response resp = ui.interact(Rect::from_center_size(h, {18.0f, 18.0f}),
                                      ui.make_id("qb_envh", snapshot.scope, prefix, k), Sense::click_and_drag());
    // The middle handle feeds two drags from one response, decay across and sustain up and down,
    // so the copies get derived ids that differ.
    Response time_resp = resp;
    time_resp.id = resp.id.with("time");
    const std::string& time_id = *times[k];
    const ParamSpec& time_row = glorn_env_row(time_id);
    const double tv = param_drag(editor, ui, time_resp, time_id, [&](const DragContext&, double start, float dx, float, bool shift) {
      if (!(Wp > 0.0f)) return start;
      // Pixels become compressed time through the current axis scale, and cubing undoes the cube
      // root. With U = 1, a 10 ms start (0.1) moved by a tenth of the width gives 0.2, or 80 ms;
      // with Shift the same move gives 0.125, about 20 ms.
      const double u = std::clamp(glorn_env_u(start) + dx / Wp * U / (shift ? 4.0 : 1.0), 0.0, 1.0);
      return std::clamp(10000.0 * u * u * u, time_row.min, time_row.max);
    });
    if (k == 1) {
      Response sus_resp = resp;
      sus_resp.id = resp.id.with("sustain");
      param_drag(editor, ui, sus_resp, ids[2], [&](const DragContext&, double start, float, float dy, bool shift) {
        if (!(Hp > 0.0f)) return start;
        // Screen y grows downwards, so dy is subtracted to make an upward drag raise sustain.
        return std::clamp(start - dy / (Hp * (shift ? 4.0 : 1.0)), 0.0, 1.0);
      });
    }
    // Resets the handle's time; on the middle handle that is decay, and sustain keeps its value.
    if (resp.double_clicked) {
      nlohmann::json change = nlohmann::json::object();
      change[time_id] = time_row.default_value;
      set_params_json(editor, change, false);
    }
    const bool active = resp.hovered || resp.dragged;
    p.circle_filled(h, active ? 6.5f : 4.5f, active ? kWhite : colour);
    p.circle_stroke(h, active ? 6.5f : 4.5f, Stroke{1.0f, kOuterEdge});
    if (active) {
      // The lower bound keeps the attack handle's value inside the graph: its handle sits at t +
      // 16, so 12 px above would be t + 4, and t + 8 is used.
      mono_text(p, {h.x, std::max(h.y - 12.0f, t + 8.0f)}, Align2::centre_centre(),
                glorn_value_text(time_row, tv), 9.5f, kText);
    }
  }
  p.rect_stroke(graph, 5.0f, Stroke{1.0f, kOutline}, StrokeAlign::Inside);

  const ParamSpec& a_row = glorn_env_row(ids[0]);
  const ParamSpec& d_row = glorn_env_row(ids[1]);
  const ParamSpec& r_row = glorn_env_row(ids[3]);
  const std::string lines[4] = {"A " + glorn_value_text(a_row, A), "D " + glorn_value_text(d_row, D),
                                "S " + std::to_string(std::lround(100.0 * S)) + "%", "R " + glorn_value_text(r_row, R)};
  for (int i = 0; i < 4; ++i) {
    mono_text(p, {inner.right - 64.0f, t + 8.0f + 13.0f * static_cast<float>(i)}, Align2::left_centre(), lines[i], 9.5f,
              kDim);
  }
  // The lamp ends at t + 78, so a row of 80 px or less leaves it out.
  if (b > t + 80.0f) {
    glorn_lamp_switch(editor, ui, {inner.right - 64.0f, t + 60.0f, inner.right, t + 78.0f}, snapshot, pre + "_loop", "LOOP",
                      colour);
  }
}

}  // namespace

// Gives short times more room on the axis: 10 ms maps to 0.1, 1250 ms to 0.5 and 10000 ms to 1.
// Negative times count as 0.
double glorn_env_u(double ms) { return std::cbrt(std::max(ms, 0.0) / 10000.0); }

// The array size must match the points written: 1 start, 16 attack, 20 decay, 1 end of hold and 20
// release make 58.
std::array<GlornEnvPoint, 58> glorn_env_shape(double attack, double decay, double sustain, double release) {
  std::array<GlornEnvPoint, 58> out{};
  const double uA = glorn_env_u(attack), uD = glorn_env_u(decay), uR = glorn_env_u(release);
  std::size_t n = 0;
  out[n++] = {0.0, 0.0};
  for (int i = 1; i <= 16; ++i) {
    const double s = i / 16.0;
    // The attack aims at 1.3 and is cut off near 1, which gives a curve that is still rising at
    // its peak; at s = 1 the formula yields about 0.99995.
    out[n++] = {s * uA, std::min(1.3 * (1.0 - std::exp(-1.466 * s)), 1.0)};
  }
  for (int i = 1; i <= 20; ++i) {
    const double s = i / 20.0;
    // exp(-4.6) is about 0.01, so decay ends 1% of its drop above sustain; the hold point that
    // follows has the exact sustain level. Release likewise ends at 1% of sustain.
    out[n++] = {uA + s * uD, sustain + (1.0 - sustain) * std::exp(-4.6 * s)};
  }
  const double held = uA + uD + 0.35;
  out[n++] = {held, sustain};
  for (int i = 1; i <= 20; ++i) {
    const double s = i / 20.0;
    out[n++] = {held + s * uR, sustain * std::exp(-4.6 * s)};
  }
  return out;
}

void glorn_env_section(EditorSurface& editor, Ui& ui, const Rect& r, const PanelSnapshot& snapshot,
                       const GlornLive& live) {
  const Rect inner = glorn_section_frame(ui.painter(), r, "ENVELOPES", kAmber);
  const float h = (inner.height() - 8.0f) / 2.0f;
  // The slot picks the live level for a row; slot 3 also drives the glow of the filter section's
  // curve.
  const struct {
    std::string_view prefix, label;
    Rgba colour;
    std::size_t slot;
  } envs[] = {{"fenv", "FILTER", kAccent, 3}, {"aenv", "AMP", kAmber, 2}};
  for (int k = 0; k < 2; ++k) {
    const float t = inner.top + static_cast<float>(k) * (h + 8.0f);
    glorn_env_row_graph(editor, ui, inner, t, t + h, envs[k].prefix, envs[k].label, envs[k].colour,
                        live.slot(envs[k].slot), snapshot);
  }
}

}  // namespace brovane
