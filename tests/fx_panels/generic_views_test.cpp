// The pictures of the generic panel's view frame, drawn straight into a 600 x 300 view
// (plot (14, 22)..(586, 278)): the squash's gain curves, the gate and ducker over one
// bar, the shifter's partials, the shimmer's time grid, the auto-wah's travel and the
// distortion's transfer curve, with their live marks; then the same views over real devices' taps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "engine/devices/zarv/fx/dist_shape.hpp"
#include "engine/devices/zarv/voice/filter_response.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/processor.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/fx/generic_panel.hpp"
#include "panels/fx/generic_views.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "tests/devices/device_signals.hpp"
#include "tests/widgets/bench.hpp"

namespace brovane::generic_views_test {
namespace {

constexpr Rect kView{0, 0, 600, 300};
constexpr Rect kPlot{14, 22, 586, 278};
constexpr Rgba kAccent = kGenericAccent;
constexpr Rgba kWhite = Rgba::hex(0xffffff);

struct ViewBench : testing::Bench {
  explicit ViewBench(std::string_view id_) : Bench(id_, {600, 300}), id(id_) {
    draw = [this](EditorSurface& e, Ui& ui) {
      const FxPanelContext ctx{e.now(), &e, make_fx_context("plugin", 48000.0), nullptr, position_s, live};
      Painter p = ui.painter().with_clip(kView.shrink(1.0f));
      draw_generic_view(ctx, p, id, GenericViewFrame{kView, kPlot, kAccent, live}, tap.get());
    };
  }
  void with_readouts(std::initializer_list<float> values) {
    tap = meter_tap_new(2, 0).tap;
    std::size_t i = 0;
    for (float v : values) tap->set_level(i++, v);
  }
  const PaintRecorder& rec() const { return h.painted(); }
  // Open paths of n points in a stroke width.
  std::vector<const DrawOp*> paths(std::size_t n, float width) const {
    std::vector<const DrawOp*> out;
    for (const DrawOp* op : rec().of_kind(DrawKind::Path)) {
      if (op->points.size() == n && op->stroke.width == width && !op->closed) out.push_back(op);
    }
    return out;
  }
  std::string id;
  bool live = true;
  double position_s = 0.0;
  std::shared_ptr<MeterTap> tap;
};

float squash_y(float gain_db) { return 150.0f - gain_db / 18.0f * 128.0f; }

TEST(GenericViews, SquashCurvesAgainstLevel) {
  for (float amount : {0.0f, 1.0f}) {
    SCOPED_TRACE(amount);
    ViewBench b("ott");
    b.editor.set_value("amount", amount);
    b.frames(1);
    const auto curves = b.paths(81, 1.5f);
    ASSERT_EQ(curves.size(), 3u);
    struct Point {
      std::size_t i;  // level + 80
      float gain;
    } points[] = {{0, 0.0f}, {20, 15.6f}, {46, 0.0f}, {55, 0.0f}, {64, 0.0f}, {80, -12.0f}};
    for (const DrawOp* c : curves) {
      for (const Point& pt : points) EXPECT_NEAR(c->points[pt.i].y, squash_y(pt.gain * amount), 1e-3f) << pt.i;
    }
    // The curves differ only in where their column starts.
    EXPECT_NEAR(curves[1]->points[0].x - curves[0]->points[0].x, 572.0f / 3.0f, 1e-3f);
  }
  // Without a tap the live bars stand at 0 dB with no height and read +0.0 dB.
  ViewBench b("ott");
  b.frames(1);
  EXPECT_EQ(b.rec().texts("+0.0 dB").size(), 3u);
  // With one: the low band's gain change of readout 3 as a bar and its text.
  ViewBench t("ott");
  t.with_readouts({-40.0f, -20.0f, 0.0f, 4.5f, -3.0f, 0.0f});
  t.frames(1);
  EXPECT_EQ(t.rec().texts("+4.5 dB").size(), 1u);
  EXPECT_EQ(t.rec().texts("-3.0 dB").size(), 1u);
}

// Runs of full level along the bar's 601-point curve.
int open_runs(const DrawOp& curve, float top) {
  int runs = 0;
  bool open = false;
  for (const Vec2& p : curve.points) {
    const bool now = std::fabs(p.y - top) < 1e-3f;
    if (now && !open) ++runs;
    open = now;
  }
  return runs;
}

TEST(GenericViews, GateAndDuckerOverOneBar) {
  struct Case {
    const char* what;
    const char* id;
    double rate;
    double pattern_or_shape;
    int runs;
  } cases[] = {
      {"gater 1/16 eighths: the pattern once, 8 open steps", "gater", 13, 0, 8},
      {"gater 1/32 eighths: twice, 16 open steps", "gater", 15, 0, 16},
      {"gater 1/16 sixteenths: every step opens", "gater", 13, 1, 16},
      {"gater pattern above 7 is rolling", "gater", 13, 40, 11},
      {"pump 1/4 square: full for the first half of each beat", "pump", 7, 5, 4},
      {"pump rate 0 counts as 1 (four bars a step)", "pump", 0, 5, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ViewBench b(c.id);
    b.editor.set_value("rate", c.rate);
    b.editor.set_value(std::string_view(c.id) == "gater" ? "pattern" : "shape", c.pattern_or_shape);
    b.editor.set_value("depth", 0.75);
    b.frames(1);
    const auto curve = b.paths(601, 2.0f);
    ASSERT_EQ(curve.size(), 1u);
    EXPECT_EQ(open_runs(*curve[0], kPlot.top), c.runs);
    // Every other point sits at 1 - depth (the square has no values between).
    for (const Vec2& p : curve[0]->points) {
      const bool full = std::fabs(p.y - kPlot.top) < 1e-3f;
      const bool low = std::fabs(p.y - (kPlot.bottom - 0.25f * kPlot.height())) < 1e-3f;
      ASSERT_TRUE(full || low) << p.y;
    }
  }
}

TEST(GenericViews, ShifterPartials) {
  auto outputs = [](double shift, double mode) {
    ViewBench b("shifter");
    b.editor.set_value("shift_hz", shift);
    b.editor.set_value("mode", mode);
    b.frames(1);
    std::vector<float> xs;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) {
      if (op->radius == 3.0f && op->fill == kAccent) xs.push_back(op->points[0].x);
    }
    return xs;
  };
  // Shift 0: each output on its input.
  const auto same = outputs(0.0, 0.0);
  ASSERT_EQ(same.size(), 10u);
  for (std::size_t j = 0; j < same.size(); ++j) EXPECT_NEAR(same[j], 14.0f + 572.0f * 200.0f * (j + 1) / 2400.0f, 1e-3f);
  // -300 Hz: the 200 Hz partial would go to -100 Hz and is not drawn.
  const auto down = outputs(-300.0, 0.0);
  ASSERT_EQ(down.size(), 9u);
  EXPECT_NEAR(down.front(), 14.0f + 572.0f * 100.0f / 2400.0f, 1e-3f);
  // Ring mode splits each partial in two, but only outputs strictly inside 0..2400.
  EXPECT_EQ(outputs(-300.0, 1.0).size(), 9u + 10u);  // up to 2000 + 300 = 2300
}

TEST(GenericViews, ShimmerTimeGrid) {
  struct Case {
    double decay;
    std::vector<std::string> labels;
  } cases[] = {
      {2.0, {"0 s", "1 s", "2 s", "3 s", "4 s"}},
      {40.0, {"0 s", "9 s", "18 s", "27 s", "36 s", "45 s"}},
  };
  for (const Case& c : cases) {
    ViewBench b("shimmer");
    b.editor.set_value("decay_s", c.decay);
    b.frames(1);
    std::vector<std::string> got;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Text)) {
      if (op->text.size() >= 3 && op->text.substr(op->text.size() - 2) == " s") got.push_back(op->text);
    }
    EXPECT_EQ(got, c.labels) << c.decay;
  }
}

