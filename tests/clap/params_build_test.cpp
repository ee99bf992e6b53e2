// Building parameter lists: ids, names, modules, kinds, choice names and the table
// faults, on small fixture specs.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "clap-plugins/params.hpp"

namespace brovane {
namespace {

// Only the id varies between these rows. The builder quotes it in its fault texts, and together
// with the kind it decides whether a sidechain switch is added.
PluginRow effect_row(std::string_view id) { return PluginRow{id, "Test", {}, "Fx", PluginKind::AudioEffect}; }

// Unwraps a list that is expected to build. ADD_FAILURE doesn't leave the function, so on a fault
// the message is logged first and std::get then throws, which ends the test.
ClapParamList build_ok(const PluginRow& row, const BuiltinSpec& spec) {
  auto built = try_build_param_list(row, spec);
  if (auto* fault = std::get_if<std::string>(&built)) ADD_FAILURE() << *fault;
  return std::get<ClapParamList>(std::move(built));
}

TEST(ParamClapId, Fnv1aWithTheTopBitCleared) {
  struct Case {
    std::string_view id;
    std::uint32_t clap_id;
  };
  // An empty id leaves the FNV offset basis 0x811c9dc5, which becomes 0x011c9dc5 once the top bit
  // is cleared. In the same way 0xe40c292c becomes 0x640c292c. With that bit clear, no id can
  // equal CLAP_INVALID_ID, whose bits are all set.
  const Case cases[] = {
      {"threshold_db", 1483401699u},
      {"sc_external", 9333635u},
      {"", 0x011c9dc5u},
      {"a", 0xe40c292cu & 0x7fffffffu},  // FNV-1a("a") = 0xe40c292c
      {"gain_288904", 812871826u},
      {"gain_658220", 812871826u},  // a known collision
  };
  for (const Case& c : cases) EXPECT_EQ(param_clap_id(c.id), c.clap_id) << c.id;
  // Non-ASCII ids hash their UTF-8 bytes.
  EXPECT_NE(param_clap_id("g\xc3\xa4in"), param_clap_id("gain"));
  for (std::string_view id : {"threshold_db", "x", "osc1_table"}) {
    EXPECT_EQ(param_clap_id(id) & 0x80000000u, 0u);
  }
}

TEST(ParamNames, WordsTitledAndUnitWordDropped) {
  struct Case {
    std::string_view id, name;
  };
  // Words are split at underscores, titled and joined with spaces, and a unit word at the end is
  // dropped. For "key_hpf_hz" the words are key, hpf and hz: hz goes, key becomes Key and hpf is
  // written whole in capitals, giving "Key HPF". In "a__b" the middle word is empty, hence the two
  // spaces.
  const Case cases[] = {
      {"threshold_db", "Threshold"},
      {"key_hpf_hz", "Key HPF"},
      {"key_listen", "Key Listen"},
      {"osc1_table", "OSC1 Table"},
      {"fx_comp_threshold_db", "FX Comp Threshold"},
      {"attack_us", "Attack Us"},  // not a dropped unit word
      {"decay_s", "Decay"},
      {"mix_pct", "Mix"},
      {"detune_st", "Detune"},
      {"db", "Db"},      // a single word is never dropped
      {"s", "S"},
      {"lfo2_rate_hz", "LFO2 Rate"},
      {"eq_adsr_env4", "EQ ADSR ENV4"},
      {"sc_gain_db", "SC Gain"},
      {"bpm_sync", "BPM Sync"},
      {"a__b", "A  B"},  // empty words are kept
      {"_x", " X"},
      {"gain_", "Gain "},
      {"\xc3\x9f" "en_level", "SSen Level"},  // full upper-case mapping of the first character
      {"\xc3\xa9lan", "\xc3\x89lan"},
      {"Already_Up", "Already Up"},
  };
  for (const Case& c : cases) EXPECT_EQ(param_display_name(c.id), c.name) << c.id;
  EXPECT_EQ(title_word(""), "");
  EXPECT_EQ(title_word("lfo"), "LFO");
  EXPECT_EQ(title_word("lfo5"), "Lfo5");  // only the listed words are upper-cased whole
  EXPECT_EQ(title_word("oscillator"), "Oscillator");
  // A leading digit has no upper case, and the letter after it isn't raised instead.
  EXPECT_EQ(title_word("3band"), "3band");
}

TEST(ParamModules, FromTheFirstWord) {
  struct Case {
    std::string_view id, module;
  };
  // The module is the text before the first underscore, or the whole id if there is none. When
  // that word is exactly "fx", the second word follows after a slash, so "fx_" gives "fx/" with an
  // empty second part. "fxa" is another word and gets no slash.
  const Case cases[] = {
      {"osc1_table", "osc1"},     {"b12_gain", "b12"},
      {"lfo3_rate", "lfo3"},      {"output_db", "output"},
      {"mix", "mix"},             {"_hidden", ""},
      {"fx_comp_threshold_db", "fx/comp"},
      {"fx_reverb_size", "fx/reverb"},
      {"fx_delay", "fx/delay"},
      {"fx_", "fx/"},
      {"fxa_gain", "fxa"},        {"ab_gain", "ab"},
  };
  for (const Case& c : cases) EXPECT_EQ(param_module(c.id), c.module) << c.id;
}

TEST(ChoiceNamesFromHelp, NumberedPiecesInOrder) {
  using Names = std::optional<std::vector<std::string>>;
  struct Case {
    std::string_view help;
    double min, max;
    Names names;
  };
  // Pieces are taken when their number is the next one due. In "0 a, 2 c, 1 b" the reader takes a,
  // skips 2 because 1 is due, then takes b: two names for the two values 0 and 1. A remark in
  // brackets isn't part of a name, so "1 (nothing)" leaves an empty one. The count must fit the
  // range exactly, otherwise there are no names at all.
  const Case cases[] = {
      {"0 bell, 1 low shelf, 2 high shelf, 3 low cut, 4 high cut, 5 notch, 6 band-pass, 7 tilt", 0, 7,
       Names{{"bell", "low shelf", "high shelf", "low cut", "high cut", "notch", "band-pass", "tilt"}}},
      {"0 = 2x, 1 = 4x (cleaner top end on hard modes, more CPU)", 0, 1, Names{{"2x", "4x"}}},
      {"number of heads: 0 single, 1 ping-pong, 2 triple", 0, 2, std::nullopt},  // words first
      {"0: off; 1: soft; 2: hard", 0, 2, Names{{"off", "soft", "hard"}}},
      {"0=a,1=b", 0, 1, Names{{"a", "b"}}},
      {"mode 0 a, 1 b", 0, 1, std::nullopt},        // the first piece has no leading number
      {"0 a, 2 c, 1 b", 0, 1, Names{{"a", "b"}}},   // out-of-order piece skipped
      {"0 a, 1 b", 0, 2, std::nullopt},             // too few names for the range
      {"0 a, 1 b, 2 c", 0, 1, std::nullopt},        // too many
      {"0 a, 1 (nothing), 2 c", 0, 2, std::nullopt},  // an empty name drops them all
      {"0 a, 1 b", 1, 2, std::nullopt},             // range must start at 0
      {"0 a", 0, 0, std::nullopt},                  // at least two values
      {"0 a, 1 b", 0.4, 1.4, Names{{"a", "b"}}},    // rounded range
      {"", 0, 1, std::nullopt},
      {"00 a, 01 b", 0, 1, Names{{"a", "b"}}},
      {"0 a, 99999999999999999999 z, 1 b", 0, 1, Names{{"a", "b"}}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(choice_names_from_help(c.help, c.min, c.max), c.names) << c.help;
  }
  // 64 is the largest range read from a help text.
  std::string help64, help65;
  // Builds "0 n0, 1 n1, ..." twice. help64 ends at 64 and so holds 65 names; help65 goes one
  // further and must be refused although its names are complete.
  for (int i = 0; i <= 65; ++i) {
    std::string piece = (i ? ", " : "") + std::to_string(i) + " n" + std::to_string(i);
    if (i <= 64) help64 += piece;
    help65 += piece;
  }
  // An assertion, because the next line reads the optional without checking it.
  ASSERT_TRUE(choice_names_from_help(help64, 0, 64).has_value());
  EXPECT_EQ(choice_names_from_help(help64, 0, 64)->size(), 65u);
  EXPECT_FALSE(choice_names_from_help(help65, 0, 65).has_value());
}

// The columns are id, unit, help, minimum, maximum and default. The unit decides the kind here:
// bool gives a switch, enum a choice, the counting units a stepped parameter, and the rest stay
// continuous.
constexpr ParamSpec kKinds[] = {
    {"level", "", "", 0, 1, 0.5},
    {"octave", "oct", "", -2, 2, 0},
    {"band", "band", "", 0, 7, 0},
    {"slot", "slot", "", 0, 3, 0},
    {"steps", "steps", "", 1, 16, 4},
    {"notes", "notes", "", 1, 8, 1},
    {"voices", "voices", "", 1, 16, 8},
    {"pitch_st", "st", "", -12, 12, 0},  // Continuous outside glorn
    {"enabled", "bool", "", 0, 1, 0},
    {"shape", "enum", "0 sine, 1 low shelf, 2 saw", 0, 2, 0},
    {"mode", "enum", "modes are listed elsewhere", 0, 3, 1},
    {"late", "dB", "", -6, 6, 9},  // default above the range is clamped
};
// The spec only refers to the rows in kKinds, so the array has to live as long as the spec.
constexpr BuiltinSpec kKindsSpec{"kinds", "Kinds", "", kKinds, false};

TEST(BuildParamList, KindsChoicesDefaultsAndIndices) {
  const ClapParamList list = build_ok(effect_row("kinds"), kKindsSpec);
  ASSERT_EQ(list.params.size(), std::size(kKinds));
  // Listed in the order of kKinds; a row inserted there needs its kind inserted at the same place
  // here.
  const ParamKind expected[] = {ParamKind::Continuous, ParamKind::Stepped, ParamKind::Stepped,
                                ParamKind::Stepped,    ParamKind::Stepped, ParamKind::Stepped,
                                ParamKind::Stepped,    ParamKind::Continuous, ParamKind::Switch,
                                ParamKind::Choice,     ParamKind::Choice,  ParamKind::Continuous};
  for (std::size_t i = 0; i < list.params.size(); ++i) {
    const ClapParam& p = list.params[i];
    SCOPED_TRACE(std::string(p.id));
    EXPECT_EQ(p.kind, expected[i]);
    // Positions in the list and in the engine's table agree because this fixture gets no host-only
    // parameter.
    EXPECT_EQ(p.engine_index, i);
    EXPECT_EQ(p.clap_id, param_clap_id(p.id));
    EXPECT_EQ(list.index_of_clap_id(p.clap_id), i);
    EXPECT_EQ(list.index_of_id(p.id), i);
    EXPECT_TRUE(p.module.empty());  // few parameters: no modules
    EXPECT_FALSE(p.needs_full_map);
  }
  // Positions 9, 10 and 11 are shape, mode and late. Mode's help has no numbered pieces, so it has
  // no names, and late's default of 9 is brought down to its maximum of 6.
  EXPECT_EQ(list.params[9].choices, (std::vector<std::string>{"sine", "low shelf", "saw"}));
  EXPECT_FALSE(list.params[10].choices.has_value());  // a choice without names stays a choice
  EXPECT_EQ(list.params[11].default_value, 6.0);
  EXPECT_EQ(list.plugin_id, "kinds");
  EXPECT_FALSE(list.snaps_steps);
  // An unknown id gives an empty optional, never a position that could be mistaken for a real
  // parameter.
  EXPECT_FALSE(list.index_of_clap_id(param_clap_id("absent")).has_value());
  EXPECT_FALSE(list.index_of_id("absent").has_value());
}

TEST(BuildParamList, ExternalSidechainOnlyForSidechainEffectsButTheVocoder) {
  constexpr ParamSpec one[] = {{"mix", "", "", 0, 1, 1}};
  struct Case {
    std::string_view id;
    PluginKind kind;
    bool has_external;
  };
  // Both id and kind count: the gate gets the switch as an effect but not as an instrument. The
  // limiter is an effect without one.
  const Case cases[] = {
      {"compressor", PluginKind::AudioEffect, true}, {"gate", PluginKind::AudioEffect, true},
      {"pump", PluginKind::AudioEffect, true},       {"buscomp", PluginKind::AudioEffect, true},
      {"multiband", PluginKind::AudioEffect, true},  {"vocoder", PluginKind::AudioEffect, false},
      {"limiter", PluginKind::AudioEffect, false},   {"gate", PluginKind::Instrument, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.id));
    const BuiltinSpec spec{c.id, "X", "", one, false};
    const ClapParamList list = build_ok(PluginRow{c.id, "Test", {}, "Fx", c.kind}, spec);
    // The spec has one row, so a second entry can only be the added switch.
    ASSERT_EQ(list.params.size(), c.has_external ? 2u : 1u);
    if (!c.has_external) continue;
    // The switch goes at the end, so the engine's parameters keep their positions.
    const ClapParam& sc = list.params.back();
    EXPECT_EQ(sc.id, "sc_external");
    EXPECT_EQ(sc.name, "External Sidechain");
    // The engine has no such parameter, so there is no index. Code that passes values on to the
    // engine has to check for this first.
    EXPECT_FALSE(sc.engine_index.has_value());
    EXPECT_EQ(sc.kind, ParamKind::Switch);
    EXPECT_EQ(sc.unit, "bool");
    EXPECT_EQ(sc.clap_id, 9333635u);
    EXPECT_EQ(sc.min, 0.0);
    EXPECT_EQ(sc.max, 1.0);
    EXPECT_EQ(sc.default_value, 0.0);
    EXPECT_EQ(list.index_of_clap_id(9333635u), 1u);
  }
}

TEST(BuildParamList, ModulesOnlyAboveFortyParameters) {
  std::vector<std::string> ids;
  // 41 rows are one more than the largest list without modules.
  for (int i = 0; i < 41; ++i) ids.push_back("b" + std::to_string(i) + "_gain_db");
  std::vector<ParamSpec> rows;
  // Runs only after ids is complete. The rows refer to the text held in ids, and a growing vector
  // would move its strings and leave them dangling.
  for (const std::string& id : ids) rows.push_back({id, "dB", "", -12, 12, 0});
  const BuiltinSpec big{"big", "Big", "", rows, false};
  const ClapParamList with = build_ok(effect_row("big"), big);
  EXPECT_EQ(with.params[0].module, "b0");
  EXPECT_EQ(with.params[40].module, "b40");
  // The unit word is dropped from the name, and the module doesn't shorten it: "b40_gain_db" is
  // still "B40 Gain" inside module b40.
  EXPECT_EQ(with.params[40].name, "B40 Gain");

  // Views the first 40 of the same rows, so the count is all that differs from the list above.
  const BuiltinSpec forty{"forty", "Forty", "", std::span(rows).first(40), false};
  const ClapParamList without = build_ok(effect_row("forty"), forty);
  for (const ClapParam& p : without.params) EXPECT_TRUE(p.module.empty()) << p.id;
}

TEST(BuildParamList, TableFaultsAreReportedWithTheirMessages) {
  // Both ids hash to 812871826, as ParamClapId shows. A host knows a parameter only by that
  // number, so the list can't be built with both.
  constexpr ParamSpec colliding[] = {{"gain_288904", "dB", "", 0, 1, 0}, {"gain_658220", "dB", "", 0, 1, 0}};
  const auto collision = try_build_param_list(effect_row("clash"), BuiltinSpec{"clash", "C", "", colliding, false});
  ASSERT_TRUE(std::holds_alternative<std::string>(collision));
  // The message starts with the plug-in's id and names the later of the two parameters.
  EXPECT_EQ(std::get<std::string>(collision), "clash: parameter id collision on 'gain_658220'");

  // The same id twice gives the same hash, so it ends in the same message as two different ids
  // that collide.
  constexpr ParamSpec duplicate[] = {{"mix", "", "", 0, 1, 0}, {"mix", "", "", 0, 1, 0}};
  const auto dup = try_build_param_list(effect_row("dup"), BuiltinSpec{"dup", "D", "", duplicate, false});
  ASSERT_TRUE(std::holds_alternative<std::string>(dup));
  EXPECT_EQ(std::get<std::string>(dup), "dup: parameter id collision on 'mix'");

  // A device row named like the host-only switch collides with it.
  constexpr ParamSpec shadow[] = {{"sc_external", "bool", "", 0, 1, 0}};
  // The row must be a sidechain effect such as the gate; otherwise no switch is added and there is
  // nothing to collide with.
  const auto sc = try_build_param_list(effect_row("gate"), BuiltinSpec{"gate", "G", "", shadow, false});
  ASSERT_TRUE(std::holds_alternative<std::string>(sc));
  EXPECT_EQ(std::get<std::string>(sc), "gate: parameter id collision on 'sc_external'");

  constexpr ParamSpec inverted[] = {{"mix", "", "", 1, 0, 0}};
  const auto inv = try_build_param_list(effect_row("inv"), BuiltinSpec{"inv", "I", "", inverted, false});
  ASSERT_TRUE(std::holds_alternative<std::string>(inv));
  // Minimum 1 lies above maximum 0. Only the quoted id is checked, so the rest of the wording may
  // change.
  EXPECT_NE(std::get<std::string>(inv).find("'mix'"), std::string::npos);
}

}  // namespace
}  // namespace brovane
