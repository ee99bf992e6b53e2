// The wavetable synthesizer panel's root: header geometry by panel size, the state cache,
// the live record and peak memory, the favourites reply, preset stepping and the
// browser's entry and exit, the play mode, the drag ghost, the timing report and every
// panel size drawing inside its rectangle.
#include <algorithm>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>

#include "engine/devices/zarv/library/factory_presets.hpp"
#include "tests/zarv_panel/zarv_bench.hpp"

namespace brovane::zarv_panel_test {
namespace {

using testing::ZarvBench;

// Each pair of rows sits on either side of one limit. Width 779 or height 429 alone is enough for
// the compact header, while 780 by 430 is the smallest normal one. The wide flag is decided by W,
// the width less both margins, so 1200 - 20 = 1180 is not wide and 1181 is.
TEST(ZarvHeader, GeometryBySize) {
  const struct {
    Vec2 size;
    bool compact, wide;
    float margin, height, separator, content_top;
  } cases[] = {
      {{779, 600}, true, false, 6, 28, 37.5f, 41},
      {{780, 429}, true, false, 6, 28, 37.5f, 41},
      {{780, 430}, false, false, 10, 36, 52.5f, 58},
      {{1200, 778}, false, false, 10, 36, 52.5f, 58},  // W = 1180
      {{1201, 778}, false, true, 10, 36, 52.5f, 58},   // W = 1181
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size.x);
    const ZarvHeaderLayout g = zarv_header_layout({0, 0, c.size.x, c.size.y});
    EXPECT_EQ(g.compact, c.compact);
    EXPECT_EQ(g.wide, c.wide);
    EXPECT_FLOAT_EQ(g.margin, c.margin);
    EXPECT_FLOAT_EQ(g.height, c.height);
    EXPECT_FLOAT_EQ(g.separator_y, c.separator);
    EXPECT_FLOAT_EQ(g.content.top, c.content_top);
    EXPECT_FLOAT_EQ(g.content.bottom, c.size.y - c.margin);
    EXPECT_FLOAT_EQ(g.mark.width(), c.compact ? 22.0f : 30.0f);
  }
  // The preset box: held to its clamp, and a NaN width takes the lower bound.
  const ZarvHeaderLayout normal = zarv_header_layout({0, 0, 1280, 778});
  // The width shrinks as the second argument grows, and the clamp depends on the header: 120 to
  // 250 in the normal one, 90 to 260 in the compact one. Both ends are probed for each.
  EXPECT_FLOAT_EQ(zarv_preset_box_width(normal, 100.0f), 250.0f);
  EXPECT_FLOAT_EQ(zarv_preset_box_width(normal, 1000.0f), 120.0f);
  EXPECT_FLOAT_EQ(zarv_preset_box_width(normal, NAN), 120.0f);
  const ZarvHeaderLayout compact = zarv_header_layout({0, 0, 700, 400});
  EXPECT_FLOAT_EQ(zarv_preset_box_width(compact, 200.0f), 260.0f);
  EXPECT_FLOAT_EQ(zarv_preset_box_width(compact, 600.0f), 90.0f);
}

// The header text thins out in steps. Wordmark, CPU and VOICES need W of at least 1181, and the
// PRESETS tab and play mode need the normal header. A compact header keeps a short view strip only
// while it has room, so at 779 SYNTH is still drawn and at 560 it is gone.
TEST(ZarvHeader, WordmarkCpuAndVoicesOnlyWhenWideAndCompactStrip) {
  const struct {
    Vec2 size;
    bool wordmark, presets_tab, compact_strip;
  } cases[] = {{{1200, 778}, false, true, false},
               {{1201, 778}, true, true, false},
               {{779, 600}, false, false, true},
               {{560, 400}, false, false, false}};  // W = 548: no strip
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size.x);
    ZarvBench b(c.size);
    b.frame();
    EXPECT_EQ(b.text("ZARV") != nullptr, c.wordmark);
    EXPECT_EQ(b.text("CPU") != nullptr, c.wordmark);
    EXPECT_EQ(b.text("VOICES") != nullptr, c.wordmark);
    EXPECT_EQ(b.text("PRESETS") != nullptr, c.presets_tab);
    EXPECT_EQ(b.text("Mono") != nullptr, !c.compact_strip && c.presets_tab);
    EXPECT_EQ(b.text("SYNTH") != nullptr, c.presets_tab || c.compact_strip);
  }
}

