// Glorn's JSON patch over a small bank: the base sound by category, search text, name or
// init, the completed map, "params" converted before any is applied, routes and patterns,
// and each fault's message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/devices/glorn/glorn_json_patch.hpp"
#include "engine/devices/glorn/glorn_params.hpp"

namespace brovane::glorn_json_patch_test {
namespace {

using nlohmann::ordered_json;

// Three presets that the expected results below depend on. Each has its own cutoff, so the cutoff
// left in the map tells which preset was loaded. Order counts: a patch naming only the category
// "bass" gets Rubber Funk, the first of the two. No preset is filed under brass, which gives the
// empty category fault.
std::vector<GlornPreset> patch_bank() {
  const auto preset = [](const char* name, const char* category, std::vector<std::string> tags, double cutoff) {
    GlornPreset p;
    p.name = name;
    p.category = category;
    p.tags = std::move(tags);
    p.params = {{"cutoff", cutoff}, {"level_db", -9}};
    return p;
  };
  return {preset("Rubber Funk", "bass", {"funk", "slap"}, 400), preset("Deep Sub", "bass", {"sub", "dub"}, 200),
          preset("Long Solo", "lead", {"solo", "vibrato"}, 3000)};
}

struct Outcome {
  std::string picked;  // the base preset's name, "-" for none, or the fault's message
  // Cutoff in the map after a successful patch, or 0 on a fault, which none of the expected sounds
  // uses.
  double cutoff = 0;
};

// The map comes by value, so each call starts afresh. The default 777 is a marker: it survives
// when the patch picks no base sound, while init replaces it with 1200.
Outcome run(const ordered_json& patch, ParamMap map = {{"cutoff", 777}}) {
  // Kept in a local because the result holds a pointer to a preset, whose name is read after the
  // call returns.
  const std::vector<GlornPreset> bank = patch_bank();
  const OrMessage<const GlornPreset*> r = read_glorn_patch_json(map, patch, bank);
  if (!r) return {r.message(), 0};
  // A map that came in with one entry must leave with every parameter filled in, even when no base
  // was picked.
  EXPECT_EQ(map.size(), kGlornParamCount);
  return {r.value() ? r.value()->name : "-", map.at("cutoff")};
}

TEST(GlornJsonPatch, PicksTheBaseSound) {
  const std::string categories = "bass, lead, brass, keys, pad, sequence, arp, sync, fx, perc, modern";
  // Rows cover how the keys combine. The category limits the search, so "Solo" fails under bass
  // although a lead preset matches it. A category that is not a string is ignored and 777 stays. A
  // named preset wins over init, giving 3000 rather than 1200.
  struct Case {
    ordered_json patch;
    std::string picked;
    double cutoff;
  } cases[] = {
      {{{"category", "Bass"}}, "Rubber Funk", 400},
      {{{"category", "bass"}, {"preset", ""}}, "Rubber Funk", 400},
      {{{"category", "bass"}, {"preset", "DEEP"}}, "Deep Sub", 200},
      {{{"category", "bass"}, {"preset", "heavy dub please"}}, "Deep Sub", 200},  // a tag in the text
      {{{"category", "bass"}, {"preset", "Solo"}}, "no bass preset like 'Solo'", 0},
      {{{"category", "brass"}}, "empty category", 0},
      {{{"category", "Drums"}}, "no category 'drums'. Categories: " + categories, 0},
      {{{"category", 3}}, "-", 777},
      {{{"preset", "rubber-funk"}, {"track", 2}, {"from", "x"}}, "Rubber Funk", 400},
      {{{"preset", "Long Solo"}, {"init", true}}, "Long Solo", 3000},
      {{{"preset", "zzzz"}}, "no Glorn preset 'zzzz' (glorn_presets lists them)", 0},
      {{{"init", true}}, "-", 1200},
      {{{"init", false}}, "-", 777},
      {ordered_json::object(), "-", 777},
      {ordered_json::array(), "-", 777},
  };
  for (const Case& c : cases) {
    const Outcome o = run(c.patch);
    EXPECT_EQ(o.picked, c.picked) << c.patch.dump();
    EXPECT_EQ(o.cutoff, c.cutoff) << c.patch.dump();
  }
  // A category fault leaves the map untouched.
  ParamMap map{{"cutoff", 5}};
  ASSERT_FALSE(read_glorn_patch_json(map, {{"category", "x"}}, patch_bank()));
  EXPECT_EQ(map, (ParamMap{{"cutoff", 5}}));
}

TEST(GlornJsonPatch, ParamsModsAndPattern) {
  ParamMap map;
  const ordered_json patch = {{"init", true},
                              {"params",
                               {{"osc1_octave", 8.9},
                                {"sub_octave", -2},
                                {"slope", "24"},
                                {"osc2_sync", true},
                                {"lfo1_shape", "S&H"},
                                {"cutoff", "800 Hz"}}},
                              {"mods", ordered_json::array({{{"from", "fenv"}, {"to", "cut"}, {"amount", 0.5}}})},
                              {"pattern", "0 12! r"}};
  const OrMessage<const GlornPreset*> r = read_glorn_patch_json(map, patch, patch_bank());
  ASSERT_TRUE(r) << r.message();
  // Choices are stored as positions, not as the values written in the patch: 8.9 lands on the 8 in
  // 32, 16, 8, 4, 2, which is index 2.
  EXPECT_EQ(map.at("osc1_octave"), 2);
  EXPECT_EQ(map.at("sub_octave"), 1);
  EXPECT_EQ(map.at("slope"), 3);
  EXPECT_EQ(map.at("osc2_sync"), 1);
  EXPECT_EQ(map.at("lfo1_shape"), 5);
  // A number in text may carry its unit.
  EXPECT_EQ(map.at("cutoff"), 800);
  // The patch's only route goes into slot 2, not slot 1.
  EXPECT_EQ(map.at("mod2_src"), 4);
  // "0 12! r" has three steps, the rest included, and the "!" accents the second.
  EXPECT_EQ(map.at("seq_length"), 3);
  EXPECT_EQ(map.at("seq_s2_accent"), 1);

  struct Case {
    ordered_json params;
    std::string message;
  } faults[] = {
      {{{"osc1_octave", 3}}, "osc1_octave is one of: 32, 16, 8, 4, 2"},
      {{{"cutoff", nullptr}, {"resonance", 0.5}}, "'cutoff' needs a number or a name"},
      {{{"drive", 0.5}, {"nothing", "on"}}, "Glorn has no parameter 'nothing'"},
      {{{"rate", 1}}, "Glorn has no parameter 'rate'. Close: lfo1_rate, lfo2_rate, arp_rate, seq_rate"},
      {{{"osc2_sync", "maybe"}}, "osc2_sync is on/off"},
  };
  for (const Case& c : faults) {
    // Both start at 0.1 because the faulty patches ask for 0.5. Drive stands before its bad entry
    // and resonance after one, so applying entries one at a time would show up in either order.
    ParamMap m{{"resonance", 0.1}, {"drive", 0.1}};
    const OrMessage<const GlornPreset*> f = read_glorn_patch_json(m, {{"params", c.params}}, patch_bank());
    ASSERT_FALSE(f) << c.params.dump();
    EXPECT_EQ(f.message(), c.message);
    EXPECT_EQ(m.at("resonance"), 0.1);  // nothing of "params" applied
    EXPECT_EQ(m.at("drive"), 0.1);
  }
  ParamMap m;
  EXPECT_EQ(read_glorn_patch_json(m, {{"pattern", ""}}, patch_bank()).message(), "the pattern is empty");
  // A list entry that is not an object gets the same message as one lacking its source.
  EXPECT_EQ(read_glorn_patch_json(m, {{"mods", ordered_json::array({1})}}, patch_bank()).message(),
            "each mod needs 'from'");
}

}  // namespace
}  // namespace brovane::glorn_json_patch_test
