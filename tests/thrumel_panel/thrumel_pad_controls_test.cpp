// The pad editor's controls card headless against FakeEditor: its grid, the first two
// rows (knobs, PLAYS, toggles, choke group) and the third (EQ graph and handles,
// compressor, transient, saturation and the Raw veil), read from the recorded draw calls.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "engine/devices/thrumel/mod/controls.hpp"
#include "tests/thrumel_panel/thrumel_bench.hpp"

namespace brovane::thrumel_pad_controls_test {
namespace {

using testing::ThrumelBench;

// Line k of a dropdown's open menu under its button (one 11-point row and 4 of spacing each).
Vec2 menu_line(const Rect& button, int k) {
  return {button.left + 20.0f, button.bottom + 13.0f + 15.0f * static_cast<float>(k)};
}

// The card of pad 38 "Snare" (kit choke 3) drawn alone, under a velocity card ending at 60.
struct CardBench : ThrumelBench {
  explicit CardBench(float bottom = 770.0f, float left = 520.0f) : area{left, 44.0f, 1272.0f, bottom} {
    use_kit(R"({"id": "kit-a", "name": "Kit A", "mics": ["main"], "pads": [{"note": 38, "name": "Snare",
      "group": "snare", "choke": 3, "layers": [{"vel": [1, 127], "rr": [{"files": {"main": "s.wav"}}]}]}]})");
    frame();  // the panel reads the kit
    draw = [this](EditorSurface& e, Ui& ui) {
      if (state.view.kit) {
        pad_controls_card(e, ui, state, grid(), "plugin", state.view.kit->pads[0], pad_shown_values(state, 38));
      }
    };
  }
  PadControlsGrid grid() const { return pad_controls_grid(area, 60.0f); }
  void edit(std::initializer_list<std::pair<std::string_view, double>> set) {
    thrumel::State s = state.view.state;
    for (const auto& [key, v] : set) s.pads[38][std::string(key)] = v;
    set_state(s);
    panel_kit_view(state.view, snapshot, 48000.0, 0.0);
  }
  void set_raw(bool raw) {
    thrumel::State s = state.view.state;
    s.raw = raw;
    set_state(s);
    panel_kit_view(state.view, snapshot, 48000.0, 0.0);
  }
  // A knob's centre, found by its label (the label sits 9 points under the knob).
  Vec2 knob(std::string_view label, float d) const {
    const Rect r = text(label)->rect;
    return {r.center().x, r.center().y - 9.0f - d * 0.5f};
  }
  const DrawOp* text_in(std::string_view t, const Rect& r) const {
    for (const DrawOp* op : texts(t)) {
      if (r.contains(op->rect.center())) return op;
    }
    return nullptr;
  }
  // Opens the CHARACTER chooser (showing `shown`) and picks its line k.
  void pick_character(std::string_view shown, int k) {
    const PadControlsGrid g = grid();
    const float kc = g.third_top() + 14.0f + g.offset + std::max(0.9f * g.knob, 24.0f) * 0.5f;
    const Rect label = text(shown)->rect;
    click(label.center());
    frame();
    click(menu_line({label.left, kc - 10.0f, label.right, kc + 10.0f}, k));
  }
  std::vector<nlohmann::json> sets() const {
    std::vector<nlohmann::json> out;
    for (const auto& c : commands_named("thrumel_pad_set")) out.push_back(c.args);
    return out;
  }
  Rect area;
};

nlohmann::json pad_set(nlohmann::json set) { return {{"track", "plugin"}, {"pad", 38}, {"set", std::move(set)}}; }

// --- Card grid and rows 1 and 2 ---

