// Zarv's shipped factory bank as text: the listing it follows (names, categories, order,
// parents) and each preset's header and settings against the bank's rules. The bank ships
// whole categories in listing order, so every check covers the presets present.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/devices/zarv/library/factory_presets.hpp"
#include "engine/devices/zarv/library/param_text.hpp"
#include "engine/devices/zarv/zarv_params.hpp"
#include "tests/devices/zarv/factory_bank.hpp"

namespace brovane::zarv {
namespace factory_bank_test {

// Checks the bank without rendering it: first its order, parents and exact worked lines against
// the listing, then each preset's header and settings. The parent list runs parallel to the bank,
// so its size is asserted before both are read by one index. Settings are compared with level_db
// removed, because the calibration sets that value and a new level alone must not make two presets
// count as different.
ParamMap without_level(ParamMap m) {
  m.erase("level_db");
  return m;
}

// Counts over the union of both key sets, so a key found in only one map is a change: {a=1, b=2}
// against {b=3, c=4} gives 3.
std::size_t changed_values(const ParamMap& a, const ParamMap& b) {
  std::set<std::string> keys;
  for (const auto& [k, v] : a) keys.insert(k);
  for (const auto& [k, v] : b) keys.insert(k);
  std::size_t n = 0;
  for (const std::string& k : keys) {
    const auto x = a.find(k), y = b.find(k);
    // The end checks come first, so a missing key is never dereferenced.
    if (x == a.end() || y == b.end() || x->second != y->second) ++n;
  }
  return n;
}

TEST(ZarvBank, FollowsTheListingInWholeCategories) {
  ASSERT_EQ(factory_bank().message, "");
  ASSERT_FALSE(bank().empty());
  const std::vector<std::string> parents = parents_in_text();
  ASSERT_EQ(parents.size(), bank().size());
  // The listing narrowed to the categories present: each present category whole, in order.
  std::set<std::string> shipped;
  for (const FactoryPreset& p : bank()) shipped.insert(p.category);
  std::vector<const Listed*> expected;
  for (const Listed& l : kListing) {
    if (shipped.contains(l.category)) expected.push_back(&l);
  }
  // A category shipped in part leaves expected longer than the bank. Stopping here also keeps
  // expected[i] below in range.
  ASSERT_EQ(bank().size(), expected.size()) << "a category is shipped in part";
  std::set<std::string> earlier;
  for (std::size_t i = 0; i < bank().size(); ++i) {
    SCOPED_TRACE(expected[i]->name);
    EXPECT_EQ(bank()[i].name, expected[i]->name);
    EXPECT_EQ(bank()[i].category, expected[i]->category);
    EXPECT_EQ(parents[i], expected[i]->parent);
    EXPECT_TRUE(parents[i].empty() || earlier.contains(parents[i])) << "its parent is not shipped before it";
    // Added after the check, so a preset cannot pass as its own parent.
    earlier.insert(bank()[i].name);
  }
  const std::string_view text = embedded_factory_presets_text();
  EXPECT_TRUE(text.ends_with("\r\n"));
  // With CR LF ends even a blank line puts a CR between two LFs, so two LFs in a row mean a bare
  // LF end.
  EXPECT_EQ(text.find("\n\n"), std::string_view::npos) << "a line ends without CR LF";
  // The worked examples keep their lines; only the measured level is the calibration's.
  EXPECT_NE(text.find("= Sub Sine | bass | Pure sine sub with a soft click; sits under anything | "
                      "sub,clean,deep,808,simple | "),
            std::string_view::npos);
  EXPECT_NE(text.find("mod: env2>pitch=0.08 macro1>filter1_drive=0.6 macro1>filter1_cutoff=0.25 "
                      "macro2>osc1_pos=0.34 macro4>glide_ms=0.4\r\n"),
            std::string_view::npos);
  if (present("Kick Deep")) {
    const std::size_t at = text.find("= Kick Deep | drums | Long, round sub kick for deep house and hip-hop | "
                                     "kick,deep,sub,long,round | ");
    ASSERT_NE(at, std::string_view::npos);
    // The block must start exactly where the header line ends. Comparing the two positions leaves
    // the level between them free to change.
    EXPECT_EQ(text.find("\r\n@ Kick Punch\r\nosc1: semi=-7\r\nenv1: d=520 dc=0.35\r\nenv2: d=70 dc=0.7\r\n"
                        "mod: env2>pitch=0.5 env3>noise_level=0.1\r\n",
                        at),
              text.find("\r\n", at));
  }
}

// The source name is turned into its number through the choices of mod1_src, and that number is
// compared in all 32 slots. A name that is not a choice makes std::get throw.
bool uses_source(const ParamMap& m, std::string_view source) {
  const double want = std::get<double>(parse_choice(*param_index("mod1_src"), source));
  for (std::size_t slot = 0; slot < 32; ++slot) {
    const std::optional<ActiveModRow> row = active_mod_row(m, slot);
    if (row && row->source == want) return true;
  }
  return false;
}

// A key missing from the map counts as off.
bool is_on(const ParamMap& m, const std::string& key) {
  const auto it = m.find(key);
  return it != m.end() && it->second == 1.0;
}

TEST(ZarvBank, HeadersAndSettingsKeepTheBankRules) {
  const std::vector<std::string> parents = parents_in_text();
  std::set<std::string> descriptions;
  std::map<ParamMap, std::string> maps;
  for (std::size_t i = 0; i < bank().size(); ++i) {
    const FactoryPreset& p = bank()[i];
    SCOPED_TRACE(p.name);
    EXPECT_LE(p.description.size(), 90u);
    EXPECT_GT(p.description.size(), 20u);
    EXPECT_TRUE(descriptions.insert(p.description).second) << "description shared";
    EXPECT_GE(p.tags.size(), 3u);
    EXPECT_LE(p.tags.size(), 6u);
    for (const std::string& tag : p.tags) {
      EXPECT_TRUE(std::none_of(tag.begin(), tag.end(), [](char c) { return c >= 'A' && c <= 'Z'; })) << tag;
    }
    // Asserted, since at() below throws when the key is missing.
    ASSERT_TRUE(p.params.contains("level_db"));
    EXPECT_GE(p.params.at("level_db"), -36.0);
    EXPECT_LE(p.params.at("level_db"), 24.0);
    for (const char* macro : {"macro1", "macro2", "macro4"}) EXPECT_TRUE(uses_source(p.params, macro)) << macro;
    // macro3 is required only when delay, reverb or shimmer is on; the other three macros are
    // required of every preset.
    if (is_on(p.params, "fx_delay_on") || is_on(p.params, "fx_reverb_on") || is_on(p.params, "fx_shimmer_on")) {
      EXPECT_TRUE(uses_source(p.params, "macro3"));
    }
    const ParamMap own = without_level(p.params);
    if (parents[i].empty()) {
      EXPECT_GE(own.size(), 15u);
    } else {
      // A child must differ from its parent in at least three settings besides the level, whether
      // changed, added or dropped. present() has to find the parent, which the listing test
      // checks.
      EXPECT_GE(changed_values(own, without_level(present(parents[i])->params)), 3u);
    }
    // emplace leaves an existing entry alone, so on a duplicate `at` still names the earlier
    // preset with the same settings.
    const auto [at, fresh] = maps.emplace(own, p.name);
    EXPECT_TRUE(fresh) << "the settings of " << at->second;
  }
}

}  // namespace factory_bank_test
}  // namespace brovane::zarv
