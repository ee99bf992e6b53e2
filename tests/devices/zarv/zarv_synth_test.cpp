// The synthesizer record: whole maps and single changes, the tables it takes only from
// the main thread's message, custom tables from the state text, control steps and the
// compiled modulation routes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/devices/zarv/wavetable/wavetable_store.hpp"
#include "engine/devices/zarv/zarv_synth.hpp"
#include "tests/devices/zarv/row_lookup.hpp"
#include "tests/support/alloc_counter.hpp"

namespace brovane::zarv {
namespace zarv_synth_test {

// One user table entry; `tag` makes its name (and so the hash) differ.
std::string user_entry(std::string_view name, std::string_view about) {
  return std::string(R"({"name":")") + std::string(name) + R"(","about":")" + std::string(about) +
         R"(","frames":1,"harm":1,"data":"//8AAA=="})";
}
std::string state_with(std::initializer_list<std::string> entries) {
  std::string text = R"({"user":[)";
  bool first = true;
  for (const std::string& e : entries) {
    if (!first) text += ",";
    text += e;
    first = false;
  }
  return text + "]}";
}

// A synthesizer with the tables of `patch` delivered, as the main thread would.
void deliver(ZarvSynth& s, const ParamMap& patch) {
  ZarvTableMessage m;
  zarv_fill_table_message(m, patch);
  zarv_take_tables(s, m);
}

TEST(ZarvSynthTest, WholeMapsReturnMissingRowsToDefaultsAndKeepValuesUnrounded) {
  ZarvSynth s = new_zarv_synth();
  const std::size_t mode = row_named("mode"), cutoff = row_named("filter1_cutoff");
  zarv_set_params(s, {{"mode", 1.6}, {"filter1_cutoff", 300.0}, {"no_such_row", 5.0}});
  EXPECT_FLOAT_EQ(s.plain[mode], 1.6f);
  EXPECT_FLOAT_EQ(s.plain[cutoff], 300.0f);
  // Nothing sounds, so the smoothed value jumps to the target.
  EXPECT_FLOAT_EQ(s.effective[cutoff], 300.0f);
  EXPECT_FLOAT_EQ(s.norm[cutoff], param_to_unit(cutoff, 300.0f));

  // A non-finite value counts as missing; out of range is clamped.
  zarv_set_params(s, {{"filter1_cutoff", std::numeric_limits<double>::quiet_NaN()}, {"mode", 99.0}});
  EXPECT_FLOAT_EQ(s.plain[cutoff], static_cast<float>(param_rows()[cutoff].default_value));
  EXPECT_FLOAT_EQ(s.plain[mode], static_cast<float>(param_rows()[mode].max));

  zarv_set_params(s, {});
  for (std::size_t r = 0; r < kParamCount; ++r) {
    ASSERT_FLOAT_EQ(s.plain[r], static_cast<float>(param_rows()[r].default_value)) << param_rows()[r].id;
  }
}

TEST(ZarvSynthTest, SingleChangesRoundSteppedRowsAndLeaveMapOnlyRowsAlone) {
  ZarvSynth s = new_zarv_synth();
  zarv_set_params(s, {});
  const std::size_t mode = row_named("mode");
  EXPECT_TRUE(zarv_set_param(s, mode, 1.6));
  EXPECT_FLOAT_EQ(s.plain[mode], 2.0f);
  EXPECT_FLOAT_EQ(s.effective[mode], 2.0f);
  EXPECT_TRUE(s.plain_dirty);

  for (std::string_view name : {"osc1_table", "fx_reverb_size", "fx_comp_ratio"}) {
    const std::size_t r = row_named(name);
    const float before = s.plain[r];
    EXPECT_TRUE(zarv_set_param(s, r, param_rows()[r].max)) << name;
    EXPECT_EQ(s.plain[r], before) << name;
  }
  // NaN and rows past the table are ignored, but still answered as handled.
  const std::size_t cutoff = row_named("filter1_cutoff");
  const float before = s.plain[cutoff];
  EXPECT_TRUE(zarv_set_param(s, cutoff, std::numeric_limits<double>::quiet_NaN()));
  EXPECT_EQ(s.plain[cutoff], before);
  EXPECT_TRUE(zarv_set_param(s, kParamCount, 1.0));

  // A modulatable row sets its target and leaves the smoothed value to the renderer.
  s.mod_dirty = false;
  EXPECT_TRUE(zarv_set_param(s, cutoff, 500.0));
  EXPECT_TRUE(s.mod_dirty);
  EXPECT_FLOAT_EQ(s.norm_target[cutoff], param_to_unit(cutoff, 500.0f));
  EXPECT_EQ(s.effective[cutoff], before);
}

