// Queries on the row table and on patch maps: unit positions, chain order, modulation slots
// and the non-default filter.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "engine/devices/zarv/zarv_params.hpp"
#include "tests/devices/zarv/row_lookup.hpp"

namespace brovane::zarv {
namespace patch_queries_test {

// Turns unit numbers into names, so that a failed comparison shows the chain in readable form.
std::vector<std::string> chain_names(const ParamMap& patch) {
  std::vector<std::string> names;
  for (std::uint8_t u : fx_chain_order(patch)) names.emplace_back(FX_UNITS[u]);
  return names;
}

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// param_to_unit maps a value to a knob position from 0 to 1. The curve depends on the row's unit
// and, for Hz, also on its minimum, as a logarithm needs a minimum above 0.
TEST(ZarvUnitPosition, CurvesFollowTheUnit) {
  struct Case {
    std::string_view name;
    float value;
    float position;
  };
  // The cutoff's middle is sqrt(20 * 20000) = 632.456. For glide, 375 / 3000 = 0.125, whose cube
  // root is 0.5, which gives short times more of the knob's travel. Values outside the range land
  // on the nearest end: 5 Hz gives 0.
  const Case cases[] = {
      {"filter1_cutoff", 20, 0},       {"filter1_cutoff", 20000, 1},
      {"filter1_cutoff", 632.456f, 0.5f},  // geometric mean: logarithmic
      {"filter1_cutoff", 5, 0},        {"filter1_cutoff", 1e6f, 1},
      {"glide_ms", 375, 0.5f},         // cube root of 0.125
      {"fx_shimmer_decay_s", 6, 0.6123f},
      {"fx_eq_mid_q", 4.1f, 0.5f},     // "Q" is linear
      {"mono_below", 250, 0.5f},       // "Hz" with min 0 is linear
      {"fx_shifter_hz", 0, 0.5f},      // "Hz" with a negative min is linear
      {"level_db", -6, 0.5f},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(param_to_unit(row_named(c.name), c.value), c.position, 1e-4) << c.name << " " << c.value;
  }
  // The way back cubes the position, so 0.5 stands for an eighth of the time range.
  EXPECT_FLOAT_EQ(param_from_unit(row_named("env1_attack_ms"), 0.5f), 1250.0f);
  EXPECT_FLOAT_EQ(param_from_unit(row_named("filter1_cutoff"), 0.5f), std::sqrt(20.0f * 20000.0f));
  // Positions outside 0 to 1 stop at the row's maximum or minimum.
  EXPECT_FLOAT_EQ(param_from_unit(row_named("glide_ms"), 2.0f), 3000.0f);
  EXPECT_FLOAT_EQ(param_from_unit(row_named("glide_ms"), -1.0f), 0.0f);
}

TEST(ZarvUnitPosition, NaNNeverReachesTheEngine) {
  // One row for the logarithmic curve, one for the linear and two with time units. Comparisons
  // with NaN are false, so an ordinary clamp can let it through; both directions must end at the
  // bottom of the range instead.
  for (std::string_view name : {"filter1_cutoff", "glide_ms", "level_db", "fx_shimmer_decay_s"}) {
    const std::size_t r = row_named(name);
    EXPECT_EQ(param_to_unit(r, kNaN), 0.0f) << name;
    EXPECT_EQ(param_from_unit(r, kNaN), static_cast<float>(param_rows()[r].min)) << name;
  }
}

// The smoothing reads a knob at its stop as exactly 0 or 1 on every curve.
TEST(ZarvUnitPosition, EndsAreExactOnEveryRow) {
  const auto rows = param_rows();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const float lo = static_cast<float>(rows[r].min), hi = static_cast<float>(rows[r].max);
    // Exact comparison on purpose: a result such as 0.99999994 would pass a tolerance check but
    // would not count as the stop.
    EXPECT_EQ(param_to_unit(r, lo), 0.0f) << rows[r].id;
    EXPECT_EQ(param_to_unit(r, hi), 1.0f) << rows[r].id;
    // hi * 2 + 1 lies above the maximum for any maximum greater than -1, including a maximum of 0,
    // where doubling alone would not leave the range.
    EXPECT_EQ(param_to_unit(r, hi * 2 + 1), 1.0f) << rows[r].id;
  }
}

TEST(ZarvUnitPosition, FromUnitInvertsToUnitOnEveryRow) {
  const auto rows = param_rows();
  for (std::size_t r = 0; r < rows.size(); ++r) {
    const ParamSpec& p = rows[r];
    const double span = p.max - p.min;
    // Both ends, the default and two inner points. The inner points are fractional on many
    // whole-number rows too, so the conversion must not round to choices.
    for (double v : {p.min, p.max, p.default_value, p.min + 0.3 * span, p.min + 0.77 * span}) {
      const float back = param_from_unit(r, param_to_unit(r, static_cast<float>(v)));
      // The tolerance grows with the row's span, because the trip goes through float: for glide,
      // 3000 ms allows an error of 0.03 ms.
      EXPECT_NEAR(back, v, 1e-5 * span) << p.id << " at " << v;
    }
  }
}

TEST(ZarvPatchValue, MissingNamesReadAsDefaults) {
  const ParamMap patch = {{"level_db", -12}, {"fx_delay_on", 1}};
  EXPECT_EQ(patch_value(patch, row_named("level_db")), -12);
  EXPECT_EQ(patch_value(patch, row_named("voices")), 12);
  EXPECT_TRUE(fx_unit_enabled(patch, 7));   // delay
  EXPECT_FALSE(fx_unit_enabled(patch, 8));  // reverb, default off
  // A switch has to be above 0.5 to count as on, the same limit at which soft_clip displays "on".
  EXPECT_FALSE(fx_unit_enabled({{"fx_reverb_on", 0.5}}, 8));
}

TEST(ZarvChainOrder, SortsByPositionWithTiesToTheLowerUnit) {
  const std::vector<std::string> unit_order(FX_UNITS.begin(), FX_UNITS.end());
  // Without stored positions the defaults give the unit order itself.
  EXPECT_EQ(chain_names({}), unit_order);

  const std::vector<std::string> reverb_first = {"dist",  "reverb",  "filter",    "chorus",  "phaser", "flanger",
                                                 "eq",    "comp",    "delay",     "shimmer", "dimension",
                                                 "shifter", "resonator", "gate", "tape",    "wah",    "pump"};
  // Just reverb moves; the other sixteen units keep their order among themselves.
  EXPECT_EQ(chain_names({{"fx_reverb_pos", 1}}), reverb_first);

  const std::vector<std::string> pump_first_dist_last = {
      "pump",   "filter",  "chorus",    "phaser",  "flanger",   "eq",  "comp", "delay", "reverb",
      "shimmer", "dimension", "shifter", "resonator", "gate", "tape", "wah",  "dist"};
  // Positions need be neither whole nor within the number of units: 0.5 sorts first and 99 last.
  EXPECT_EQ(chain_names({{"fx_pump_pos", 0.5}, {"fx_dist_pos", 99}}), pump_first_dist_last);

  // Every unit at the same place keeps the unit order.
  ParamMap same;
  // With equal keys the result depends on the tie rule alone, so a sort that is not stable would
  // fail here.
  for (std::string_view u : FX_UNITS) same["fx_" + std::string(u) + "_pos"] = 3;
  EXPECT_EQ(chain_names(same), unit_order);
}

TEST(ZarvChainOrder, NaNPositionGivesAPermutation) {
  const ParamMap patch = {{"fx_chorus_pos", std::nan("")}, {"fx_pump_pos", 0}, {"fx_eq_pos", 20}};
  const auto order = fx_chain_order(patch);
  std::array<bool, kFxUnitCount> seen{};
  for (std::uint8_t u : order) {
    // Fatal, because the next line uses u as an index into seen. No repeats and no number out of
    // range mean that no unit is processed twice.
    ASSERT_LT(u, kFxUnitCount);
    EXPECT_FALSE(seen[u]);
    seen[u] = true;
  }
  // The NaN unit stays where the insertion sort meets it; the others sort around it.
  const std::vector<std::string> expected = {"dist",  "filter",  "chorus",    "pump",    "phaser", "flanger",
                                             "comp",  "delay",   "reverb",    "shimmer", "dimension",
                                             "shifter", "resonator", "gate", "tape",    "wah",    "eq"};
  // Pump at 0 moves forward until it meets chorus. Comparing with NaN is false, so it stops there,
  // behind dist and filter, although its position is lower than theirs. Eq at 20 goes to the end.
  EXPECT_EQ(chain_names(patch), expected);
}

TEST(ZarvActiveModRow, UsedExactlyWithSourceDestinationAndAmount) {
  struct Case {
    double src, dst, amt, via;
    bool active;
  };
  // Sources run up to 22 and destinations up to 142, so 23 and 143 are the first invalid values.
  // The rounded row also shows that the amount stays as it is, and that a negative amount is
  // active.
  const Case cases[] = {
      {5, 1, 0.5, 0, true},   {5, 0, 0.5, 0, false},   {5, 143, 0.5, 0, false},
      {0, 1, 0.5, 0, false},  {23, 1, 0.5, 0, false},  {5, 1, 0, 0, false},
      {-3, 1, 0.5, 0, false}, {4.6, 141.5, -1, 2.5, true},  // rounded half away: 5, 142, via 3
      {5, 1, std::nan(""), 0, false}, {std::nan(""), 1, 0.5, 0, false},
  };
  for (const Case& c : cases) {
    // The function counts slots from 0, so mod3 is slot 2.
    const ParamMap patch = {{"mod3_src", c.src}, {"mod3_dst", c.dst}, {"mod3_amt", c.amt}, {"mod3_via", c.via}};
    const auto r = active_mod_row(patch, 2);
    EXPECT_EQ(r.has_value(), c.active) << c.src << " " << c.dst << " " << c.amt;
    // The fields are compared for active rows alone, which also keeps the casts below away from
    // NaN and negative inputs.
    if (r) {
      EXPECT_EQ(r->slot, 2u);
      EXPECT_EQ(r->amount, c.amt);
      // Destination 1 is element 0 of the list, hence the -1 after rounding.
      EXPECT_EQ(r->dst_row, mod_destinations()[static_cast<std::size_t>(std::round(c.dst)) - 1]);
      EXPECT_EQ(r->source, static_cast<std::uint8_t>(std::round(c.src)));
      EXPECT_EQ(r->via, static_cast<std::uint8_t>(std::round(c.via)));
    }
  }
  EXPECT_FALSE(active_mod_row({}, 0).has_value());
  // 142 is the highest valid destination, so this ties the end of the list to a named row.
  EXPECT_EQ(active_mod_row({{"mod1_src", 5}, {"mod1_dst", 142}, {"mod1_amt", 1}}, 0)->dst_row, row_named("fx_pump_mix"));
}

TEST(ZarvNonDefaultValues, KeepsOnlyRealDifferences) {
  // A difference must be greater than 1e-9, so macro1 at 1.1e-9 stays and macro2 at exactly 1e-9
  // goes. NaN is dropped, level_db equals its default, and a name without a row is ignored.
  const ParamMap patch = {{"macro1", 1.1e-9}, {"macro2", 1e-9},    {"macro3", std::nan("")},
                          {"macro4", -0.5},   {"level_db", -6},    {"not_a_row", 3}};
  const ParamMap kept = non_default_values(param_rows(), patch);
  EXPECT_EQ(kept, (ParamMap{{"macro1", 1.1e-9}, {"macro4", -0.5}}));
}

TEST(ZarvNameIndex, OneMapForAllThreads) {
  const ParamNameIndex* seen[2] = {};
  // Each thread writes its own element and both are joined before the read, so the test itself
  // needs no lock. Equal addresses show that both calls returned the same map.
  std::thread a([&] { seen[0] = &zarv_param_name_index(); });
  std::thread b([&] { seen[1] = &zarv_param_name_index(); });
  a.join();
  b.join();
  EXPECT_EQ(seen[0], seen[1]);
  const ParamNameIndex& index = *seen[0];
  // Equal sizes also mean that no two rows share a name, since a duplicate would take up one key.
  EXPECT_EQ(index.size(), kParamCount);
  // Fixed row numbers: inserting or removing a row ahead of one of these shifts it and fails the
  // test.
  EXPECT_EQ(index.at("level_db"), 0u);
  EXPECT_EQ(index.at("osc1_table"), 20u);
  EXPECT_EQ(index.at("fx_pump_trigger"), 494u);
  EXPECT_EQ(index.count("osc4_table"), 0u);
}

}  // namespace patch_queries_test
}  // namespace brovane::zarv
