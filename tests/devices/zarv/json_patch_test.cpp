// JSON patch edits: the base, values by name, modulation rows and the effect order, with
// their exact messages; the slot rules of one modulation row.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/devices/zarv/library/json_patch.hpp"
#include "row_lookup.hpp"

namespace brovane::zarv {
namespace json_patch_test {

using nlohmann::ordered_json;

// The three presets make each lookup tell something apart: "Bass" fits two of them and must give
// the first, "two saws" appears in Reese's description but not its name, and no preset is a lead,
// so a valid category can also come up empty.
FactoryBank fixture_bank() {
  FactoryBank bank;
  bank.presets = {
      {"Warm Pad", "pad", "Soft pad", {"warm"}, {{"level_db", -3}, {"osc1_level", 0.5}}},
      {"Deep Bass", "bass", "Round low end", {"deep"}, {{"level_db", -1}, {"mode", 1}}},
      {"Reese", "bass", "Two saws", {"detuned"}, {{"voices", 2}}},
  };
  return bank;
}

// Slot 3 holds lfo1 to osc1_pos.
const ParamMap kStart = {{"glide_ms", 40}, {"mod3_src", 5}, {"mod3_dst", 1}, {"mod3_amt", 0.5}};

// Order counts here, because the test compares the message from its start up to the end of this
// text. A category moved or dropped fails; one appended after synthwave would still pass.
constexpr const char* kCategories =
    "bass, lead, supersaw, pluck, keys, pad, strings, brass, bell, arp, fx, drums, vocal, texture, huge, funk, "
    "house, electro, dubstep, dnb, drone, edm, synthwave";
// This is also the order in which units left out of fx_order follow the named ones. A unit that
// keeps its place in the list gets no entry in the expected maps: with comp first, dist to eq
// shift to 2 to 7, while delay stays eighth and is absent.
constexpr const char* kUnits =
    "dist, filter, chorus, phaser, flanger, eq, comp, delay, reverb, shimmer, dimension, shifter, resonator, gate, "
    "tape, wah, pump";

// The map is taken by value, so kStart stays as it is. Removals run after changes, so a key given
// in both ends up absent, and removing a key that is not there does nothing.
ParamMap with(ParamMap m, const ParamMap& changes, std::initializer_list<const char*> removed = {}) {
  for (const auto& [k, v] : changes) m[k] = v;
  for (const char* k : removed) m.erase(k);
  return m;
}

// Failed edits are checked as closely as good ones. A params object is all or nothing: a valid
// mode beside a bad level_db leaves the map untouched. Mods are applied row by row, so a bad
// second row keeps the first.
TEST(JsonPatch, EditsAndMessages) {
  const FactoryBank bank = fixture_bank();
  // Slot 3 already has lfo1 as its source but a different destination, so this route is a new row
  // and takes slot 1, the lowest free one.
  const ParamMap lfo1_cutoff = with(kStart, {{"mod1_src", 5}, {"mod1_dst", dst_value("filter1_cutoff")}, {"mod1_amt", 0.3}});
  struct Case {
    std::string args;
    // The whole map expected after the call, also when the call fails.
    ParamMap want;
    std::string answer;  // the base preset's name, "" for none, or "! message"
  };
  // Numbers out of range are clamped (level_db 1e308 becomes 24, an amount of 2 becomes 1), but
  // "nan" is refused. False for glide_ms drops the key instead of storing 0. A unit repeated in
  // fx_order under another name counts once, at its first place.
  const std::vector<Case> cases = {
      {R"({"init": true})", {}, ""},
      {R"({"init": false})", kStart, ""},
      {R"({"init": 1})", kStart, ""},
      {R"([{"init": true}])", kStart, ""},
      {R"({"preset": "warm pad", "init": true})", bank.presets[0].params, "Warm Pad"},
      {R"({"preset": "nothing like it", "init": true, "params": {"mode": 1}})", kStart,
       "! no preset named 'nothing like it'. synth_presets lists them by category"},
      {R"({"category": "Bass"})", bank.presets[1].params, "Deep Bass"},
      {R"({"category": "Bass", "preset": "two saws"})", bank.presets[2].params, "Reese"},
      {R"({"category": "trance", "init": true})", kStart, std::string("! unknown category 'trance'. Categories: ") + kCategories},
      {R"({"category": 5})", kStart, ""},
      {R"({"category": "lead"})", kStart, ""},
      {R"({"params": {"osc1_table": "Square PWM", "mode": true, "glide_ms": false}})",
       with(kStart, {{"osc1_table", 2}, {"mode", 1}}, {"glide_ms"}), ""},
      {R"({"params": {"voices": "4", "level_db": 1e308}})", with(kStart, {{"voices", 4}, {"level_db", 24}}), ""},
      {R"({"params": {"voices": [4]}})", kStart, "! voices must be a number or a name"},
      {R"({"params": {"volume": "loud"}})", kStart, "! Zarv has no parameter 'volume'"},
      {R"({"params": {"volume": 1}})", kStart,
       "! Zarv has no parameter 'volume'. Sections: osc1-3_*, sub_*, noise_*, filter1-2_*, env1-4_*, lfo1-4_*, "
       "mod1-32_*, macro1-4, fx_<unit>_* (fx_params all=true lists everything)"},
      {R"({"params": {"cutof": 1}})", kStart, "! Zarv has no parameter 'cutof'. Close: filter1_cutoff, filter2_cutoff"},
      {R"({"params": {"level_db": "nan"}})", kStart, "! level_db must be a finite number"},
      {R"({"params": {"mode": "mono", "level_db": "x"}})", kStart, "! level_db needs a number"},
      {R"({"params": null})", kStart, ""},
      {R"({"params": "x"})", kStart, "! 'params' must be an object of parameter name to number or name"},
      {R"({"mods": [{"source": "LFO 1", "dst": "cutoff", "depth": 0.3}]})", lfo1_cutoff, ""},
      {R"({"mods": [{"from": "lfo1", "to": "cutoff", "amount": 2, "via": "modwheel"}]})",
       with(lfo1_cutoff, {{"mod1_amt", 1}, {"mod1_via", 12}}), ""},
      {R"({"mods": [{"from": "lfo1", "to": "filter1_cutoff", "amount": 0}]})", kStart, ""},
      {R"({"mods": [{"from": "lfo1", "to": "osc1_pos", "amount": 0}]})", with(kStart, {}, {"mod3_src", "mod3_dst", "mod3_amt"}), ""},
      {R"({"mods_replace": true, "mods": []})", with(kStart, {}, {"mod3_src", "mod3_dst", "mod3_amt"}), ""},
      {R"({"mods": [{"from": 5, "source": "lfo1", "to": "cutoff", "amount": 0.3}]})", kStart,
       "! each mod needs \"from\" (a source such as lfo1, env2, velocity, macro1)"},
      {R"({"mods": [7]})", kStart, "! each mod needs \"from\" (a source such as lfo1, env2, velocity, macro1)"},
      {R"({"mods": [{"from": "none", "to": "cutoff", "amount": 0.3}]})", kStart,
       "! a modulation needs a source and a destination"},
      {R"({"mods": [{"from": "lfo1", "amount": 0.3}]})", kStart,
       "! each mod needs \"to\" (a parameter name such as filter1_cutoff)"},
      {R"({"mods": [{"from": "lfo1", "to": "cutoff", "amount": "0.5"}]})", kStart,
       "! each mod needs a numeric \"amount\" (-1 to 1; 0 removes it)"},
      {R"({"mods": [{"from": "lfo1", "to": "cutoff", "amount": 0.3}, {"from": "lfo1", "to": "x", "amount": 1}]})",
       lfo1_cutoff, "! 'x' is not a choice for mod1_dst. "},
      {R"({"mods": {"from": "lfo1"}})", kStart, "! 'mods' must be an array of { from, to, amount, via? }"},
      {R"({"fx_order": ["Reverb", "fx_delay"]})",
       with(kStart, {{"fx_reverb_pos", 1}, {"fx_delay_pos", 2}, {"fx_dist_pos", 3}, {"fx_filter_pos", 4},
                     {"fx_chorus_pos", 5}, {"fx_phaser_pos", 6}, {"fx_flanger_pos", 7}, {"fx_eq_pos", 8},
                     {"fx_comp_pos", 9}}),
       ""},
      {R"({"fx_order": ["compressor", "FX_FX_distortion", "comp"]})",
       with(kStart, {{"fx_comp_pos", 1}, {"fx_dist_pos", 2}, {"fx_filter_pos", 3}, {"fx_chorus_pos", 4},
                     {"fx_phaser_pos", 5}, {"fx_flanger_pos", 6}, {"fx_eq_pos", 7}}),
       ""},
      {R"({"fx_order": ["verb"]})", kStart, std::string("! unknown effects unit 'verb'. Units: ") + kUnits},
      {R"({"fx_order": "reverb"})", kStart, "! 'fx_order' must be an array of unit names"},
      {R"({"fx_order": [3]})", kStart, "! fx_order takes unit names"},
  };
  for (const Case& c : cases) {
    // A fresh copy for each case, so an edit cannot leak into the next one.
    ParamMap map = kStart;
    const auto base = read_json_patch(bank, map, ordered_json::parse(c.args));
    // Folds three outcomes into one string: a failure, a base preset, and success with a null
    // base, which happens when no preset was picked.
    const std::string got = !base ? "! " + base.message() : base.value() ? base.value()->name : "";
    // Comparing just the expected length lets a row give the stable start of a message whose tail
    // lists many choices.
    EXPECT_EQ(got.substr(0, c.answer.size()), c.answer) << c.args;
    // An empty answer is a prefix of anything, so without this check an unexpected preset or error
    // would pass.
    EXPECT_EQ(got.empty(), c.answer.empty()) << c.args << ": " << got;
    EXPECT_EQ(map, c.want) << c.args;
  }
}

TEST(JsonPatch, BankThatDidNotLoadSaysSo) {
  FactoryBank bank;
  bank.message = "presets.txt line 3: bad level";
  // Both ways into the bank, by name and by category, must report the load failure and not a
  // failed search.
  for (const char* args : {R"({"preset": "Warm Pad"})", R"({"category": "pad"})"}) {
    ParamMap map = kStart;
    const auto base = read_json_patch(bank, map, ordered_json::parse(args));
    ASSERT_FALSE(base.ok()) << args;
    EXPECT_EQ(base.message(), "the factory presets did not load: presets.txt line 3: bad level");
    EXPECT_EQ(map, kStart);
  }
  // Starting from init needs no preset, so it works with a failed bank and still clears the map.
  ParamMap map = kStart;
  EXPECT_TRUE(read_json_patch(bank, map, ordered_json::parse(R"({"init": true})")).ok());
  EXPECT_TRUE(map.empty());
}

// One map runs through the whole test, so each step depends on the slots left by the steps before
// it.
TEST(ModRow, SlotsAreFoundChangedRemovedAndRunOut) {
  ParamMap m;
  // Gives the slot as text, counted from 1, or the error message, so both outcomes can be compared
  // as strings.
  auto place = [&](std::string_view dst, double amount) {
    const auto r = check_mod_row(m, "lfo1", dst, amount, std::nullopt);
    return r.ok() ? std::to_string(r.value()) : r.message();
  };
  EXPECT_EQ(place("cutoff", 0.3), "1");
  // Both names mean the same destination, so the row in slot 1 is changed and no second slot is
  // taken.
  EXPECT_EQ(place("filter1_cutoff", 0.5), "1");
  EXPECT_DOUBLE_EQ(m.at("mod1_amt"), 0.5);
  EXPECT_EQ(place("cutoff", 0), "1");
  EXPECT_TRUE(m.empty());
  // Removing a route that does not exist succeeds and answers slot 0.
  EXPECT_EQ(place("cutoff", 0), "0");
  EXPECT_EQ(check_mod_row(m, "lfo1", "cutoff", NAN, std::nullopt).message(), "amount must be a number between -1 and 1");

  // A slot with leftover values but no amount counts as free, and is cleared before use.
  m = {{"mod1_src", 7}, {"mod1_via", 3}};
  // The amount is clamped to -1, and the old via must not carry over into the new row.
  EXPECT_EQ(place("cutoff", -4), "1");
  EXPECT_EQ(m, (ParamMap{{"mod1_src", 5}, {"mod1_dst", dst_value("filter1_cutoff")}, {"mod1_amt", -1}}));

  const auto dsts = mod_destinations();
  // Slot 1 holds the cutoff row, so destinations 1 to 31 fill slots 2 to 32, and destination k
  // sits in slot k + 1.
  for (std::size_t k = 1; k < kModSlotCount; ++k) EXPECT_EQ(place(param_rows()[dsts[k]].id, 0.1), std::to_string(k + 1));
  EXPECT_EQ(place(param_rows()[dsts[40]].id, 0.1),
            "all 32 modulation slots are in use; remove one by setting its amount to 0");
  // A full table still accepts changes to existing rows. Removing destination 5 frees slot 6,
  // which the refused route then gets.
  EXPECT_EQ(place("cutoff", 0.2), "1");
  EXPECT_EQ(place(param_rows()[dsts[5]].id, 0), "6");
  EXPECT_EQ(place(param_rows()[dsts[40]].id, 0.1), "6");

  const std::size_t active[] = {0, 1, 3};
  // These slots count from 0, unlike the answers above. A slot passed in is returned even though
  // it is active, so a row being edited keeps its place.
  EXPECT_EQ(first_free_mod_slot(std::nullopt, active), 2u);
  EXPECT_EQ(first_free_mod_slot(1, active), 1u);
}

}  // namespace json_patch_test
}  // namespace brovane::zarv