TEST(ThrumelPadControls, GridOfSmallAndTallEditors) {
  struct Case {
    float bottom;
    float row;
    float knob;
  };
  // The card's top row starts at 60 + 16; its height is bottom - 6 - 76.
  const Case cases[] = {{300.0f, 78.0f, 26.0f}, {770.0f, (770.0f - 82.0f - 16.0f) / 3.0f, 40.0f}};
  for (const Case& c : cases) {
    CardBench b(c.bottom);
    const PadControlsGrid g = b.grid();
    EXPECT_NEAR(g.row, c.row, 1e-3f) << c.bottom;
    EXPECT_EQ(g.knob, c.knob) << c.bottom;
    EXPECT_NEAR(g.column, (1272.0f - 8.0f - 528.0f - 36.0f) / 9.0f, 1e-3f);
    b.frame();
    // 40 % of the height beyond knob and texts lies above the knobs.
    const float offset = std::max(c.row - c.knob - 44.0f, 0.0f) * 0.4f;
    EXPECT_NEAR(b.text("TUNE")->rect.center().y, 76.0f + 14.0f + offset + 2.0f + c.knob + 9.0f, 0.5f) << c.bottom;
    // The nine knobs and three gaps fill the width: TUNE and FINE centre in the first two
    // columns, never more than 40 + d apart; ROOM in the last.
    const float slot = std::min(g.column, 40.0f + c.knob);
    EXPECT_NEAR(b.text("TUNE")->rect.center().x, g.left + g.column - slot * 0.5f, 0.5f) << c.bottom;
    EXPECT_NEAR(b.text("ROOM")->rect.center().x, g.right - g.column * 0.5f, 0.5f);
    EXPECT_NEAR(b.text("START")->rect.center().y, g.second_top() + 14.0f + offset + 2.0f + c.knob + 9.0f, 0.5f);
  }
}

TEST(ThrumelPadControls, GatedAddsReleaseAndPlaysIsCapped) {
  CardBench b(770.0f, 100.0f);
  b.frame();
  const PadControlsGrid g = b.grid();
  const Rect row2{g.left, g.second_top(), g.right, g.third_top()};
  EXPECT_EQ(b.text_in("RELEASE", row2), nullptr);
  // Four knobs centred in the five envelope columns.
  const float slot = std::min(5.0f * g.column / 4.0f, 40.0f + g.knob);
  EXPECT_NEAR(b.text("START")->rect.center().x, g.left + 2.5f * g.column - 1.5f * slot, 0.5f);
  EXPECT_NEAR(b.text("DECAY")->rect.center().x, g.left + 2.5f * g.column + 1.5f * slot, 0.5f);
  // PLAYS: (420 - 8) / 2 = 206 points in a wide editor; the toggles start 8 points after it.
  const float p = g.left + 5.0f * g.column + 18.0f;
  ASSERT_GT(g.right - p, 420.0f);
  EXPECT_NEAR(b.text("Gated")->rect.center().x, p + 206.0f * 0.75f, 0.5f);
  const float tw = (206.0f - 12.0f) / 3.0f;
  EXPECT_NEAR(b.text("Rev")->rect.center().x, p + 206.0f + 8.0f + tw * 0.5f, 0.5f);
  EXPECT_NEAR(b.text("Solo")->rect.center().x, p + 206.0f + 8.0f + 2.0f * (tw + 6.0f) + tw * 0.5f, 0.5f);

  b.click(b.text("Gated")->rect.center());
  ASSERT_EQ(b.sets().size(), 1u);
  EXPECT_EQ(b.sets()[0], pad_set({{"gated", 1.0}}));
  b.edit({{"gated", 1.0}, {"mute", 1.0}});
  b.frame();
  ASSERT_NE(b.text_in("RELEASE", row2), nullptr);
  EXPECT_NEAR(b.text("START")->rect.center().x, g.left + 2.5f * g.column - 2.0f * std::min(g.column, 40.0f + g.knob),
              0.5f);
  b.click(b.text("One-shot")->rect.center());
  b.click(b.text("Rev")->rect.center());
  b.click(b.text("Mute")->rect.center());
  const auto sent = b.sets();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_EQ(sent[1], pad_set({{"gated", 0.0}}));
  EXPECT_EQ(sent[2], pad_set({{"reverse", 1.0}}));
  EXPECT_EQ(sent[3], pad_set({{"mute", 0.0}}));  // it was on
}

