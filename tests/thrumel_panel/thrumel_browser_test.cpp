// The drum panel's kit browser, search field, status cards, narrow body and degenerate
// sizes against FakeEditor, read from the recorded draw calls.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/devices/thrumel/mod/controls.hpp"
#include "panels/widgets/search_field.hpp"
#include "tests/thrumel_panel/thrumel_bench.hpp"

namespace brovane::thrumel_browser_test {
namespace {

using Json = nlohmann::ordered_json;
using testing::ThrumelBench;
using testing::thrumel_kit_json;

// --- Browser ---

struct BrowserBench : ThrumelBench {
  // Draws the first frame here, so the panel has already sent its kit list request when a test
  // body starts. A test then supplies a reply and draws again to see it taken up.
  BrowserBench() : ThrumelBench({1280.0f, 800.0f}) { frame(); }
  // The browser fills the body (8, 44, 1272, 792) while no kit is loaded.
  Rect well() const { return {8.0f + 158.0f, 44.0f + 54.0f, 1272.0f - 8.0f, 792.0f - 80.0f}; }
  // Centre of tab i. Tabs are 110 wide and start 158 right of the body's left edge, so tab 0 is at
  // x 221 and tab 1 at x 331, both at y 79.
  Vec2 tab(int i) const { return {8.0f + 158.0f + 55.0f + 110.0f * static_cast<float>(i), 44.0f + 35.0f}; }
};

// The entries differ on purpose: Alpha has one pad and a fractional size, Beta has no tags and is
// marked as the user's, and Pack Q has no pad count. The row texts checked below depend on these
// differences.
const char* const kKitsReply = R"({
  "installed": [
    {"id": "a", "name": "Alpha", "category": "acoustic", "tags": ["live"], "about": "Room kit", "path": "/k/a",
     "pads": 1, "disk_mb": 12.2, "credit": "Ann", "license": "CC0"},
    {"id": "b", "name": "Beta", "category": "electronic", "about": "Drum machine", "path": "/k/b", "pads": 16,
     "disk_mb": 30, "user": true}
  ],
  "downloadable": [
    {"id": "p", "name": "Pack P", "category": "hybrid", "about": "Big", "download_mb": 80, "pads": 20},
    {"id": "q", "name": "Pack Q", "category": "lofi", "about": "Dusty", "download_mb": 40}
  ],
  "installing": []
})";

// Goes from the waiting text to the filled list, then narrows it by category and by search. The
// steps share one bench, so the category and search text set on the way stay in force to the end.
TEST(ThrumelBrowser, RowsDetailsAndEmptyTexts) {
  BrowserBench b;
  EXPECT_NE(b.text("KITS"), nullptr);
  EXPECT_NE(b.text("Looking\u2026"), nullptr);
  b.reply_kits(Json::parse(kKitsReply));
  b.frame();
  EXPECT_EQ(b.text("Looking\u2026"), nullptr);
  ASSERT_NE(b.text("Alpha"), nullptr);
  ASSERT_NE(b.text("Beta"), nullptr);
  // Rows are 44 apart with the name centred 14 below the row's top. The well starts at y 98, so
  // Alpha sits at 112 and Beta at 156.
  EXPECT_NEAR(b.text("Alpha")->rect.center().y, b.well().top + 14.0f, 0.5f);
  EXPECT_NEAR(b.text("Beta")->rect.center().y, b.well().top + 44.0f + 14.0f, 0.5f);
  // One pad takes the singular, and 12.2 MB is shown as 12.
  EXPECT_NE(b.text("1 pad  \u00b7  12 MB"), nullptr);
  EXPECT_NE(b.text("live  \u2014  Room kit"), nullptr);
  EXPECT_NE(b.text("Double-click a kit to load it. Credits and licences show here."), nullptr);
  // A single click selects the row and fills the detail line. It does not load the kit.
  b.click(b.text("Alpha")->rect.center());
  EXPECT_EQ(b.state.selected_kit, "a");
  EXPECT_NE(b.text("Ann  \u00b7  Licence CC0"), nullptr);
  EXPECT_NE(b.text("Load kit"), nullptr);
  // Yours shows the user's kits only; a search that hides everything shows the empty text.
  b.click({8.0f + 78.0f, 44.0f + 54.0f + 26.0f * 6.0f + 12.0f});
  // Category rows are 26 high and start at y 98, so the click at y 266 lands 12 into the row with
  // index 6.
  EXPECT_EQ(b.state.category, 6u);
  EXPECT_EQ(b.text("Alpha"), nullptr);
  EXPECT_NE(b.text("Beta"), nullptr);
  // The search works on top of the chosen category: Beta passed the category but does not match
  // this text, so the list is empty.
  b.state.search_text = "nothing matches";
  b.frame();
  EXPECT_NE(b.text("No kits here yet. The Download tab lists packs."), nullptr);
  // With no kit loaded Close does nothing and there is no save section.
  b.state.browser_open = true;
  b.click({1272.0f - 36.0f, 44.0f + 13.0f});
  EXPECT_TRUE(b.state.browser_open);
  EXPECT_EQ(b.text("SAVE AS A KIT"), nullptr);
}

