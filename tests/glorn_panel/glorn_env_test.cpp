// The ENVELOPES section: the shape and its handles at the edges of the time axis, handle
// drags, the live fill and tick, and the LOOP switch by row height.
#include <gtest/gtest.h>

#include <cmath>

#include "panels/devices/glorn/glorn_env.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "tests/glorn_panel/glorn_bench.hpp"

namespace brovane::glorn_env_test {
namespace {

using testing::GlornBench;

// The section in (0, 0, 400, height); the filter row's plot runs from x 18 over 294 and
// from y 44 down to 123 at the default height.
struct EnvBench : GlornBench {
  explicit EnvBench(float height = 250.0f) : height(height) {
    section = [this](EditorSurface& e, Ui& ui, const PanelSnapshot& s, GlornPanelState&, const GlornLive& live) {
      glorn_env_section(e, ui, {0, 0, 400, this->height}, s, live);
    };
  }
  static constexpr float kXl = 18.0f, kWp = 294.0f, kYt = 44.0f, kYb = 123.0f;
  // The filter envelope's handles (radius 4.5 at rest), left to right.
  std::vector<Vec2> handles() const {
    std::vector<Vec2> out;
    for (const DrawOp* op : rec().of_kind(DrawKind::Circle)) {
      if (op->fill == glorn_ui::kAccent && op->points[0].y < 140.0f) out.push_back(op->points[0]);
    }
    return out;
  }
  float height;
};

TEST(GlornEnvelopes, ShortestTimesAndZeroSustain) {
  EnvBench b;
  b.editor.set_value("fenv_attack_ms", 0);
  b.editor.set_value("fenv_decay_ms", 1);
  b.editor.set_value("fenv_release_ms", 1);
  b.editor.set_value("fenv_sustain", 0);
  b.frame();
  const auto h = b.handles();
  ASSERT_EQ(h.size(), 3u);
  EXPECT_FLOAT_EQ(h[0].x, EnvBench::kXl);  // attack at the left edge
  EXPECT_FLOAT_EQ(h[0].y, EnvBench::kYt);
  EXPECT_FLOAT_EQ(h[1].y, EnvBench::kYb);  // decay on the baseline
  EXPECT_FLOAT_EQ(h[2].x, EnvBench::kXl + EnvBench::kWp);
  const double U = glorn_env_u(0) + 2 * glorn_env_u(1) + 0.35;
  EXPECT_GT(U, 0.35);
  EXPECT_LT(U, 0.35 + 0.1);
  const auto shape = glorn_env_shape(0, 1, 0, 1);
  for (std::size_t i = 37; i < shape.size(); ++i) EXPECT_EQ(shape[i].level, 0.0) << i;  // flat release
  EXPECT_EQ(shape[37].v, U - glorn_env_u(1));  // the sustain stretch ends 0.35 after the decay
}

TEST(GlornEnvelopes, HandleDrags) {
  const struct {
    int handle;
    float dx, dy;
    std::string_view id;
    double value;
  } cases[] = {{0, 400, 0, "fenv_attack_ms", 10000}, {1, 0, 39.5f, "fenv_sustain", 0.0}, {1, 0, -200, "fenv_sustain", 1.0}};
  for (const auto& c : cases) {
    EnvBench b;
    b.editor.set_value("fenv_sustain", 0.5);
    b.frame();
    const Vec2 h = b.handles()[static_cast<std::size_t>(c.handle)];
    b.drag(h, {h.x + c.dx, h.y + c.dy}, 10);
    EXPECT_NEAR(b.editor.get_param(c.id), c.value, 1e-9) << c.handle << " " << c.dx << " " << c.dy;
    EXPECT_TRUE(b.editor.open_gestures().empty());
  }
  // Release: the time moves while the handle stays at the plot's right end.
  EnvBench b;
  b.frame();
  const double before = b.editor.get_param("fenv_release_ms");
  const Vec2 h = b.handles()[2];
  b.drag(h, {h.x - 60.0f, h.y}, 10);
  EXPECT_LT(b.editor.get_param("fenv_release_ms"), before);
  EXPECT_FLOAT_EQ(b.handles()[2].x, EnvBench::kXl + EnvBench::kWp);
}

TEST(GlornEnvelopes, DoubleClickResetsTheTimeOnly) {
  EnvBench b;
  b.editor.set_value("fenv_decay_ms", 2500);
  b.editor.set_value("fenv_sustain", 0.3);
  b.frame();
  const Vec2 h = b.handles()[1];
  b.double_click(h);
  EXPECT_EQ(b.editor.get_param("fenv_decay_ms"), b.editor.params()[b.index("fenv_decay_ms")].default_value);
  EXPECT_EQ(b.editor.get_param("fenv_sustain"), 0.3);
}

TEST(GlornEnvelopes, LiveFillAndTick) {
  const struct {
    bool tap;
    float level;
    std::uint8_t alpha;
    bool tick;
  } cases[] = {{false, 0, 56, false}, {true, 0.0005f, 56, false}, {true, 1.0f, 132, true}};
  for (const auto& c : cases) {
    EnvBench b;
    if (c.tap) b.slots({{3, c.level}});
    b.frame();
    const DrawOp* mesh = b.rec().of_kind(DrawKind::Mesh).at(0);
    EXPECT_EQ(mesh->vertices[0].colour, at_alpha(glorn_ui::kAccent, c.alpha)) << c.level;
    EXPECT_EQ(mesh->vertices[1].colour, at_alpha(glorn_ui::kAccent, 5));
    bool tick = false;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Path)) tick |= op->stroke.width == 3.0f;
    EXPECT_EQ(tick, c.tick) << c.level;
  }
}

TEST(GlornEnvelopes, LoopNeedsRowsTallerThan80) {
  // Row height (inner height - 8) / 2; the inner area is 36 shorter than the section.
  for (const float row : {80.0f, 81.0f}) {
    EnvBench b(2.0f * row + 8.0f + 36.0f);
    b.frame();
    EXPECT_EQ(b.text("LOOP") != nullptr, row > 80.0f) << row;
    EXPECT_NE(b.text("S 25%"), nullptr);  // the filter sustain's default
  }
}

}  // namespace
}  // namespace brovane::glorn_env_test
