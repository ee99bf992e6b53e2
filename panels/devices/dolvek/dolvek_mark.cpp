/*
 * Paints the mark through a per-context cache entry that is filled on first use, so later draws
 * cost one lookup. The entry tells three cases apart: a texture is drawn, a failed decode goes to
 * the vector fallback, and a texture of 0 without failure draws nothing. The fallback computes its
 * wave afresh on each call.
 */
#include "panels/devices/dolvek/dolvek_mark.hpp"

#include <atomic>
#include <cmath>
#include <numbers>

#include "panels/devices/dolvek/dolvek_view.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/marks.hpp"

namespace brovane {

namespace {

std::atomic<std::uint64_t> g_drelmax_decodes{0};

DrelmaxMarkEntry mark_decode_entry(Ui& ui, std::span<const std::uint8_t> png) {
  // Relaxed order is enough, since the counter guards no other data.
  g_drelmax_decodes.fetch_add(1, std::memory_order_relaxed);
  const std::optional<std::uint64_t> texture = png_texture(ui, png);
  return texture ? DrelmaxMarkEntry{false, *texture} : DrelmaxMarkEntry{true, 0};
}

}  // namespace

std::uint64_t drelmax_mark_decodes() { return g_drelmax_decodes.load(std::memory_order_relaxed); }

void load_drelmax_mark_from(Ui& ui, Painter& p, const Rect& rect, std::span<const std::uint8_t> png) {
  const WidgetId key = WidgetId::root("drelmax-mark-texture");
  const DrelmaxMarkEntry* entry = ui.memory().get<DrelmaxMarkEntry>(key);
  // A failed result is stored too, which is what stops a bad image from being decoded again on
  // each draw.
  if (entry == nullptr) entry = &ui.memory().put(key, mark_decode_entry(ui, png));
  if (entry->failed) {
    paint_drelmax_fallback(p, rect);
    return;
  }
  if (entry->texture != 0) p.image(entry->texture, rect, {0.0f, 0.0f, 1.0f, 1.0f}, Rgba::hex(0xFFFFFF));
}

void load_drelmax_mark(Ui& ui, Painter& p, const Rect& rect) { load_drelmax_mark_from(ui, p, rect, drelmax_mark_png()); }

std::vector<Vec2> drelmax_mark_points(std::uint32_t n, float cx, float cy, float radius) {
  std::vector<Vec2> points;
  if (n == 0) return points;
  points.reserve(n + 1);
  for (std::uint32_t i = 0; i <= n; ++i) {
    const double t = static_cast<double>(i) / static_cast<double>(n);
    // The envelope rises to 1 by t = 1/6 while the power falls to 0 at t = 1, so both ends rest on
    // the centre line. The sine passes through one and a half periods.
    const double envelope = std::min(6.0 * t, 1.0) * std::pow(1.0 - t, 0.7);
    const double x = cx - 0.62 * radius + 1.24 * radius * t;
    const double y = cy + 1.5 + std::sin(-3.0 * std::numbers::pi * t) * envelope * 0.48 * radius;
    points.push_back({static_cast<float>(x), static_cast<float>(y)});
  }
  return points;
}

void paint_drelmax_fallback(Painter& p, const Rect& rect) {
  const Vec2 c = rect.center();
  const float radius = (rect.right - rect.left) / 2.0f - 0.5f;
  // Written as a negated test so that a NaN radius returns as well as zero or a negative one.
  if (!(radius > 0.0f)) return;
  p.circle_stroke(c, radius, Stroke{1.0f, Rgba::premultiplied(0x32, 0x49, 0x4C, 0x51)});
  std::vector<Vec2> points = drelmax_mark_points(28, c.x, c.y, radius);
  std::vector<Vec2> echo = points;
  for (Vec2& v : echo) v.y -= 3.0f;
  p.polyline(echo, Stroke{1.0f, Rgba::premultiplied(0x2B, 0x40, 0x42, 0x47)});
  p.polyline(points, Stroke{1.3f, dv::kAccent});
}

}  // namespace brovane
