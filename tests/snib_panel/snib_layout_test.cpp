// Snib's panel as pure functions: the layout at the wide threshold, note names and the
// header's summaries, the pad grids and fills, the band hover text, the control widths,
// the cut mode shown, knob colours and steps, and which dropped file is taken.
#include <gtest/gtest.h>

#include "engine/dsp/tap.hpp"
#include "panels/devices/snib/snib_panel.hpp"

namespace brovane::snib_layout_test {
namespace {

using namespace snib_ui;

TEST(SnibLayout, TheWideThresholdIs780) {
  const struct {
    float w;
    bool wide;
    float margin, d, button, extra;
  } cases[] = {{779, false, 10, 30, 150, 0}, {780, true, 16, 40, 220, 48}};
  // The two widths lie on either side of the threshold, so a comparison that left out 780 itself
  // would fail the second row.
  for (const auto& c : cases) {
    const SnibLayout l = snib_layout({0, 0, c.w, 500});
    EXPECT_EQ(l.wide, c.wide) << c.w;
    EXPECT_EQ(l.margin, c.margin);
    EXPECT_EQ(l.knob_d, c.d);
    EXPECT_EQ(l.button_w, c.button);
    EXPECT_EQ(l.extra, c.extra);
    // Bands from the bottom up: knob row, control row, pads, waveform.
    EXPECT_FLOAT_EQ(l.knob_top, 500 - c.margin - c.extra - c.d - 44);
    EXPECT_FLOAT_EQ(l.control_top, l.knob_top - 34);
    EXPECT_FLOAT_EQ(l.pads_bottom, l.control_top - 10);
    // At width 779 pads_bottom is 372 and 0.42 of the 334 above it is 140.28, cut to 120. At 780
    // it is 308 and 0.42 of 264 gives 110.88, which stands.
    EXPECT_FLOAT_EQ(l.pads_top, l.pads_bottom - std::clamp((l.pads_bottom - (c.margin + 28)) * 0.42f, 44.0f, 120.0f));
    EXPECT_FLOAT_EQ(l.wave_bottom, l.pads_top - 10);
  }
  // The pads' height is held to 44 .. 120.
  EXPECT_FLOAT_EQ(snib_layout({0, 0, 1280, 1600}).pads_bottom - snib_layout({0, 0, 1280, 1600}).pads_top, 120);
  // Here pads_bottom is 122, and 0.42 of the 84 points above it is only 35.28, raised to 44.
  EXPECT_FLOAT_EQ(snib_layout({0, 0, 600, 250}).pads_bottom - snib_layout({0, 0, 600, 250}).pads_top, 44);
}

TEST(SnibLayout, NoteNames) {
  // Key 60 is C4, so the octave is key / 12 - 1: 47 / 12 = 3 gives B2. A key below 0 is held to 0,
  // hence C-1 for -5.
  const std::pair<int, const char*> cases[] = {{36, "C2"}, {60, "C4"}, {69, "A4"}, {47, "B2"}, {0, "C-1"}, {-5, "C-1"}};
  for (const auto& [k, name] : cases) EXPECT_EQ(snib_note_name(k), name) << k;
  // A fractional pitch goes to the nearest key before it is named: 56.6 becomes 57, A3.
  EXPECT_EQ(snib_pitch_name(56.6), "A3");
  EXPECT_EQ(snib_pitch_name(60.2), "C4");
}

TEST(SnibSummary, TheThreeKeyMapsAndNoSlices) {
  snib::State twelve;
  twelve.from = "vocal";
  twelve.slices.resize(12);
  snib::State five;
  five.from = "take";
  five.slices.resize(5);
  // The only slice given a pitch, so "(sung A3)" appears just where this cut is the one selected.
  five.slices[1].pitch = 56.6f;
  // The selection counts from 0 and the text from 1, so sel 2 reads "cut 3". Pads start at key 36:
  // twelve cuts end at 47 (B2), five at 40 (E2).
  const struct {
    const snib::State* state;
    int keymap;
    std::size_t sel;
    const char* text;
  } cases[] = {
      {&twelve, 0, 2, "12 cuts of vocal. Pads C2\u2013B2 pick a cut, keys from C4 play cut 3"},
      {&twelve, 1, 2, "12 cuts of vocal, one per key from C2"},
      {&five, 2, 1, "Cut 2 of take (sung A3) across the whole keyboard"},
      {&five, 0, 1, "5 cuts of take. Pads C2\u2013E2 pick a cut, keys from C4 play cut 2 (sung A3)"},
  };
  for (const auto& c : cases) EXPECT_EQ(snib_summary(*c.state, c.keymap, c.sel, 60.0), c.text);
  EXPECT_EQ(snib_summary(snib::State{}, 0, 0, 60.0), "Open or drop a recording to cut it into a playable instrument");
}

TEST(SnibSummary, KeymapAndSelectedCutAreHeldToTheirRanges) {
  // Not a number needs its own answer: it compares false with both limits, so a plain clamp would
  // let it through to the conversion to int, which is undefined for it.
  const std::pair<double, int> keymaps[] = {{5, 2}, {-1, 0}, {1.4, 1}, {std::nan(""), 0}};
  for (const auto& [v, k] : keymaps) EXPECT_EQ(snib_keymap(v), k) << v;
  // The tap's slot 1 wins over the parameter; negative or not a number reads 0; at most n - 1.
  auto tap = meter_tap_new(0, 0).tap;
  tap->set_level(1, 3.0f);
  EXPECT_EQ(snib_selected_cut(tap.get(), 1.0, 8), 3u);
  // The tap still says 3, but with two slices the last index is 1.
  EXPECT_EQ(snib_selected_cut(tap.get(), 1.0, 2), 1u);
  EXPECT_EQ(snib_selected_cut(nullptr, 5.0, 8), 5u);
  EXPECT_EQ(snib_selected_cut(nullptr, -2.0, 8), 0u);
  tap->set_level(1, std::nanf(""));
  // A tap that holds no number gives 0 and does not fall back to the parameter's 5.
  EXPECT_EQ(snib_selected_cut(tap.get(), 5.0, 8), 0u);
  // With no slices n - 1 would wrap round to a huge unsigned index, so the answer must be 0.
  EXPECT_EQ(snib_selected_cut(nullptr, 5.0, 0), 0u);
}

TEST(SnibPads, GridsByCount) {
  const struct {
    std::size_t n, cols, rows;
  } cases[] = {{5, 8, 1}, {7, 8, 1}, {12, 12, 1}, {16, 16, 1}, {17, 12, 2}, {30, 15, 2}, {48, 24, 2}};
  for (const auto& c : cases) {
    const SnibPadGrid g = snib_pad_grid(c.n, 0, 1000, 0, 100);
    EXPECT_EQ(g.columns, c.cols) << c.n;
    EXPECT_EQ(g.rows, c.rows) << c.n;
  }
  // 7 slices on 380 points: (380 - 28) / 8 = 44.
  const SnibPadGrid g = snib_pad_grid(7, 10, 390, 100, 160);
  EXPECT_FLOAT_EQ(g.cw, 44.0f);
  const Rect second = g.pad(1);
  // One pad of 44 and a gap of 4 to the right of the left edge.
  EXPECT_FLOAT_EQ(second.left, 10 + 48);
  const SnibPadGrid two = snib_pad_grid(17, 0, 1000, 100, 184);
  // Two rows share 84 points less one gap of 4: 80 / 2 = 40. Pad 12 is the first of the second
  // row, at 100 + 40 + 4.
  EXPECT_FLOAT_EQ(two.ch, 40.0f);
  EXPECT_FLOAT_EQ(two.pad(12).top, 144.0f);
  EXPECT_FLOAT_EQ(two.pad(12).left, 0.0f);
}

TEST(SnibPads, FillFollowsTheFlash) {
  const struct {
    float flash;
    Rgba fill;
  } cases[] = {{0.0f, Rgba::hex(0x12151a)},
               {0.3f * 0.85f, Rgba::premultiplied(78, 47, 35, 255)},
               {0.6f * 0.85f, Rgba::premultiplied(139, 73, 44, 255)},
               {0.85f, Rgba::premultiplied(219, 107, 56, 255)}};
  for (const auto& c : cases) EXPECT_EQ(snib_pad_fill(c.flash), c.fill) << c.flash;
}

TEST(SnibWave, BandHoverText) {
  snib::Slice s;
  s.s = 1.0;
  s.e = 1.25;
  s.pitch = 60.2f;
  s.rev = true;
  s.tune = -2.0f;
  // The index counts from 0, the text from 1. The length is e - s, 0.25 s, and the pitch is
  // rounded to its note.
  EXPECT_EQ(snib_band_tooltip(3, s), "Cut 4 \u00b7 250 ms \u00b7 sung C4 \u00b7 reversed \u00b7 -2 st \u00b7 click to hear");
  snib::Slice plain;
  plain.e = 0.5;
  plain.tune = 1.5f;
  // Parts that do not apply are left out, here the sung note and "reversed". A raised tune carries
  // its plus sign.
  EXPECT_EQ(snib_band_tooltip(0, plain), "Cut 1 \u00b7 500 ms \u00b7 +1.5 st \u00b7 click to hear");
  plain.tune = 0.0f;
  EXPECT_EQ(snib_band_tooltip(0, plain), "Cut 1 \u00b7 500 ms \u00b7 click to hear");
}

TEST(SnibControls, WidthsStepsModesAndColours) {
  // Panel 600 wide with margin 10: u = 5.4.
  const auto w = snib_control_widths(10, 590);
  // Five gaps of 8 leave 540 of the 580 points, so u is a hundredth of that. The first four take
  // 21, 25, 15 and 17 u, the last two 11 u less 4 each: 59.4 - 4 = 55.4.
  const float want[] = {113.4f, 135.0f, 81.0f, 91.8f, 55.4f, 55.4f};
  float total = 0.0f;
  for (std::size_t i = 0; i < 6; ++i) {
    EXPECT_NEAR(w[i], want[i], 1e-3) << i;
    total += w[i];
  }
  // Those two reductions of 4 make the row end 8 short of the right edge.
  EXPECT_NEAR(total + 5 * 8, 580 - 8, 1e-3);
  EXPECT_FLOAT_EQ(snib_knob_step(10, 490, 30), 48.0f);
  // A tenth of the width gives 48 above, but would be 124.8 here; the step is held to 100.
  EXPECT_FLOAT_EQ(snib_knob_step(16, 1264, 40), 100.0f);

  // The match is exact and in lower case; "Grid" and the empty text fall back to 0, the same index
  // as "notes".
  const std::pair<const char*, std::size_t> modes[] = {{"grid", 2}, {"transients", 1}, {"notes", 0}, {"", 0}, {"Grid", 0}};
  for (const auto& [how, i] : modes) EXPECT_EQ(snib_cut_mode_index(how), i) << how;

  const Rgba light = Rgba::hex(0xf8a37c), orange = Rgba::hex(0xff7a3d), grey = Rgba::hex(0x5a626e);
  // The grey flag wins over everything, even with the filter on. Without it cutoff and resonance
  // are grey while the filter is off, whereas squash and drive keep their colours then.
  const struct {
    const char* param;
    bool filter_on, grey;
    Rgba colour;
  } colours[] = {{"cutoff", false, false, grey}, {"resonance", false, false, grey}, {"wobble", true, false, light},
                 {"squash", false, false, orange}, {"comp", true, false, orange}, {"drive", false, false, light},
                 {"squash", true, true, grey}, {"glide_ms", true, true, grey}};
  for (const auto& c : colours) EXPECT_EQ(snib_knob_colour(c.param, c.filter_on, c.grey), c.colour) << c.param;
}

TEST(SnibMark, FourUnjoinedStepsAndThreeFaintCuts) {
  PaintRecorder rec;
  PaintTarget target{nullptr, &rec, nullptr};
  Painter p(&target, {0, 0, 100, 100});
  paint_snib_mark(p, 50, 50, kOrange);
  const auto paths = rec.of_kind(DrawKind::Path);
  // The checks below index the paths in drawing order, the four steps first and then the three
  // cuts, so a wrong count must stop the test here.
  ASSERT_EQ(paths.size(), 7u);
  const std::size_t sizes[] = {7, 7, 7, 4, 2, 2, 2};
  for (std::size_t i = 0; i < 7; ++i) EXPECT_EQ(paths[i]->points.size(), sizes[i]) << i;
  // Step s of 4 is lifted 0.8 (s - 1.5) down and moved 1.2 s right: no path crosses a step.
  EXPECT_FLOAT_EQ(paths[0]->points[0].x, 39.0f);
  EXPECT_NEAR(paths[0]->points[0].y, 51.2f, 1e-4);
  // The last step ends 11 right of the centre plus its shift of 3 * 1.2: 50 + 11 + 3.6.
  EXPECT_NEAR(paths[3]->points[3].x, 64.6f, 1e-4);
  EXPECT_EQ(paths[0]->stroke.width, 1.6f);
  for (std::size_t j = 4; j < 7; ++j) {
    // Premultiplied at alpha 114: orange 255, 122, 61 times 114 / 255 gives 114, 55, 27.
    EXPECT_EQ(paths[j]->stroke.colour, Rgba::premultiplied(114, 55, 27, 114));
    EXPECT_FLOAT_EQ(paths[j]->points[0].x, 50 - 11 + 6.7f * static_cast<float>(j - 3) - 0.6f);
    EXPECT_FLOAT_EQ(paths[j]->points[0].y, 42.0f);
    EXPECT_FLOAT_EQ(paths[j]->points[1].y, 58.0f);
  }
  // Without this, index 0 below would still be the first mark's path, with width 1.6.
  rec.clear();
  paint_snib_mark(p, 50, 50, Rgba::transparent());
  // A transparent colour still records its paths, but with no stroke width.
  EXPECT_EQ(rec.of_kind(DrawKind::Path)[0]->stroke.width, 0.0f);
}

TEST(SnibDrops, TheFirstAudioFileByExtension) {
  const struct {
    std::vector<std::string> paths;
    // Case is ignored and the path comes back as it was given. The last extension decides, so
    // "song.wav.txt" is passed over, and "wav" without a dot has none, while ".wav" alone counts.
    std::optional<std::string> taken;
  } cases[] = {{{"a.txt", "b.FLAC"}, "b.FLAC"},
               {{"a.txt"}, std::nullopt},
               {{"/x/take.WAV", "c.mp3"}, "/x/take.WAV"},
               {{"wav", ".wav"}, ".wav"},
               {{"x.m4a"}, "x.m4a"},
               {{"song.wav.txt", "b.aif"}, "b.aif"}};
  for (const auto& c : cases) EXPECT_EQ(snib_first_audio(c.paths), c.taken);
}

}  // namespace
}  // namespace brovane::snib_layout_test