TEST(ThrumelPadControls, ChokeGroupChooser) {
  thrumel::PadDef pad;
  EXPECT_EQ(choke_choice_labels(pad)[0], "Kit (none)");
  pad.choke = 0;
  EXPECT_EQ(choke_choice_labels(pad)[0], "Kit (100)");
  pad.choke = 3;
  const std::vector<std::string> labels = choke_choice_labels(pad);
  EXPECT_EQ(labels, (std::vector<std::string>{"Kit (3)", "None", "1", "2", "3", "4", "5", "6", "7", "8"}));
  const std::pair<double, std::size_t> index[] = {{-1.0, 0}, {0.0, 1}, {4.4, 5}, {8.0, 9}, {12.0, 9}, {-7.0, 0}};
  for (const auto& [choke, i] : index) EXPECT_EQ(choke_choice_index(choke), i) << choke;

  CardBench b;
  b.frame();
  const PadControlsGrid g = b.grid();
  const float p = g.left + 5.0f * g.column + 18.0f, t2 = g.second_top();
  const float w = (std::min(g.right - p, 420.0f) - 8.0f) * 0.5f;
  const Rect chooser{p + 86.0f, t2 + 48.0f, p + 1.4f * w, t2 + 68.0f};
  ASSERT_NE(b.text_in("Kit (3)", chooser), nullptr);  // the kit's group, as the kit says
  b.click(chooser.center());
  b.frame();  // the menu opens
  b.click(menu_line(chooser, 1));  // "None"
  ASSERT_EQ(b.sets().size(), 1u);
  EXPECT_EQ(b.sets()[0], pad_set({{"choke", 0.0}}));

  b.edit({{"choke", 12.0}});  // set by a command beyond the chooser's groups
  b.frame();
  ASSERT_NE(b.text_in("8", chooser), nullptr);
  b.click(chooser.center());
  b.frame();
  b.click(menu_line(chooser, 9));  // "8", the one shown
  ASSERT_EQ(b.sets().size(), 2u);
  EXPECT_EQ(b.sets()[1], pad_set({{"choke", 8.0}}));
}

// --- Row 3: EQ and dynamics ---

// RBJ cookbook sections computed here, evaluated in dB at f for a 48 kHz rate.
double rbj_db(int kind, double f0, double gain_db, double q, double f) {
  const double A = std::pow(10.0, gain_db / 40.0), w0 = 2.0 * std::numbers::pi * f0 / 48000.0;
  const double alpha = std::sin(w0) / (2.0 * q), c = std::cos(w0), sa = 2.0 * std::sqrt(A) * alpha;
  double b0, b1, b2, a0, a1, a2;
  if (kind == 0) {  // low shelf
    b0 = A * ((A + 1) - (A - 1) * c + sa);
    b1 = 2 * A * ((A - 1) - (A + 1) * c);
    b2 = A * ((A + 1) - (A - 1) * c - sa);
    a0 = (A + 1) + (A - 1) * c + sa;
    a1 = -2 * ((A - 1) + (A + 1) * c);
    a2 = (A + 1) + (A - 1) * c - sa;
  } else if (kind == 1) {  // peak
    b0 = 1 + alpha * A;
    b1 = -2 * c;
    b2 = 1 - alpha * A;
    a0 = 1 + alpha / A;
    a1 = -2 * c;
    a2 = 1 - alpha / A;
  } else {  // high shelf
    b0 = A * ((A + 1) + (A - 1) * c + sa);
    b1 = -2 * A * ((A - 1) + (A + 1) * c);
    b2 = A * ((A + 1) + (A - 1) * c - sa);
    a0 = (A + 1) - (A - 1) * c + sa;
    a1 = 2 * ((A - 1) - (A + 1) * c);
    a2 = (A + 1) - (A - 1) * c - sa;
  }
  const std::complex<double> z = std::polar(1.0, -2.0 * std::numbers::pi * f / 48000.0);
  const std::complex<double> h = (b0 + b1 * z + b2 * z * z) / (a0 + a1 * z + a2 * z * z);
  return 20.0 * std::log10(std::abs(h));
}

TEST(ThrumelPadEq, ResponseFollowsTheCookbookSectionsAt48k) {
  CardBench b;
  const PadEqGraph graph = pad_eq_graph(b.grid());
  std::vector<Vec2> flat;
  pad_eq_response(graph, thrumel::pad_defaults(), flat);
  ASSERT_EQ(flat.size(), static_cast<std::size_t>(std::max(static_cast<int>(std::floor(graph.box.width())) / 2, 16) + 1));
  for (const Vec2& q : flat) EXPECT_FLOAT_EQ(q.y, graph.centre);
  EXPECT_FLOAT_EQ(flat.front().x, graph.grid.left);
  EXPECT_FLOAT_EQ(flat.back().x, graph.grid.right);

  thrumel::PadValues v = thrumel::pad_defaults();
  const std::pair<std::string_view, double> set[] = {{"eq_low_hz", 80.0},    {"eq_low_db", 6.0},  {"eq_mid1_hz", 500.0},
                                                     {"eq_mid1_db", -8.0},   {"eq_mid1_q", 2.5},  {"eq_mid2_hz", 3000.0},
                                                     {"eq_mid2_db", 0.004},  // below 0.005: left out
                                                     {"eq_high_hz", 10000.0}, {"eq_high_db", 12.0}};
  for (const auto& [key, x] : set) v[*thrumel::pad_setting_index(key)] = x;
  std::vector<Vec2> pts;
  pad_eq_response(graph, v, pts);
  ASSERT_EQ(pts.size(), flat.size());
  for (const Vec2& q : pts) {
    const double f = 16.0 * std::pow(1500.0, (q.x - graph.grid.left) / graph.grid.width());
    const double db = rbj_db(0, 80.0, 6.0, 0.7, f) + rbj_db(1, 500.0, -8.0, 2.5, f) + rbj_db(2, 10000.0, 12.0, 0.7, f);
    EXPECT_NEAR((graph.centre - q.y) / graph.half * 18.0, std::clamp(db, -18.0, 18.0), 0.02) << f;
  }
}

