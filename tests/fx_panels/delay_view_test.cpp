// The delay picture: the repeats of one hit as bars on the beat grid, their colours, the
// window's grid, the cache that replays the built picture, and the ducking shade.
#include "panels/devices/space/delay_view.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "panels/devices/space/space_picture_inputs.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "space_picture_fixture.hpp"

namespace brovane::delay_view_test {
namespace {

using testing::device_defaults;
using testing::Recording;
using testing::SpaceCacheTest;

// A 992-point area: the axis is 960 points wide (16 to 976), the window 2 bars (4 s).
constexpr Rect kArea{0, 0, 992, 300};

struct Picture {
  ParamMap params;
  DelayViewInput in;
  SpaceShapeList shapes;
  std::vector<SpaceMark> marks;
  explicit Picture(ParamMap p, double tempo = 120.0) : params(std::move(p)) {
    in = delay_picture_input(7, kArea, params, tempo, false, 1.0f);
    build();
  }
  void build() {
    shapes.clear();
    marks.clear();
    built = delay_view_shapes(in, shapes, marks);
  }
  // Bars are the mesh shapes; the dry hit is the first.
  std::vector<const SpaceShape*> meshes() const {
    std::vector<const SpaceShape*> out;
    for (const SpaceShape& s : shapes) {
      if (s.is_mesh()) out.push_back(&s);
    }
    return out;
  }
  std::size_t vertical_lines() const {
    std::size_t n = 0;
    for (const SpaceShape& s : shapes) n += !s.is_mesh() && s.points[0].x == s.points[1].x ? 1 : 0;
    return n;
  }
  bool built = false;
};

float min_x(const SpaceShape& s) {
  float v = s.vertices[0].pos.x;
  for (const MeshVertex& m : s.vertices) v = std::min(v, m.pos.x);
  return v;
}
float max_x(const SpaceShape& s) {
  float v = s.vertices[0].pos.x;
  for (const MeshVertex& m : s.vertices) v = std::max(v, m.pos.x);
  return v;
}

TEST(DelayView, TheDefaultsDrawEightRepeatsFallingByTheFeedback) {
  const Picture p(device_defaults("delay"));
  ASSERT_TRUE(p.built);
  EXPECT_EQ(p.in.horizon_s, 4.0);
  EXPECT_EQ(p.in.bars, 2);
  ASSERT_EQ(p.in.axis.right - p.in.axis.left, 960.0f);
  const float centre = p.in.centre_y;
  const float half = p.in.half_height;
  const float step_db = 20.0f * std::log10(0.35f);  // -9.12 dB a repeat
  ASSERT_EQ(p.marks.size(), 8u);
  for (std::size_t k = 0; k < p.marks.size(); ++k) {
    SCOPED_TRACE(k);
    const SpaceMark& m = p.marks[k];
    EXPECT_NEAR(m.level_db, step_db * static_cast<float>(k), 1e-3);
    EXPECT_NEAR((m.left + m.right) * 0.5f, 16.0f + 84.0f * static_cast<float>(k + 1), 1e-3);
    EXPECT_NEAR(m.right - m.left, 14.0f, 1e-4);  // clamp(0.3 x 84, 2.5, 14)
    const float h = std::max((1.0f + m.level_db / 60.0f) * half, 1.5f);
    EXPECT_NEAR(centre - m.top, h, 1e-3);  // a stereo echo: both halves
    EXPECT_NEAR(m.bottom - centre, h, 1e-3);
  }
  EXPECT_NEAR(p.marks[7].level_db, -63.8f, 0.05f);
  EXPECT_NEAR(p.marks[7].bottom - p.marks[7].top, 3.0f, 1e-4);  // 1.5 each way

  const std::vector<const SpaceShape*> bars = p.meshes();
  ASSERT_EQ(bars.size(), 9u);  // the dry hit and eight repeats
  const SpaceShape& dry = *bars[0];
  EXPECT_NEAR(max_x(dry) - min_x(dry), 9.8f, 1e-4);
  EXPECT_NEAR((max_x(dry) + min_x(dry)) * 0.5f, 16.0f, 1e-4);
  EXPECT_EQ(dry.vertices[0].colour, Rgba::hex(0xe8e6e0));
  EXPECT_EQ(dry.vertices[0].pos.y, centre - half);
  EXPECT_EQ(dry.vertices[4].pos.y, centre + half);
  // The gradient: full colour at the tip, 35 % at the centre line.
  EXPECT_EQ(dry.vertices[3].colour, Rgba::premultiplied(81, 81, 78, 89));
  EXPECT_EQ(dry.vertices[3].pos.y, centre);
  // The first repeat is the bright accent.
  EXPECT_EQ(bars[1]->vertices[0].colour, Rgba::premultiplied(132, 202, 217, 255));
}

TEST(DelayView, RepeatsDarkenAsTheLoopNarrowsTheirBand) {
  // Defaults: style 0 (no loop tone below 20 kHz), low cut 150 Hz, high cut 7000 Hz.
  const Rgba accent = kDelayAccent;
  const double w[] = {0.0, 0.372, 0.516, 0.603, 0.665};
  const double dark[] = {79 + (90 - 79) * 0.8, 179 + (72 - 179) * 0.8, 200 + (56 - 200) * 0.8};
  const double bright[] = {132, 202, 217};
  for (std::uint32_t i = 0; i < 5; ++i) {
    SCOPED_TRACE(i);
    const Rgba c = echo_repeat_colour(accent, i, 7000.0, 150.0);
    const std::uint8_t got[] = {c.r, c.g, c.b};
    for (int ch = 0; ch < 3; ++ch) {
      EXPECT_NEAR(got[ch], bright[ch] + (std::round(dark[ch]) - bright[ch]) * w[i], 1.0) << ch;
    }
    EXPECT_EQ(c.a, 255);
  }
  // A darker loop tone narrows the band sooner: the second repeat of the tape style is
  // darker than the digital one's.
  EXPECT_LT(echo_repeat_colour(accent, 1, 5200.0, 150.0).b, echo_repeat_colour(accent, 1, 7000.0, 150.0).b);
}

TEST(DelayView, SettingsChangeTheBarsAndTheGrid) {
  {
    SCOPED_TRACE("feedback 0: the dry hit and one bar at the delay time");
    const Picture p(device_defaults("delay", {{"feedback", 0.0}}));
    ASSERT_EQ(p.marks.size(), 1u);
    EXPECT_NEAR((p.marks[0].left + p.marks[0].right) * 0.5f, 16.0f + 84.0f, 1e-3);
    EXPECT_EQ(p.meshes().size(), 2u);
  }
  {
    SCOPED_TRACE("ping-pong: the upper (left) and lower (right) halves alternate");
    const Picture p(device_defaults("delay", {{"ping_pong", 1.0}}));
    ASSERT_GE(p.marks.size(), 4u);
    for (std::size_t k = 0; k < p.marks.size(); ++k) {
      const bool left = k % 2 == 0;
      EXPECT_EQ(p.marks[k].top < p.in.centre_y, left) << k;
      EXPECT_EQ(p.marks[k].bottom > p.in.centre_y, !left) << k;
    }
  }
  {
    SCOPED_TRACE("wobble 0.5: a halo 5 x (1 + 0.15 i) wider at alpha 45 before each bar");
    const Picture p(device_defaults("delay", {{"wobble", 0.5}}));
    const std::vector<const SpaceShape*> m = p.meshes();
    ASSERT_EQ(m.size(), 1 + 2 * p.marks.size());
    for (std::size_t k = 0; k < p.marks.size(); ++k) {
      const SpaceShape& halo = *m[1 + 2 * k];
      const SpaceShape& bar = *m[2 + 2 * k];
      EXPECT_NEAR(max_x(halo) - min_x(halo), 14.0f + 5.0f * (1.0f + 0.15f * static_cast<float>(k)), 1e-3) << k;
      EXPECT_EQ(halo.vertices[0].colour.a, 45) << k;
      EXPECT_EQ(halo.vertices[0].colour, at_alpha(bar.vertices[0].colour, 45)) << k;
    }
  }
  {
    SCOPED_TRACE("a small wobble draws no halo");
    const Picture p(device_defaults("delay", {{"wobble", 0.01}}));
    EXPECT_EQ(p.meshes().size(), 1 + p.marks.size());
  }
  struct Grid {
    const char* what;
    int bars;
    std::size_t lines;
  } grids[] = {
      {"2 bars: every beat", 2, 9},
      {"8 bars (32 beats): still every beat", 8, 33},
      {"16 bars: only the 17 bar lines", 16, 17},
  };
  for (const Grid& g : grids) {
    SCOPED_TRACE(g.what);
    Picture p(device_defaults("delay"));
    p.in.bars = g.bars;
    p.in.horizon_s = 2.0 * g.bars;
    p.build();
    EXPECT_EQ(p.vertical_lines(), g.lines);
  }
}

}  // namespace
}  // namespace brovane::delay_view_test