TEST(ZarvSynthTest, TablesComeOnlyFromTheMessageAndLetGoHandlesGoBackInIt) {
  ZarvSynth s = new_zarv_synth();
  const WavetablePtr table0 = s.osc_tables[0];
  // Table 137 is never built in this process before the message asks for it: a map that
  // selects it without a delivery keeps the old table and key, and builds nothing.
  const ParamMap patch{{"osc1_table", 137.0}};
  {
    testing::AllocationScope scope;
    zarv_set_params(s, patch);
    EXPECT_EQ(scope.counts().allocations, 0u);
    EXPECT_EQ(scope.counts().frees, 0u);
  }
  EXPECT_EQ(s.osc_tables[0], table0);
  EXPECT_EQ(s.osc_keys[0], 0u);
  EXPECT_EQ(find_wavetable(137), nullptr);

  deliver(s, patch);
  {
    testing::AllocationScope scope;
    zarv_set_params(s, patch);
    EXPECT_EQ(scope.counts().allocations, 0u);
    EXPECT_EQ(scope.counts().frees, 0u);
  }
  EXPECT_EQ(s.osc_keys[0], 137u);
  EXPECT_EQ(s.osc_tables[0], find_wavetable(137));
  EXPECT_EQ(s.retired_count, 1u);  // table 0's handle

  // Back to table 0, then the next message takes table 137's handle home: the audio
  // thread holds it no longer, and the main thread drops it.
  {
    testing::AllocationScope scope;
    zarv_set_params(s, {});
    EXPECT_EQ(scope.counts().frees, 0u);
  }
  EXPECT_EQ(s.osc_tables[0], s.fallback);
  ZarvTableMessage back;
  zarv_fill_table_message(back, {});
  zarv_take_tables(s, back);
  EXPECT_EQ(s.retired_count, 0u);
  EXPECT_NE(back.retired[1], nullptr);
  back = ZarvTableMessage{};
  EXPECT_EQ(find_wavetable(137), nullptr);
}

TEST(ZarvSynthTest, UserTablesFollowTheStateTextAndItsHash) {
  ZarvSynth s = new_zarv_synth();
  zarv_load_state(s, state_with({user_entry("a", ""), user_entry("b", ""), user_entry("c", ""), user_entry("d", "")}));
  ASSERT_NE(s.user_tables[0], nullptr);
  ASSERT_NE(s.user_tables[2], nullptr);
  const WavetablePtr second = s.user_tables[1];

  struct Case {
    double value;
    std::size_t slot;
  };
  for (const Case c : {Case{161.9, 1}, Case{170.0, 2}, Case{160.0, 0}}) {
    zarv_set_params(s, {{"osc2_table", c.value}});
    EXPECT_EQ(s.osc_tables[1], s.user_tables[c.slot]) << c.value;
  }

  // The same text, or one differing only in "about", rebuilds nothing.
  zarv_load_state(s, state_with({user_entry("a", ""), user_entry("b", ""), user_entry("c", "")}));
  zarv_load_state(s, state_with({user_entry("a", "x"), user_entry("b", "y"), user_entry("c", "")}));
  EXPECT_EQ(s.user_tables[1], second);

  // A new text: the oscillator picks the new slot at the next map (its key holds the hash);
  // an empty slot plays table 0.
  zarv_load_state(s, state_with({user_entry("e", "")}));
  EXPECT_EQ(s.user_tables[1], nullptr);
  zarv_set_params(s, {{"osc2_table", 160.0}});
  EXPECT_EQ(s.osc_tables[1], s.user_tables[0]);
  zarv_set_params(s, {{"osc2_table", 161.0}});
  EXPECT_EQ(s.osc_tables[1], s.fallback);
  zarv_load_state(s, "not json");
  EXPECT_EQ(s.user_tables[0], nullptr);
}