TEST(ZarvState, FingerprintNameAndGeneration) {
  // Absent text has a fixed fingerprint, pinned as a literal, so a change to the hash function
  // shows up here first.
  EXPECT_EQ(state_text_fingerprint(std::nullopt), 0xd1fba762150c532cULL);
  ZarvBench b;
  b.frame();
  EXPECT_EQ(b.state.preset_name, "Init");
  EXPECT_NE(b.text("Init"), nullptr);
  EXPECT_EQ(b.text("YOUR PRESET"), nullptr);  // "Init" shows no caption

  const struct {
    const char* text;
    const char* name;
  } cases[] = {{R"({"preset":"Glass Arp","user":[]})", "Glass Arp"},
               {"not json", "Init"},
               {R"({"user":[]})", "Init"}};
  // One bench runs all the rows, so order matters: the unreadable text comes after "Glass Arp" and
  // must bring the name back to "Init" instead of leaving the last good one in place.
  for (const auto& c : cases) {
    b.set_text(std::string(c.text));
    b.frame();
    EXPECT_EQ(b.state.preset_name, c.name) << c.text;
  }

  // Same length, same first and last 512 bytes, a different name in the middle: one
  // fingerprint, and the raised generation makes the panel read the new text.
  std::string first = std::string(600, ' ') + R"("preset":"Name A")" + std::string(600, ' ');
  std::string second = std::string(600, ' ') + R"("preset":"Name B")" + std::string(600, ' ');
  // With the brace, 601 characters stand before the name and 601 after it, so a window of 512
  // bytes at either end never reaches the one letter that differs.
  first = "{" + first + "}";
  second = "{" + second + "}";
  // The rest depends on this collision. If the two fingerprints differed, the panel could tell the
  // texts apart without the generation and the next checks would prove nothing.
  ASSERT_EQ(state_text_fingerprint(first), state_text_fingerprint(second));
  b.set_text(first);
  b.frame();
  EXPECT_EQ(b.state.preset_name, "Name A");
  b.snapshot.state_text = second;  // same generation: the cache holds
  b.frame();
  EXPECT_EQ(b.state.preset_name, "Name A");
  b.set_text(second);
  b.frame();
  EXPECT_EQ(b.state.preset_name, "Name B");
}

TEST(ZarvLive, PeaksDecayAndTapValuesAreFinite) {
  ZarvBench b;
  MeterTap& tap = b.tap(5.0f, 0.23f, 0.6f, 0.95f);
  // Source levels start at tap index 4, after voices, CPU and the two peaks, so index 9 is source
  // 5, read back below as live.sources[5].
  tap.set_level(4 + 5, 0.5f);
  b.frame();
  // A fresh peak above the remembered one is taken at once; only the way down is gradual.
  EXPECT_FLOAT_EQ(b.state.peaks[0], 0.6f);
  EXPECT_FLOAT_EQ(b.state.peaks[1], 0.95f);
  EXPECT_EQ(tap.level(2), 0.0f);  // taken by exchange
  EXPECT_EQ(tap.level(3), 0.0f);
  EXPECT_NE(b.text("23.0%"), nullptr);
  b.frame();  // a tap with nothing fresh: x 0.9
  EXPECT_FLOAT_EQ(b.state.peaks[0], 0.6f * 0.9f);
  tap.set_level(2, NAN);  // not finite counts as 0: the memory decays
  tap.set_level(3, 1.0f);
  b.frame();
  // Two decays so far: 0.6 to 0.54 to 0.486. The right side had fallen to 0.855, and the fresh 1.0
  // replaces it.
  EXPECT_FLOAT_EQ(b.state.peaks[0], 0.6f * 0.9f * 0.9f);
  EXPECT_FLOAT_EQ(b.state.peaks[1], 1.0f);

  ZarvLive live;
  tap.set_level(0, INFINITY);
  tap.set_level(1, NAN);
  // Reading directly, with no drawing, shows the record itself: infinite voices and a NaN load
  // both come out as 0, while the finite source level passes through unchanged.
  read_zarv_live(b.editor, b.snapshot, b.state, live);
  EXPECT_EQ(live.voices, 0.0f);
  EXPECT_EQ(live.cpu, 0.0f);
  EXPECT_FLOAT_EQ(live.sources[5], 0.5f);

  // Without a tap: x 0.85, and the macros come from their parameters.
  ZarvBench n;
  // Here the NaN is in the remembered peak, not in a fresh level. It has to be reset to 0, because
  // multiplying by the decay factor would keep it NaN for good.
  n.state.peaks = {1.0f, NAN};
  n.editor.set_value("macro2", 0.7);
  ZarvLive quiet;
  read_zarv_live(n.editor, n.snapshot, n.state, quiet);
  EXPECT_FLOAT_EQ(n.state.peaks[0], 0.85f);
  EXPECT_EQ(n.state.peaks[1], 0.0f);
  // Macro sources start at 15, so "macro2" fills entry 16.
  EXPECT_FLOAT_EQ(quiet.sources[16], 0.7f);
  EXPECT_EQ(quiet.voices, 0.0f);
  EXPECT_DOUBLE_EQ(quiet.clock, 0.0);
  n.editor.set_now(1.2345);
  read_zarv_live(n.editor, n.snapshot, n.state, quiet);
  // The clock is coarser than the editor's time: 1.2345 is recorded as 1.2.
  EXPECT_DOUBLE_EQ(quiet.clock, 1.2);
}

