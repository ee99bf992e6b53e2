// Zarv's values as text: display texts, modulation depths, labels, choice and value parsing
// and applying named values to a patch map.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "engine/devices/zarv/library/param_text.hpp"
#include "engine/devices/zarv/zarv_params.hpp"
#include "tests/devices/zarv/row_lookup.hpp"

namespace brovane::zarv {
namespace param_text_test {

// Gives the error text of a parse result, or the fixed text "(number)" when it holds a value.
// std::get<std::string> would throw on a number, so this lets a message comparison fail with
// readable output and lets the ASSERT lines below print the result in either state.
std::string message_of(const ParsedNumber& p) {
  return std::holds_alternative<std::string>(p) ? std::get<std::string>(p) : "(number)";
}

// Pins the text made from a row and a raw value. The row's unit decides the form, so the same
// number can read as Hz, ms, a choice name or on/off.
TEST(ZarvValueText, EachUnitHasItsForm) {
  struct Case {
    std::string_view name;
    double value;
    std::string_view text;
  };
  // The edges are the point here. 1000 ms already reads as "1 s", while 999.4 Hz stays in Hz and
  // -1500 Hz is not turned into kHz. Choice rows round first: 2.4 is choice 2, "legato". A value
  // below the list takes the first name, so -1 is "poly", but one past the end gives "?". A switch
  // is on above 0.5, so 0.5 itself is "off", whereas 11.5 voices rounds up to 12.
  const Case cases[] = {
      {"filter1_cutoff", 20000, "20 kHz"},  {"filter1_cutoff", 999.4, "999 Hz"},
      {"filter1_cutoff", 1234.5, "1.23 kHz"}, {"filter1_cutoff", 440, "440 Hz"},
      {"fx_shifter_hz", -1500, "-1500 Hz"}, {"env1_release_ms", 2500, "2.5 s"},
      {"glide_ms", 350, "350 ms"},          {"glide_ms", 12.25, "12.3 ms"},
      {"fx_comp_ratio", 3, "3"},            {"osc1_table", 200, "?"},
      {"lfo1_sync", 7, "1/4"},              {"osc1_unison", 7.4, "7"},
      {"voices", 11.5, "12"},               {"mode", -1, "poly"},
      {"mode", 2.4, "legato"},              {"mode", 3, "?"},
      {"soft_clip", 0.6, "on"},             {"soft_clip", 0.5, "off"},
      {"fine", -7.5, "-7.5 ct"},            {"level_db", -6, "-6 dB"},
      {"pitch", 12, "12 st"},               {"velocity_amp", 0.7, "0.7"},
      {"velocity_amp", 0.12345, "0.123"},   {"velocity_amp", -0.0001, "-0"},
      {"fx_delay_time_ms", 1000, "1 s"},    {"mono_below", 123.456, "123 Hz"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_param_value(row_named(c.name), c.value), c.text) << c.name << " " << c.value;
}

TEST(ZarvValueText, DisplayRoundingIsShortestWithoutExponent) {
  // Three significant digits are kept for fractions, but whole digits are never cut: 1234.5 gives
  // "1235", not "1230". Ties go away from zero, and 1234.5, 15.25 and 2.125 are exact in binary,
  // so they are real ties; rounding half to even would give 1234 and 15.2. A tiny negative value
  // keeps its sign as "-0", and 1e20 is written out in full.
  const std::pair<double, std::string_view> cases[] = {
      {12, "12"},        {0.25, "0.25"},  {1234.5, "1235"}, {-1234.5, "-1235"}, {15.25, "15.3"},
      {1e-7, "0"},       {0.1, "0.1"},    {1e20, "100000000000000000000"},      {2.125, "2.13"}, {-0.0001, "-0"},
  };
  for (const auto& [x, text] : cases) EXPECT_EQ(display_round(x), text) << x;
}

// A modulation amount is a fraction of the destination's range, and the text turns it into the
// destination's own unit with an explicit sign.
TEST(ZarvModDepthText, ScalesByTheDestinationUnit) {
  struct Case {
    std::string_view name;
    double amount;
    std::string_view text;
  };
  // Linear rows multiply by their span: 0.5 of 60 dB is "+30 dB" and -0.1 of 200 ct is "-20 ct".
  // The cutoff is logarithmic, so 20 Hz to 20 kHz is log2(1000) = 9.966 octaves and 0.1 of it is
  // 0.997. Times are not linear and show a percentage instead. That percentage rounds ties to
  // even, unlike the display rounding above: 12.5 becomes 12 and -37.5 becomes -38. Zero takes a
  // plus sign, and so does -0.0.
  const Case cases[] = {
      {"pitch", -0.5, "-24 st"},           {"glide_ms", 0.377, "+38% of range"},
      {"glide_ms", 0.125, "+12% of range"}, {"glide_ms", -0.375, "-38% of range"},
      {"filter1_cutoff", 0.1, "+0.997 oct"}, {"filter1_cutoff", 0.25, "+2.49 oct"},
      {"fx_shifter_hz", 0.5, "+2000"},     {"level_db", 0.5, "+30 dB"},
      {"fine", -0.1, "-20 ct"},            {"velocity_amp", 0.25, "+0.25"},
      {"pitch", 0, "+0 st"},               {"filter1_cutoff", 0, "+0 oct"},
      {"glide_ms", 0, "+0% of range"},     {"level_db", -0.0, "+0 dB"},
  };
  for (const Case& c : cases) EXPECT_EQ(format_mod_depth(row_named(c.name), c.amount), c.text) << c.name << " " << c.amount;
}

TEST(ZarvLabels, ParamAndDestinationLabels) {
  // Names here need not be real rows, since the label comes from the text alone. The order of the
  // suffixes matters: "a_hz_db" loses both endings, but "a_db_hz" loses just "_hz" and keeps "db"
  // as a word. A repeated "_ms" goes completely.
  const std::pair<std::string_view, std::string_view> params[] = {
      {"fx_delay_time_ms", "fx delay time"}, {"level_db", "level"}, {"filter1_cutoff", "filter1 cutoff"},
      {"x_ms_ms", "x"},                      {"a_hz_db", "a"},      {"a_db_hz", "a db"},
      {"plain", "plain"},
  };
  for (const auto& [name, label] : params) EXPECT_EQ(param_label(name), label) << name;

  // Destination labels are shorter than parameter labels. A mix or level is named after its unit
  // or oscillator, "pos" becomes "wave" and "res" becomes "resonance", while other names drop
  // their section and unit suffix.
  const std::pair<std::string_view, std::string_view> destinations[] = {
      {"fx_delay_mix", "delay"},  {"osc1_level", "osc1"},   {"osc2_pos", "wave"},
      {"filter1_res", "resonance"}, {"osc3_warp_amt", "warp"}, {"filter2_cutoff", "cutoff"},
      {"fx_chorus_depth_ms", "depth"}, {"env1_attack_ms", "attack"},
  };
  for (const auto& [name, label] : destinations) EXPECT_EQ(mod_destination_label(row_named(name)), label) << name;
}

TEST(ZarvLabels, MacroLabelNamesTwoDistinctDestinationsOfItsSource) {
  const ParamMap patch = {
      // macro1 (source 15): cutoff twice (two filters), then resonance, then delay mix
      {"mod1_src", 15}, {"mod1_dst", dst_value("filter1_cutoff")}, {"mod1_amt", 0.5},
      {"mod2_src", 15}, {"mod2_dst", dst_value("filter2_cutoff")}, {"mod2_amt", 0.5},
      {"mod3_src", 15}, {"mod3_dst", dst_value("filter1_res")},    {"mod3_amt", -0.2},
      {"mod4_src", 15}, {"mod4_dst", dst_value("fx_delay_mix")},   {"mod4_amt", 0.2},
      // macro2 only as via, and with a zero amount
      {"mod5_src", 5},  {"mod5_dst", dst_value("pitch")},  {"mod5_amt", 0.1}, {"mod5_via", 16},
      {"mod6_src", 16}, {"mod6_dst", dst_value("fine")},
      // macro3 drives one row
      {"mod7_src", 17}, {"mod7_dst", dst_value("fx_reverb_mix")}, {"mod7_amt", 1},
  };
  // Duplicates are judged by label, not by row: both cutoffs count once, which leaves room for
  // resonance. The delay mix is a third distinct label and is left out.
  EXPECT_EQ(macro_label(patch, 0), "cutoff + resonance");
  // The second argument counts macros from 0, so 1 is macro2, source 16. Its use as a via in mod5
  // does not count, and mod6 has no amount, which makes that row inactive.
  EXPECT_EQ(macro_label(patch, 1), "");
  EXPECT_EQ(macro_label(patch, 2), "reverb");
  EXPECT_EQ(macro_label(patch, 3), "");
}

TEST(ZarvParseChoice, NamesAliasesAndContainment) {
  struct Case {
    std::string_view name;
    std::string_view text;
    double index;
  };
  // The index is the value stored in the patch. An exact name or alias must win over containment:
  // "ramp" is 2 although "Ramp Down" also starts with it. Case, spaces and punctuation vary in the
  // input on purpose. "cutoff" resolves to filter1's row although filter2_cutoff contains the word
  // too; compare "attack" in the failure test, which is refused as ambiguous.
  const Case cases[] = {
      {"lfo2_shape", "S&H", 5},         {"lfo2_shape", "ramp", 2},       {"lfo2_shape", "Ramp Down", 3},
      {"lfo2_shape", "tri", 1},         {"lfo2_shape", "noise", 6},      {"sub_shape", "ramp", 2},
      {"filter1_type", "Ladder 24", 7}, {"filter1_type", "moog", 7},     {"filter1_type", "lowpass", 0},
      {"filter1_type", "LP 24", 1},     {"filter2_type", "vowel", 9},    {"mod3_src", "MW", 12},
      {"mod3_via", "vel", 9},           {"mod3_src", "Amp Env", 1},      {"mod3_dst", "cutoff", 33},
      {"mod3_dst", "filter1_cutoff", 33}, {"osc1_warp", "bend+", 2},     {"osc1_warp", "PD", 8},
      {"lfo1_shape", "saw_d", 3},       {"lfo1_sync", "1/8 D", 9},       {"lfo1_sync", "free", 0},
      {"fx_gate_rate", "2 bars", 2},
  };
  for (const Case& c : cases) {
    const ParsedNumber got = parse_choice(row_named(c.name), c.text);
    // A fatal check, because std::get<double> on the next line would throw if the parser had
    // returned a message.
    ASSERT_TRUE(std::holds_alternative<double>(got)) << c.name << " '" << c.text << "': " << message_of(got);
    EXPECT_EQ(std::get<double>(got), c.index) << c.name << " '" << c.text << "'";
  }
  const auto noise = enum_choices(row_named("noise_type"));
  // The expected index is looked up in the choice list, so it follows the list if that is
  // reordered. The check against end() must come before the subtraction, which would otherwise
  // yield the list's size as a plausible index.
  const auto brown = std::find(noise->begin(), noise->end(), "brown");
  ASSERT_NE(brown, noise->end());
  EXPECT_EQ(std::get<double>(parse_choice(row_named("noise_type"), "brow")), brown - noise->begin());
  // Destination values count from 1 because 0 means no destination, so the value 33 expected above
  // is element 32 of the list.
  EXPECT_EQ(row_named("filter1_cutoff"), mod_destinations()[32]);
}

TEST(ZarvParseChoice, FailuresSayWhatToType) {
  // Paired with the messages below by position, so a new case must be added at the same place in
  // both arrays.
  const std::pair<std::string_view, std::string_view> failures[] = {
      {"osc1_level", "saw"},
      {"mod3_src", "macro"},
      {"mod3_dst", "xyz"},
      {"mod3_dst", "attack"},
      {"osc1_table", "no such table at all"},
  };
  // The help depends on the row and on how the text failed. Sources are listed in full, and the
  // place in that list is the stored value: none is 0, lfo1 is 5, macro1 is 15. For destinations,
  // "attack" matches four rows and gets those four, while "xyz" matches none and gets a pointer to
  // fx_params.
  const std::string_view messages[] = {
      "'osc1_level' is a number, not a named choice",
      "'macro' is not a choice for mod3_src. Use one of: none, env1, env2, env3, env4, lfo1, lfo2, lfo3, "
      "lfo4, velocity, keytrack, aftertouch, modwheel, pitchbend, random, macro1, macro2, macro3, macro4, "
      "chaos, follower, note_pressure, note_slide",
      "'xyz' is not a choice for mod3_dst. See fx_params with all=true",
      "'attack' is not a choice for mod3_dst. Use one of: env1_attack_ms, env2_attack_ms, env3_attack_ms, "
      "env4_attack_ms",
      "'no such table at all' is not a choice for osc1_table. See synth_tables",
  };
  for (std::size_t i = 0; i < std::size(failures); ++i) {
    EXPECT_EQ(message_of(parse_choice(row_named(failures[i].first), failures[i].second)), messages[i]);
  }
  // A huge typed text is quoted only in part.
  const std::string huge(1 << 20, 'q');
  const std::string m = message_of(parse_choice(row_named("osc1_table"), huge));
  // The quote keeps 120 characters and puts the ellipsis inside the closing quote mark.
  EXPECT_EQ(m, "'" + std::string(120, 'q') + "\u2026' is not a choice for osc1_table. See synth_tables");
}

TEST(ZarvParseValue, SwitchesChoicesAndNumbers) {
  struct Case {
    std::string_view name;
    std::string_view text;
    double value;
    // Empty when the text should parse. Otherwise the expected error, and value is then not looked
    // at.
    std::string_view message;
  };
  // Parsing neither clamps nor rounds: "500" dB and "7.5" voices come back as typed, and
  // apply_named_values brings them into range. Spaces around the number and a leading plus are
  // accepted, but a trailing unit such as "3dB" is not. "1e-400" is too small for a double and
  // reads as 0 instead of failing.
  const Case cases[] = {
      {"soft_clip", "Yes", 1, ""},        {"soft_clip", "OFF", 0, ""},      {"soft_clip", "true", 1, ""},
      {"soft_clip", "2", 0, "soft_clip is on/off"},
      {"level_db", " -3.5 ", -3.5, ""},   {"level_db", "+2e1", 20, ""},     {"level_db", "500", 500, ""},
      {"level_db", "loud", 0, "level_db needs a number"},
      {"level_db", "3dB", 0, "level_db needs a number"},
      {"level_db", "", 0, "level_db needs a number"},
      {"level_db", "--3", 0, "level_db needs a number"},
      {"voices", "7.5", 7.5, ""},         {"mode", "Legato", 2, ""},
      {"level_db", "1e-400", 0, ""},
  };
  for (const Case& c : cases) {
    const auto got = parse_param_value(c.name, c.text);
    // There are two layers of failure: an empty optional means the name is unknown, and a string
    // inside it means the name is known but the text is wrong.
    ASSERT_TRUE(got.has_value()) << c.name;
    if (c.message.empty()) {
      ASSERT_TRUE(std::holds_alternative<double>(*got)) << c.name << " '" << c.text << "': " << message_of(*got);
      EXPECT_EQ(std::get<double>(*got), c.value) << c.name << " '" << c.text << "'";
    } else {
      EXPECT_EQ(message_of(*got), c.message) << c.name << " '" << c.text << "'";
    }
  }
  EXPECT_FALSE(parse_param_value("cutof", "3").has_value());
  // inf and nan read here and are refused when applied.
  for (std::string_view t : {"inf", "-inf", "nan", "1e400"}) {
    const auto got = parse_param_value("level_db", t);
    ASSERT_TRUE(std::holds_alternative<double>(*got)) << t;
    EXPECT_FALSE(std::isfinite(std::get<double>(*got))) << t;
  }
}

TEST(ZarvApplyValues, ClampsRoundsAndDropsDefaults) {
  ParamMap patch = {{"level_db", -12}, {"macro1", 0.5}};
  // 40 voices clamps to 32, unison 3.6 rounds to 4, mode 2.4 to 2, destination 300 clamps to 142
  // and a cutoff of -5 rises to 20. level_db is set to its default -6, so the -12 already in the
  // patch is erased, not overwritten.
  const ParamMap values = {{"voices", 40},   {"osc1_unison", 3.6}, {"mode", 2.4}, {"mod1_dst", 300},
                           {"level_db", -6}, {"osc2_unison", -2.5}, {"macro1", 0.25}, {"filter1_cutoff", -5}};
  // An empty optional means success; on failure it carries the message.
  EXPECT_EQ(apply_named_values(patch, values), std::nullopt);
  const ParamMap expected = {{"voices", 32}, {"osc1_unison", 4},  {"mode", 2},   {"mod1_dst", 142},
                             {"macro1", 0.25}, {"filter1_cutoff", 20}};
  // osc2_unison clamps up to its minimum 1 = the default and leaves the map.
  EXPECT_EQ(patch, expected);
}

TEST(ZarvApplyValues, FailuresKeepWhatCameBefore) {
  struct Case {
    std::string_view bad;
    std::string_view message;
  };
  // Three kinds of help for an unknown name: rows containing the typed text, rows of the same
  // section when the rest of the name does not match, and the list of sections when nothing is
  // close. macro3 is a real row, so it fails through its value, which the loop sets to infinity.
  const Case cases[] = {
      {"cutof", "Zarv has no parameter 'cutof'. Close: filter1_cutoff, filter2_cutoff, fx_filter_cutoff"},
      {"lfo1_speed",
       "Zarv has no parameter 'lfo1_speed'. Close: lfo1_shape, lfo1_rate, lfo1_sync, lfo1_retrig, lfo1_poly, "
       "lfo1_phase, lfo1_fade_ms, lfo1_smooth, lfo1_steps, lfo1_s2, lfo1_s3, lfo1_s4, lfo1_s5, lfo1_s6, "
       "lfo1_s7, lfo1_s8, lfo1_s9"},
      {"qq",
       "Zarv has no parameter 'qq'. Sections: osc1-3_*, sub_*, noise_*, filter1-2_*, env1-4_*, lfo1-4_*, "
       "mod1-32_*, macro1-4, fx_<unit>_* (fx_params all=true lists everything)"},
      {"macro3", "macro3 must be a finite number"},
  };
  for (const Case& c : cases) {
    ParamMap patch = {{"macro2", 0.1}};
    // The map is walked in name order: cutof, level_db, lfo1_speed, macro2, macro3, qq, zzz_after.
    // zzz_after is unknown as well, so a message about it would show that the walk went on past
    // the first failure.
    const ParamMap values = {{"level_db", -3},
                             {"macro2", 0},  // the default: removed
                             {std::string(c.bad), c.bad == "macro3" ? std::numeric_limits<double>::infinity() : 1.0},
                             {"zzz_after", 1}};
    const auto error = apply_named_values(patch, values);
    ASSERT_TRUE(error.has_value()) << c.bad;
    EXPECT_EQ(*error, c.message);
    // Names before the failure, in name order, stay applied; nothing after it is.
    ParamMap expected = {{"macro2", 0.1}};
    // Rebuilds the expected patch from the same name order. "cutof" fails before anything is
    // applied, "lfo1_speed" comes after level_db alone, and "macro3" and "qq" also come after
    // macro2, whose default value removed it.
    if (c.bad > std::string_view("level_db")) expected = {{"level_db", -3}, {"macro2", 0.1}};
    if (c.bad > std::string_view("macro2")) expected = {{"level_db", -3}};
    EXPECT_EQ(patch, expected) << c.bad;
  }
  // Close names stop at 24.
  ParamMap patch;
  const auto many = apply_named_values(patch, {{"osc", 1}});
  ASSERT_TRUE(many.has_value());
  // Commas occur just between the names in this message, so 23 of them mean 24 names.
  EXPECT_EQ(std::count(many->begin(), many->end(), ','), 23);
  // A megabyte name is quoted in part.
  const auto huge = apply_named_values(patch, {{std::string(1 << 20, '#'), 1}});
  // The limit leaves room for the fixed help text plus a shortened quote, while quoting the name
  // whole would take over a million characters.
  EXPECT_LT(huge->size(), 400u);
}

}  // namespace param_text_test
}  // namespace brovane::zarv