TEST(ThrumelPadEq, FlatGraphHasGreyHandlesAndTheCurveColour) {
  CardBench b;
  b.frame();
  const PadEqGraph graph = pad_eq_graph(b.grid());
  auto handles = [&](Rgba fill) {
    std::size_t n = 0;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) n += op->fill == fill && graph.box.contains(op->rect.center());
    return n;
  };
  EXPECT_EQ(handles(tml::kNameHovered), 4u);
  b.edit({{"eq_mid1_db", 0.04}, {"eq_high_db", -3.0}});
  b.frame();
  EXPECT_EQ(handles(tml::kNameHovered), 3u);  // 0.04 dB still reads as flat
  EXPECT_EQ(handles(tml::kAccent), 1u);
  const Vec2 at{graph.x_of(8000.0), graph.y_of(-3.0)};
  b.hover(at);
  b.frame();
  ASSERT_NE(b.text("8.00 kHz -3.0 dB"), nullptr);
  EXPECT_NEAR(b.text("8.00 kHz -3.0 dB")->rect.bottom, at.y - 12.0f, 0.5f);
}

TEST(ThrumelPadEq, HandleDragRules) {
  CardBench b;
  const PadEqGraph graph = pad_eq_graph(b.grid());
  const double start = 100.0 * 1000.0 + 50.0;  // the low shelf at 100 Hz, 0 dB
  struct Case {
    std::string_view what;
    std::size_t band;
    float dx, dy;
    bool shift;
    double hz, db;
  };
  const double octave = graph.grid.width() * std::log(2.0) / std::log(1500.0);
  const Case cases[] = {
      {"far left stops at the band's minimum", 0, -5000.0f, 0.0f, false, 30.0, 0.0},
      {"1000 points up stops at +18 dB", 0, 0.0f, -1000.0f, false, 100.0, 18.0},
      {"an octave right", 0, static_cast<float>(octave), 0.0f, false, 200.0, 0.0},
      {"Shift: a quarter of the way", 0, static_cast<float>(4.0 * octave), 0.0f, true, 200.0, 0.0},
      {"Shift moves the gain a quarter too", 0, 0.0f, -graph.half, true, 100.0, 4.5},
      {"the high shelf stops at 18 kHz", 3, 5000.0f, 0.0f, false, 18000.0, 0.0},
  };
  for (const Case& c : cases) {
    const auto [hz, db] = pad_eq_unpack(pad_eq_drag_value(graph, c.band, start, c.dx, c.dy, c.shift));
    EXPECT_EQ(hz, c.hz) << c.what;
    EXPECT_NEAR(db, c.db, 1e-9) << c.what;
  }
  EXPECT_EQ(pad_eq_unpack(3000.0 * 1000.0 + 50.0 - 4.26), (std::pair<double, double>{3000.0, -4.3}));
  // A graph without width or height leaves the value where it was.
  PadEqGraph none = graph;
  none.grid.right = none.grid.left;
  EXPECT_EQ(pad_eq_drag_value(none, 0, start, 300.0f, -40.0f, false), start);
}

TEST(ThrumelPadEq, DragSendsWholeHertzAndTenthsUnderOneGestureAndDoubleClickSendsTheKit) {
  CardBench b;
  b.frame();
  const PadEqGraph graph = pad_eq_graph(b.grid());
  const Vec2 at{graph.x_of(400.0), graph.y_of(0.0)};
  b.drag(at, {at.x + 37.0f, at.y - 23.0f}, 6);
  const auto sent = b.sets();
  ASSERT_GE(sent.size(), 2u);
  for (const auto& s : sent) {
    EXPECT_EQ(s["gesture"], sent[0]["gesture"]);
    const double hz = s["set"]["eq_mid1_hz"].get<double>(), db = s["set"]["eq_mid1_db"].get<double>();
    EXPECT_EQ(hz, std::round(hz));
    EXPECT_NEAR(db * 10.0, std::round(db * 10.0), 1e-9);
  }
  const auto [hz, db] = pad_eq_unpack(pad_eq_drag_value(graph, 1, 400.0 * 1000.0 + 50.0, 37.0f, -23.0f, false));
  EXPECT_EQ(sent.back()["set"], nlohmann::json({{"eq_mid1_hz", hz}, {"eq_mid1_db", db}}));

  // Values equal to the kit's still go out on a double-click, without a gesture.
  CardBench c;
  c.frame();
  c.hover({graph.x_of(8000.0), graph.y_of(0.0)});
  for (int i = 0; i < 2; ++i) {
    c.press();
    c.release();
  }
  ASSERT_EQ(c.sets().size(), 1u);
  EXPECT_EQ(c.sets()[0], pad_set({{"eq_high_hz", 8000.0}, {"eq_high_db", 0.0}}));
}