// Counts the list requests through the test. The bench's first frame sends one, opening the
// Download tab a second, and starting an install a third.
TEST(ThrumelBrowser, DownloadTabAsksOnlineOnceAndDoubleClickInstalls) {
  BrowserBench b;
  b.reply_kits(Json::parse(kKitsReply));
  b.frame();
  b.click(b.tab(1));
  EXPECT_EQ(b.state.tab, 1);
  auto asks = b.commands_named("thrumel_kits");
  ASSERT_EQ(asks.size(), 2u);
  EXPECT_EQ(asks[1].args, nlohmann::json({{"online", true}}));
  // Answers the online request, so the later return to the tab finds it both asked and answered.
  // The count staying at 2 shows that the tab does not ask again.
  b.reply_kits(Json::parse(kKitsReply));
  b.click(b.tab(0));
  b.click(b.tab(1));
  EXPECT_EQ(b.commands_named("thrumel_kits").size(), 2u);
  ASSERT_NE(b.text("Pack P"), nullptr);
  // A pack with a pad count shows pads and size. Pack Q has none, so its line is the size alone.
  EXPECT_NE(b.text("20 pads  \u00b7  80 MB"), nullptr);
  EXPECT_NE(b.text("40 MB"), nullptr);
  // The row's centre is taken once, so both presses land on the same point and count as a double
  // click.
  const Vec2 row = b.text("Pack P")->rect.center();
  b.hover(row);
  b.press();
  b.release();
  b.press();
  b.release();
  const auto installs = b.commands_named("thrumel_pack_install");
  ASSERT_EQ(installs.size(), 1u);
  // The install is sent without waiting for it to end. Progress comes back through the kit list,
  // which is why the list is asked for again right after.
  EXPECT_EQ(installs[0].args, nlohmann::json({{"id", "p"}, {"wait", false}}));
  EXPECT_EQ(b.commands_named("thrumel_kits").size(), 3u);
  EXPECT_NE(b.text("Download"), nullptr);
}