TEST(ZarvSynthTest, ControlStepFollowsTheSampleRate) {
  struct Case {
    float rate;
    std::uint32_t block;
  };
  ZarvSynth s = new_zarv_synth();
  for (const Case c : {Case{22050, 16}, Case{44100, 16}, Case{48000, 16}, Case{96000, 32}, Case{192000, 64}}) {
    zarv_prepare(s, c.rate, 256);
    EXPECT_EQ(s.control_block, c.block) << c.rate;
  }
}

TEST(ZarvSynthTest, RoutesCompileIntoVoiceAndSharedLists) {
  ZarvSynth s = new_zarv_synth();
  zarv_set_params(s, {
                         // slot 1: lfo2 to filter 1 cutoff, via the mod wheel
                         {"mod1_src", 6.0},
                         {"mod1_dst", dst_value("filter1_cutoff")},
                         {"mod1_amt", 0.5},
                         {"mod1_via", 12.0},
                         // slot 2: macro1 to level: shared
                         {"mod2_src", 15.0},
                         {"mod2_dst", dst_value("level_db")},
                         {"mod2_amt", -0.25},
                         // slot 3: amount 0 is no route
                         {"mod3_src", 3.0},
                         {"mod3_dst", dst_value("pitch")},
                         // slot 4: env3 (source read as a whole number) to pitch
                         {"mod4_src", 3.7},
                         {"mod4_dst", dst_value("pitch")},
                         {"mod4_amt", 1.0},
                         // osc2 fm from osc3
                         {"osc2_on", 1.0},
                         {"osc2_warp", 6.0},
                         {"osc2_warp_src", 2.0},
                     });
  ASSERT_EQ(s.voice_route_count, 2u);
  EXPECT_EQ(s.voice_routes[0].dst_row, row_named("filter1_cutoff"));
  EXPECT_EQ(s.voice_routes[0].source, 6);
  EXPECT_EQ(s.voice_routes[0].via, 12);
  EXPECT_EQ(s.voice_routes[1].source, 3);
  EXPECT_EQ(s.voice_routes[1].dst_row, row_named("pitch"));
  ASSERT_EQ(s.global_route_count, 1u);
  EXPECT_EQ(s.global_routes[0].dst_row, row_named("level_db"));
  EXPECT_FLOAT_EQ(s.global_routes[0].amount, -0.25f);
  EXPECT_TRUE(s.env_used[0]);
  EXPECT_TRUE(s.env_used[2]);
  EXPECT_FALSE(s.env_used[1]);
  EXPECT_TRUE(s.lfo_used[1]);
  EXPECT_FALSE(s.lfo_used[0]);
  EXPECT_EQ(s.warp_modulator, (std::array<bool, 4>{false, false, true, false}));

  // A single change to the matrix waits for the next block's rebuild.
  EXPECT_TRUE(zarv_set_param(s, row_named("mod1_amt"), 0.0));
  EXPECT_TRUE(s.plain_dirty);
  rebuild_mod_routes(s);
  EXPECT_EQ(s.voice_route_count, 1u);
}

}  // namespace zarv_synth_test
}  // namespace brovane::zarv
