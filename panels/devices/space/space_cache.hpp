#pragma once
// The per-thread cache of the delay and reverb pictures: one entry per view id with the
// tessellated picture, what the animated overlays read back (the delay bars' rectangles,
// the reverb's summary numbers and envelope points), the caller's stamp and the pixel
// scale the picture was tessellated at. An entry answers a lookup only for the same
// stamp and scale. A new id arriving when 96 are held empties the map first.
#include <cstdint>
#include <memory>
#include <vector>

#include "panels/devices/space/space_shapes.hpp"
#include "panels/ui/painter.hpp"

namespace brovane {

// A delay bar: its rectangle in screen points and the repeat's level.
struct SpaceMark {
  float left = 0.0f;
  float top = 0.0f;
  float right = 0.0f;
  float bottom = 0.0f;
  float level_db = 0.0f;
};

struct SpaceCacheEntry {
  std::uint64_t key = 0;
  std::vector<SpaceMark> marks;
  std::vector<Vec2> points;
  std::shared_ptr<const SpaceMesh> mesh;
  std::uint64_t stamp = 0;
  float pixels_per_point = 1.0f;
};

inline constexpr std::size_t kSpaceCacheLimit = 96;

// 0: an entry with this stamp and scale; 1: an entry built from something else; 2: none.
int space_cache_has(std::uint64_t id, std::uint64_t stamp, float pixels_per_point);

// The entry's first pair ((1, 1) when it has no points) and the x of its second pair
// (0 when it has fewer than two).
struct SpaceCacheHead {
  bool found = false;
  Vec2 first{1.0f, 1.0f};
  float second_x = 0.0f;
};
SpaceCacheHead space_cache_head(std::uint64_t id);

// Shades the part of every cached delay bar that a duck reduction of `duck_db` removes.
void space_cache_peek(std::uint64_t id, float half_height, float duck_db, float centre_y, Painter& painter);

// The cached reverb tail's ripple (movement above 0.01) and the marker riding down it at
// `level_db` within `rect`.
void draw_space_pulse(std::uint64_t id, float movement, float phase, Painter& painter, float level_db,
                      const Rect& rect);

// For the views: the entry answering (id, stamp, scale), or nullptr; storing an entry
// (replacing the id's) counts one rebuild.
const SpaceCacheEntry* space_cache_find(std::uint64_t id, std::uint64_t stamp, float pixels_per_point);
const SpaceCacheEntry& space_cache_store(SpaceCacheEntry entry);
// Paints an entry's picture.
void paint_space_entry(const SpaceCacheEntry& entry, Painter& painter);

// This thread's cache: its size, the rebuilds stored so far, and emptying it.
std::size_t space_cache_size();
std::uint64_t space_cache_rebuilds();
void space_cache_clear();

}  // namespace brovane
