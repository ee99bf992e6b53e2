/*
 * Paints device marks from cached textures or as vector shapes, and turns PNG bytes into textures.
 * Both caches live in the context's widget memory under root ids, so the drawing area plays no
 * part in the key. image_mark_entry decodes the bytes it is given on first use, while mark_texture
 * only stores an empty entry. When there is no image, paint_image_mark tells its caller, whereas
 * load_thrumel_mark draws the vector form itself.
 */
#include "panels/widgets/marks.hpp"

#include <stb_image.h>

#include <algorithm>
#include <limits>

#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

const Rect kWholeImage{0.0f, 0.0f, 1.0f, 1.0f};

void paint_image(Painter& p, const MarkTexture& t, const Rect& r) {
  if (t.available()) p.image(t.texture, r, kWholeImage, Rgba::hex(0xffffff));
}

}  // namespace

std::optional<std::uint64_t> png_texture(Ui& ui, std::span<const std::uint8_t> png) {
  // stb_image takes the length as an int, so a larger buffer is refused before the narrowing cast
  // below.
  if (png.empty() || png.size() > static_cast<std::size_t>(std::numeric_limits<int>::max())) return std::nullopt;
  int w = 0, h = 0, channels = 0;
  // The final 4 asks for RGBA output whatever the file holds; channels receives the file's own
  // count and is not used.
  stbi_uc* pixels = stbi_load_from_memory(png.data(), static_cast<int>(png.size()), &w, &h, &channels, 4);
  if (pixels == nullptr || w <= 0 || h <= 0) {
    if (pixels != nullptr) stbi_image_free(pixels);
    return std::nullopt;
  }
  // The renderer blends straight alpha, so the pixels go up as decoded.
  const std::uint64_t texture = ui.context().make_image_texture(w, h, pixels);
  stbi_image_free(pixels);
  return texture;
}

const ImageMarkEntry& image_mark_entry(Ui& ui, std::string_view key, std::span<const std::uint8_t> png,
                                       std::atomic<std::uint64_t>* decodes) {
  const WidgetId id = WidgetId::root(key);
  // A stored entry wins whatever png holds now, so different images need different keys.
  if (const ImageMarkEntry* entry = ui.memory().get<ImageMarkEntry>(id)) return *entry;
  // Counted before the attempt, so failed decodings are included.
  if (decodes != nullptr) decodes->fetch_add(1, std::memory_order_relaxed);
  const std::optional<std::uint64_t> texture = png_texture(ui, png);
  // A failed decode and a zero texture are both stored as failed, which keeps a bad image from
  // being decoded again each frame.
  return ui.memory().put(id, ImageMarkEntry{!texture || *texture == 0, texture.value_or(0)});
}

bool paint_image_mark(Ui& ui, Painter& p, const Rect& r, std::string_view key, std::string_view png,
                      std::atomic<std::uint64_t>* decodes) {
  const ImageMarkEntry& entry =
      image_mark_entry(ui, key, {reinterpret_cast<const std::uint8_t*>(png.data()), png.size()}, decodes);
  if (entry.failed) return false;
  p.image(entry.texture, r, kWholeImage, Rgba::hex(0xffffff));
  return true;
}

std::string_view mark_memory_key(DeviceMark mark) {
  switch (mark) {
    case DeviceMark::Tamrisk: return "tamrisk-mark-texture";
    case DeviceMark::Thrumel: return "thrumel-mark-texture";
    case DeviceMark::Kesh: return "kesh-mark-texture";
  }
  return "";
}

std::string_view mark_texture_name(DeviceMark mark) {
  switch (mark) {
    case DeviceMark::Tamrisk: return "tamrisk-mark";
    case DeviceMark::Thrumel: return "thrumel-mark";
    case DeviceMark::Kesh: return "kesh-mark";
  }
  return "";
}

const MarkTexture& mark_texture(Ui& ui, DeviceMark mark) {
  const WidgetId key = WidgetId::root(mark_memory_key(mark));
  // No image bytes are embedded: the first look-up stores "none" for the context.
  return ui.memory().get_or<MarkTexture>(key, [] { return MarkTexture{}; });
}

void load_mark_texture(Ui& ui, DeviceMark mark, const Rect& r) {
  paint_image(ui.painter(), mark_texture(ui, mark), r);
}

void paint_kesh_mark(Painter&, const Rect&) {}

bool thrumel_uses_image(const MarkTexture& entry, const Rect& r, Rgba accent) {
  return accent == kThrumelImageAccent && r.width() >= 48.0f && entry.available();
}

void load_thrumel_mark(Ui& ui, Painter& p, const Rect& r, Rgba accent) {
  const MarkTexture& entry = mark_texture(ui, DeviceMark::Thrumel);
  if (thrumel_uses_image(entry, r, accent)) {
    paint_image(p, entry, r);
  } else {
    paint_thrumel_mark(p, r, accent);
  }
}

void paint_thrumel_mark(Painter& p, const Rect& r, Rgba accent) {
  const Vec2 c = r.center();
  const float rad = std::min(r.width(), r.height()) / 2.0f;
  // An empty or inverted rectangle paints nothing.
  if (!(rad > 0.0f)) return;
  // Shape coordinates are fractions of the radius: in a 100 x 60 rectangle rad is 30, so (0.16,
  // -0.78) lies at (4.8, -23.4) from the centre.
  auto at = [&](float x, float y) { return Vec2{c.x + x * rad, c.y + y * rad}; };
  // The radius is drawn in by half the stroke width, so the ring's outer edge stays at rad.
  p.circle_stroke(c, rad - 0.5f, Stroke{1.0f, at_alpha(accent, 89)});
  // The seventh point repeats the first, which brings the outline back to its start.
  const Vec2 bolt[7] = {at(0.16f, -0.78f), at(-0.30f, 0.06f), at(0.02f, 0.06f), at(-0.16f, 0.78f),
                        at(0.32f, -0.12f), at(0.0f, -0.12f),  at(0.16f, -0.78f)};
  const Vec2 glow[3] = {bolt[0], bolt[1], bolt[2]};
  p.closed_path(glow, at_alpha(accent, 45), Stroke{});
  // True only when all four channels, alpha included, are zero; opaque black still gets the 1.3
  // stroke.
  const bool black = accent.r == 0 && accent.g == 0 && accent.b == 0 && accent.a == 0;
  p.polyline(bolt, Stroke{black ? 0.0f : 1.3f, accent});
  const struct {
    float x, y, half;
  } sparks[3] = {{0.46f, -0.30f, 0.09f}, {0.58f, -0.02f, 0.06f}, {-0.50f, 0.30f, 0.07f}};
  for (const auto& s : sparks) {
    const Vec2 m = at(s.x, s.y);
    const float h = s.half * rad;
    p.rect_filled({m.x - h, m.y - h, m.x + h, m.y + h}, 0.0f, at_alpha(accent, 191));
  }
}

}  // namespace brovane