TEST(ThrumelPadDynamics, CompressorSaturationAndGainReduction) {
  CardBench b;
  b.state.pad_level[38] = 6.0f;
  b.frame();
  const PadControlsGrid g = b.grid();
  const float y1 = g.bottom;
  ASSERT_NE(b.text("OFF AT RATIO 1"), nullptr);
  EXPECT_NEAR(b.text("OFF AT RATIO 1")->rect.center().y, y1 - 14.0f, 0.5f);
  EXPECT_EQ(b.text("OFF AT RATIO 1")->fill, Rgba::hex(0x4a4f57));
  for (std::string_view k : {"THRESH", "RATIO", "MAKEUP", "PUNCH", "SUSTAIN", "DRIVE", "GR", "CHARACTER", "Soft"}) {
    EXPECT_NE(b.text(k), nullptr) << k;
  }
  // The bar fills half its height for 6 of 12 dB.
  bool half = false;
  for (const DrawOp* op : b.rects_filled(tml::kGainReduction)) half |= op->rect.height() > 1.0f;
  EXPECT_TRUE(half);

  b.edit({{"comp_ratio", 4.0}, {"sat_type", 3.4}});
  b.frame();
  EXPECT_EQ(b.text("OFF AT RATIO 1"), nullptr);
  ASSERT_NE(b.text("Hard"), nullptr);
  b.pick_character("Hard", 2);
  ASSERT_EQ(b.sets().size(), 1u);
  EXPECT_EQ(b.sets()[0], pad_set({{"sat_type", 2.0}}));
  b.edit({{"sat_type", -1.0}});
  b.frame();
  EXPECT_NE(b.text("Soft"), nullptr);
}

TEST(ThrumelPadDynamics, RawGreysTheThirdRowAndVeilsItOnly) {
  CardBench b;
  b.edit({{"eq_low_db", 6.0}});
  b.set_raw(true);
  b.frame();
  const PadControlsGrid g = b.grid();
  const float t3 = g.third_top();
  const auto veils = b.rects_filled(Rgba::premultiplied(0x0b, 0x0d, 0x0f, 0xb7));
  ASSERT_EQ(veils.size(), 1u);
  EXPECT_NEAR(veils[0]->rect.top, t3 - 2.0f, 1e-3f);
  EXPECT_NEAR(veils[0]->rect.bottom, g.bottom - 4.0f, 1e-3f);
  EXPECT_NEAR(veils[0]->rect.left, g.left - 2.0f, 1e-3f);
  EXPECT_NE(b.text("RAW  \u00b7  pad processing bypassed: the sample as recorded"), nullptr);
  // Arcs lit in the accent above the third row, none below; the curve and handle grey.
  auto arcs = [&](Rgba c, bool third) {
    std::size_t n = 0;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Path)) {
      n += op->stroke.colour == c && op->points.size() > 2 && (op->rect.top > t3) == third;
    }
    return n;
  };
  EXPECT_GT(arcs(tml::kAccent, false), 0u);
  EXPECT_EQ(arcs(tml::kAccent, true), 0u);
  EXPECT_GT(arcs(tml::kDim, true), 1u);  // the response and the lit dynamics knobs
  const PadEqGraph graph = pad_eq_graph(g);
  bool grey_handle = false;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) {
    grey_handle |= op->fill == tml::kDim && graph.box.contains(op->rect.center());
  }
  EXPECT_TRUE(grey_handle);
  // Controls under the veil stay live.
  b.pick_character("Soft", 1);
  ASSERT_EQ(b.sets().size(), 1u);
  EXPECT_EQ(b.sets()[0], pad_set({{"sat_type", 1.0}}));
}

}  // namespace
}  // namespace brovane::thrumel_pad_controls_test
