/*
 * Checks the helpers that read typed values out of a command's JSON arguments, copy text into JSON
 * and fill a parameter map. The readers don't convert between types: a wrong type, an absent key
 * or arguments that are no object count as missing. Filling a map has two outcomes to keep apart:
 * the same keys get new values in their existing nodes without touching the heap, while other keys
 * leave exactly the new pairs behind.
 */
#include <gtest/gtest.h>

#include <array>
#include <limits>
#include <optional>
#include <string>

#include "engine/commands/command.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

using nlohmann::ordered_json;

TEST(ArgF64, Numbers) {
  const struct {
    ordered_json args;
    std::optional<double> value;
  } cases[] = {
      {{{"gain", 3}}, 3.0},
      {{{"gain", -2.5}}, -2.5},
      {{{"gain", -7}}, -7.0},
      {{{"gain", 18446744073709551615ull}}, 18446744073709551615.0},
      {{{"gain", "3"}}, std::nullopt},
      {{{"gain", true}}, std::nullopt},
      {{{"gain", nullptr}}, std::nullopt},
      {{{"Gain", 3}}, std::nullopt},
      {ordered_json::array({"gain", 3}), std::nullopt},
      {ordered_json(3), std::nullopt},
  };
  // The largest unsigned 64-bit value has no exact double. Both the helper's result and the
  // expected literal round to 2^64, so they compare equal.
  for (const auto& c : cases) EXPECT_EQ(arg_f64(c.args, "gain"), c.value) << c.args.dump();
}

TEST(ArgStr, TextOrMissing) {
  const struct {
    ordered_json args;
    std::optional<std::string> value;
  } cases[] = {
      {{{"name", "Bass"}}, "Bass"},
      {{{"name", ""}}, ""},
      {{{"name", "a"}, {"other", 1}}, "a"},
      {{{"name", 3}}, std::nullopt},
      {{{"name", ordered_json::array({"a"})}}, std::nullopt},
      {{{"other", "a"}}, std::nullopt},
      {ordered_json("name"), std::nullopt},
      {ordered_json(), std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(arg_opt_str(c.args, "name"), c.value) << c.args.dump();
    // Both readers run on the same row: arg_str must succeed exactly where the optional form holds
    // a value. An empty string counts as present.
    const OrMessage<std::string> got = arg_str(c.args, "name");
    ASSERT_EQ(got.ok(), c.value.has_value()) << c.args.dump();
    if (got.ok()) {
      EXPECT_EQ(got.value(), *c.value);
    } else {
      EXPECT_EQ(got.message(), "missing 'name'");
    }
  }
  EXPECT_EQ(arg_str(ordered_json::object(), "id").message(), "missing 'id'");
}

TEST(JsonString, HoldsACopy) {
  // The length 5 is given because the text holds a zero byte; without it the string would end
  // after three characters.
  std::string text("a\"b\0c", 5);
  const ordered_json v = json_string(text);
  // Changing the source afterwards would show through if the JSON value only referred to it.
  text[0] = 'z';
  ASSERT_TRUE(v.is_string());
  EXPECT_EQ(v.get<std::string>(), std::string("a\"b\0c", 5));
}

TEST(FillParamMap, SameKeysOverwriteInPlace) {
  static constexpr std::array<ParamPair, 7> kFirst = {{{"threshold_db", -18.0},
                                                      {"ratio", 4.0},
                                                      {"attack_ms", 10.0},
                                                      {"release_ms", 120.0},
                                                      {"knee_db", 6.0},
                                                      {"makeup_db", 0.0},
                                                      {"mix", 1.0}}};
  std::array<ParamPair, 7> second = kFirst;
  // Each value moves, for example ratio from 4.0 to 5.5, so one that wasn't overwritten can't pass
  // for the new one.
  for (auto& p : second) p.second += 1.5;

  ParamMap map;
  fill_param_map(map, kFirst);
  ASSERT_EQ(map.size(), 7u);
  // The address of the stored value is kept to show later that the node was neither freed nor
  // replaced.
  const double* ratio_slot = &map.find("ratio")->second;

  // The counts are copied out before the scope ends, so allocations made by the checks below don't
  // enter them.
  testing::AllocationCounts counts;
  {
    testing::AllocationScope scope;
    fill_param_map(map, second);
    counts = scope.counts();
  }
  EXPECT_EQ(counts.allocations, 0u);
  EXPECT_EQ(counts.frees, 0u);
  EXPECT_EQ(&map.find("ratio")->second, ratio_slot);  // the same node
  // The fallback -1.0 equals none of the new values, so a missing key fails too.
  for (const auto& [id, value] : second) EXPECT_EQ(param_or(map, id, -1.0), value) << id;
  EXPECT_EQ(map.size(), 7u);
}

TEST(FillParamMap, OtherKeysRebuild) {
  const struct {
    const char* what;
    ParamMap before;
    std::vector<ParamPair> pairs;
    ParamMap after;
  } cases[] = {
      {"one key differs", {{"a", 1}, {"b", 2}}, {{"a", 5}, {"c", 6}}, {{"a", 5}, {"c", 6}}},
      {"fewer keys", {{"a", 1}, {"b", 2}}, {{"a", 5}}, {{"a", 5}}},
      {"more keys", {{"a", 1}}, {{"a", 5}, {"b", 6}}, {{"a", 5}, {"b", 6}}},
      {"an empty map", {}, {{"x", 1}}, {{"x", 1}}},
      {"no pairs empty the map", {{"a", 1}}, {}, {}},
  };
  for (const auto& c : cases) {
    // The table is const, so each case works on its own copy of the starting map.
    ParamMap map = c.before;
    fill_param_map(map, c.pairs);
    EXPECT_EQ(map, c.after) << c.what;
  }
  ParamMap map;
  // The pairs can also be given as a braced list directly in the call.
  fill_param_map(map, {{"mix", 0.5}});
  EXPECT_EQ(map, (ParamMap{{"mix", 0.5}}));
}

}  // namespace
}  // namespace brovane