TEST(GenericViews, AutowahTravel) {
  const auto x_of = [](double f) { return static_cast<float>(600.0 * std::log(f / 16.0) / std::log(1500.0)); };
  auto band_of = [](const ViewBench& b) -> const DrawOp* {
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) {
      if (op->fill == at_alpha(kAccent, 17)) return op;
    }
    return nullptr;
  };
  // Defaults: band-pass from 350 Hz over 2.5 octaves; the curves read the filter's response.
  ViewBench b("autowah");
  b.frames(1);
  const DrawOp* band = band_of(b);
  ASSERT_NE(band, nullptr);
  EXPECT_NEAR(band->rect.left, x_of(350.0), 1e-2f);
  EXPECT_NEAR(band->rect.right, x_of(350.0 * std::exp2(2.5)), 1e-2f);
  auto curves = b.paths(141, 1.2f);
  ASSERT_EQ(curves.size(), 2u);
  for (std::size_t i : {0u, 70u, 140u}) {
    const double f = 20.0 * std::pow(1000.0, i / 140.0);
    const float r = zarv::zarv_filter_response({zarv::kBandPass, 350.0f, 0.55f, 0.0f, 0.0f, 1.0f}, 48000.0f,
                                               static_cast<float>(f));
    EXPECT_NEAR(curves[0]->points[i].y, 278.0f - 256.0f * std::clamp((r + 36.0f) / 60.0f, 0.0f, 1.0f), 1e-3f);
    EXPECT_NEAR(curves[0]->points[i].x, x_of(f), 1e-2f);
  }
  EXPECT_TRUE(b.paths(141, 2.0f).empty());  // no tap: no white curve

  // Range 0: a zero-width band and two equal curves; the white curve needs a tap, live
  // and a frequency above 20 Hz.
  struct Case {
    bool tap;
    bool live;
    float now;
    bool white;
  } cases[] = {{true, true, 800.0f, true}, {true, true, 20.0f, false}, {true, false, 800.0f, false},
               {false, true, 800.0f, false}};
  for (const Case& c : cases) {
    ViewBench z("autowah");
    z.editor.set_value("range", 0.0);
    z.editor.set_value("type", 1.0);
    if (c.tap) z.with_readouts({c.now});
    z.live = c.live;
    z.frames(1);
    const DrawOp* zb = band_of(z);
    ASSERT_NE(zb, nullptr);
    EXPECT_EQ(zb->rect.width(), 0.0f);
    const auto pair = z.paths(141, 1.2f);
    ASSERT_EQ(pair.size(), 2u);
    EXPECT_EQ(pair[0]->points, pair[1]->points);
    const auto white = z.paths(141, 2.0f);
    ASSERT_EQ(white.size(), c.white ? 1u : 0u) << c.now << c.live << c.tap;
    if (c.white) {
      EXPECT_EQ(white[0]->stroke.colour, kWhite);
    }
  }
}