TEST(ThrumelBrowser, PollsOnlyWhileAnInstallRunsAndAFailedRowCanRetry) {
  BrowserBench b;
  Json reply = Json::parse(kKitsReply);
  reply["installing"] = Json::parse(R"([{"id": "p", "stage": "downloading", "bytes": 300, "total": 0}])");
  // The frame step matches the 0.1 s by which the loop moves the editor's clock, so both measures
  // of time agree.
  b.h.set_time_step(0.1);
  b.editor.set_now(10.0);
  b.reply_kits(reply);
  b.frame();
  // Sets the tab directly and marks the online request as already made, so opening the tab adds no
  // request of its own to the poll count.
  b.state.tab = 1;
  b.state.online_asked = true;
  b.state.selected_kit = "p";
  std::size_t asked = b.commands_named("thrumel_kits").size();
  for (int i = 1; i <= 12; ++i) {
    b.editor.set_now(10.0 + 0.1 * i);
    // Replies only when a request is pending. Each answer still lists the running install, which
    // keeps the polling going.
    if (b.state.kits_pending) b.reply_kits(reply);
    b.frame();
  }
  const std::size_t polls = b.commands_named("thrumel_kits").size() - asked;
  EXPECT_GE(polls, 1u);
  EXPECT_LE(polls, 3u);  // at most every 0.5 s over 1.2 s
  EXPECT_TRUE(b.h.output().repaint);
  // The bar: 110 points for a whole, a total of 0 counted as 1.
  const auto bars = b.rects_filled(tml::kAccent);
  // 300 bytes over a total counted as 1 would be 300 wholes, so a bar of exactly 110 shows that
  // the fraction is capped at 1. The size check picks the bar out from other shapes in the accent
  // colour.
  bool full_bar = false;
  for (const DrawOp* op : bars) full_bar |= std::fabs(op->rect.width() - 110.0f) < 1e-3f && op->rect.height() == 5.0f;
  EXPECT_TRUE(full_bar);
  ASSERT_NE(b.text("Downloading\u2026"), nullptr);
  // A failed row: the button reads Download and works, its error shows, polling stops.
  reply["installing"] = Json::parse(R"([{"id": "p", "stage": "failed", "error": "connection refused", "bytes": 3, "total": 9}])");
  b.reply_kits(reply);
  b.frame();
  asked = b.commands_named("thrumel_kits").size();
  // The clock jumps from 11.2 to 20.0, well past the 0.5 s interval, so a poll that was still
  // active would show up in these frames.
  for (int i = 0; i < 12; ++i) {
    b.editor.set_now(20.0 + 0.1 * i);
    b.frame();
  }
  EXPECT_EQ(b.commands_named("thrumel_kits").size(), asked);
  // With no install running the panel also stops asking for repaints, so an idle panel does not
  // keep drawing.
  EXPECT_FALSE(b.h.output().repaint);
  EXPECT_EQ(b.text("Downloading\u2026"), nullptr);
  EXPECT_NE(b.text("connection refused"), nullptr);
  const auto downloads = b.rec().texts("Download");  // the tab, then the button
  ASSERT_EQ(downloads.size(), 2u);
  b.click(downloads[1]->rect.center());
  EXPECT_EQ(b.commands_named("thrumel_pack_install").size(), 1u);
}

// With a kit loaded the browser shows only when browser_open is set, and it then has a save
// section and a working Close button.
TEST(ThrumelBrowser, SaveSectionWithALoadedKit) {
  ThrumelBench b({1280.0f, 800.0f});
  b.use_kit(thrumel_kit_json("kit-a", "Kit A", 4, {"main"}));
  b.state.browser_open = true;
  b.reply_kits(Json::parse(kKitsReply));
  b.frame();
  ASSERT_NE(b.text("SAVE AS A KIT"), nullptr);
  ASSERT_NE(b.text("Save kit"), nullptr);
  const Vec2 save = b.text("Save kit")->rect.center();
  // A name of spaces alone trims to nothing, so the click sends no command.
  b.state.save_name = "   ";
  b.click(save);
  EXPECT_TRUE(b.commands_named("thrumel_kit_save").empty());
  b.state.save_name = "  Night Kit ";
  b.click(save);
  const auto saves = b.commands_named("thrumel_kit_save");
  ASSERT_EQ(saves.size(), 1u);
  EXPECT_EQ(saves[0].tag, "tm_save");
  // The name is sent with its outer spaces removed and the inner one kept. The field is emptied
  // once the command has gone out.
  EXPECT_EQ(saves[0].args, nlohmann::json({{"track", "plugin"}, {"name", "Night Kit"}}));
  EXPECT_TRUE(b.state.save_name.empty());
  // Close works with a kit.
  const float left = 8.0f + std::clamp(0.4f * 1264.0f, 380.0f, 600.0f) + 8.0f;
  (void)left;
  // The same point as in the test without a kit, where the click left the browser open. Here there
  // is a kit to go back to.
  b.click({1272.0f - 36.0f, 44.0f + 13.0f});
  EXPECT_FALSE(b.state.browser_open);
}

// --- Search field ---

