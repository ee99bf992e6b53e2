// The preset browser: search words, categories and their counts, the favourites file,
// tag chips, the grid's columns and scroll limits, the commands of a card click and of
// SAVE, and when the user presets are listed again.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "panels/devices/glorn/glorn_browser.hpp"
#include "tests/glorn_panel/glorn_bench.hpp"
#include "tests/support/temp_settings.hpp"

namespace brovane::glorn_browser_test {
namespace {

using testing::GlornBench;
using testing::TempSettingsDir;

std::string file_text(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void save_user(std::string name, std::string about, std::vector<std::string> tags) {
  UserPreset p;
  p.name = std::move(name);
  p.type = "glorn";
  p.about = std::move(about);
  p.tags = std::move(tags);
  p.params = {{"cutoff", 800.0}};
  ASSERT_TRUE(save_user_preset(p).ok());
}

// A small factory bank: categories in turn, "warm" on every preset, "dark" on every
// second, "glass" on every third.
std::vector<GlornPreset> fixture_bank(std::size_t n) {
  std::vector<GlornPreset> bank;
  for (std::size_t i = 0; i < n; ++i) {
    GlornPreset p;
    p.name = "Bank " + std::to_string(i + 1);
    p.category = std::string(GLORN_PRESET_CATEGORIES[i % std::size(GLORN_PRESET_CATEGORIES)]);
    p.about = "fixture sound " + std::to_string(i + 1);
    p.tags = {"warm"};
    if (i % 2 == 0) p.tags.push_back("dark");
    if (i % 3 == 0) p.tags.push_back("glass");
    bank.push_back(std::move(p));
  }
  return bank;
}

// The browser over the whole bench (1280 x 600 unless given) with a fixture bank.
struct BrowserBench : GlornBench {
  explicit BrowserBench(float width = 1280.0f, float height = 600.0f, std::size_t presets = 12)
      : width(width), height(height), bank(fixture_bank(presets)) {
    state.browser.factory = bank;
    section = [this](EditorSurface& e, Ui& ui, const PanelSnapshot&, GlornPanelState& st, const GlornLive&) {
      glorn_preset_browser(e, ui, {0, 0, this->width, this->height}, "plugin", st.browser, st.browser_open, current);
    };
    state.browser_open = true;
  }
  GlornBrowserState& br() { return state.browser; }
  // Category entry l's centre (inner (10, 28, ...), rows of h).
  Vec2 category(std::size_t l) const {
    const float h = std::clamp((height - 36.0f - 4.0f) / 14.0f, 16.0f, 28.0f);
    return {80.0f, 28.0f + static_cast<float>(l) * h + (h - 3.0f) / 2.0f};
  }
  // Card i's centre in a grid of `columns`.
  Vec2 card(std::size_t i) const {
    const float gx0 = 172.0f, cw = (width - 10.0f - gx0 - 6.0f) / static_cast<float>(glorn_browser_columns(width - 10.0f - gx0));
    const std::size_t cols = glorn_browser_columns(width - 10.0f - gx0);
    return {gx0 + static_cast<float>(i % cols) * cw + 60.0f, 56.0f + static_cast<float>(i / cols) * 48.0f + 30.0f};
  }
  std::vector<std::string> command_names() const {
    std::vector<std::string> out;
    for (const auto& c : editor.commands()) out.push_back(c.command);
    return out;
  }
  float width, height;
  std::vector<GlornPreset> bank;
  std::string current;
};

TEST(GlornPresetSearch, WordsInAnyOrderAndCase) {
  GlornPreset f;
  f.name = "Acid Squelch";
  f.about = "Resonant 303-style line";
  f.category = "bass";
  f.tags = {"acid", "classic"};
  UserPreset u;
  u.name = "My Lead";
  u.about = "Bright and Wide";
  u.tags = {"mine"};
  const struct {
    std::string_view search;
    bool factory, user;
  } cases[] = {
      {"", true, true},          {"  SQUELCH acid ", true, false}, {"classic bass", true, false},
      {"wide bright", false, true}, {"mine lead", false, true},    {"user", false, false},
      {"acid lead", false, false}, {"303-style", true, false},     {"q z", false, false},
  };
  for (const auto& c : cases) {
    const auto words = glorn_search_words(c.search);
    EXPECT_EQ(glorn_factory_preset_matches(words, f), c.factory) << c.search;
    EXPECT_EQ(glorn_user_preset_matches(words, u), c.user) << c.search;
  }
}

TEST(GlornBrowser, CategoriesCountAndFilter) {
  TempSettingsDir settings("glorn-browser");
  save_user("Zed Pad", "", {"wide"});
  save_user("Alpha Bass", "mine", {"acid"});
  BrowserBench b;
  b.frame();
  const std::size_t factory = b.bank.size();
  EXPECT_EQ(glorn_browser_cards(b.br()).size(), factory + 2);
  // Counts beside "all", "favourites" and "user".
  const DrawOp* fav_count = nullptr;
  for (const DrawOp* op : b.rec().texts("0")) {
    if (std::fabs(op->rect.center().y - b.category(1).y) < 2.0f) fav_count = op;
  }
  ASSERT_NE(fav_count, nullptr);
  EXPECT_EQ(fav_count->fill, glorn_ui::kCaption);
  EXPECT_EQ(b.text("favourites")->fill, glorn_ui::kCaption);  // nothing in it
  EXPECT_NE(b.text(std::to_string(factory + 2) + " SHOWN"), nullptr);

  b.click(b.category(2));
  const auto users = glorn_browser_cards(b.br());
  ASSERT_EQ(users.size(), 2u);
  EXPECT_EQ(users[0]->name, "Alpha Bass");  // the store's order
  EXPECT_NE(b.text("your preset"), nullptr);
  b.click(b.category(3));  // "bass"
  for (const GlornBrowserEntry* e : glorn_browser_cards(b.br())) EXPECT_EQ(e->category, "bass");
}

TEST(GlornBrowser, FavouritesFile) {
  TempSettingsDir settings("glorn-favs");
  const std::vector<GlornPreset> bank = fixture_bank(12);
  const std::filesystem::path file = settings.settings() / "presets" / "glorn" / "glorn-favourites.txt";
  testing::write_file(file, bank[2].name + "\r\n" + bank[0].name + "\r\n");
  BrowserBench b;
  b.frame();
  EXPECT_EQ(*b.br().favourites, (std::vector<std::string>{bank[2].name, bank[0].name}));

  // Star card 1 (bank[1]): appended as the last line, no line feed after it.
  const Vec2 c1 = b.card(1);
  const float star_x = b.card(1).x - 60.0f + (b.width - 10.0f - 172.0f - 6.0f) / 4.0f - 6.0f - 14.0f;
  b.click({star_x, c1.y - 30.0f + 13.0f});
  EXPECT_EQ(file_text(file), bank[2].name + "\n" + bank[0].name + "\n" + bank[1].name);
  EXPECT_TRUE(b.editor.commands().empty());  // a star click loads nothing
  // Unstar card 0: the rest keep their order.
  b.click({star_x - (b.width - 10.0f - 172.0f - 6.0f) / 4.0f, c1.y - 30.0f + 13.0f});
  EXPECT_EQ(file_text(file), bank[2].name + "\n" + bank[1].name);
  b.click(b.category(1));
  EXPECT_EQ(glorn_browser_cards(b.br()).size(), 2u);

  // A file past 1 MiB is not read: no favourites.
  testing::write_file(file, bank[0].name + "\n" + std::string(kGlornFavouritesMaxBytes, 'x'));
  BrowserBench big;
  big.frame();
  EXPECT_TRUE(big.br().favourites->empty());
}

TEST(GlornBrowser, TagChipFiltersAndClears) {
  TempSettingsDir settings("glorn-tags");
  BrowserBench b;
  b.frame();
  // The first chip is the most common tag; choosing it leads the row with "tag  ×".
  const auto chips = b.rec().of_kind(DrawKind::Text);
  std::string first_tag;
  for (const DrawOp* op : chips) {
    if (op->rect.center().y > 28.0f && op->rect.center().y < 48.0f && op->rect.left > 172.0f) {
      first_tag = op->text;
      break;
    }
  }
  ASSERT_FALSE(first_tag.empty());
  b.click({182.0f + 10.0f, 38.0f});
  ASSERT_TRUE(b.br().tag_filter.has_value());
  EXPECT_EQ(*b.br().tag_filter, first_tag);
  b.frame();
  EXPECT_NE(b.text(first_tag + "  \u00d7"), nullptr);
  EXPECT_EQ(b.text(first_tag), nullptr);  // not offered twice
  for (const GlornBrowserEntry* e : glorn_browser_cards(b.br())) {
    EXPECT_NE(std::find(e->tags.begin(), e->tags.end(), first_tag), e->tags.end());
  }
  b.click({182.0f, 38.0f});
  EXPECT_FALSE(b.br().tag_filter.has_value());
  EXPECT_EQ(glorn_browser_cards(b.br()).size(), b.bank.size());
}

TEST(GlornBrowser, ColumnsAndScrollLimits) {
  EXPECT_EQ(glorn_browser_columns(249), 1u);
  EXPECT_EQ(glorn_browser_columns(500), 2u);
  TempSettingsDir settings("glorn-scroll");
  BrowserBench b(1280, 600, 60);
  b.br().search = "bank 1";  // the presets with a 1 in their number: they all fit
  b.frame();
  const std::size_t n = glorn_browser_cards(b.br()).size();
  ASSERT_LT(48.0f * static_cast<float>((n + 3) / 4), 600.0f - 8.0f - 56.0f);
  const float free = (600.0f - 8.0f) - 56.0f - 48.0f * static_cast<float>((n + 3) / 4);
  b.hover({700, 300});
  b.h.scroll(20);  // away from the user: the grid follows the wheel down
  b.frame();
  EXPECT_FLOAT_EQ(b.br().scroll, -free);
  b.h.scroll(-40);
  b.frame();
  EXPECT_EQ(b.br().scroll, 0.0f);  // never up
  // Many cards: the wheel scrolls up to the overflow.
  b.br().search.clear();
  b.frame();
  b.h.scroll(-500);
  b.frame();
  const std::size_t rows = (b.bank.size() + 3) / 4;
  EXPECT_FLOAT_EQ(b.br().scroll, static_cast<float>(rows) * 48.0f - (592.0f - 56.0f));
}

TEST(GlornBrowser, CardClickPatchesThenAuditions) {
  TempSettingsDir settings("glorn-click");
  const struct {
    bool audition;
    std::vector<std::string> commands;
  } cases[] = {{true, {"glorn_patch", "glorn_audition"}}, {false, {"glorn_patch"}}};
  for (const auto& c : cases) {
    BrowserBench b;
    b.frame();
    if (!c.audition) b.click({1280.0f - 128.0f, 14.0f});
    EXPECT_EQ(b.br().audition, c.audition ? 1 : 0);
    b.click(b.card(0));
    EXPECT_EQ(b.command_names(), c.commands);
    const auto& patch = b.editor.commands()[0];
    EXPECT_EQ(patch.args, (nlohmann::json{{"track", "plugin"}, {"preset", "Bank 1"}, {"from", "panel"}}));
    EXPECT_TRUE(patch.synchronous);
    EXPECT_TRUE(b.state.browser_open);
  }
  BrowserBench b;
  b.frame();
  b.double_click(b.card(0));
  EXPECT_FALSE(b.state.browser_open);
}

TEST(GlornBrowser, SaveTrimsAndListsAgain) {
  TempSettingsDir settings("glorn-save");
  for (const float w : {980.0f, 981.0f}) {
    BrowserBench b(w);
    b.frame();
    EXPECT_EQ(b.text("SAVE") != nullptr, w > 980.0f) << w;
  }
  BrowserBench b;
  b.frame();
  EXPECT_EQ(b.br().listings, 1u);
  b.frames(5);
  EXPECT_EQ(b.br().listings, 1u);  // not every frame
  b.br().save_name = "   ";
  b.click({1280.0f - 317.0f, 14.0f});
  EXPECT_TRUE(b.editor.commands().empty());
  b.br().save_name = "  Night Drive  ";
  b.click({1280.0f - 317.0f, 14.0f});
  ASSERT_EQ(b.editor.commands().size(), 1u);
  EXPECT_EQ(b.editor.commands()[0].command, "glorn_preset_save");
  EXPECT_EQ(b.editor.commands()[0].args, (nlohmann::json{{"track", "plugin"}, {"name", "Night Drive"}}));
  EXPECT_TRUE(b.br().save_name.empty());
  EXPECT_EQ(b.br().category, 1u);
  EXPECT_EQ(b.br().listings, 2u);
  // A preset written by another instance changes the folder's time: listed again.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  save_user("From Elsewhere", "", {});
  b.frames(2);
  EXPECT_EQ(b.br().listings, 3u);
  b.click(b.category(2));
  EXPECT_EQ(glorn_browser_cards(b.br()).size(), 1u);
}

}  // namespace
}  // namespace brovane::glorn_browser_test
