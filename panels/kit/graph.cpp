/*
 * Turns values into positions inside a rectangle and paints them as grid lines, filled meshes and
 * bars. Curves take two steps: curve_points makes one point per bin, then a fill function joins
 * those points to a baseline or to a second curve through strip_mesh. Unusable ranges and NaN
 * values are caught before they reach the painter.
 */
#include "panels/kit/graph.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"

namespace brovane {

namespace {

constexpr Rgba kStrongGrid = Rgba::hex(0x25282d);
constexpr Rgba kWeakGrid = Rgba::hex(0x1a1c20);
constexpr Rgba kGraphCaption = Rgba::hex(0x6e757f);
constexpr Rgba kGraphSecondary = Rgba::hex(0x9aa0a9);
constexpr Rgba kKitGraphBg = Rgba::hex(0x0d0e10);
constexpr Rgba kBorder = Rgba::hex(0x0a0b0c);
// Bounds the grid and tick loops, which would not end by themselves when a step is too small to
// change the float it is added to or taken from.
constexpr int kMaxGridLines = 512;

// Half-pixel centred line position (round half away from zero, then + 0.5).
float pixel_centre(float v) { return std::round(v) + 0.5f; }

// Interleaves the rows as a0, b0, a1, b1 and so on, the order write_strip_indices expects. The
// rows must be equally long and not empty, since n - 1 is unsigned; both callers check for two
// points first. The buffers keep their capacity between calls.
void strip_mesh(Painter& p, std::span<const Vec2> a, std::span<const Vec2> b, Rgba ca, Rgba cb) {
  thread_local std::vector<MeshVertex> verts;
  thread_local std::vector<std::uint32_t> idx;
  const std::size_t n = a.size();
  verts.resize(2 * n);
  idx.resize((n - 1) * 6);
  for (std::size_t k = 0; k < n; ++k) {
    verts[2 * k] = {a[k], ca};
    verts[2 * k + 1] = {b[k], cb};
  }
  write_strip_indices(idx.data(), n);
  p.mesh(verts, idx);
}

}  // namespace

float FreqAxis::x_of(double f) const {
  // The negated comparisons also catch NaN.
  if (!(low > 0.0) || !(high > low)) return rect.left;
  // On an axis from 20 to 20000, 200 Hz gives ln 10 / ln 1000, a third of the width. The floor of
  // 1 keeps the logarithm defined for zero and negative frequencies.
  const double t = std::log(std::max(f, 1.0) / low) / std::log(high / low);
  return static_cast<float>(rect.left + static_cast<double>(rect.width()) * t);
}

void paint_db_grid(Painter& p, const Rect& r, float low, float high, float step) {
  if (!(step > 0.0f) || !(high > low) || !std::isfinite(low) || !std::isfinite(high)) return;
  const float span = high - low;
  // Starts at the highest multiple not above high: with high 10, low -18 and step 6 the lines are
  // 6, 0, -6 and -12.
  float v = std::floor(high / step) * step;
  for (int n = 0; v > low && n < kMaxGridLines; ++n, v -= step) {
    const float y = pixel_centre(r.bottom - (v - low) / span * r.height());
    // Skips instead of stopping, because lines too close to the top come before those that fit.
    if (!(r.top + 6.0f < y && y < r.bottom - 6.0f)) continue;
    p.line_segment({r.left, y}, {r.right, y}, Stroke{1.0f, v == 0.0f ? kStrongGrid : kWeakGrid});
    mono_text(p, {r.right - 4.0f, y - 6.0f}, Align2::right_centre(), fixed_text(v, 0), 8.0f, kGraphCaption);
  }
}

void paint_freq_grid(const FreqAxis& axis, Painter& p) {
  const Rect& r = axis.rect;
  const float width = r.width();
  for (double decade : {10.0, 100.0, 1000.0, 10000.0}) {
    for (int i = 1; i <= 9; ++i) {
      const double f = i * decade;
      if (!(axis.low < f && f < axis.high)) continue;
      const float x = pixel_centre(axis.x_of(f));
      p.line_segment({x, r.top}, {x, r.bottom}, Stroke{1.0f, i == 1 ? kStrongGrid : kWeakGrid});
      if (!(f >= 20.0 && f <= 20000.0 && x + 26.0f < r.right)) continue;
      // Decade lines are labelled at any width, 2 and 5 from 260 px, and 3 only above 520 px.
      if (i != 1) {
        const bool labelled = width >= 260.0f && (i == 2 || i == 5 || (i == 3 && width > 520.0f));
        if (!labelled) continue;
      }
      const std::string text = f < 1000.0 ? shortest_text(f) : shortest_text(f / 1000.0) + "k";
      mono_text(p, {x + 3.0f, r.bottom - 7.0f}, Align2::left_centre(), text, 8.5f,
            i == 1 ? kGraphSecondary : kGraphCaption);
    }
  }
}

std::vector<Vec2> curve_points(std::span<const float> bins, const Rect& r, float low, float high) {
  std::vector<Vec2> pts;
  pts.reserve(bins.size());
  const float n = static_cast<float>(std::max<std::size_t>(bins.size(), 1));
  const float span = high - low;
  for (std::size_t i = 0; i < bins.size(); ++i) {
    // The half puts each point in the middle of its bin: four bins over 100 px land at 12.5, 37.5,
    // 62.5 and 87.5.
    const float x = r.left + (static_cast<float>(i) + 0.5f) / n * r.width();
    float t = span != 0.0f ? (bins[i] - low) / span : 0.0f;
    // NaN is tested first because std::clamp would pass it through; it is drawn just below the
    // bottom edge.
    t = std::isnan(t) ? -0.02f : std::clamp(t, -0.02f, 1.0f);
    pts.push_back({x, r.bottom - t * r.height()});
  }
  return pts;
}

void fill_under_curve(Painter& p, std::span<const Vec2> points, float baseline, Rgba top,
                      Rgba bottom) {
  if (points.size() < 2) return;
  thread_local std::vector<Vec2> base;
  base.clear();
  for (Vec2 pt : points) base.push_back({pt.x, baseline});
  strip_mesh(p, points, base, top, bottom);
}

void fill_between_curves(Painter& p, std::span<const Vec2> upper, std::span<const Vec2> lower,
                         Rgba colour) {
  // strip_mesh reads both rows with the same index, so curves of different lengths draw nothing.
  if (upper.size() != lower.size() || upper.size() < 2) return;
  strip_mesh(p, upper, lower, colour, colour);
}

void bipolar_bar(Painter& p, const Rect& r, float value, Rgba negative, Rgba positive) {
  p.rect_filled(r, 2.0f, kKitGraphBg);
  const float v = std::isnan(value) ? 0.0f : std::clamp(value, -1.0f, 1.0f);
  const float c = (r.left + r.right) / 2.0f;
  // Taking 1 off the half width stops a full bar inside the border.
  const float e = c + v * (r.width() / 2.0f - 1.0f);
  p.rect_filled({std::min(c, e), r.top + 1.0f, std::max(c, e), r.bottom - 1.0f}, 0.0f,
                value < 0.0f ? negative : positive);
  // Drawn after the bar so that the zero mark stays visible on top of it.
  p.line_segment({c, r.top}, {c, r.bottom}, Stroke{1.0f, kGraphCaption});
  p.rect_stroke(r, 2.0f, Stroke{1.0f, kBorder}, StrokeAlign::Inside);
}

void draw_meter_bar(Painter& p, const Rect& r, float value, float maximum, Rgba colour) {
  p.rect_filled(r, 2.0f, kKitGraphBg);
  const float span = r.height() - 2.0f;
  const float frac = maximum > 0.0f ? value / maximum : 0.0f;
  const float h = (std::isnan(frac) ? 0.0f : std::clamp(frac, 0.0f, 1.0f)) * span;
  if (h > 0.5f) p.rect_filled({r.left + 1.0f, r.top + 1.0f, r.right - 1.0f, r.top + 1.0f + h}, 1.0f, colour);
  if (maximum > 0.0f && std::isfinite(maximum)) {
    const float step = maximum > 18.0f ? 6.0f : 3.0f;
    int n = 0;
    // A maximum of 24 gives ticks at 6, 12 and 18, a maximum of 12 at 3, 6 and 9; the maximum
    // itself gets none.
    for (float g = step; g < maximum && n < kMaxGridLines; g += step, ++n) {
      const float y = pixel_centre(g / maximum * span + r.top + 1.0f);
      p.line_segment({r.left, y}, {r.left + 3.0f, y}, Stroke{1.0f, kGraphCaption});
    }
  }
  p.rect_stroke(r, 2.0f, Stroke{1.0f, kBorder}, StrokeAlign::Inside);
}

// The first quad becomes triangles 0, 1, 2 and 1, 3, 2, which share the edge from 1 to 2. Fewer
// than two pairs write nothing.
void write_strip_indices(std::uint32_t* out, std::size_t pairs) {
  for (std::size_t k = 1; k < pairs; ++k) {
    const auto i = static_cast<std::uint32_t>(2 * k);
    std::uint32_t* t = out + 6 * (k - 1);
    t[0] = i - 2;
    t[1] = i - 1;
    t[2] = i;
    t[3] = i - 1;
    t[4] = i + 1;
    t[5] = i;
  }
}

}  // namespace brovane
