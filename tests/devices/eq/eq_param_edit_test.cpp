// Editing the parameter map by band and field, change sets, the older layout's
// conversion, and the cookbook curve gain.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/devices/eq/eq_curve_gain.hpp"
#include "engine/devices/eq/eq_param_edit.hpp"

namespace brovane {
namespace {

// Exercises the functions that edit an equalizer's parameter map in place, which apply a change
// set, convert the older layout or claim a free band, and the function that sums a biquad curve in
// dB. The map tests start from a small map, edit it, and look at the entries left behind.
// eq_apply_changes returns an empty optional on success and a message on failure, while
// eq_first_free_band returns either a band number or a message. Both report a full equalizer with
// this same text.
const std::string kAllInUse = "all 24 EQ bands are in use \u2014 turn one off first (bN_on = 0)";

// A map in the present layout with every band at its defaults, off.
ParamMap present() { return ParamMap{{"b1_on", 0.0}}; }

// Only the switches are set. With no type entries, no band counts as a high cut, which the
// full-map case below depends on.
ParamMap all_on() {
  ParamMap m;
  for (int b = 1; b <= 24; ++b) m["b" + std::to_string(b) + "_on"] = 1.0;
  return m;
}

TEST(EqParamEdit, ChangeSetsNormalizeAndSwitchBandsOn) {
  struct Case {
    const char* name;
    ParamMap changes;
    // A partial check: entries outside this list are not looked at.
    ParamMap expected;  // entries that must hold afterwards
    // Shows that an alternate spelling or older key is not stored as given, and that a band was
    // left without a switch entry.
    std::vector<std::string> absent;
  };
  const Case cases[] = {
      {"a field switches the band on", {{"b3_gain", 4}}, {{"b3_gain", 4}, {"b3_on", 1}}, {}},
      {"unless the set gives the switch", {{"b3_gain", 4}, {"b3_on", 0}}, {{"b3_gain", 4}, {"b3_on", 0}}, {}},
      {"leading zeros", {{"b03_freq", 500}}, {{"b3_freq", 500}, {"b3_on", 1}}, {"b03_freq"}},
      {"leading plus", {{"b+3_freq", 600}}, {{"b3_freq", 600}}, {"b+3_freq"}},
      {"slope snaps", {{"b2_slope", 30}}, {{"b2_slope", 24}}, {}},
      {"type clamps", {{"b2_type", 9}}, {{"b2_type", 7}}, {}},
      {"switch rounds", {{"b2_on", 0.7}}, {{"b2_on", 1}}, {}},
      {"scale clamps", {{"scale", 5}}, {{"scale", 2}}, {}},
      {"solo rounds", {{"solo_band", 2.6}}, {{"solo_band", 3}}, {}},
      {"freq and gain clamp", {{"b9_freq", 50000}, {"b9_gain", -45}}, {{"b9_freq", 30000}, {"b9_gain", -30}}, {}},
      {"hp freq sets band 4 up, off", {{"hp_freq", 60}},
       {{"b4_type", 3}, {"b4_freq", 60}, {"b4_q", 0.7071067811865476}, {"b4_slope", 12}}, {"hp_freq", "b4_on"}},
      {"hp on", {{"hp_freq", 60}, {"hp_on", 1}}, {{"b4_freq", 60}, {"b4_on", 1}}, {}},
      {"ls gain", {{"ls_gain", 3}}, {{"b5_type", 1}, {"b5_freq", 120}, {"b5_gain", 3}, {"b5_on", 1}}, {}},
      {"ls small gain stays off", {{"ls_gain", 0.005}}, {{"b5_type", 1}, {"b5_gain", 0.005}}, {"b5_on"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh map so that bands switched on by one cannot affect the next. It holds
    // b1_on because eq_needs_migration treats an empty map as the older layout.
    ParamMap m = present();
    ASSERT_FALSE(eq_apply_changes(m, c.changes).has_value());
    for (const auto& [id, v] : c.expected) {
      ASSERT_TRUE(m.contains(id)) << id;
      EXPECT_EQ(m.at(id), v) << id;
    }
    for (const std::string& id : c.absent) EXPECT_FALSE(m.contains(id)) << id;
  }
}

TEST(EqParamEdit, UnknownKeysFailNamingTheKey) {
  // Band numbers outside 1 to 24, a minus sign, missing digits and unknown fields all fail. A plus
  // sign is accepted only with digits after it, as in b+3_freq above.
  for (const char* id : {"b0_freq", "b25_freq", "b-3_freq", "b3_width", "b_freq", "b+_freq", "hp_gain", "mix"}) {
    ParamMap m = present();
    const auto err = eq_apply_changes(m, ParamMap{{id, 1.0}});
    ASSERT_TRUE(err.has_value()) << id;
    EXPECT_EQ(*err, eq_unknown_key_message(id));
  }
  EXPECT_EQ(eq_unknown_key_message("b3_width"),
            "'eq' has no parameter 'b3_width'. Valid: output_db, auto_gain, scale, solo_band, and "
            "for each band b1\u2026b24: bN_on, bN_type, bN_freq, bN_gain, bN_q, bN_slope, bN_place, "
            "bN_dyn_thresh, bN_dyn_range, bN_bypass (see fx_params)");
  // Changes before the failing one stay; the switch-on step does not run.
  ParamMap m = present();
  // b2_gain comes before b3_width both as written and in sorted order, so it is applied before the
  // failure. A caller that needs all or nothing must edit a copy.
  EXPECT_TRUE(eq_apply_changes(m, ParamMap{{"b2_gain", 3.0}, {"b3_width", 1.0}}).has_value());
  EXPECT_EQ(m.at("b2_gain"), 3.0);
  EXPECT_FALSE(m.contains("b2_on"));
}

TEST(EqParamEdit, LegacyOnAndFullMaps) {
  {
    SCOPED_TRACE("hp_on 0 turns off the first active low cut");
    ParamMap m = present();
    // Bands 9 and 12 are both active low cuts (type 3), so the test can tell that just the
    // lower-numbered one is switched off.
    m["b9_on"] = 1;
    m["b9_type"] = 3;
    m["b12_on"] = 1;
    m["b12_type"] = 3;
    ASSERT_FALSE(eq_apply_changes(m, ParamMap{{"hp_on", 0.0}}).has_value());
    EXPECT_EQ(m.at("b9_on"), 0.0);
    EXPECT_EQ(m.at("b12_on"), 1.0);
  }
  {
    SCOPED_TRACE("all bands on");
    ParamMap m = all_on();
    // An older low-pass key needs a band to live in, and here there is neither a free one nor an
    // active high cut to reuse.
    EXPECT_EQ(eq_apply_changes(m, ParamMap{{"lp_freq", 12000.0}}).value_or(""), kAllInUse);
    m["b17_type"] = 4;  // an active high cut takes it
    EXPECT_FALSE(eq_apply_changes(m, ParamMap{{"lp_freq", 12000.0}}).has_value());
    EXPECT_EQ(m.at("b17_freq"), 12000.0);
  }
}

TEST(EqParamEdit, OlderLayoutConverts) {
  // b1_gain is a name in both layouts, so it cannot mark the map as converted. Its nonzero gain
  // switches band 1 on, while bands 2 and 3, given nothing, get their default frequencies and stay
  // off.
  ParamMap m{{"b1_gain", 2.0}, {"hs_gain", -3.0}, {"hp_on", 1.0}, {"hp_freq", 40.0}, {"mystery", 1.0}};
  ASSERT_TRUE(eq_needs_migration(m));
  eq_migrate_legacy(m);
  const ParamMap expected{
      {"b1_type", 0}, {"b1_freq", 300}, {"b1_gain", 2}, {"b1_q", 1}, {"b1_on", 1},
      {"b2_freq", 1000}, {"b2_on", 0}, {"b3_freq", 3500}, {"b3_on", 0},
      {"b4_type", 3}, {"b4_freq", 40}, {"b4_on", 1}, {"b4_q", 0.7071067811865476},
      {"b6_type", 2}, {"b6_freq", 8000}, {"b6_gain", -3}, {"b6_on", 1}};
  for (const auto& [id, v] : expected) {
    ASSERT_TRUE(m.contains(id)) << id;
    EXPECT_EQ(m.at(id), v) << id;
  }
  for (const char* gone : {"hs_gain", "hp_on", "hp_freq", "mystery"}) EXPECT_FALSE(m.contains(gone)) << gone;
  // The result must read as the present layout, or a later check would convert it a second time.
  EXPECT_FALSE(eq_needs_migration(m));
  EXPECT_TRUE(eq_needs_migration(ParamMap{}));
  // A leftover older key is enough to ask for conversion, even beside b1_on.
  EXPECT_TRUE(eq_needs_migration(ParamMap{{"b1_on", 1.0}, {"lp_on", 0.0}}));
}

TEST(EqParamEdit, FirstFreeBand) {
  EqBand band;
  band.freq = 250;
  ParamMap m{{"b1_on", 1.0}, {"b2_on", 1.0}};
  // Bands 1 and 2 are on and band 3 has no switch entry, which counts as free, so the settings are
  // written there.
  const auto n = eq_first_free_band(m, band);
  ASSERT_TRUE(n.ok());
  EXPECT_EQ(n.value(), 3u);
  EXPECT_EQ(m.at("b3_on"), 1.0);
  EXPECT_EQ(m.at("b3_freq"), 250.0);
  ParamMap full = all_on();
  EXPECT_EQ(eq_first_free_band(full, band).message(), kAllInUse);
}

TEST(EqCurveGain, EmptyIsNegativeZeroAndAPeakReadsItsGain) {
  const float empty = eq_curve_gain_at({}, 1000.0f);
  EXPECT_EQ(empty, 0.0f);
  // The equality above cannot tell -0 from +0, so the sign bit is tested. Negative zero is the
  // start value that leaves any float unchanged when added to it.
  EXPECT_TRUE(std::signbit(empty));
  const BiquadSetting peak{1000.0f, 1.0f, BiquadKind::Peak, 6.0f};
  EXPECT_NEAR(eq_curve_gain_at(std::span(&peak, 1), 1000.0f), 6.0f, 1e-3);
  const BiquadSetting two[] = {peak, {200.0f, 0.7f, BiquadKind::HighPass, 0.0f}};
  // Gains add in dB. At its corner the high-pass has magnitude Q, and 20 log10(0.7) is about -3.1.
  EXPECT_NEAR(eq_curve_gain_at(two, 200.0f), eq_curve_gain_at(std::span(&peak, 1), 200.0f) - 3.1f, 0.2);
}

}  // namespace
}  // namespace brovane