TEST(ThrumelSearchField, HintClearButtonAndFocus) {
  testing::Bench b("thrumel", {400.0f, 100.0f});
  std::string text;
  // Holds the result of the latest frame drawn, so when it is read matters: one more frame without
  // input sets changed back to false.
  SearchFieldResult last;
  const Rect r{10.0f, 10.0f, 300.0f, 32.0f};
  b.draw = [&](EditorSurface&, Ui& ui) { last = search_field(ui, r, ui.make_id("tm_search"), text, "Search kits, tags\u2026"); };
  // Focus is read from the drawing: the field counts as focused when some rectangle is stroked in
  // the focus outline colour.
  auto outlined = [&] {
    for (const DrawOp* op : b.h.painted().of_kind(DrawKind::Rect)) {
      if (op->stroke.colour == kSearchFocusOutline) return true;
    }
    return false;
  };
  // The clear button is recognised by a path lying between x 281 and 297, measured inward from the
  // field's right edge at 300. The click at x 289 further down is the middle of that span.
  auto clear_drawn = [&] {
    for (const DrawOp* op : b.h.painted().of_kind(DrawKind::Path)) {
      if (op->rect.left >= 300.0f - 19.0f && op->rect.right <= 300.0f - 3.0f) return true;
    }
    return false;
  };
  b.frame();
  EXPECT_NE(b.h.painted().texts("Search kits, tags\u2026").size(), 0u);
  EXPECT_FALSE(clear_drawn());
  EXPECT_FALSE(outlined());
  // The field must have the focus before the letter is typed, so this click comes first.
  b.click({100.0f, 21.0f});
  EXPECT_TRUE(outlined());
  b.h.type("k");
  b.frame();
  EXPECT_EQ(text, "k");
  EXPECT_TRUE(last.changed);
  EXPECT_TRUE(clear_drawn());  // in the frame the text changed
  b.frame();
  EXPECT_FALSE(last.changed);
  b.hover({289.0f, 21.0f});
  b.press();
  b.release();
  EXPECT_TRUE(text.empty());
  // Read straight after the release. Clearing counts as a change just as typing does, and it is
  // reported for that frame.
  EXPECT_TRUE(last.changed);
  b.click({350.0f, 80.0f});  // elsewhere: the focus goes
  b.frame();
  EXPECT_FALSE(outlined());
}

// --- No kit: hint, browser or status card ---

struct CardBench : ThrumelBench {
  // Replaces the base bench's draw function so the body without a kit is drawn from a chosen
  // status, not from one worked out from the project state. The frame comes last because it needs
  // both the status and the new function. The status is read again in each frame, so a test may
  // change or reset it.
  explicit CardBench(KitStatus s, Vec2 size = {1280.0f, 800.0f}) : ThrumelBench(size), status(std::move(s)) {
    draw = [this](EditorSurface& e, Ui& ui) {
      thrumel_no_kit_body(e, ui, state, body(), "plugin", body().width() >= kThrumelWideWidth, status);
    };
    frame();
  }
  Rect body() const { return {8.0f, 44.0f, panel.right - 8.0f, panel.bottom - 8.0f}; }
  // The card is centred in the body, 132 high and at most 460 wide, keeping 20 free at each side
  // when narrow. At 1280 by 800 it spans x 410 to 870 and y 352 to 484.
  Rect card() const {
    const float hw = std::min(body().width() - 40.0f, 460.0f) / 2.0f, cx = body().center().x, cy = body().center().y;
    return {cx - hw, cy - 66.0f, cx + hw, cy + 66.0f};
  }
  std::optional<KitStatus> status;
};

// Builds a status for either the starter kit or a project's kit. The flag changes the wording on
// the cards as well as the id and name.
KitStatus status_of(std::string stage, bool starter = false, std::uint64_t done = 0, std::uint64_t total = 0) {
  KitStatus s;
  s.kit_id = starter ? "boom-room" : "deep-dub";
  s.name = starter ? "Boom Room" : "Deep Dub";
  s.stage = std::move(stage);
  s.starter = starter;
  s.bytes_done = done;
  s.bytes_total = total;
  return s;
}