TEST(ZarvLive, ModRowsFromTheSnapshot) {
  ZarvBench b;
  b.editor.set_value("mod3_src", 5);
  b.editor.set_value("mod3_dst", 1);
  b.editor.set_value("mod3_amt", 0.5);
  b.frame();
  ZarvLive live;
  read_zarv_live(b.editor, b.snapshot, b.state, live);
  ASSERT_EQ(live.rows().size(), 1u);
  // Parameter names count modulation slots from 1 and the record counts from 0, so mod3 is slot 2.
  // The other slots, left as they were, add no row.
  EXPECT_EQ(live.rows()[0].slot, 2u);
  EXPECT_EQ(live.rows()[0].source, 5u);
}

// The alarm colour starts strictly above 0.9, so 0.9 itself is still drawn as lit, and a zero peak
// draws no bar at all. The dot count is the "voices" parameter cut to a whole number and held
// between 1 and 16: 2.9 gives 2, 32 gives 16 and 0 gives 1.
TEST(ZarvHeader, MeterColoursAndVoiceDots) {
  const struct {
    float peak;
    std::optional<Rgba> fill;
  } meters[] = {{0.9f, zv::kLit}, {0.9000001f, zv::kAlarm}, {0.5f, zv::kAccent}, {0.0f, std::nullopt}};
  for (const auto& m : meters) {
    ZarvBench b;
    b.tap(0, 0, m.peak, 0.0f);
    b.frame();
    const ZarvHeaderLayout g = zarv_header_layout(b.panel);
    std::optional<Rgba> got;
    for (const DrawOp* op : b.rec().of_kind(DrawKind::Rect)) {
      // The bar and the well behind it share the same left and top, so only the fill tells them
      // apart. When no bar is drawn, got stays empty and matches the nullopt row.
      if (op->rect.left == g.right - 46.0f && op->rect.top == g.cy - 9.0f && op->fill != zv::kWell) got = op->fill;
    }
    EXPECT_EQ(got, m.fill) << m.peak;
  }
  const struct {
    double voices;
    std::size_t dots;
  } dots[] = {{32, 16}, {0, 1}, {8, 8}, {2.9, 2}};
  for (const auto& d : dots) {
    ZarvBench b;
    b.tap(1.0f, 0.0f);
    b.editor.set_value("voices", d.voices);
    b.frame();
    // Lit and unlit dots have different fills, so the total is the sum of both. The tap reports
    // one sounding voice, hence exactly one lit dot, even where the parameter is 0.
    EXPECT_EQ(b.circles(zv::kLit).size() + b.circles(zv::kStrokeHovered).size(), d.dots) << d.voices;
    EXPECT_EQ(b.circles(zv::kLit).size(), 1u);
  }
}

