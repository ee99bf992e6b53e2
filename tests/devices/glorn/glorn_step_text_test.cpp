// Glorn's step pattern text: the words a step may be and the faults with their
// messages, the written form and its round trip, the pattern write into the step rows,
// and the step reader over a parameter map.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/devices/glorn/glorn_step_text.hpp"

namespace brovane::glorn_step_text_test {
namespace {

// Checks the step text in both directions and the two functions that move steps in and out of a
// parameter map. Text goes through parse_step_pattern to a list of steps or a fault message, and
// format_step_pattern writes a map back as text. apply_glorn_pattern stores steps in the map and
// glorn_step_names reads a range of them out again. The small builders here make the expected
// steps and messages, so the case tables stay short.
GlornStep note(int n, bool accent = false, bool glide = false, bool tie = false) {
  return {true, tie, accent, glide, static_cast<std::int8_t>(n)};
}
GlornStep rest(bool tie = false) { return {false, tie, false, false, 0}; }

// The message quotes the whole offending word, marks included, so "7!x" is reported as written and
// not just its bad tail.
std::string not_a_step(const std::string& word) {
  return "'" + word + "' is not a step: a semitone number (0, 12, -5) or r for a rest, with ! accent, / glide, ~ tie";
}

// The digits repeat from 0 after 9, and the trailing space must not count as another step.
std::string words(std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) out += std::to_string(i % 10) + " ";
  return out;
}

TEST(GlornStepText, ParsesStepsAndNamesTheFirstFault) {
  struct Case {
    std::string text;
    std::vector<GlornStep> steps;  // empty: a fault
    std::string message;
  };
  // Marks may come in any order and repeat without effect. Notes are clamped to 24 semitones
  // either way, but only if the number fits a 32-bit int: 2147483647 becomes 24, while 2147483648
  // is a fault. Rest words are case-sensitive beyond the single letter, so "rest" passes and
  // "Rest" does not.
  const Case cases[] = {
      {"0 12 7", {note(0), note(12), note(7)}, ""},
      {"0!/~", {note(0, true, true, true)}, ""},
      {"0~/!", {note(0, true, true, true)}, ""},
      {"0!! r~", {note(0, true), rest(true)}, ""},
      {"r R _ - . rest", {rest(), rest(), rest(), rest(), rest(), rest()}, ""},
      {"-5 +7 ++7 +-3", {note(-5), note(7), note(7), note(-3)}, ""},
      {"30 -99 2147483647", {note(24), note(-24), note(24)}, ""},
      {"\t 3\xE2\x80\x83\xC2\xA0 4 \n", {note(3), note(4)}, ""},  // em space and no-break space
      {"Rest", {}, not_a_step("Rest")},
      {"rr", {}, not_a_step("rr")},
      {"0 x 5", {}, not_a_step("x")},
      {"+", {}, not_a_step("+")},
      {"!", {}, not_a_step("!")},
      {"7!x", {}, not_a_step("7!x")},
      {"--5", {}, not_a_step("--5")},
      {"2147483648", {}, not_a_step("2147483648")},
      {"-99999999999~", {}, not_a_step("-99999999999~")},
      {"", {}, "the pattern is empty"},
      {" \t\n\xE3\x80\x80", {}, "the pattern is empty"},
      {words(17), {}, "a pattern has at most 16 steps"},
  };
  for (const Case& c : cases) {
    const auto parsed = parse_step_pattern(c.text);
    // An empty step list marks a case that must fail, which works because an empty pattern is
    // itself a fault and never a valid result.
    if (c.steps.empty()) {
      ASSERT_FALSE(parsed.ok()) << c.text;
      EXPECT_EQ(parsed.message(), c.message) << c.text;
    } else {
      ASSERT_TRUE(parsed.ok()) << c.text << ": " << parsed.message();
      EXPECT_EQ(parsed.value(), c.steps) << c.text;
    }
  }
  // Sixteen is the longest pattern accepted, the other side of the 17-word fault in the table.
  const auto sixteen = parse_step_pattern(words(16));
  ASSERT_TRUE(sixteen.ok());
  EXPECT_EQ(sixteen.value().size(), 16u);
}

TEST(GlornStepText, WritesTheMapsStepsAndReadsThemBack) {
  struct Case {
    ParamMap params;
    std::string text;
  };
  // Stored values are doubles and get rounded: length 2.6 plays 3 steps, note 12.4 is written as
  // 12 and glide 0.7 counts as on. A length of 0 still gives one step, and an empty map gives
  // sixteen default ones.
  const Case cases[] = {
      {{{"seq_length", 0.0}}, "0"},
      {{}, "0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0"},
      {{{"seq_length", 3.0}, {"seq_s1_on", 0.0}, {"seq_s1_tie", 1.0}, {"seq_s1_note", 7.0}, {"seq_s2_note", -5.0},
        {"seq_s2_accent", 1.0}, {"seq_s2_glide", 1.0}, {"seq_s2_tie", 1.0}, {"seq_s3_note", 12.4}},
       "r~ -5!/~ 12"},
      {{{"seq_length", 2.6}, {"seq_s2_glide", 0.7}, {"seq_s3_note", 5.0}}, "0 0/ 5"},
  };
  for (const Case& c : cases) {
    const std::string text = format_step_pattern(c.params);
    EXPECT_EQ(text, c.text);
    // The text's steps are the map's: same flags, and the same notes where steps play.
    const auto parsed = parse_step_pattern(text);
    ASSERT_TRUE(parsed.ok()) << text;
    std::vector<GlornStep> stored;
    glorn_step_names(c.params, 0, glorn_pattern_length(c.params), stored);
    ASSERT_EQ(parsed.value().size(), stored.size());
    for (std::size_t i = 0; i < stored.size(); ++i) {
      GlornStep want = stored[i];
      // A rest is written as r without its note, so the 7 stored under the first case's rest
      // cannot come back from the text and is expected as 0.
      if (!want.on) want.note = 0;
      EXPECT_EQ(parsed.value()[i], want) << text << " step " << i;
    }
  }
}

TEST(GlornStepText, PatternWriteFillsAllSixteenSteps) {
  // Steps 9 and 16 hold old values beyond the three steps written below; the write has to reset
  // them, or they would reappear when the pattern is made longer.
  ParamMap p{{"seq_on", 1.0}, {"seq_gate", 0.3}, {"seq_s9_note", 5.0}, {"seq_s16_tie", 1.0}};
  const std::vector<GlornStep> three = {note(7, true), rest(true), note(-30, false, true)};
  apply_glorn_pattern(p, three);
  EXPECT_EQ(p.at("seq_length"), 3.0);
  EXPECT_EQ(p.at("seq_s1_note"), 7.0);
  EXPECT_EQ(p.at("seq_s1_accent"), 1.0);
  EXPECT_EQ(p.at("seq_s2_on"), 0.0);
  EXPECT_EQ(p.at("seq_s2_tie"), 1.0);
  EXPECT_EQ(p.at("seq_s3_note"), -30.0);  // as given, not clamped
  EXPECT_EQ(p.at("seq_s3_glide"), 1.0);
  std::vector<GlornStep> rest_of;
  glorn_step_names(p, 3, 16, rest_of);
  // The range is zero-based and excludes its end, so 3 to 16 covers the thirteen steps after the
  // pattern.
  EXPECT_EQ(rest_of, std::vector<GlornStep>(13, GlornStep{}));
  // The reader fills in defaults for absent keys, so the comparison above would also pass if the
  // keys had been erased. This shows that they are really written.
  for (const char* key : {"seq_s9_note", "seq_s16_tie", "seq_s4_on", "seq_s16_glide"}) EXPECT_TRUE(p.contains(key)) << key;
  EXPECT_EQ(p.at("seq_s9_note"), 0.0);
  EXPECT_EQ(p.at("seq_s16_tie"), 0.0);
  EXPECT_EQ(p.at("seq_gate"), 0.3);  // other pattern settings untouched
  EXPECT_EQ(p.at("seq_on"), 1.0);
  // Five keys for each of sixteen steps, plus seq_length, seq_on and seq_gate, make 83; a stray or
  // misspelt key would change the count.
  EXPECT_EQ(p.size(), 16u * 5 + 3);

  ParamMap none;
  // An empty pattern stores a length of 1, not 0.
  apply_glorn_pattern(none, {});
  EXPECT_EQ(none.at("seq_length"), 1.0);
}

TEST(GlornStepText, StepReaderTakesDefaultsAndOnlyTheByteClamp) {
  std::vector<GlornStep> steps;
  glorn_step_names({}, 0, 16, steps);
  EXPECT_EQ(steps, std::vector<GlornStep>(16, GlornStep{true, false, false, false, 0}));
  steps.clear();
  // Indices 2 and 3 are steps 3 and 4. Note 30 passes unchanged, as the 24-semitone limit belongs
  // to the text parser, while -300 stops at -128, the lowest value of the 8-bit note. Switches of
  // 0.4 and 0.6 read as off and on.
  glorn_step_names({{"seq_s3_note", 30.0}, {"seq_s4_note", -300.0}, {"seq_s4_on", 0.4}, {"seq_s3_tie", 0.6}}, 2, 4,
                   steps);
  ASSERT_EQ(steps.size(), 2u);
  EXPECT_EQ(steps[0].note, 30);
  EXPECT_TRUE(steps[0].tie);
  EXPECT_EQ(steps[1].note, -128);
  EXPECT_FALSE(steps[1].on);
}

}  // namespace
}  // namespace brovane::glorn_step_text_test