TEST(GenericViews, DistortionTransferCurve) {
  // The box: s = 256, 409.6 x 256 centred on (300, 150).
  auto at = [](float x, float y) { return Vec2{300.0f + x * 204.8f, 150.0f - std::clamp(y, -1.1f, 1.1f) * 128.0f}; };
  ViewBench b("distortion");
  b.editor.set_value("type", 2.0);
  b.editor.set_value("drive_db", 12.0);
  b.with_readouts({0.5f});
  b.frames(1);
  auto curve = b.paths(201, 2.0f);
  ASSERT_EQ(curve.size(), 1u);
  for (std::size_t i : {0u, 50u, 100u, 180u}) {
    const float x = static_cast<float>(i) / 100.0f - 1.0f;
    EXPECT_NEAR(curve[0]->points[i].y, at(x, zarv::shape_transfer(2, x, 12.0f)).y, 1e-3f);
  }
  // The white segment over -L..+L of the same curve.
  const auto used = b.paths(61, 3.0f);
  ASSERT_EQ(used.size(), 1u);
  EXPECT_NEAR(used[0]->points.front().x, at(-0.5f, 0).x, 1e-3f);
  EXPECT_NEAR(used[0]->points.back().x, at(0.5f, 0).x, 1e-3f);
  EXPECT_NEAR(used[0]->points[60].y, at(0.5f, zarv::shape_transfer(2, 0.5f, 12.0f)).y, 1e-3f);

  // Mix 0: on the diagonal, the band between them empty; a NaN or tiny level: no segment.
  for (float level : {std::nanf(""), 0.002f}) {
    ViewBench m("distortion");
    m.editor.set_value("mix", 0.0);
    m.with_readouts({level});
    m.frames(1);
    const auto c = m.paths(201, 2.0f);
    const auto d = m.paths(201, 1.0f);
    ASSERT_EQ(c.size(), 1u);
    ASSERT_EQ(d.size(), 1u);
    EXPECT_EQ(c[0]->points, d[0]->points);
    for (const DrawOp* mesh : m.rec().of_kind(DrawKind::Mesh)) {
      // Every triangle of the band has no area.
      for (std::size_t t = 0; t + 2 < mesh->indices.size(); t += 3) {
        const Vec2 p0 = mesh->vertices[mesh->indices[t]].pos, p1 = mesh->vertices[mesh->indices[t + 1]].pos,
                   p2 = mesh->vertices[mesh->indices[t + 2]].pos;
        EXPECT_NEAR((p1.x - p0.x) * (p2.y - p0.y) - (p2.x - p0.x) * (p1.y - p0.y), 0.0f, 1e-2f);
      }
    }
    EXPECT_TRUE(m.paths(61, 3.0f).empty());
  }
}