// Each successful reply replaces the whole list, so "Old" disappears even when the reply has no
// items. Only ids that begin with "preset:zarv:" count, and the name is what follows: a bare
// prefix gives an empty name, while another device's id and the number 3 are skipped.
TEST(ZarvReplies, FavouritesAndAudition) {
  const struct {
    const char* reply;
    std::vector<std::string> names;
  } cases[] = {{R"({"items": []})", {}},
               {R"({})", {}},
               {R"({"items": [{"id": "preset:zarv:"}, {"id": "preset:glorn:X"}, {"id": "preset:zarv:Warm"}, 3]})",
                {"", "Warm"}}};
  for (const auto& c : cases) {
    ZarvBench b;
    b.state.browser.library.favourites = {"Old"};
    b.editor.put_reply("zarv_favs", CommandReply::success(nlohmann::ordered_json::parse(c.reply)));
    b.frame();
    EXPECT_EQ(b.state.browser.library.favourites, c.names) << c.reply;
  }
  ZarvBench b;
  b.state.browser.library.favourites = {"Old"};
  // A failed favourites reply leaves the known list alone. A failed audition must end the pending
  // state and put its message in the status, or the panel would go on waiting.
  b.editor.put_reply("zarv_favs", CommandReply::failure("index busy"));
  b.state.audition_pending = true;
  b.editor.put_reply("zarv_audition", CommandReply::failure("no preview"));
  b.frame();
  EXPECT_EQ(b.state.browser.library.favourites, std::vector<std::string>{"Old"});
  EXPECT_FALSE(b.state.audition_pending);
  ASSERT_TRUE(b.editor.status());
  EXPECT_EQ(b.editor.status()->text, "no preview");
}

TEST(ZarvHeader, StarRequestsOnceAndToggles) {
  ZarvBench b;
  b.frame();
  const ZarvHeaderLayout g = zarv_header_layout(b.panel);
  // The star sits right of the preset box; find it by its outline path.
  Vec2 star{};
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Path)) {
    // A five-pointed star outline has ten corners, outer and inner in turn, which singles it out
    // among the closed paths.
    if (op->closed && op->points.size() == 10) star = op->rect.center();
  }
  // Without a match star stays at the origin, left of the header, and the test stops here before
  // it clicks on nothing.
  ASSERT_GT(star.x, g.left);
  b.hover(star);
  // The second hover moves within the star. The list is asked for on first contact only, so there
  // is still one command.
  b.hover({star.x + 1, star.y});
  EXPECT_EQ(b.commands_named("sound_list").size(), 1u);
  EXPECT_EQ(b.commands_named("sound_list")[0].tag, "zarv_favs");
  b.press();
  b.release();
  ASSERT_EQ(b.commands_named("sound_favorite").size(), 1u);
  EXPECT_EQ(b.commands_named("sound_favorite")[0].args["id"], "preset:zarv:Init");
  EXPECT_EQ(b.commands_named("sound_favorite")[0].args["on"], true);
  // No reply has been supplied, so the name is added by the click itself and the star does not
  // wait for the answer.
  EXPECT_EQ(b.state.browser.library.favourites, std::vector<std::string>{"Init"});
}

// Stepping wraps at both ends: back from 0 of 5 gives 4, and forward from 4 gives 0. With nothing
// loaded either direction starts at 0, and an empty list has no target even if an index is still
// held.
TEST(ZarvHeader, StepButtonsAndTheCaption) {
  const struct {
    std::optional<std::size_t> loaded;
    std::size_t count;
    bool back;
    std::optional<std::size_t> target;
  } cases[] = {{std::nullopt, 5, true, 0}, {std::nullopt, 5, false, 0}, {0, 5, true, 4},
               {0, 5, false, 1},           {4, 5, false, 0},            {2, 0, false, std::nullopt}};
  for (const auto& c : cases) EXPECT_EQ(zarv_step_index(c.loaded, c.count, c.back), c.target);

  // Through the buttons: the "track" and the name of the preset, none with no presets.
  const auto presets = zarv::factory_presets();
  ZarvBench b;
  b.set_text(R"({"preset":"My Own","user":[]})");
  b.frame();
  EXPECT_NE(b.text("YOUR PRESET"), nullptr);
  // "My Own" matches no factory preset, so nothing counts as loaded and the forward button sends
  // the first one.
  b.click(b.at_text("\u203a"));
  const auto sent = b.commands_named("synth_patch");
  ASSERT_EQ(sent.size(), presets.empty() ? 0u : 1u);
  if (!presets.empty()) {
    EXPECT_EQ(sent[0].args["preset"], presets[0].name);
    EXPECT_EQ(sent[0].args["track"], "plugin");
  }
}

