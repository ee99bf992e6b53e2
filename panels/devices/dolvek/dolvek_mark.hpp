#pragma once
// The amp matcher's mark: an embedded 256 x 256 PNG decoded once per toolkit context
// (success or failure is kept under "drelmax-mark-texture" and never retried), drawn
// from its texture; a vector ring with a plucked-string wave stands in when the image
// does not decode.
#include <cstdint>
#include <span>
#include <vector>

#include "panels/ui/ui.hpp"

namespace brovane {

// The embedded PNG.
std::span<const std::uint8_t> drelmax_mark_png();

// The context's cache entry.
struct DrelmaxMarkEntry {
  bool failed = false;
  std::uint64_t texture = 0;  // 0 also when no renderer runs in the context
};

void load_drelmax_mark(Ui& ui, Painter& p, const Rect& rect);
// The same from other image bytes (the decoding's failures are tested with these).
void load_drelmax_mark_from(Ui& ui, Painter& p, const Rect& rect, std::span<const std::uint8_t> png);
// How many times any context decoded a mark image.
std::uint64_t drelmax_mark_decodes();

void paint_drelmax_fallback(Painter& p, const Rect& rect);
// n + 1 points of the wave inside the circle of radius R about (cx, cy).
std::vector<Vec2> drelmax_mark_points(std::uint32_t n, float cx, float cy, float radius);

}  // namespace brovane
