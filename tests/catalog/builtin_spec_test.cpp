/*
 * Checks id lookup and the default values built from a spec. Unknown ids must give a null pointer,
 * and default_param_map must return one entry per parameter row, keyed by the row's id.
 */
#include "engine/builtin_spec.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace brovane {
namespace {

TEST(BuiltinSpec, UnknownIdsAreNone) {
  EXPECT_EQ(find_builtin_spec(""), nullptr);
  EXPECT_EQ(find_builtin_spec("Compressor"), nullptr);
  EXPECT_EQ(find_builtin_spec("no-such-device"), nullptr);
}

// One entry per row, holding the row's default, for every device of the table.
TEST(DefaultParamMap, EveryRowAtItsDefault) {
  // The table and the list kept apart are separate, so they are joined here: 38 + 8 = 46.
  std::vector<const BuiltinSpec*> all(builtin_spec_table().begin(), builtin_spec_table().end());
  all.insert(all.end(), builtin_specs_kept_apart().begin(), builtin_specs_kept_apart().end());
  ASSERT_EQ(all.size(), 46u);
  for (const BuiltinSpec* spec : all) {
    const ParamMap map = default_param_map(*spec);
    // Equal sizes, with every row found below, rule out extra keys.
    EXPECT_EQ(map.size(), spec->params.size()) << spec->id;
    for (const ParamSpec& row : spec->params) {
      auto it = map.find(row.id);
      ASSERT_NE(it, map.end()) << spec->id << " " << row.id;
      EXPECT_EQ(it->second, row.default_value) << spec->id << " " << row.id;
    }
  }
  const ParamMap compressor = default_param_map(*find_builtin_spec("compressor"));
  EXPECT_EQ(compressor.at("threshold_db"), -18.0);
  EXPECT_EQ(compressor.at("range_db"), 60.0);
}

}  // namespace
}  // namespace brovane
