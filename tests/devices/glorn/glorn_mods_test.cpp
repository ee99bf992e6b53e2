// Glorn's matrix writes: a route reuses the row of its source and destination or takes
// the first free row, clamps its amount, keeps the wheel switch unless given, frees a row
// with amount 0, and a failing route leaves the map as it was.
#include <gtest/gtest.h>

#include <string>

#include "engine/devices/glorn/glorn_mods.hpp"

namespace brovane::glorn_mods_test {
namespace {

using nlohmann::ordered_json;

ordered_json route(const char* from, const char* to, double amount) {
  return ordered_json{{"from", from}, {"to", to}, {"amount", amount}};
}

TEST(GlornMods, RoutesLandInTheirRowOrTheFirstFreeOne) {
  ParamMap map;  // the initial sound: row 1 is lfo1 -> pitch 0.02 on the wheel
  ASSERT_TRUE(apply_glorn_mods(map, route("filter_env", "cutoff", 1.5)));
  EXPECT_EQ(map, (ParamMap{{"mod2_amount", 1}, {"mod2_dst", 3}, {"mod2_src", 4}}));

  // The same route rewrites row 2; an alias source lands on row 3.
  ASSERT_TRUE(apply_glorn_mods(map, ordered_json{{"from", "Contour"}, {"to", "cut"}, {"amount", -0.25}, {"wheel", true}}));
  ASSERT_TRUE(apply_glorn_mods(map, route("pressure", "pwm", 0.3)));
  EXPECT_EQ(map.at("mod2_amount"), -0.25);
  EXPECT_EQ(map.at("mod2_wheel"), 1);
  EXPECT_EQ(map.at("mod3_src"), 10);

  // Reusing row 1 without "wheel" keeps its switch.
  ASSERT_TRUE(apply_glorn_mods(map, route("lfo1", "pitch", 0.1)));
  EXPECT_EQ(map.at("mod1_amount"), 0.1);
  EXPECT_EQ(map.count("mod1_wheel"), 0u);
  EXPECT_EQ(*find_glorn_mod_row(map, 1, 1), 1u);

  // Amount 0 on an unheld route zeroes the first free row (row 4).
  ASSERT_TRUE(apply_glorn_mods(map, route("noise", "drive", 0)));
  EXPECT_EQ(map.at("mod4_src"), 0);
  EXPECT_EQ(map.at("mod4_wheel"), 0);
  EXPECT_EQ(*glorn_free_mod_slot(map), 4u);
}

TEST(GlornMods, FaultsChangeNothing) {
  ParamMap busy;
  for (std::size_t r = 0; r < kGlornModRows; ++r) {
    busy[std::string(glorn_mod_param_name(r, 0))] = 1;
    busy[std::string(glorn_mod_param_name(r, 1))] = double(r + 1) > 8 ? 8 : double(r + 1);
    busy[std::string(glorn_mod_param_name(r, 2))] = 0.5;
  }
  struct Case {
    ParamMap map;
    ordered_json mod;
    std::string message;
  } cases[] = {
      {{}, ordered_json{{"to", "pitch"}, {"amount", 1}}, "each mod needs 'from'"},
      {{}, ordered_json::array(), "each mod needs 'from'"},
      {{}, ordered_json{{"from", "lfo1"}, {"to", 3}, {"amount", 1}}, "each mod needs 'to'"},
      {{}, ordered_json{{"from", "lfo1"}, {"to", "pitch"}, {"amount", "1"}}, "each mod needs 'amount' (-1 to 1)"},
      {{}, route("sun", "pitch", 1),
       "'sun' is not a choice for mod1_src. Use one of: none, lfo1, lfo2, osc3, filter_env, amp_env, noise, "
       "velocity, keytrack, modwheel, aftertouch"},
      {busy, route("lfo2", "amp", 0.5), "all six modulation rows are in use; set one's amount to 0 to free it"},
      {busy, route("lfo2", "amp", 0), "all six modulation rows are in use; set one's amount to 0 to free it"},
  };
  for (const Case& c : cases) {
    ParamMap map = c.map;
    const OrMessage<std::monostate> r = apply_glorn_mods(map, c.mod);
    ASSERT_FALSE(r) << c.mod.dump();
    EXPECT_EQ(r.message(), c.message);
    EXPECT_EQ(map, c.map);
  }
  EXPECT_EQ(glorn_mod_param_name(5, 3), "mod6_wheel");
}

}  // namespace
}  // namespace brovane::glorn_mods_test