TEST(ZarvViews, PresetBoxTwiceAndTheSwitch) {
  ZarvBench b;
  b.frame();
  b.click(b.at_text("MOD"));
  EXPECT_EQ(b.state.view, ZarvView::Mod);
  // An open table picker must not survive a change of view, so it is set by hand before entering
  // the browser and again before leaving it.
  b.state.picker_target = 1;
  b.click(b.at_text("Init"));
  EXPECT_EQ(b.state.view, ZarvView::Presets);
  EXPECT_EQ(b.state.previous_view, ZarvView::Mod);
  EXPECT_FALSE(b.state.picker_target);
  b.state.audition_playing = true;
  b.state.browser.library.built = true;
  // The second click on the box leaves the browser for the view it was entered from. Leaving also
  // drops the built list and stops a running audition with a single command.
  b.click(b.at_text("Init"));
  EXPECT_EQ(b.state.view, ZarvView::Mod);
  EXPECT_FALSE(b.state.browser.library.built);
  EXPECT_FALSE(b.state.audition_playing);
  EXPECT_EQ(b.commands_named("sound_preview_stop").size(), 1u);
  // The switch: PRESETS then FX leaves the browser and lands on FX.
  b.click(b.at_text("PRESETS"));
  EXPECT_EQ(b.state.view, ZarvView::Presets);
  b.state.picker_target = 0;
  b.click(b.at_text("FX"));
  EXPECT_EQ(b.state.view, ZarvView::Fx);
  EXPECT_FALSE(b.state.picker_target);
}

TEST(ZarvHeader, ModeIsOneCompleteGesture) {
  ZarvBench b;
  b.frame();
  b.click(b.at_text("Mono"));
  const std::size_t mode = b.index("mode");
  // The host must see begin, value and end in this order for one click, so that it records one
  // complete edit.
  testing::expect_events(b.editor.events(), {testing::begin_of(mode), testing::value_of(mode, 1.0), testing::end_of(mode)});
  EXPECT_DOUBLE_EQ(b.editor.get_param("mode"), 1.0);
  b.click(b.at_text("Mono"));  // the selected cell: nothing
  EXPECT_EQ(b.editor.events().size(), 3u);
}

TEST(ZarvDrag, GhostPaintedThenClearedOnRelease) {
  ZarvBench b;
  b.frame();
  b.h.move_to({400, 300});
  // The button goes down before the drag fields are set, because a drag lives only as long as the
  // button is held: the release further down clears both the source and the effect unit.
  b.h.press();
  b.state.source_drag = true;
  b.state.drag_source = 6;
  b.state.drag_origin = {300, 300};
  b.state.fx_dragged_unit = 3;
  b.frame();
  EXPECT_TRUE(b.state.source_drag);
  const auto ghost_label = [&b] {
    const auto found = b.texts("LFO 2");
    // "LFO 2" can also appear elsewhere in the panel, so the ghost's label is recognised by its
    // place, 12 to the right of the pointer at 400.
    return std::any_of(found.begin(), found.end(), [](const DrawOp* op) { return op->rect.left == 412.0f; });
  };
  EXPECT_TRUE(ghost_label());
  EXPECT_TRUE(b.state.fx_dragged_unit);
  bool ghost = false;
  for (const DrawOp* op : b.rec().of_kind(DrawKind::Circle)) {
    if (op->radius == 9.0f && op->points[0].x == 400.0f) {
      ghost = true;
      EXPECT_EQ(op->fill, Rgba::premultiplied(16, 31, 45, 45));
    }
  }
  EXPECT_TRUE(ghost);
  b.release();
  EXPECT_FALSE(b.state.source_drag);
  EXPECT_FALSE(b.state.fx_dragged_unit);
  b.frame();
  EXPECT_FALSE(ghost_label());
}

