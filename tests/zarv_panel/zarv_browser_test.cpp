// The PRESETS view through the panel root: the list and its count, a double-click that
// loads, a star that keeps the selection, the keyboard, the audition queue and closing.
#include <gtest/gtest.h>

#include "engine/devices/zarv/library/factory_presets.hpp"
#include "engine/devices/zarv/library/json_patch.hpp"
#include "engine/devices/zarv/library/param_text.hpp"
#include "engine/devices/zarv/wavetable/wavetable_store.hpp"
#include "engine/text/unicode.hpp"
#include "panels/devices/zarv/browser/zarv_browser.hpp"
#include "panels/devices/zarv/synth/zarv_table_names.hpp"
#include "tests/support/temp_settings.hpp"
#include "tests/zarv_panel/zarv_bench.hpp"

namespace brovane::zarv_browser_test {
namespace {

using testing::TempSettingsDir;
using testing::ZarvBench;

struct BrowserBench : ZarvBench {
  BrowserBench() {
    state.view = ZarvView::Presets;
    frame();
  }
  std::vector<std::string> sent(std::string_view command) const {
    std::vector<std::string> out;
    for (const auto& c : editor.commands()) {
      if (c.command == command) out.push_back(c.args.dump());
    }
    return out;
  }
  void key(Key k) {
    h.key_down(k);
    frame();
    h.key_up(k);
    frame();
  }
};

std::string patch(std::string_view name) {
  return nlohmann::json{{"track", "plugin"}, {"preset", std::string(name)}}.dump();
}

TEST(ZarvBrowser, ListsTheLibraryAndLoadsOnDoubleClick) {
  TempSettingsDir dir;
  BrowserBench b;
  const auto presets = zarv::factory_presets();
  ASSERT_GT(presets.size(), 3u);
  EXPECT_NE(b.text(std::to_string(presets.size()) + " SHOWN"), nullptr);
  const Vec2 second = b.at_text(presets[1].name);
  b.click(second);
  EXPECT_EQ(b.state.browser.library.selection, 1u);
  EXPECT_TRUE(b.sent("synth_patch").empty());
  b.click(second);
  EXPECT_EQ(b.sent("synth_patch"), std::vector<std::string>{patch(presets[1].name)});
  // A star keeps the selection and sends the favourite.
  const DrawOp* third = b.text(presets[2].name);
  ASSERT_NE(third, nullptr);
  b.click({third->rect.left - 16.0f, third->rect.center().y + 9.0f});
  EXPECT_EQ(b.state.browser.library.selection, 1u);
  EXPECT_EQ(b.state.browser.library.favourites, std::vector<std::string>{presets[2].name});
  const std::string favourite = nlohmann::json{{"id", "preset:zarv:" + presets[2].name}, {"on", true}}.dump();
  EXPECT_EQ(b.sent("sound_favorite"), std::vector<std::string>{favourite});
  EXPECT_EQ(b.sent("synth_patch").size(), 1u);
}

TEST(ZarvBrowser, KeyboardStepsAndEnterLoads) {
  TempSettingsDir dir;
  BrowserBench b;
  b.key(Key::Up);  // none selected: row 0 (the step is clamped)
  EXPECT_EQ(b.state.browser.library.selection, 0u);
  b.key(Key::Down);
  b.key(Key::Down);
  EXPECT_EQ(b.state.browser.library.selection, 2u);
  b.key(Key::Enter);
  EXPECT_EQ(b.sent("synth_patch"), std::vector<std::string>{patch(zarv::factory_presets()[2].name)});
  // A search with no rows (typed into the field, which has the keyboard from the
  // start): arrows and Enter do nothing, the message shows.
  b.h.type("zzzz-none");
  b.frame();
  EXPECT_NE(b.text("Nothing matches. Try fewer words."), nullptr);
  b.key(Key::Down);
  b.key(Key::Enter);
  EXPECT_FALSE(b.state.browser.library.selection);
  EXPECT_EQ(b.sent("synth_patch").size(), 1u);
  b.key(Key::Escape);
  EXPECT_EQ(b.state.view, ZarvView::Synth);
  EXPECT_FALSE(b.state.browser.library.built);
}

TEST(ZarvBrowser, ListKeysAreTakenFromTheTextFields) {
  TempSettingsDir dir;
  BrowserBench b;
  b.frame();
  b.h.type("bass");  // the search field took the keyboard when the browser opened
  b.frame();
  ASSERT_EQ(b.state.browser.library.search_text, "bass");
  const ZarvLibrary& lib = b.state.browser.library;
  ASSERT_GT(lib.filtered.size(), 11u);
  b.key(Key::Down);
  b.key(Key::PageDown);
  b.key(Key::Up);
  EXPECT_EQ(lib.selection, 9u);
  b.key(Key::Enter);
  const std::string ninth = lib.entries[lib.filtered[9]].name;
  EXPECT_EQ(b.sent("synth_patch"), std::vector<std::string>{patch(ninth)});
  EXPECT_TRUE(b.h.output().wants_keyboard);  // Enter left the field typing
  // Enter in the save field loads the selected row and saves nothing.
  b.click(b.at_text("Name for your preset"));
  b.h.type("Mine");
  b.frame();
  b.key(Key::Enter);
  EXPECT_EQ(b.sent("synth_patch").size(), 2u);
  EXPECT_TRUE(b.sent("synth_preset_save").empty());
  EXPECT_EQ(b.state.browser.save_name, "Mine");
  // Escape there closes the browser; neither field undoes its text.
  b.key(Key::Escape);
  EXPECT_EQ(b.state.view, ZarvView::Synth);
  EXPECT_EQ(b.state.browser.save_name, "Mine");
  EXPECT_EQ(lib.search_text, "bass");
  // With Ctrl held the keys are the field's, not the list's.
  enter_zarv_presets(b.state);
  b.frames(2);
  const auto selected = lib.selection;
  b.h.set_modifiers({.command = true});
  b.key(Key::Down);
  b.key(Key::Escape);
  b.h.set_modifiers({});
  EXPECT_EQ(lib.selection, selected);
  EXPECT_EQ(b.state.view, ZarvView::Presets);
}

TEST(ZarvBrowser, TheDetailCaptionNamesTheFirstTableAndUserTablesShow159) {
  TempSettingsDir dir;
  UserPreset mine;
  mine.name = "Mine";
  mine.type = "zarv";
  mine.params["osc1_table"] = 161;
  const auto caption = [](std::string_view name, std::size_t frames) {
    return "OSC 1  \u00b7  " + to_upper_full(name) + "  \u00b7  " + std::to_string(frames) + " FRAMES";
  };
  ZarvPanelState names;
  const struct {
    const char* search;
    std::size_t table;
  } cases[] = {{"reese", 1}, {"mine", 159}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.search);
    BrowserBench b;
    build_zarv_library(b.state.browser.library, zarv::factory_presets(), std::vector<UserPreset>{mine});
    b.frame();
    b.h.type(c.search);  // into the search field, which has the keyboard
    b.frame();
    b.key(Key::Down);
    EXPECT_NE(b.text(caption(zarv_table_name(names, c.table), zarv::wavetable_catalogue(c.table)->frames)), nullptr);
  }
}

// A factory preset's detail lists what its four macros drive (a dash for one that drives
// nothing), worked out again when another preset is shown; a user preset has no list.
TEST(ZarvBrowser, TheDetailListsTheShownFactoryPresetsMacros) {
  TempSettingsDir dir;
  UserPreset mine;
  mine.name = "Mine";
  mine.type = "zarv";
  BrowserBench b;
  ZarvLibrary& lib = b.state.browser.library;
  build_zarv_library(lib, zarv::factory_presets(), std::vector<UserPreset>{mine});
  b.frame();
  std::vector<std::string> firsts;
  for (const char* name : {"Reese", "Sub Sine", "Mine", "Reese"}) {
    SCOPED_TRACE(name);
    const bool user = std::string_view(name) == "Mine";
    lib.selection.reset();
    for (std::size_t row = 0; row < lib.filtered.size(); ++row) {
      const ZarvLibraryEntry& e = lib.entries[lib.filtered[row]];
      if (e.name == name && e.user == user) lib.selection = row;
    }
    ASSERT_TRUE(lib.selection);
    b.frame();
    EXPECT_EQ(b.text("MACROS") != nullptr, !user);
    if (user) continue;
    ParamMap map;
    ASSERT_TRUE(zarv::read_json_patch(zarv::factory_bank(), map, nlohmann::ordered_json{{"preset", name}}));
    std::size_t named = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const std::string label = zarv::macro_label(map, i);
      EXPECT_NE(b.text(label.empty() ? std::string("\u2014") : label), nullptr) << i << " " << label;
      named += label.empty() ? 0 : 1;
    }
    EXPECT_GT(named, 0u);
    firsts.push_back(zarv::macro_label(map, 0));
  }
  ASSERT_EQ(firsts.size(), 3u);
  EXPECT_NE(firsts[0], firsts[1]);
}