TEST(ThrumelStatusCard, FailedCardsRetryAndBrowse) {
  KitStatus failed = status_of("failed", true);
  failed.detail = "could not connect";
  CardBench starter(failed);
  EXPECT_NE(starter.text("Couldn't download the starter kit. Check your connection."), nullptr);
  EXPECT_NE(starter.text("could not connect"), nullptr);
  starter.click(starter.text("Retry")->rect.center());
  const auto retry = starter.commands_named("thrumel_pack_install");
  ASSERT_EQ(retry.size(), 1u);
  // Retry installs the pack by the status's kit id, with the same command and arguments as a
  // double click in the browser.
  EXPECT_EQ(retry[0].args, nlohmann::json({{"id", "boom-room"}, {"wait", false}}));
  EXPECT_TRUE(retry[0].synchronous);
  starter.click(starter.text("Browse kits")->rect.center());
  EXPECT_TRUE(starter.state.browser_open);

  CardBench other(status_of("failed"));
  EXPECT_NE(other.text("Couldn't download Deep Dub. Check your connection."), nullptr);
  EXPECT_EQ(other.texts_starting("could").size(), 0u);  // no detail, no line

  CardBench gone(status_of("unavailable"));
  EXPECT_NE(gone.text("Deep Dub isn't installed on this computer."), nullptr);
  // The click only sets browser_open. The frame after it draws the browser where the card was.
  gone.click(gone.text("Browse kits")->rect.center());
  EXPECT_TRUE(gone.state.browser_open);
  gone.frame();
  EXPECT_NE(gone.text("KITS"), nullptr);  // the browser in place of the card
}

TEST(ThrumelStatusCard, ProgressCards) {
  // The cards count a megabyte as 1048576 bytes, so 5 * mb reads as 5.
  const std::uint64_t mb = 1048576;
  struct Case {
    KitStatus status;
    std::string_view title;
    std::string_view bytes;
    float fill;  // fraction of the track, < 0 for no fill
  };
  // Without a total the downloading card shows just the bytes so far and no fill, and waiting
  // shows no fill either. Unpacking with no bytes is different: it still draws one fill, of zero
  // width.
  const Case cases[] = {
      {status_of("downloading", false, 5 * mb, 20 * mb), "Getting Deep Dub\u2026", "5 / 20 MB", 0.25f},
      {status_of("downloading", true, 3 * mb, 0), "Getting Boom Room\u2026", "3 MB", -1.0f},
      {status_of("waiting", true), "Getting Boom Room\u2026", "starting", -1.0f},
      {status_of("verifying", false, 20 * mb, 20 * mb), "Checking Deep Dub\u2026", "20 / 20 MB", 1.0f},
      {status_of("unpacking"), "Unpacking Deep Dub\u2026", "starting", 0.0f},
  };
  for (const Case& c : cases) {
    CardBench b(c.status);
    EXPECT_NE(b.text(c.title), nullptr) << c.title;
    EXPECT_NE(b.text(c.bytes), nullptr) << c.bytes;
    EXPECT_NE(b.text(c.status.starter ? "Your first drum kit is downloading. It plays as soon as it lands."
                                      : "This project's kit is downloading. It loads by itself when it lands."),
              nullptr);
    const auto fills = b.rects_filled(tml::kAccent);
    // The track leaves 18 at each side of the card: 460 - 36 = 424, so a quarter done gives a fill
    // 106 wide.
    const float track = b.card().width() - 36.0f;
    if (c.fill < 0.0f) {
      EXPECT_TRUE(fills.empty()) << c.title;
    } else {
      ASSERT_EQ(fills.size(), 1u) << c.title;
      EXPECT_NEAR(fills[0]->rect.width(), c.fill * track, 1e-3f);
      EXPECT_NEAR(fills[0]->rect.top, b.card().bottom - 42.0f, 1e-3f);
    }
    // Holds for the cards without a fill too: each of these stages keeps the panel repainting.
    EXPECT_TRUE(b.h.output().repaint);
  }
}

