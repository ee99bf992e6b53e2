/*
 * Keeps finished pictures by view id so that an unchanged one is repainted from its mesh, while
 * moving overlays are drawn from the geometry stored beside it. A view calls space_cache_find, on
 * null builds an entry for space_cache_store, and hands the result to paint_space_entry.
 * space_cache_head, space_cache_peek and draw_space_pulse look up by id alone, so they use
 * whatever was stored last, even under an older stamp. The map is per thread and needs no lock.
 */
#include "panels/devices/space/space_cache.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <unordered_map>

namespace brovane {
namespace {

struct SpaceCache {
  std::unordered_map<std::uint64_t, SpaceCacheEntry> entries;
  std::uint64_t rebuilds = 0;
};

SpaceCache& cache() {
  thread_local SpaceCache c;
  return c;
}

// The pointer survives the insertion of other ids, but not a clear, which space_cache_store may
// also do.
const SpaceCacheEntry* entry_of(std::uint64_t id) {
  const auto& entries = cache().entries;
  const auto it = entries.find(id);
  return it == entries.end() ? nullptr : &it->second;
}

// Linear in dB: 0 dB fills the half height, -15 dB gives three quarters of it, and -60 dB or less
// leaves only the floor value.
float bar_height(float level_db, float half_height, float floor) {
  return std::max(std::clamp(level_db / 60.0f + 1.0f, 0.0f, 1.0f) * half_height, floor);
}

}  // namespace

int space_cache_has(std::uint64_t id, std::uint64_t stamp, float pixels_per_point) {
  const SpaceCacheEntry* e = entry_of(id);
  if (e == nullptr) return 2;
  return e->stamp == stamp && e->pixels_per_point == pixels_per_point ? 0 : 1;
}

SpaceCacheHead space_cache_head(std::uint64_t id) {
  SpaceCacheHead head;
  const SpaceCacheEntry* e = entry_of(id);
  if (e == nullptr) return head;
  head.found = true;
  if (!e->points.empty()) head.first = e->points[0];
  if (e->points.size() >= 2) head.second_x = e->points[1].x;
  return head;
}

void space_cache_peek(std::uint64_t id, float half_height, float duck_db, float centre_y, Painter& painter) {
  const SpaceCacheEntry* e = entry_of(id);
  if (e == nullptr || !std::isfinite(duck_db) || !std::isfinite(half_height) || !std::isfinite(centre_y)) return;
  const Rgba shade = Rgba::premultiplied(10, 11, 12, 198);
  for (const SpaceMark& m : e->marks) {
    const float full = bar_height(m.level_db, half_height, 1.5f);
    // The floor is 0 here but 1.5 above, so a bar ducked to silence is shaded over its minimum
    // height too. For -6 dB, a duck of 12 and a half height of 60, the bar shrinks from 54 to 42
    // and 12 points are shaded.
    const float ducked = bar_height(m.level_db - duck_db, half_height, 0.0f);
    const float d = std::max(full - ducked, 0.0f);
    if (!(d > 0.0f)) continue;
    // Shading runs inwards from the outer end, and only on the sides of the centre line that the
    // bar reaches.
    if (m.top < centre_y - 0.5f) painter.rect_filled({m.left, m.top, m.right, m.top + d}, 0.0f, shade);
    if (m.bottom > centre_y + 0.5f) painter.rect_filled({m.left, m.bottom - d, m.right, m.bottom}, 0.0f, shade);
  }
}

void draw_space_pulse(std::uint64_t id, float movement, float phase, Painter& painter, float level_db,
                      const Rect& rect) {
  const SpaceCacheEntry* e = entry_of(id);
  if (e == nullptr || e->points.size() < 2) return;
  const std::vector<Vec2>& p = e->points;
  const std::size_t n = p.size();
  if (n > 14 && movement > 0.01f && std::isfinite(movement) && std::isfinite(phase)) {
    const Stroke dash{1.0f, Rgba::premultiplied(89, 89, 89, 89)};
    const double turn = 2.0 * std::numbers::pi * phase;
    const double amount = 3.0 * movement;
    // Entries 0 and 1 are summary numbers and 2 to 12 the build-up, so the fall starts at 13.
    // Joining 13-14, 15-16 and so on leaves gaps that make the dashes.
    for (std::size_t i = 0; 14 + 2 * i < n; ++i) {
      const auto k = static_cast<double>(2 * i);
      const Vec2 a = p[13 + 2 * i];
      const Vec2 b = p[14 + 2 * i];
      painter.line_segment({a.x, static_cast<float>(a.y + amount * std::sin(turn + k * 0.45))},
                           {b.x, static_cast<float>(b.y + amount * std::sin(turn + (k + 1.0) * 0.45))}, dash);
    }
  }
  if (n >= 14 && level_db > -59.0f && std::isfinite(level_db)) {
    const float t = std::clamp(level_db / -60.0f, 0.0f, 1.0f);
    const float y = rect.top + (rect.bottom - rect.top) * t;
    if (!std::isfinite(y)) return;
    for (std::size_t i = 13; i < n; ++i) {
      // Screen y grows downwards, so this finds the first point of the fall at or below the
      // marker's level. If the curve never gets that low, no marker is drawn.
      if (p[i].y < y) continue;
      painter.circle_filled({p[i].x, y}, 4.5f, Rgba::hex(0x0d0e10));
      painter.circle_stroke({p[i].x, y}, 4.5f, Stroke{2.0f, Rgba::hex(0xffffff)});
      break;
    }
  }
}

const SpaceCacheEntry* space_cache_find(std::uint64_t id, std::uint64_t stamp, float pixels_per_point) {
  const SpaceCacheEntry* e = entry_of(id);
  if (e == nullptr || e->stamp != stamp || e->pixels_per_point != pixels_per_point) return nullptr;
  return e;
}

const SpaceCacheEntry& space_cache_store(SpaceCacheEntry entry) {
  SpaceCache& c = cache();
  if (c.entries.size() >= kSpaceCacheLimit && c.entries.count(entry.key) == 0) c.entries.clear();
  ++c.rebuilds;
  // Copied out first because the entry itself is moved in the next call.
  const std::uint64_t key = entry.key;
  return c.entries.insert_or_assign(key, std::move(entry)).first->second;
}

void paint_space_entry(const SpaceCacheEntry& entry, Painter& painter) {
  if (!entry.mesh || entry.mesh->indices.empty()) return;
  painter.mesh(entry.mesh->vertices, entry.mesh->indices);
}

std::size_t space_cache_size() { return cache().entries.size(); }
std::uint64_t space_cache_rebuilds() { return cache().rebuilds; }
// The rebuild count is kept, and pointers from earlier lookups become invalid.
void space_cache_clear() { cache().entries.clear(); }

}  // namespace brovane