TEST(ZarvBrowser, OneAuditionInFlight) {
  TempSettingsDir dir;
  BrowserBench b;
  b.state.browser.queued_audition = ZarvQueuedAudition{"Reese", 0.0};
  b.frame();
  ASSERT_EQ(b.sent("sound_preview").size(), 1u);
  EXPECT_EQ(b.sent("sound_preview")[0], R"({"id":"preset:zarv:Reese","level_db":-8})");
  b.state.browser.queued_audition = ZarvQueuedAudition{"Sub Sine", 0.0};
  b.frames(3);
  EXPECT_EQ(b.sent("sound_preview").size(), 1u);  // waits for the first reply
  b.state.audition_pending = false;
  b.frame();
  EXPECT_EQ(b.sent("sound_preview").size(), 2u);
  // Leaving stops what plays.
  b.key(Key::Escape);
  EXPECT_EQ(b.sent("sound_preview_stop").size(), 1u);
}

TEST(ZarvBrowser, SaveSendsTheTrimmedNameAndARefusalKeepsIt) {
  const struct {
    std::string typed;
    std::optional<CommandReply> answer;
    bool sent, kept;
  } cases[] = {
      {"  My Bass  ", CommandReply::success(nlohmann::ordered_json::object()), true, false},
      {"My Bass", CommandReply::failure("the disk is full"), true, true},
      {"   ", std::nullopt, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.typed);
    TempSettingsDir dir;
    BrowserBench b;
    if (c.answer) b.editor.answer_command("synth_preset_save", *c.answer);
    b.state.browser.save_name = c.typed;
    b.frame();
    b.click(b.at_text("Save"));
    const std::vector<std::string> sent = b.sent("synth_preset_save");
    EXPECT_EQ(sent.size(), c.sent ? 1u : 0u);
    if (c.sent) EXPECT_EQ(sent[0], nlohmann::json({{"track", "plugin"}, {"name", "My Bass"}}).dump());
    EXPECT_EQ(b.state.browser.save_name, c.kept ? c.typed : "");
    EXPECT_EQ(b.state.browser.library.filter.source,
              c.sent && !c.kept ? ZarvLibraryFilter::Source::User : ZarvLibraryFilter::Source::All);
  }
}

}  // namespace
}  // namespace brovane::zarv_browser_test
