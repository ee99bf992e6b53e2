// Glorn's values from text: option names and their aliases row by row, switch words and
// numbers with units, change sets with clamping, rounding and the unknown-name messages.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "engine/devices/glorn/glorn_param_text.hpp"
#include "engine/devices/glorn/glorn_params.hpp"

namespace brovane::glorn_param_text_test {
namespace {

// The name must be a known row, because the lookup's result is used without a check.
std::size_t row_of(std::string_view name) { return *glorn_param_row(name); }

// Puts both outcomes in one string, so a table needs a single column for them. The cast to int
// drops any fraction, which suits choices, whose values are whole indexes.
std::string value_or_message(const OrMessage<double>& v) {
  return v ? std::to_string(static_cast<int>(v.value())) : v.message();
}

// The value is an index from 0 into the row's own list, so one word can differ by row: "random" is
// 5 for lfo1_shape and 4 for arp_mode. Digits are read as names, not indexes: "2" means -2 on
// sub_octave and gives 1, gives 4 on osc2_octave, and is refused by lfo1_sync although that list
// has an index 2.
TEST(GlornParamText, ChoicesByNameAndAlias) {
  const std::string waves6 = "triangle, sharktooth, saw, square, wide_pulse, narrow_pulse";
  struct Case {
    const char* row;
    const char* text;
    std::string expect;
  } cases[] = {
      {"lfo1_shape", "Sample & Hold", "5"},
      {"lfo1_shape", "S&H", "5"},
      {"lfo2_shape", "random", "5"},
      {"arp_mode", "random", "4"},
      {"arp_mode", "Up-Down", "2"},
      {"mod3_dst", "pwm", "6"},
      {"osc1_wave", "pwm", "6"},
      {"osc3_wave", "pwm", "'pwm' is not a choice for osc3_wave. Use one of: " + waves6},
      {"sub_octave", "1", "0"},
      {"sub_octave", "-1", "0"},
      {"sub_octave", "2", "1"},
      {"sub_octave", "3", "'3' is not a choice for sub_octave. Use one of: -1, -2"},
      {"osc2_octave", "8", "2"},
      {"osc2_octave", "8'", "2"},
      {"osc2_octave", "2", "4"},
      {"keytrack", "1", "3"},
      {"keytrack", "ON", "3"},
      {"keytrack", "100", "3"},
      {"keytrack", "0", "0"},
      {"keytrack", "2/3", "2"},
      {"keytrack", "kbd", "3"},
      {"mod2_src", "kbd", "8"},
      {"slope", "24dB", "3"},
      {"slope", "4-pole", "3"},
      {"slope", "6", "0"},
      {"slope", "36", "'36' is not a choice for slope. Use one of: 6, 12, 18, 24"},
      {"lfo1_sync", "free", "0"},
      {"lfo1_sync", "2", "'2' is not a choice for lfo1_sync. Use one of: off, 4/1, 2/1, 1/1, 1/2, 1/4d, 1/4, 1/4t, "
                         "1/8d, 1/8, 1/8t, 1/16, 1/16t, 1/32"},
      {"delay_sync", "1/8D", "8"},
      {"mod1_src", "none", "0"},
      {"mod1_src", "Pressure", "10"},
      {"lfo1_shape", "ramp", "2"},
      {"osc1_wave", "Sawtooth", "2"},
      {"osc1_wave", "narrow pulse", "5"},
      {"voicing", "Paraphonic", "1"},
      {"glide_curve", "exp", "1"},
      {"priority", "Highest", "2"},
      {"cutoff", "saw", "'cutoff' is a number, not a named choice"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(value_or_message(glorn_enum_value(row_of(c.row), c.text)), c.expect) << c.row << " " << c.text;
  }
}

// An empty optional means the name is unknown; a failure inside it means the text does not fit the
// row. Units are dropped without scaling, so "2.5k" is 2.5, and the range is not applied at this
// stage: cutoff gives back -300.
TEST(GlornParamText, ValuesBySwitchChoiceAndNumber) {
  struct Case {
    const char* name;
    const char* text;
    double value;  // NaN: fails with `message`
    const char* message;
  } cases[] = {
      {"cutoff", "1200 Hz", 1200, ""},
      {"cutoff", "2.5k", 2.5, ""},
      {"cutoff", " -3e2 ", -300, ""},
      {"aenv_attack_ms", "40 ms", 40, ""},
      {"cutoff", "loud", NAN, "cutoff needs a number"},
      {"osc2_sync", "Yes", 1, ""},
      {"osc2_sync", "off", 0, ""},
      {"osc2_sync", "maybe", NAN, "osc2_sync is on/off"},
      {"slope", "12 dB", 1, ""},
  };
  for (const Case& c : cases) {
    const std::optional<OrMessage<double>> v = glorn_parse_value(c.name, c.text);
    ASSERT_TRUE(v.has_value()) << c.name;
    // NaN equals nothing, itself included, so the failing rows are told apart with isnan.
    if (std::isnan(c.value)) {
      ASSERT_FALSE(*v) << c.text;
      EXPECT_EQ(v->message(), c.message);
    } else {
      ASSERT_TRUE(*v) << c.text << ": " << v->message();
      EXPECT_DOUBLE_EQ(v->value(), c.value) << c.text;
    }
  }
  EXPECT_FALSE(glorn_parse_value("loudness", "1").has_value());
}

TEST(GlornParamText, ChangesAreClampedRoundedAndStopAtTheFirstFault) {
  ParamMap target;
  // Cutoff stops at its upper limit of 20000. The two whole-number rows round halves away from
  // zero: 7.5 to 8 and -2.5 to -3.
  ASSERT_TRUE(glorn_apply_changes(target, {{"cutoff", 50000}, {"seq_length", 7.5}, {"transpose", -2.5}}));
  EXPECT_EQ(target, (ParamMap{{"cutoff", 20000}, {"seq_length", 8}, {"transpose", -3}}));

  const std::string sections =
      "Sections: osc1-3_*, osc2_sync, osc3_lfo, sub_*, noise_type, mix_*, feedback, cutoff, resonance, slope, "
      "drive, keytrack, env_amount, fenv_*, aenv_*, lfo1-2_*, mod1-6_*, glide_*, voicing, arp_*, seq_*, "
      "out_drive, delay_*, spring_*";
  // Entries are applied in map order, and those before a fault stay written. With "cutoff" and
  // "zzz" the 500 remains; with "a_bad" first, cutoff is not reached and the map stays empty.
  struct Case {
    ParamMap changes;
    std::string message;
    ParamMap left;
  } cases[] = {
      {{{"fine", 1}}, "Glorn has no parameter 'fine'. Close: osc1_fine, osc2_fine, osc3_fine", {}},
      {{{"lfo_rate", 1}},
       "Glorn has no parameter 'lfo_rate'. Close: lfo1_shape, lfo1_rate, lfo1_sync, lfo1_retrig, lfo2_shape, "
       "lfo2_rate, lfo2_sync, lfo2_retrig",
       {}},
      {{{"zzz", 1}}, "Glorn has no parameter 'zzz'. " + sections, {}},
      {{{"a_bad", 1}, {"cutoff", 500}}, "", {}},
      {{{"cutoff", 500}, {"zzz", 1}}, "Glorn has no parameter 'zzz'. " + sections, {{"cutoff", 500}}},
      {{{"drive", std::numeric_limits<double>::infinity()}}, "drive must be a finite number", {}},
      {{{"drive", std::nan("")}}, "drive must be a finite number", {}},
  };
  for (const Case& c : cases) {
    ParamMap map;
    const OrMessage<std::monostate> r = glorn_apply_changes(map, c.changes);
    ASSERT_FALSE(r) << c.changes.begin()->first;
    // An empty message marks a case where only the failure and the map left behind are checked.
    if (!c.message.empty()) {
      EXPECT_EQ(r.message(), c.message);
    }
    EXPECT_EQ(map, c.left) << c.changes.begin()->first;
  }

  // A step-row-free prefix list, cut at sixteen names.
  ParamMap map;
  // Step rows such as seq_s1_note share the seq_ prefix but must not appear among the close names.
  const OrMessage<std::monostate> seq = glorn_apply_changes(map, {{"seq_x", 1}});
  ASSERT_FALSE(seq);
  EXPECT_EQ(seq.message(),
            "Glorn has no parameter 'seq_x'. Close: seq_on, seq_rate, seq_length, seq_gate, seq_swing, seq_latch");
}

TEST(GlornParamText, DefaultsComeFromTheMapOrTheRow) {
  // The stored 30000 comes back as it is, though glorn_apply_changes would cap it at 20000. Rows
  // absent from the map give their own defaults, here 6 and 0.02.
  const ParamMap map{{"cutoff", 30000}};
  EXPECT_EQ(glorn_param_default(map, row_of("cutoff")), 30000);
  EXPECT_EQ(glorn_param_default(map, row_of("osc2_fine")), 6);
  EXPECT_EQ(glorn_param_default(map, row_of("mod1_amount")), 0.02);
}

}  // namespace
}  // namespace brovane::glorn_param_text_test