// The views drawn from the taps the seven effect-unit devices left after rendering a
// signal: the marks read the devices' own live values back.
using device_test::Stereo;

// The device run over `in` in 256-frame blocks with `params`; its tap is left as it was.
std::shared_ptr<MeterTap> rendered(std::string_view id, const ParamMap& params, Stereo in, const Stereo* key = nullptr) {
  std::unique_ptr<Processor> p = create_builtin_processor(id);
  p->prepare(48000.0f, 1024);
  p->set_params(params);
  device_test::run_blocks(in, {256}, key, [&p](std::span<float> l, std::span<float> r, const ProcessContext& c) {
    p->process(l.data(), r.data(), static_cast<std::uint32_t>(l.size()), c);
  });
  return p->meter_tap();
}

// The view over a device's tap, its panel values set as the device's.
void show(ViewBench& b, const ParamMap& params, std::shared_ptr<MeterTap> tap) {
  for (const auto& [name, value] : params) b.editor.set_value(name, value);
  b.tap = std::move(tap);
  b.frames(1);
}

// A kick (a falling 50 Hz sine burst) on every beat and a hat (a noise tick) between, at
// 120 BPM.
Stereo kick_and_hat(std::size_t n) {
  std::vector<float> x(n, 0.0f);
  const std::vector<float> hat = device_test::noise(n, 0.15, 9);
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t beat = i % 24000;
    const double t = static_cast<double>(beat) / 48000.0;
    x[i] = static_cast<float>(0.8 * std::exp(-t * 12.0) * std::sin(2.0 * 3.14159265358979 * 50.0 * t));
    const std::size_t off = (i + 12000) % 24000;
    if (off < 600) x[i] += hat[i] * static_cast<float>(1.0 - off / 600.0);
  }
  return Stereo(x);
}

// A saw line plucked on each eighth, falling 4 semitones between notes.
Stereo plucked_saw(std::size_t n) {
  std::vector<float> x(n);
  double phase = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t note = i / 12000, at = i % 12000;
    const double hz = 220.0 * std::exp2(-(static_cast<double>(note % 4) * 4.0) / 12.0);
    phase += hz / 48000.0;
    phase -= std::floor(phase);
    x[i] = static_cast<float>((2.0 * phase - 1.0) * 0.6 * std::exp(-static_cast<double>(at) / 4800.0));
  }
  return Stereo(x);
}

TEST(GenericViewsLive, OttGainLabelsShowTheBandGains) {
  const ParamMap params{{"amount", 1.0}};
  // Ends just after a kick.
  std::shared_ptr<MeterTap> tap = rendered("ott", params, kick_and_hat(25200));
  ViewBench b("ott");
  show(b, params, tap);
  std::vector<std::string> texts;
  for (std::size_t k = 0; k < 3; ++k) {
    char text[32];
    std::snprintf(text, sizeof text, "%+.1f dB", static_cast<double>(tap->level(3 + k)));
    texts.emplace_back(text);
  }
  for (const std::string& text : texts) {
    EXPECT_EQ(b.rec().texts(text).size(), static_cast<std::size_t>(std::count(texts.begin(), texts.end(), text)))
        << text;
  }
  EXPECT_GT(std::fabs(tap->level(3)) + std::fabs(tap->level(4)), 1.0f);  // the hat lifted, the kick squeezed
}