TEST(ZarvTiming, ReportAfterExactly240Frames) {
  ZarvFrameTiming off;
  off.on = ZarvFrameTiming::Switch::Off;
  // Switched off, the recorder neither reports nor stores a sample, so it cannot grow.
  EXPECT_FALSE(record_frame_timing(off, 1.0f, 0, 0));
  EXPECT_TRUE(off.samples.empty());

  ZarvFrameTiming t;
  ::setenv("BROVANE_ZARV_TIMING", "", 1);
  std::optional<std::string> line;
  for (int i = 0; i < 240; ++i) {
    // Samples 0.01 .. 2.40 in a shuffled order; sorted, sample 228 is 2.29.
    const int k = (i * 7) % 240;
    line = record_frame_timing(t, static_cast<float>(k + 1) / 100.0f, 4, 9);
    if (i < 239) ASSERT_FALSE(line) << i;
  }
  ::unsetenv("BROVANE_ZARV_TIMING");
  ASSERT_TRUE(line);
  EXPECT_EQ(*line,
            "zarv panel: 240 frames  mean 1.205 ms  median 1.210 ms  p95 2.290 ms  max 2.400 ms  (layers built 4 "
            "reused 9)\n");
  EXPECT_TRUE(t.samples.empty());
  EXPECT_EQ(t.on, ZarvFrameTiming::Switch::On);  // read once; the variable is gone now
  // The report emptied the samples, so this call starts a new run of 240 and says nothing yet.
  EXPECT_FALSE(record_frame_timing(t, 1.0f, 0, 0));
  EXPECT_EQ(t.samples.size(), 1u);
}

// The numbered families run in blocks: LFO 4 is source 8, and macros 1 to 4 are sources 15 to 18.
// Source 0 means no source.
TEST(ZarvLabels, SourceLabels) {
  const struct {
    std::size_t source;
    const char* label;
  } cases[] = {{0, "NONE"},      {1, "AMP ENV"},   {3, "ENV 3"},   {8, "LFO 4"},     {10, "KEY"},
               {11, "TOUCH"},    {15, "MACRO 1"},  {18, "MACRO 4"}, {20, "FOLLOW"}, {22, "SLIDE"},
               {40, "NOTE_SLIDE"}};
  for (const auto& c : cases) EXPECT_EQ(zarv_source_label(c.source), c.label) << c.source;
}

TEST(ZarvPanel, EverySizeDrawsFiniteInsideTheRect) {
  const Vec2 sizes[] = {{0, 0}, {1, 1}, {40, 30}, {300, 200}, {779, 429}, {780, 430}, {1200, 778}, {1600, 900}};
  for (const bool tap : {false, true}) {
    for (const Vec2 size : sizes) {
      SCOPED_TRACE(size.x);
      ZarvBench b(size);
      if (tap) b.tap(5, 0.23f, 0.6f, 0.95f);
      b.frame();
      b.frame();
      // Half a unit of slack on each side lets an edge line reach slightly past the panel.
      const Rect bounds = b.panel.expand(0.51f);
      for (const DrawOp& op : b.rec().ops()) {
        for (const Vec2 p : op.points) {
          // Finite coordinates are required at every size, down to the empty panel; the bounds
          // check further on leaves out text and widths under 300.
          ASSERT_TRUE(std::isfinite(p.x) && std::isfinite(p.y));
        }
        for (const MeshVertex& v : op.vertices) ASSERT_TRUE(std::isfinite(v.pos.x) && std::isfinite(v.pos.y));
        if (op.kind == DrawKind::Text || size.x < 300) continue;
        // Only the part left after clipping counts, so a shape may extend past the panel when its
        // clip hides the excess.
        const Rect shown = op.rect.intersect(op.clip);
        if (shown.is_empty()) continue;
        EXPECT_TRUE(bounds.contains(shown.min()) && bounds.contains(shown.max()));
      }
    }
  }
}

}  // namespace
}  // namespace brovane::zarv_panel_test