TEST(ThrumelNoKit, HintOrBrowser) {
  for (const bool open : {false, true}) {
    CardBench narrow(status_of("failed"), {700.0f, 400.0f});
    // The constructor takes a status, so the case of no status at all is made by clearing it and
    // drawing again.
    narrow.status.reset();
    narrow.state.browser_open = open;
    narrow.frame();
    // The narrow body has no browser, so the hint appears whether browser_open is set or not.
    EXPECT_NE(narrow.text("Pick a kit: click the kit name above"), nullptr);
    EXPECT_EQ(narrow.text("KITS"), nullptr);
  }
  ThrumelBench wide({1280.0f, 800.0f});
  wide.frame();
  EXPECT_NE(wide.text("KITS"), nullptr);
  EXPECT_NE(wide.text("No kit loaded"), nullptr);
  thrumel::State s;
  // Only an id is given, with no folder. The shown name is made from the id by turning dashes into
  // spaces and capitalising each word.
  s.kit_id = "no-such-kit-here";
  wide.set_state(s);
  wide.frames(2);
  EXPECT_NE(wide.text("No Such Kit Here"), nullptr);  // the status name in the header
  EXPECT_NE(wide.text("Getting No Such Kit Here\u2026"), nullptr);
}

TEST(ThrumelNarrowBody, NameKnobsAndHint) {
  ThrumelBench b({716.0f, 300.0f});  // W 700, H 248
  b.use_kit(thrumel_kit_json("kit-a", "Kit A", 4, {"main"}));
  b.frame();
  // Nothing was selected by the test. The first frame settles on note 36, the first pad in the
  // generated kit.
  EXPECT_EQ(b.state.selected_note, 36);
  ASSERT_NE(b.text("Pad0"), nullptr);
  EXPECT_NE(b.text("EXPAND FOR THE FULL KIT"), nullptr);
  EXPECT_NE(b.text("GLUE"), nullptr);
  EXPECT_NE(b.text("ROOM"), nullptr);
  EXPECT_EQ(b.text("KIT BUS"), nullptr);
  b.state.selected_note = 99;  // not a pad: back to 36
  b.frame();
  EXPECT_EQ(b.state.selected_note, 36);
  // The body loses 52 of the height to the header and bottom margin, so 252 leaves 200, against
  // 248 in the bench above, where the knobs fit.
  ThrumelBench low({716.0f, 252.0f});  // H 200: no room for the kit knobs
  low.use_kit(thrumel_kit_json("kit-a", "Kit A", 4, {"main"}));
  low.frame();
  EXPECT_EQ(low.text("GLUE"), nullptr);
}

// Every size down to nothing draws finite shapes only, and nothing at all without room.
TEST(ThrumelSizes, DegenerateSizesDrawFiniteShapesOrNothing) {
  // At 16 the margins of 8 on both sides use up the whole length. Heights of 46 and 47 are less
  // than the 52 taken by header and margin, so the body's height comes out negative.
  const Vec2 sizes[] = {{0, 0}, {1, 1}, {16, 16}, {16, 60}, {60, 46}, {300, 47}, {776, 60}, {776, 120}, {430, 300}, {1280, 140}};
  for (const bool with_kit : {false, true}) {
    for (const Vec2 size : sizes) {
      ThrumelBench b(size);
      // Twelve pads and eight mics give the layout many items to divide the little room among.
      if (with_kit) b.use_kit(thrumel_kit_json("kit-a", "Kit A", 12, {"a", "b", "c", "d", "e", "f", "g", "h"}));
      b.frames(2);
      for (const DrawOp& op : b.rec().ops()) {
        const bool finite = std::isfinite(op.rect.left) && std::isfinite(op.rect.right) && std::isfinite(op.rect.top) &&
                            std::isfinite(op.rect.bottom);
        EXPECT_TRUE(finite) << size.x << " x " << size.y << " " << op.text;
        // Points are checked apart from the rectangle, since a shape can carry both.
        for (const Vec2 q : op.points) EXPECT_TRUE(std::isfinite(q.x) && std::isfinite(q.y)) << size.x << " x " << size.y;
      }
      if (size.x <= 16.0f || size.y <= 16.0f) {
        std::size_t beyond_fill = b.rec().ops().size();
        EXPECT_LE(beyond_fill, 1u) << size.x << " x " << size.y;  // the panel fill alone
      }
    }
  }
}

}  // namespace
}  // namespace brovane::thrumel_browser_test