TEST(GenericViewsLive, AutowahWhiteCurveSitsAtTheCutoff) {
  std::shared_ptr<MeterTap> tap = rendered("autowah", {}, plucked_saw(30000));
  const float now = tap->level(0);
  ASSERT_GT(now, 350.0f);  // opened by the pluck
  ViewBench b("autowah");
  show(b, {}, tap);
  const auto white = b.paths(141, 2.0f);
  ASSERT_EQ(white.size(), 1u);
  EXPECT_EQ(white[0]->stroke.colour, kWhite);
  for (std::size_t i : {0u, 70u, 140u}) {
    const double f = 20.0 * std::pow(1000.0, i / 140.0);
    const float r = zarv::zarv_filter_response({zarv::kBandPass, now, 0.55f, 0.0f, 0.0f, 1.0f}, 48000.0f,
                                               static_cast<float>(f));
    EXPECT_NEAR(white[0]->points[i].y, 278.0f - 256.0f * std::clamp((r + 36.0f) / 60.0f, 0.0f, 1.0f), 1e-3f);
  }
}

TEST(GenericViewsLive, BarViewsDotSitsAtThePresentGain) {
  const Stereo kick = kick_and_hat(30000);
  const Stereo chord(device_test::sine(30000, 0.3, 261.6, 48000.0));
  struct Case {
    const char* id;
    ParamMap params;
    Stereo in;
    const Stereo* key;
  } cases[] = {{"gater", {}, chord, nullptr}, {"pump", {{"trigger", 1.0}}, chord, &kick}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.id);
    std::shared_ptr<MeterTap> tap = rendered(c.id, c.params, c.in, c.key);
    const float g = tap->level(0);
    ViewBench b(c.id);
  show(b, c.params, tap);
    std::size_t dots = 0;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) {
      if (op->radius != 4.0f || op->fill != kWhite) continue;
      ++dots;
      EXPECT_NEAR(op->points[0].y, kPlot.bottom - kPlot.height() * std::clamp(g, 0.0f, 1.0f), 1e-3f);
    }
    EXPECT_EQ(dots, 1u);
  }
}

TEST(GenericViewsLive, DistortionInputMarkSpansTheInputLevel) {
  std::vector<float> saw(24000);
  for (std::size_t i = 0; i < saw.size(); ++i) saw[i] = static_cast<float>(0.5 * (2.0 * std::fmod(i * 110.0 / 48000.0, 1.0) - 1.0));
  std::shared_ptr<MeterTap> tap = rendered("distortion", {}, Stereo(saw));
  const float level = tap->level(0);
  ASSERT_GT(level, 0.003f);
  ViewBench b("distortion");
  show(b, {}, tap);
  const auto used = b.paths(61, 3.0f);
  ASSERT_EQ(used.size(), 1u);
  EXPECT_NEAR(used[0]->points.front().x, 300.0f - std::min(level, 1.0f) * 204.8f, 1e-3f);
  EXPECT_NEAR(used[0]->points.back().x, 300.0f + std::min(level, 1.0f) * 204.8f, 1e-3f);
}

TEST(GenericViewsLive, ShimmerBarTurnsBlueWhileFrozen) {
  for (double freeze : {0.0, 1.0}) {
    const ParamMap params{{"freeze", freeze}, {"mix", 1.0}};
    std::shared_ptr<MeterTap> tap = rendered("shimmer", params, Stereo(device_test::noise(24000, 0.3, 5)));
    ViewBench b("shimmer");
  show(b, params, tap);
    const Rgba want = freeze > 0.5 ? Rgba::hex(0x4fb3c8) : Rgba::hex(0x4cb87c);
    std::size_t bars = 0;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) {
      if (op->rect.left == 590.0f && op->rect.right == 595.0f) {
        ++bars;
        EXPECT_EQ(op->fill, want) << freeze;
      }
    }
    EXPECT_EQ(bars, 1u);
  }
}

}  // namespace
}  // namespace brovane::generic_views_test
