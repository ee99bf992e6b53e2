// The readable patch description: summary lines for each section, row records and the
// reply's keys.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/devices/zarv/library/patch_description.hpp"
#include "engine/devices/zarv/wavetable/wavetable_names.hpp"
#include "engine/devices/zarv/zarv_params.hpp"
#include "engine/json/writer.hpp"
#include "tests/devices/zarv/row_lookup.hpp"

namespace brovane::zarv {
namespace patch_description_test {

// Describes the patch without a preset name, so the summary starts directly with the voice mode.
std::string summary_of(const ParamMap& patch) {
  return describe_patch(patch, std::nullopt)["summary"].get<std::string>();
}

// Read from the table list, so the expected lines below follow if the first table is renamed.
std::string table0() { return std::string(wavetable_names()[0]); }

// Built during static initialization, so wavetable_names() has to work at that point. The order in
// this file also matters, as later texts join these strings.
const std::string kDefaultOsc1 = "osc1: " + table0() + " pos 0, level 0.7 -> filter1";
const std::string kDefaultEnv1 = "env1 (amp): A 2 ms D 300 ms S 1 R 120 ms, velocity->level 0.6";

// An empty map means all defaults. osc1 and env1 still get their lines, while sections that are
// off by default, such as the filters and the LFOs, get none.
TEST(ZarvDescribePatch, EmptyPatchGivesFourLinesAndNoMods) {
  const nlohmann::json reply = describe_patch({}, std::nullopt);
  json::Writer w;
  w.value(reply);
  const std::string summary = "poly 12 voices, level -6 dB\n" + kDefaultOsc1 + "\n" + kDefaultEnv1 + "\nfx: none";
  nlohmann::json expected_summary = summary;
  // Compares the written text, not the parsed object, so it also fixes the key order and the null
  // preset. dump() escapes the line breaks in the summary the way JSON requires.
  EXPECT_EQ(w.take(), "{\"free_mod_slots\":32,\"mods\":[],\"preset\":null,\"summary\":" + expected_summary.dump() + "}");

  const nlohmann::json named = describe_patch({}, "Glass \"Pad\"");
  EXPECT_EQ(named["preset"], "Glass \"Pad\"");
  // The name is put between quotes as it is, so quotes inside it are not escaped in the summary.
  EXPECT_TRUE(named["summary"].get<std::string>().starts_with("\"Glass \"Pad\"\": poly 12 voices"));
}

// One line of the summary for a patch, picked by its prefix.
std::string line_starting(const ParamMap& patch, std::string_view prefix) {
  const std::string s = summary_of(patch);
  std::size_t at = 0;
  // The condition allows at == size so that an empty last line is still looked at. For "a\nb" the
  // ends are 1 and 3; at then becomes 4 and the loop stops. The min() turns npos on the last line
  // into the text's size.
  while (at <= s.size()) {
    const std::size_t end = std::min(s.find('\n', at), s.size());
    const std::string_view line(s.data() + at, end - at);
    // The first matching line wins. The view points into the local string s, so the result has to
    // be copied before returning.
    if (line.starts_with(prefix)) return std::string(line);
    at = end + 1;
  }
  // Returned as text instead of failing here, so a case can also expect that a line is absent, as
  // the "filters" case does.
  return "(no line " + std::string(prefix) + ")";
}

TEST(ZarvDescribePatch, SectionLines) {
  struct Case {
    ParamMap patch;
    std::string_view prefix;
    std::string line;
  };
  // These cases show which details are left out. Detune needs more than one unison voice, so 0.9
  // with unison 1 gives the default line. The warp source appears for fm but not for pwm. Filter
  // mix is hidden at 1 but shown at 0.999. Morph is hidden at 0 except on the comb type. The joint
  // filters line needs both filters on. A mode outside the list shows "?".
  const Case cases[] = {
      {{{"mode", 1}, {"voices", 4}}, "mono", "mono, level -6 dB"},
      {{{"mode", 2}, {"glide_ms", 3000}, {"glide_legato", 1}, {"pitch", -12}}, "legato",
       "legato, glide 3 s (legato only), level -6 dB, pitch -12 st"},
      {{{"mode", 7}}, "?", "?, level -6 dB"},
      {{{"osc1_octave", 1}, {"osc1_fine", -12.5}, {"osc1_semi", 7}, {"osc1_pan", -0.25}, {"osc1_phase_rand", 0}},
       "osc1", "osc1: " + table0() + " pos 0, +1 oct, +7 st, -12.5 ct, level 0.7, pan -0.25, fixed phase -> filter1"},
      {{{"osc1_unison", 1}, {"osc1_detune", 0.9}}, "osc1", kDefaultOsc1},
      {{{"osc2_on", 1}, {"osc2_unison", 7}, {"osc2_detune", 0.33333}, {"osc2_warp", 6}, {"osc2_warp_amt", 0.5},
        {"osc2_warp_src", 2}, {"osc2_route", 3}},
       "osc2", "osc2: " + table0() + " pos 0, unison 7 detune 0.333 blend 0.8 width 0.8, warp fm 0.5 from osc3, level 0.7 -> direct"},
      {{{"osc3_on", 1}, {"osc3_warp", 4}, {"osc3_warp_amt", 0.5}}, "osc3",
       "osc3: " + table0() + " pos 0, warp pwm 0.5, level 0.7 -> filter1"},
      {{{"sub_on", 1}, {"sub_octave", -1}, {"sub_level", 0.5}}, "sub", "sub: sine -1 oct, level 0.5 -> direct"},
      {{{"filter1_on", 1}, {"filter1_type", 8}}, "filter1", "filter1: comb 20 kHz res 0.1 morph 0"},
      {{{"filter2_on", 1}, {"filter2_mix", 0.999}, {"filter2_morph", 0.2}, {"filter2_drive", 0.5}, {"filter2_keytrack", -0.5}},
       "filter2", "filter2: lp12 20 kHz res 0.1 drive 0.5 keytrack -0.5 morph 0.2 mix 0.999"},
      {{{"filter1_on", 1}, {"filter1_mix", 1}}, "filter1", "filter1: lp12 20 kHz res 0.1"},
      {{{"filter1_on", 1}, {"filter2_on", 1}, {"routing", 1}}, "filters", "filters: parallel, balance 0.5"},
      {{{"filter2_on", 1}}, "filters", "(no line filters)"},
      {{{"noise_on", 1}, {"noise_type", 2}}, "noise", "noise: brown level 0.3 color 0 -> filter1"},
      {{{"env1_hold_ms", 10}, {"env1_release_ms", 2500}, {"velocity_amp", 0}}, "env1",
       "env1 (amp): A 2 ms D 300 ms S 1 R 2.5 s hold 10 ms, velocity->level 0"},
  };
  for (const Case& c : cases) {
    const std::string got = line_starting(c.patch, c.prefix);
    EXPECT_EQ(got, c.line);
  }
}

// A busy patch: rows through sources and vias, macros, a stepped LFO and five units.
ParamMap busy_patch() {
  // Slots 4, 7 and 8 are left empty so that slot numbers and positions in the mods list drift
  // apart. lfo1_s5 lies beyond the four steps and must not show up, and the missing lfo1_s3 must
  // read as 0.
  return {
      {"mod1_src", 5},  {"mod1_dst", dst_value("osc1_pos")},       {"mod1_amt", 0.25},
      {"mod2_src", 2},  {"mod2_dst", dst_value("filter1_cutoff")}, {"mod2_amt", 0.5},     {"mod2_via", 12},
      {"mod3_src", 15}, {"mod3_dst", dst_value("osc2_pos")},       {"mod3_amt", 0.33333},
      {"mod5_src", 15}, {"mod5_dst", dst_value("filter1_cutoff")}, {"mod5_amt", -0.05},
      {"mod6_src", 9},  {"mod6_dst", dst_value("level_db")},       {"mod6_amt", 0.1},     {"mod6_via", 16},
      {"mod9_src", 9},  {"mod9_dst", dst_value("fine")},           {"mod9_amt", 0.1},     {"mod9_via", 3},
      {"mod10_src", 15}, {"mod10_dst", dst_value("osc1_pos")},     {"mod10_amt", 1},
      {"mod11_src", 0}, {"mod11_dst", dst_value("pitch")},         {"mod11_amt", 1},  // no source: unused
      {"macro1", 0.3},
      {"lfo1_shape", 7}, {"lfo1_steps", 4}, {"lfo1_s1", 1}, {"lfo1_s2", -0.5}, {"lfo1_s4", 0.25}, {"lfo1_s5", 0.9},
      {"fx_reverb_on", 1}, {"fx_reverb_pos", 1}, {"fx_delay_on", 1},
      {"fx_shimmer_on", 1}, {"fx_shimmer_mix", 0.3},
      {"fx_gate_on", 1}, {"fx_gate_rate", 13}, {"fx_gate_pattern", 3}, {"fx_gate_depth", 1},
      {"fx_pump_on", 1}, {"fx_pump_rate", 7}, {"fx_pump_depth", 0.8},
  };
}

TEST(ZarvDescribePatch, ModulationMacrosAndEffects) {
  const nlohmann::json reply = describe_patch(busy_patch(), std::nullopt);
  const std::string s = reply["summary"];
  // env2 and lfo1 are listed because they drive rows, and env3 because it is the via of mod9.
  // macro2 is just a via, so it gets an entry with an empty label. Depths use the destination's
  // unit: 0.5 of the cutoff's 9.966 octaves is +4.98 oct. macro1 reaches "wave" through two
  // oscillators but names it once. Reverb has position 1 and therefore comes before delay.
  EXPECT_EQ(s, "poly 12 voices, level -6 dB\n" + kDefaultOsc1 + "\n" + kDefaultEnv1 + "\n"
               "env2: A 2 ms D 400 ms S 0 R 200 ms\n"
               "env3: A 2 ms D 400 ms S 0 R 200 ms\n"
               "lfo1: steps 2 Hz [1 -0.5 0 0.25]\n"
               "mods: lfo1 -> osc1_pos +0.25; env2 -> filter1_cutoff +4.98 oct via modwheel; "
               "macro1 -> osc2_pos +0.333; macro1 -> filter1_cutoff -0.498 oct; velocity -> level_db +6 dB via macro2; "
               "velocity -> fine +20 ct via env3; macro1 -> osc1_pos +1\n"
               "macros: macro1 = 0.3 (wave + cutoff), macro2 = 0 ()\n"
               "fx: reverb size 0.6 mix 0.2 > delay 350 ms fb 0.35 mix 0.25 > shimmer decay 6 octave mix 0.3 > "
               "gate 1/16 gallop depth 1 > pump 1/4 sidechain depth 0.8");
  // Seven rows are active, 32 - 7 = 25. mod11 has a destination and an amount but no source, so
  // its slot counts as free.
  EXPECT_EQ(reply["free_mod_slots"], 25);
  const nlohmann::json mods = reply["mods"];
  ASSERT_EQ(mods.size(), 7u);
  // A row without a via has no "via" key at all, instead of a null or "none".
  EXPECT_EQ(mods[0].dump(), R"({"amount":0.25,"from":"lfo1","slot":1,"to":"osc1_pos"})");
  EXPECT_EQ(mods[1].dump(), R"({"amount":0.5,"from":"env2","slot":2,"to":"filter1_cutoff","via":"modwheel"})");
  // The record holds the rounded number, not the 0.33333 from the patch.
  EXPECT_EQ(mods[2]["amount"], 0.333);
  EXPECT_EQ(mods[3]["amount"], -0.05);
  // Inactive slots are skipped, so the fourth record belongs to slot 5. Readers must use the slot
  // field and not the position.
  EXPECT_EQ(mods[3]["slot"], 5);
}

TEST(ZarvDescribePatch, LfoLinesAndStepCounts) {
  // An LFO gets a line when a row uses it, so lfo2 serves here as the via of an active row.
  const ParamMap via_lfo2 = {{"mod1_src", 9}, {"mod1_dst", dst_value("pitch")}, {"mod1_amt", 0.5}, {"mod1_via", 6}};
  struct Case {
    ParamMap extra;
    std::string line;
  };
  // A sync value replaces the rate: 7 shows "1/4" where the other cases show 2 Hz. Retrigger off
  // reads as "free". Step counts are clamped, so 1 shows two steps and 40 shows sixteen, the last
  // of them from lfo2_s16.
  const Case cases[] = {
      {{{"lfo2_sync", 7}, {"lfo2_retrig", 0}, {"lfo2_poly", 1}, {"lfo2_fade_ms", 500}},
       "lfo2: sine 1/4 free per-voice fade-in 500 ms"},
      {{{"lfo2_shape", 7}, {"lfo2_steps", 2}, {"lfo2_s1", 0.12345}, {"lfo2_s2", -1}}, "lfo2: steps 2 Hz [0.123 -1]"},
      // Counts outside 2..16 read no step that is not there.
      {{{"lfo2_shape", 7}, {"lfo2_steps", 1}}, "lfo2: steps 2 Hz [0 0]"},
      {{{"lfo2_shape", 7}, {"lfo2_steps", 40}, {"lfo2_s16", 0.5}},
       "lfo2: steps 2 Hz [0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0.5]"},
  };
  for (const Case& c : cases) {
    ParamMap patch = via_lfo2;
    // insert() keeps keys that are already there. The extra maps hold lfo2 names alone, so none of
    // them collides with the mod1 row.
    patch.insert(c.extra.begin(), c.extra.end());
    EXPECT_EQ(line_starting(patch, "lfo2"), c.line);
  }
  // The unset step lfo3_s2 still takes its place in the list as "0".
  EXPECT_EQ(lfo_step_texts({{"lfo3_s1", 0.5}, {"lfo3_s3", -0.25}}, 3, 3),
            (std::vector<std::string>{"0.5", "0", "-0.25"}));
}

TEST(ZarvDescribePatch, ThirtyTwoRowsLeaveNoFreeSlot) {
  ParamMap patch;
  for (int n = 1; n <= 32; ++n) {
    const std::string slot = "mod" + std::to_string(n);
    patch[slot + "_src"] = 5;
    // The loop number doubles as the destination. 1 to 32 all lie within the valid 1 to 142, so
    // each row is active.
    patch[slot + "_dst"] = n;
    patch[slot + "_amt"] = 0.1;
  }
  const nlohmann::json reply = describe_patch(patch, std::nullopt);
  EXPECT_EQ(reply["free_mod_slots"], 0);
  EXPECT_EQ(reply["mods"].size(), 32u);
  // With no gaps, position 31 is slot 32: slots count from 1 and the list from 0.
  EXPECT_EQ(reply["mods"][31]["slot"], 32);
}

TEST(ZarvDescribePatch, UnitTextsOfTheOtherUnits) {
  const std::pair<ParamMap, std::string_view> cases[] = {
      {{{"fx_comp_mode", 1}}, "multiband comp amount 0.5 mix 1"},
      {{{"fx_delay_sync", 10}, {"fx_delay_ping_pong", 1}}, "delay 1/8 fb 0.35 ping-pong mix 0.25"},
  };
  // Positions in FX_UNITS, which are also the unit numbers the chain order uses.
  const std::size_t comp = 6, delay = 7;
  // The line is built without looking at the unit's on switch, which these maps leave out.
  // Multiband mode replaces the threshold and ratio that the default comp line shows, and the
  // delay's sync replaces its time in ms.
  EXPECT_EQ(fx_summary_line(cases[0].first, comp), cases[0].second);
  EXPECT_EQ(fx_summary_line(cases[1].first, delay), cases[1].second);
  EXPECT_EQ(fx_summary_line({}, comp), "comp -18 dB 3:1");
  // Default settings of the units after reverb.
  const std::pair<std::size_t, std::string_view> defaults[] = {
      {9, "shimmer decay 6 octave mix 0.3"},
      {10, "dimension amount 0.6 rate 0.35 Hz mix 0.6"},
      {11, "shifter shift 20 Hz fb 0 mix 0.5"},
      {12, "resonator fifths tune 0 st decay 0.5 mix 0.4"},
      {13, "gate 1/16 gallop depth 1"},
      {14, "tape stop 0"},
      {15, "wah bp up 350 Hz range 2.5 mix 1"},
      {16, "pump 1/4 sidechain depth 0.8"},
  };
  // The empty map makes each unit print its defaults, so a changed default in the row table shows
  // up here.
  for (const auto& [unit, text] : defaults) EXPECT_EQ(fx_summary_line({}, unit), text) << FX_UNITS[unit];
}

}  // namespace patch_description_test
}  // namespace brovane::zarv
