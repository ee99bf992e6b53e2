// The layer cache: what a build stores, when a layer is reused or built again, the
// bound on its entries, and the packed mesh it keeps.
#include "panels/kit/layer_cache.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cmath>

namespace brovane::layer_cache_test {
namespace {

struct Recorded {
  PaintRecorder rec;
  PaintTarget target{nullptr, &rec, nullptr};
  Painter painter{&target, Rect{-1e6f, -1e6f, 1e6f, 1e6f}};
};

// A horizontal thin line at height y: tessellated as a centre row with a fringe above and
// below, so the fringe's reach shows the pixel scale the layer was built for.
void horizontal_line(ShapeList& s, float y) {
  const std::array<Vec2, 2> pts = {{{0.0f, y}, {10.0f, y}}};
  s.polyline(pts, Stroke{1.0f, Rgba::hex(0xffffff)});
}

float vertical_reach(const Layer& layer) {
  float lo = 1e9f, hi = -1e9f;
  for (const MeshVertex& v : layer.mesh->vertices) {
    lo = std::min(lo, v.pos.y);
    hi = std::max(hi, v.pos.y);
  }
  return hi - lo;
}

TEST(LayerCache, ReusesOnlyTheSameIdKeyAndScale) {
  Recorded r;
  LayerCache cache;
  int draws = 0;
  const auto line = [&](ShapeList& s) {
    ++draws;
    horizontal_line(s, 5.0f);
  };
  const Layer first = cache.layer(r.painter, 1.0f, 7, 100, line);
  ASSERT_FALSE(first.empty());
  struct Step {
    std::uint64_t id, key;
    float scale;
    bool built;
  };
  const Step steps[] = {
      {7, 100, 1.0f, false},  // the same inputs
      {7, 101, 1.0f, true},   // a new content key
      {7, 101, 1.0f, false},
      {7, 101, 2.0f, true},   // a new pixel scale
      {8, 101, 2.0f, true},   // another id: a layer of its own
      {7, 101, 2.0f, false},  // the first id kept its latest layer
  };
  for (const Step& s : steps) {
    const std::uint64_t built = cache.built();
    const std::uint64_t reused = cache.reused();
    cache.layer(r.painter, s.scale, s.id, s.key, line);
    EXPECT_EQ(cache.built(), built + (s.built ? 1 : 0)) << s.id << " " << s.key << " " << s.scale;
    EXPECT_EQ(cache.reused(), reused + (s.built ? 0 : 1)) << s.id << " " << s.key << " " << s.scale;
  }
  EXPECT_EQ(draws, 4);
  EXPECT_EQ(cache.size(), 2u);
  // A reused layer is the stored one, not a copy.
  EXPECT_EQ(cache.layer(r.painter, 1.0f, 9, 1, line).mesh, cache.layer(r.painter, 1.0f, 9, 1, line).mesh);
}

TEST(LayerCache, TessellatesAtThePixelScaleFromAnEmptyScratchList) {
  Recorded r;
  LayerCache cache;
  const Layer one = cache.layer(r.painter, 1.0f, 1, 0, [](ShapeList& s) { horizontal_line(s, 5.0f); });
  const Layer two = cache.layer(r.painter, 2.0f, 2, 0, [](ShapeList& s) { horizontal_line(s, 5.0f); });
  const Layer three = cache.layer(r.painter, 1.0f, 3, 0, [](ShapeList& s) { horizontal_line(s, 5.0f); });
  // A fringe of one physical pixel each side: a centre row at scale 1, a core of half a
  // point at scale 2.
  EXPECT_FLOAT_EQ(vertical_reach(one), 2.0f);
  EXPECT_FLOAT_EQ(vertical_reach(two), 1.5f);
  // Each build starts from an empty scratch list: one line's vertices, not three.
  EXPECT_EQ(three.vertex_count(), one.vertex_count());
  const Layer none = cache.layer(r.painter, 1.0f, 4, 0, [](ShapeList&) {});
  EXPECT_TRUE(none.empty());
  cache.layer(r.painter, 1.0f, 4, 0, [](ShapeList&) { ADD_FAILURE() << "an empty layer is stored too"; });
}

TEST(LayerCache, StoringPastTheBoundEmptiesTheMapFirst) {
  Recorded r;
  struct Case {
    std::size_t held;
    bool replace;  // the next build replaces a held id rather than adding one
    std::size_t after;
  } cases[] = {{160, false, 161}, {161, false, 1}, {161, true, 1}, {100, true, 100}};
  for (const Case& c : cases) {
    LayerCache cache;
    for (std::uint64_t id = 0; id < c.held; ++id) cache.layer(r.painter, 1.0f, id, 0, [](ShapeList&) {});
    ASSERT_EQ(cache.size(), c.held);
    cache.layer(r.painter, 1.0f, c.replace ? 0 : 1000, 1, [](ShapeList&) {});
    EXPECT_EQ(cache.size(), c.after) << c.held << " " << c.replace;
  }
}

TEST(LayerCache, ContentKeysTellInputsApart) {
  const Rect r{10.2f, 20.0f, 110.0f, 60.0f};
  const std::uint64_t base = LayerKey("k").rounded(r).colour(Rgba::hex(0x112233)).flag(true).value();
  EXPECT_EQ(LayerKey("k").rounded({10.4f, 20.0f, 110.0f, 60.0f}).colour(Rgba::hex(0x112233)).flag(true).value(), base);
  const std::uint64_t others[] = {
      LayerKey("j").rounded(r).colour(Rgba::hex(0x112233)).flag(true).value(),
      LayerKey("k").rounded({10.6f, 20.0f, 110.0f, 60.0f}).colour(Rgba::hex(0x112233)).flag(true).value(),
      LayerKey("k").rounded(r).colour(Rgba::hex(0x112234)).flag(true).value(),
      LayerKey("k").rounded(r).colour(Rgba::hex(0x112233)).flag(false).value(),
  };
  for (const std::uint64_t k : others) EXPECT_NE(k, base);
  // Text and number parts are tagged: ("ab", 1) is not ("a", then "b1").
  EXPECT_NE(LayerKey("ab").number(1).value(), LayerKey("a").text("b").number(1).value());
}

}  // namespace
}  // namespace brovane::layer_cache_test
