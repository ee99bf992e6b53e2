// The retro panel: six cards and when each is lit, the card pictures (noise, wobble,
// drive curve, crushed sine, tape tone), the live wobble trace, lamp and dropout bar
// from the meter, and the knob texts. Panel 1040 x 618: cards 164.3 wide, pictures from
// y 36 to 428.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "effect_panel_bench.hpp"
#include "engine/devices/colour/retro/retro_tape_response.hpp"
#include "panels/devices/colour/colour_curves.hpp"
#include "panels/devices/colour/retro_panel.hpp"

namespace brovane {
namespace {

using testing::EffectBench;

constexpr Rect kPicture{18.0f, 36.0f, 170.33f, 428.0f};

std::size_t lamps(const EffectBench& b) {
  std::size_t n = 0;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) n += op->radius == 3.5f;
  return n;
}

std::size_t lit_stripes(const EffectBench& b) {
  std::size_t n = 0;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) n += op->rect.height() == 3.0f && op->fill.a == 216;
  return n;
}

TEST(RetroPanel, CardsAndWhenTheyLight) {
  bool room = false;
  const auto cards = retro_cards(testing::kDefaultPanel, room);
  ASSERT_TRUE(room);
  EXPECT_NEAR(cards[0].card.width(), 164.33f, 0.01f);
  EXPECT_FLOAT_EQ(cards[1].card.left, 12.0f + 164.33333f + 6.0f);
  EXPECT_FLOAT_EQ(cards[0].picture.height(), 392.0f);

  struct Case {
    const char* what;
    double magnitude;
    double noise;
    bool grey;
    std::size_t lit;
  } cases[] = {
      {"defaults: all but DIGITAL", 1.0, 0.15, false, 5},
      {"magnitude 0", 0.0, 0.15, false, 0},
      {"the grey flag", 1.0, 0.15, true, 0},
      {"noise at 0.001 is off", 1.0, 0.001, false, 4},
      {"noise just above lights", 1.0, 0.0011, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EffectBench b("retro");
    b.editor.set_value("magnitude", c.magnitude);
    b.editor.set_value("noise", c.noise);
    b.snapshot.dimmed = c.grey;
    b.frames(1);
    EXPECT_EQ(lit_stripes(b), c.lit);
  }
  // Magnitude 0: the synthetic wobble is flat on the centre line.
  EffectBench flat("retro");
  flat.editor.set_value("magnitude", 0.0);
  flat.frames(1);
  const std::size_t n = 4 * 152 + 1;
  const auto wobble = flat.paths(n, 1.5f);
  ASSERT_EQ(wobble.size(), 1u);
  for (const Vec2& p : wobble[0]->points) EXPECT_FLOAT_EQ(p.y, 232.0f);
}

TEST(RetroPanel, NoisePicture) {
  const auto a = retro_noise_curve(kPicture, 0.3f, 0);
  EXPECT_EQ(a.size(), 152u);
  EXPECT_EQ(a, retro_noise_curve(kPicture, 0.3f, 0));  // the generator restarts from its seed
  // Crackles reach at least half the swing; more of them as the amount grows.
  auto crackles = [](float eff) {
    const auto pts = retro_noise_curve(kPicture, eff, 0);
    const float swing = (std::min(eff, 1.0f) * 0.75f + 0.25f) * 392.0f * 0.45f;
    int n = 0;
    for (const Vec2& p : pts) n += std::fabs(p.y - 232.0f) >= 0.5f * swing - 1e-3f;
    return n;
  };
  EXPECT_GT(crackles(1.0f), crackles(0.1f));
  EXPECT_GT(crackles(0.1f), 0);
  // Hum: 3.6 cycles at 60 Hz, so the picture ends away from its start.
  const auto hum = retro_noise_curve(kPicture, 1.0f, 3);
  EXPECT_FLOAT_EQ(hum[0].y, 232.0f);
  EXPECT_EQ(retro_noise_curve(Rect{10, 10, 10, 50}, 1.0f, 0).size(), 0u);
}

TEST(RetroPanel, DriveAndDigitalPictures) {
  // DISTORT at 0 is a line of slope 0.42 h / (0.45 w) through the centre.
  const auto line = retro_distort_curve(kPicture, 0.0f);
  ASSERT_EQ(line.size(), 61u);
  const float slope = (line[0].y - line[60].y) / (line[60].x - line[0].x);
  EXPECT_NEAR(slope, 2.40f, 0.005f);
  EXPECT_FLOAT_EQ(line[30].y, 232.0f);

  // DIGITAL at 0: the clean sine at 0.9 of its 0.45 h swing; at 1 with a 48 kHz rate
  // each point holds its own sample: sin(2 pi floor(s) / 48) quantised to 10 bits.
  const auto clean = retro_digital_curve(kPicture, 0.0f, 10.0f, 12000.0f);
  ASSERT_EQ(clean.size(), 153u);
  for (std::size_t i : {0u, 19u, 38u, 100u}) {
    const double s = 96.0 * i / 152.0;
    EXPECT_NEAR(clean[i].y, 232.0 - 0.45 * 392.0 * 0.9 * std::sin(2.0 * M_PI * s / 48.0), 1e-3) << i;
  }
  const auto held = retro_digital_curve(kPicture, 1.0f, 10.0f, 48000.0f);
  for (std::size_t i : {1u, 7u, 50u, 151u}) {
    const double s = std::floor(96.0 * i / 152.0);
    const double q = std::round(std::sin(2.0 * M_PI * s / 48.0) * 0.9 * 512.0) / 512.0;
    EXPECT_NEAR(held[i].y, 232.0 - 0.45 * 392.0 * q, 1e-3) << i;
  }
  // The tape tone: the head bump at 85 Hz, drawn at a twelfth of its dB.
  const auto tape = retro_magnetic_curve(kPicture, 1.0f);
  const auto sections = retro_tape_sections(1.0f);
  EXPECT_NEAR(retro_tape_response_db(sections, 85.0), 4.0, 0.05);
  const std::size_t i85 = static_cast<std::size_t>(std::round(std::log(85.0 / 20.0) / std::log(1000.0) * 152.0));
  const double f = 20.0 * std::pow(1000.0, i85 / 152.0);
  EXPECT_NEAR(tape[i85].y, 232.0 - 0.45 * 392.0 * retro_tape_response_db(sections, f) / 12.0, 1e-3);
}

TEST(RetroPanel, LiveTraceLampAndDropout) {
  // Values beyond 30 cents sit on the picture's edges; only the last 160 are drawn.
  EffectBench b("retro");
  b.new_tap(4, {12.4f, 0.5f, 2e-5f});
  std::vector<float> cents(300, 0.0f);
  cents[299] = 45.0f;
  cents[298] = -31.0f;
  cents[139] = 30.0f;  // the 161st from the end: not drawn
  b.fill_lane(0, cents);
  b.frames(1);
  const Rect wobble{12.0f + 170.33333f + 6.0f, 36.0f, 12.0f + 170.33333f + 164.33333f - 6.0f, 428.0f};
  const auto trace = b.paths(160, 1.5f);
  ASSERT_EQ(trace.size(), 1u);
  EXPECT_NEAR(trace[0]->points[159].y, 36.0f, 1e-3f);
  EXPECT_NEAR(trace[0]->points[158].y, 428.0f, 1e-3f);
  EXPECT_NEAR(trace[0]->points[0].y, 232.0f, 1e-3f);
  EXPECT_NEAR(trace[0]->points[0].x, wobble.left, 1e-3f);
  EXPECT_NEAR(trace[0]->points[159].x, wobble.right, 1e-3f);
  EXPECT_NE(b.text("+12 ct"), nullptr);
  EXPECT_EQ(lamps(b), 1u);
  std::size_t bars = 0;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) bars += op->fill == Rgba::hex(0xe06a4a);
  EXPECT_EQ(bars, 1u);

  // No dropout (slot 1 at 0.99), a quiet noise, NaN readings: no lamp, no bar, "+0 ct".
  b.tap->set_level(0, NAN);
  b.tap->set_level(1, 0.99f);
  b.tap->set_level(2, 1e-6f);
  b.frames(1);
  EXPECT_NE(b.text("+0 ct"), nullptr);
  EXPECT_EQ(lamps(b), 0u);
  bars = 0;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) bars += op->fill == Rgba::hex(0xe06a4a);
  EXPECT_EQ(bars, 0u);
  b.tap->set_level(1, NAN);  // counts as no dropout
  b.frames(1);
  testing::expect_finite(b.rec());
}

TEST(RetroPanel, KnobTexts) {
  EXPECT_EQ(retro_tone_text(-0.5), "dark 50");
  EXPECT_EQ(retro_tone_text(0.5), "thin 50");
  EXPECT_EQ(retro_tone_text(0.01), "flat");
  EXPECT_EQ(retro_bits_text(10.0), "10 bit");
  struct Case {
    double type;
    const char* label;
  } cases[] = {{5, "HUM 60"}, {-1, "VINYL"}, {1.4, "HISS"}, {2.5, "HUM 60"}, {NAN, "VINYL"}};
  for (const Case& c : cases) {
    EffectBench b("retro");
    b.editor.set_value("noise_type", c.type);
    b.frames(1);
    EXPECT_NE(b.text(c.label), nullptr) << c.type;
  }
}

}  // namespace
}  // namespace brovane
