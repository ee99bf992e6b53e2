// Value texts and typed-text parsing, on a fixture list with one parameter per unit
// and kind, and on the stepped controls of a classic device.
#include <cmath>
#include <limits>
#include <string>

#include <gtest/gtest.h>

#include "clap-plugins/params.hpp"

namespace brovane {
namespace {

constexpr ParamSpec kRows[] = {
    {"level", "", "", 0, 1, 0.5},
    {"mix", "%", "", 0, 100, 50},
    {"decay_s", "s", "", 0, 20, 1},
    {"gain_db", "dB", "", -24, 24, -18},
    {"time_ms", "ms", "", 0, 5000, 10},
    {"freq_hz", "Hz", "", 20, 20000, 1000},
    {"ratio", ":1", "", 1, 20, 4},
    {"detune_st", "st", "", -24, 24, 0},
    {"fine", "cents", "", -100, 100, 0},
    {"octave", "oct", "", -2, 2, 0},
    {"band", "band", "", 0, 7, 0},
    {"voices", "voices", "", 1, 16, 8},
    {"enabled", "bool", "", 0, 1, 0},
    {"shape", "enum", "0 sine, 1 low shelf, 2 saw", 0, 2, 0},
    {"mode", "enum", "see the manual", 0, 3, 1},
    {"offset_ms", "ms", "", -3000, 3000, 0},
    {"speed", "x", "", 0, 4, 1},
};
constexpr BuiltinSpec kSpec{"fixture", "Fixture", "", kRows, false};

const ClapParamList& fixture() {
  static const ClapParamList list = std::get<ClapParamList>(try_build_param_list(
      PluginRow{"fixture", "Fixt", {}, "Fx", PluginKind::AudioEffect}, kSpec));
  return list;
}

std::uint64_t at(std::string_view id) { return *fixture().index_of_id(id); }

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

TEST(ParamValueText, FormatsByKindAndUnit) {
  struct Case {
    std::string_view id;
    double value;
    std::string_view text;
  };
  const Case cases[] = {
      {"level", 0.5, "0.500"},
      {"level", 0.12345, "0.123"},
      {"level", 7, "1.000"},  // clamped
      {"level", kNaN, "0.500"},  // the default
      {"mix", 37.2, "37%"},
      {"decay_s", 1.234, "1.23 s"},
      {"gain_db", -18, "-18.0 dB"},
      {"gain_db", kNaN, "-18.0 dB"},
      {"gain_db", kInf, "-18.0 dB"},
      {"gain_db", -kInf, "-18.0 dB"},
      {"gain_db", -0.0, "0.0 dB"},  // no sign on zero
      {"gain_db", 99, "24.0 dB"},
      {"time_ms", 10, "10.0 ms"},
      {"time_ms", 1500, "1.50 s"},
      {"time_ms", 999.96, "1000.0 ms"},  // the switch looks at the unrounded value
      {"time_ms", 1000, "1.00 s"},
      {"offset_ms", -1500, "-1.50 s"},  // magnitude decides
      {"offset_ms", -999, "-999.0 ms"},
      {"freq_hz", 440, "440.0 Hz"},
      {"freq_hz", 1500, "1.50 kHz"},
      {"freq_hz", 12346, "12.35 kHz"},
      {"freq_hz", 5, "20.0 Hz"},
      {"ratio", 4, "4.0:1"},
      {"detune_st", 0, "+0.00 st"},
      {"detune_st", -0.0, "+0.00 st"},
      {"detune_st", 3.5, "+3.50 st"},
      {"detune_st", -2, "-2.00 st"},
      {"fine", 12, "12.00 cents"},
      {"speed", 1.5, "1.50 x"},
      {"octave", 2, "2 oct"},
      {"octave", 1.5, "2 oct"},   // halves away from zero
      {"octave", -1.5, "-2 oct"},
      {"octave", 0.4, "0 oct"},
      {"band", 3, "3"},
      {"voices", 8, "8 voices"},
      {"voices", kNaN, "8 voices"},
      {"enabled", 1, "On"},
      {"enabled", 0, "Off"},
      {"enabled", 0.7, "On"},
      {"enabled", 0.4, "Off"},
      {"shape", 1, "low shelf"},
      {"shape", 7.4, "saw"},  // clamped to the last name
      {"shape", -3, "sine"},
      {"shape", 0.6, "low shelf"},
      {"mode", 2, "2"},  // no names: the whole number
  };
  for (const Case& c : cases) {
    EXPECT_EQ(param_value_text(fixture(), at(c.id), c.value), c.text) << c.id << " at " << c.value;
  }
}

TEST(ParseParamText, NumbersUnitsAndFactors) {
  struct Case {
    std::string_view id;
    std::string_view text;
    std::optional<double> value;
  };
  const Case cases[] = {
      {"time_ms", "2 s", 2000},
      {"time_ms", "2s", 2000},
      {"time_ms", "2 S", 2000},  // compared in lower case
      {"time_ms", "2 sec", 2},   // the suffix is not exactly "s"
      {"time_ms", "2 ms", 2},
      {"time_ms", "  15  ", 15},
      {"time_ms", "\u00a015\u2003ms", 15},  // Unicode white space around
      {"time_ms", "9 s", 5000},  // clamped after the factor
      {"time_ms", "1e400", 10},  // overflows to infinity: the default
      {"time_ms", "-1e400", 10},
      {"time_ms", "1e-400", 0},  // underflows to zero
      {"time_ms", "1e3", 1000},
      {"time_ms", "1E+3", 1000},
      {"time_ms", ".5", 0.5},
      {"time_ms", "5.", 5},
      {"time_ms", "+5", 5},
      {"time_ms", "+-5", std::nullopt},
      {"time_ms", "1-2", std::nullopt},
      {"time_ms", "5e", std::nullopt},
      {"time_ms", "e5", std::nullopt},
      {"time_ms", ".", std::nullopt},
      {"time_ms", "-", std::nullopt},
      {"time_ms", "", std::nullopt},
      {"time_ms", "   ", std::nullopt},
      {"time_ms", "abc", std::nullopt},
      {"time_ms", "inf", std::nullopt},
      {"time_ms", "nan", std::nullopt},
      {"time_ms", "0x10", 0},  // reads "0", the rest is a suffix
      {"freq_hz", "1.5 kHz", 1500},
      {"freq_hz", "1.5KHZ", 1500},
      {"freq_hz", "1.5khz please", 1500},
      {"freq_hz", "1.5 k", 20},  // not kHz: 1.5, clamped
      {"freq_hz", "440", 440},
      {"gain_db", "12 dB", 12},
      {"gain_db", "12dB", 12},
      {"gain_db", "12 whatever", 12},
      {"gain_db", "-6.5", -6.5},
      {"gain_db", "-99", -24},
      {"gain_db", "2 s", 2},  // the seconds factor belongs to "ms" only
      {"offset_ms", "-1.5 s", -1500},
      {"octave", "1.4", 1},
      {"octave", "1.5", 2},
      {"octave", "-1.5 oct", -2},
      {"voices", "0", 1},
      {"enabled", "Yes", 1},
      {"enabled", "on", 1},
      {"enabled", "TRUE", 1},
      {"enabled", "1", 1},
      {"enabled", " off ", 0},
      {"enabled", "No", 0},
      {"enabled", "false", 0},
      {"enabled", "0.7", 1},  // a number: clamped and rounded
      {"enabled", "0.2", 0},
      {"enabled", "7", 1},
      {"enabled", "maybe", std::nullopt},
      {"shape", "low shelf", 1},
      {"shape", "LOW SHELF", 1},
      {"shape", "low_shelf", 1},
      {"shape", "  Saw ", 2},
      {"shape", "lowshelf", std::nullopt},
      {"shape", "1", 1},
      {"shape", "7", 2},
      {"mode", "2.6", 3},
      {"mode", "sine", std::nullopt},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_param_text(fixture(), at(c.id), c.text), c.value) << c.id << " '" << c.text << "'";
  }
}

TEST(ParseParamText, ExponentsOfAnyLength) {
  // Out-of-range texts whose exponent fills or passes the int64 range: too large gives
  // the default (as any infinity does), too small gives zero, with no overflow on the way.
  const std::string long_exponent = "11111E" + std::string(190, '0') + "9223372036854775807s0";
  struct Case {
    std::string text;
    double value;
  };
  const Case cases[] = {
      {long_exponent, 10},  // found by the fuzzer
      {"0.01e-9223372036854775807", 0},  // found by the fuzzer
      {"1e99999999999999999999999", 10},
      {"1e-99999999999999999999999", 0},
      {"0.001e9223372036854775807", 10},
      {"1000e-9223372036854775808", 0},
      {"0." + std::string(400, '0') + "1", 0},  // no exponent, too small
      {"1" + std::string(400, '0') + "e-5", 10},  // negative exponent, too large
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parse_param_text(fixture(), at("time_ms"), c.text), c.value) << c.text;
  }
}

