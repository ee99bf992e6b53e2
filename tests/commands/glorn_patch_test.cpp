// "glorn_patch" through the dispatcher's Glorn step: user presets first, the name in use
// kept, set or cleared in the state text, and a fault that leaves the snapshot as it was.
#include <gtest/gtest.h>

#include <string>

#include "engine/commands/glorn_commands.hpp"
#include "engine/devices/glorn/glorn_params.hpp"
#include "engine/presets/user_presets.hpp"
#include "tests/support/temp_settings.hpp"

namespace brovane::glorn_patch_test {
namespace {

using nlohmann::ordered_json;

// Puts one user preset in the temporary settings before each test. dir_ is a member, so it is
// constructed before SetUp() saves and outlives the test body.
class GlornPatch : public ::testing::Test {
 protected:
  void SetUp() override {
    UserPreset mine;
    mine.name = "My Growl";
    mine.type = "glorn";
    // Drive is left out on purpose for the checks below: loading this preset must give drive 0.15,
    // the same as init, and not the snapshot's 0.9.
    mine.params = {{"cutoff", 300}, {"feedback", 0.4}};
    ASSERT_TRUE(save_user_preset(mine));
  }
  // Holds two parameters with values that differ from both the preset and init, so each expected
  // number tells where it came from.
  PanelSnapshot glorn_snapshot(std::optional<std::string> state) {
    PanelSnapshot s;
    s.plugin_id = "glorn";
    s.state_text = std::move(state);
    s.params = {{"cutoff", 5000}, {"drive", 0.9}};
    return s;
  }
  testing::TempSettingsDir dir_{"glorn-patch"};
};

TEST_F(GlornPatch, UserPresetsAndTheNameInUse) {
  struct Case {
    const char* what;
    ordered_json args;
    std::optional<std::string> state_before;
    std::optional<std::string> state_after;
    // Cutoff 300 is the preset's, 1200 is init's and 5000 is the snapshot's own. With preset and
    // init together the result is 1200 and no name, so init wins over the preset.
    double cutoff, drive;
  } cases[] = {
      {"a user preset in other letter case", {{"preset", "  my GROWL"}}, std::nullopt, R"({"preset":"My Growl"})", 300,
       0.15},
      {"a user preset, then init", {{"preset", "my growl"}, {"init", true}}, R"({"preset":"Old"})", std::nullopt, 1200,
       0.15},
      {"only params keep the name", {{"params", {{"drive", 0.3}}}}, R"({"preset":"Old"})", R"({"preset":"Old"})", 5000,
       0.3},
      {"init clears it", {{"init", true}}, R"({"preset":"Old"})", std::nullopt, 1200, 0.15},
      {"an unreadable state is no name", {{"params", {{"drive", 0.3}}}}, "{oops", std::nullopt, 5000, 0.3},
  };
  for (const Case& c : cases) {
    PanelSnapshot s = glorn_snapshot(c.state_before);
    const CommandOutcome out = glorn_command("glorn_patch", c.args, s);
    ASSERT_FALSE(out.is_not_mine());
    ASSERT_TRUE(out.reply().ok()) << c.what << ": " << out.reply().message();
    EXPECT_EQ(s.state_text, c.state_after) << c.what;
    // The snapshot started with two entries, so the command has to fill in the remaining rows.
    EXPECT_EQ(s.params.size(), kGlornParamCount) << c.what;
    EXPECT_EQ(s.params.at("cutoff"), c.cutoff) << c.what;
    EXPECT_EQ(s.params.at("drive"), c.drive) << c.what;
    const ordered_json& reply = out.reply().value();
    EXPECT_EQ(reply.at("instrument"), "Glorn");
    // A cleared name is reported as JSON null rather than left out. Both branches are wrapped in
    // ordered_json because the conditional needs one common type.
    EXPECT_EQ(reply.at("preset"), c.state_after ? ordered_json(*read_glorn_state(c.state_after)) : ordered_json(nullptr))
        << c.what;
  }
}

TEST_F(GlornPatch, FaultsLeaveTheSnapshot) {
  // The first and third cases carry a valid drive of 0.2 beside the fault. If values were written
  // as they were read, that 0.2 would be left in the snapshot.
  const ordered_json faults[] = {
      {{"preset", "My Growl"}, {"category", "perc"}, {"params", {{"drive", 0.2}}}},  // never a user preset
      {{"category", "drums"}},
      {{"params", {{"drive", 0.2}, {"zzz", 1}}}},
      {{"mods", ordered_json::array({{{"from", "lfo1"}}})}},
      {{"pattern", ""}},
  };
  for (const ordered_json& args : faults) {
    PanelSnapshot s = glorn_snapshot(R"({"preset":"Old"})");
    const PanelSnapshot before = s;
    const CommandOutcome out = glorn_command("glorn_patch", args, s);
    ASSERT_FALSE(out.reply().ok()) << args.dump();
    EXPECT_EQ(s.params, before.params) << args.dump();
    EXPECT_EQ(s.state_text, before.state_text) << args.dump();
  }
}

TEST_F(GlornPatch, OnlyForGlornAndItsTwoNames) {
  PanelSnapshot s = glorn_snapshot(std::nullopt);
  // Other Glorn command names are declined by this step even when the device matches.
  EXPECT_TRUE(glorn_command("glorn_describe", ordered_json::object(), s).is_not_mine());
  EXPECT_TRUE(glorn_command("glorn_audition", ordered_json::object(), s).is_not_mine());
  s.plugin_id = "zarv";
  // The name is right here and the device is wrong, so the plugin id alone decides.
  EXPECT_TRUE(glorn_command("glorn_patch", ordered_json::object(), s).is_not_mine());
  EXPECT_EQ(s.params, glorn_snapshot(std::nullopt).params);
}

}  // namespace
}  // namespace brovane::glorn_patch_test
