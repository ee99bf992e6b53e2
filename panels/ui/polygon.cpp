/*
 * Measures and cuts up point lists in single-pass loops over index pairs or triples, with no state
 * kept between calls. The dash walker builds each piece in a buffer owned by the caller and hands
 * it out through a plain function pointer; the variant that returns vectors is a thin wrapper that
 * copies every piece. Triangulation takes the winding from the signed area first, then clips
 * corners from a shrinking index list.
 */
#include "panels/ui/polygon.hpp"

#include <algorithm>

namespace brovane {

float polygon_signed_area(std::span<const Vec2> pts) {
  // The sum runs in double because large products of nearly equal size cancel here, and float
  // would lose the small remainder.
  double a = 0.0;
  for (std::size_t i = 0, n = pts.size(); i < n; ++i) {
    const Vec2 p = pts[i];
    const Vec2 q = pts[(i + 1) % n];
    a += static_cast<double>(p.x) * q.y - static_cast<double>(q.x) * p.y;
  }
  return static_cast<float>(a / 2.0);
}

std::vector<std::vector<Vec2>> dash_pieces(std::span<const Vec2> points, float dash, float gap) {
  std::vector<std::vector<Vec2>> out;
  std::vector<Vec2> piece;
  for_each_dash_piece(
      points, dash, gap, piece,
      [](void* o, std::span<const Vec2> p) { static_cast<decltype(out)*>(o)->emplace_back(p.begin(), p.end()); }, &out);
  return out;
}

void for_each_dash_piece(std::span<const Vec2> points, float dash, float gap, std::vector<Vec2>& piece,
                         DashEmit emit, void* context) {
  piece.clear();
  if (points.size() < 2) return;
  // Written as negated comparisons so that NaN also takes the whole-line path; a zero step would
  // otherwise keep the inner loop from advancing.
  if (!(dash > 0.0f) || !(gap > 0.0f)) {
    emit(context, points);
    return;
  }
  piece.push_back(points[0]);
  // The on/off state and the length left in it carry over from segment to segment, so the pattern
  // runs on around corners. A line from 0 to 10 with dash 4 and gap 2 gives 0 to 4 and 6 to 10.
  bool on = true;
  float left = dash;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    const Vec2 a = points[i];
    const Vec2 b = points[i + 1];
    const float len = (b - a).length();
    // Repeated points have no direction; skipping them avoids a division by zero.
    if (!(len > 0.0f)) continue;
    const Vec2 dir = (b - a) * (1.0f / len);
    float t = 0.0f;
    while (len - t > 0.0f) {
      const float step = std::min(left, len - t);
      t += step;
      left -= step;
      const Vec2 p = t >= len ? b : a + dir * t;
      if (left <= 0.0f) {
        if (on) {
          piece.push_back(p);
          emit(context, piece);
          piece.clear();
          left = gap;
        } else {
          piece.push_back(p);
          left = dash;
        }
        on = !on;
      } else if (on && t >= len && i + 2 < points.size()) {
        piece.push_back(b);  // a corner inside a dash
      }
    }
  }
  if (on && piece.size() >= 1) {
    piece.push_back(points.back());
    // A gap that ends exactly on the last point leaves a piece holding that point twice, which is
    // dropped as it has no length.
    if ((piece.back() - piece.front()).length() > 0.0f || piece.size() > 2) emit(context, piece);
  }
}

bool is_convex_polygon(std::span<const Vec2> pts) {
  const std::size_t n = pts.size();
  if (n < 4) return true;
  int sign = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const Vec2 a = pts[i];
    const Vec2 b = pts[(i + 1) % n];
    const Vec2 c = pts[(i + 2) % n];
    const float cross = (b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x);
    // Straight runs and repeated points do not turn, so they neither set nor contradict the sign.
    if (cross == 0.0f) continue;
    const int s = cross > 0.0f ? 1 : -1;
    if (sign == 0) sign = s;
    else if (s != sign) return false;
  }
  return true;
}

std::vector<std::uint32_t> triangulate_polygon(std::span<const Vec2> pts) {
  std::vector<std::uint32_t> out;
  const std::size_t n = pts.size();
  if (n < 3) return out;
  std::vector<std::uint32_t> v(n);
  const bool ccw = polygon_signed_area(pts) < 0.0f;  // y down: negative area is counter-clockwise
  // Indices are listed so that the walk has positive area, which makes a positive cross product
  // mean a convex corner below.
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint32_t>(ccw ? n - 1 - i : i);
  auto cross = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c) {
    return (pts[b].x - pts[a].x) * (pts[c].y - pts[a].y) - (pts[b].y - pts[a].y) * (pts[c].x - pts[a].x);
  };
  // Points on an edge count as inside, so an ear touching another vertex is not cut.
  auto inside = [&](std::uint32_t a, std::uint32_t b, std::uint32_t c, std::uint32_t p) {
    return cross(a, b, p) >= 0.0f && cross(b, c, p) >= 0.0f && cross(c, a, p) >= 0.0f;
  };
  std::size_t guard = 0;
  while (v.size() > 3 && guard < n * n) {
    ++guard;
    bool cut = false;
    for (std::size_t i = 0; i < v.size(); ++i) {
      const std::uint32_t a = v[(i + v.size() - 1) % v.size()];
      const std::uint32_t b = v[i];
      const std::uint32_t c = v[(i + 1) % v.size()];
      if (cross(a, b, c) <= 0.0f) continue;  // reflex or flat corner
      bool empty = true;
      for (std::uint32_t p : v) {
        if (p != a && p != b && p != c && inside(a, b, c, p)) {
          empty = false;
          break;
        }
      }
      if (!empty) continue;
      // For the square (0,0), (1,0), (1,1), (0,1) the first ear is 3, 0, 1, and the remaining 1,
      // 2, 3 becomes the last triangle.
      out.insert(out.end(), {a, b, c});
      v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
      cut = true;
      break;
    }
    if (!cut) break;  // not a simple polygon: keep what was cut
  }
  if (v.size() == 3) out.insert(out.end(), {v[0], v[1], v[2]});
  return out;
}

}  // namespace brovane