TEST(ParseParamText, ValueTextsReadBack) {
  // What the host shows, typed back in, gives the value shown (for whole-step values).
  struct Case {
    std::string_view id;
    double value;
  };
  const Case cases[] = {{"gain_db", -18}, {"time_ms", 1500}, {"time_ms", 250}, {"freq_hz", 2500},
                        {"freq_hz", 80},  {"ratio", 4},      {"octave", -1},   {"voices", 3},
                        {"enabled", 1},   {"shape", 2},      {"detune_st", 3.5}, {"mix", 25}};
  for (const Case& c : cases) {
    const std::string text = param_value_text(fixture(), at(c.id), c.value);
    EXPECT_EQ(parse_param_text(fixture(), at(c.id), text), c.value) << c.id << " '" << text << "'";
  }
}

TEST(ParamText, AnIndexPastTheListGivesNothing) {
  const std::uint64_t past = fixture().params.size();
  EXPECT_EQ(param_value_text(fixture(), past, 1.0), "");
  EXPECT_EQ(parse_param_text(fixture(), past, "1"), std::nullopt);
}

// A classic device's stepped controls: values snap to the positions the device uses.
constexpr ParamSpec kFetRows[] = {
    {"ratio", ":1", "", 4, 20, 4},
    {"all", "bool", "", 0, 1, 0},
    {"input_db", "dB", "", -24, 24, 0},
};
constexpr BuiltinSpec kFetSpec{"fet", "FET", "", kFetRows, false};

TEST(SteppedControls, ValuesSnapInTextAndParsing) {
  const ClapParamList list = std::get<ClapParamList>(
      try_build_param_list(PluginRow{"fet", "FetC", {}, "Fx", PluginKind::AudioEffect}, kFetSpec));
  ASSERT_TRUE(list.snaps_steps);
  EXPECT_EQ(param_value_text(list, 0, 5), "4.0:1");
  EXPECT_EQ(param_value_text(list, 0, 7), "8.0:1");
  EXPECT_EQ(param_value_text(list, 0, 19), "20.0:1");
  EXPECT_EQ(parse_param_text(list, 0, "11"), 12.0);
  EXPECT_EQ(parse_param_text(list, 2, "3.3"), 3.3);  // not a stepped control
}

}  // namespace
}  // namespace brovane
