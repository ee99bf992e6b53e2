/*
 * Checks the texts that knobs and sweep axes show for their values. Most cases are rows of a table
 * that pairs a formatter with a value and its exact text, and expect_texts runs them while
 * counting allocations. The pitch text and the axis labels take other arguments, so they are
 * compared directly and without the count. Many rows sit right at a threshold or a rounding tie,
 * because that is where a change in a formatter would show first.
 */
#include "panels/fx/knob_formatters.hpp"

#include <gtest/gtest.h>

#include <span>
#include <string>

#include "tests/support/alloc_counter.hpp"

namespace brovane {
namespace {

// The name is used only in failure messages, since a function can't print its own.
struct FormatterCase {
  KnobFormatter f;
  const char* name;
  double v;
  const char* text;
};

// Each text as written, made with no allocation beyond the text itself.
void expect_texts(std::span<const FormatterCase> cases) {
  for (const FormatterCase& c : cases) {
    std::string text;
    std::uint64_t allocations = 0;
    {
      // The scope covers the formatter call alone; the checks below may allocate for their
      // messages and must stay outside it. The counts are read before the scope ends.
      const testing::AllocationScope scope;
      text = c.f(c.v);
      allocations = scope.counts().allocations;
    }
    EXPECT_EQ(text, c.text) << c.name << "(" << c.v << ")";
    // One allocation is allowed because a longer text may not fit into the string's own buffer. A
    // second one would mean the formatter builds its text from temporary strings.
    EXPECT_LE(allocations, 1u) << c.name << "(" << c.v << "): nothing beyond the text";
  }
}

TEST(KnobFormatters, Texts) {
  // Exact ties go to the even digit: 0.125 is 12.5 % and prints as 12, and 12.5 bits prints as 12
  // too. For ms the number of decimals is chosen from the value before rounding, so 99.96 keeps
  // one decimal and prints as 100.0, and 9.999 keeps two and prints as 10.00.
  const FormatterCase cases[] = {
      {knob_text_percent, "percent", 0.5, "50 %"},
      {knob_text_percent, "percent", 0.125, "12 %"},
      {knob_text_percent, "percent", 0.005, "0 %"},
      {knob_text_percent, "percent", 1, "100 %"},
      {knob_text_hz, "hz", 440, "440 Hz"},
      {knob_text_hz, "hz", 2500, "2.50 kHz"},
      {knob_text_ms, "ms", 250, "250 ms"},
      {knob_text_ms, "ms", 12.34, "12.3 ms"},
      {knob_text_ms, "ms", 1.5, "1.50 ms"},
      {knob_text_ms, "ms", 10, "10.0 ms"},
      {knob_text_ms, "ms", 100, "100 ms"},
      {knob_text_ms, "ms", 99.96, "100.0 ms"},
      {knob_text_ms, "ms", 9.999, "10.00 ms"},
      {knob_text_degrees, "degrees", 90, "90\u00B0"},
      {knob_text_degrees, "degrees", -45, "-45\u00B0"},
      {knob_text_zero_ms, "zero_ms", 80, "0 ms"},
      {knob_text_zero_ms, "zero_ms", -3, "0 ms"},
      {knob_text_zero_percent, "zero_percent", 0.7, "0 %"},
      {knob_text_full_percent, "full_percent", 0.3, "100 %"},
      {knob_text_full_percent, "full_percent", 0, "100 %"},
      {knob_text_ms_or_zero, "ms_or_zero", 0.04, "0 ms"},
      {knob_text_ms_or_zero, "ms_or_zero", 0.049, "0 ms"},
      {knob_text_ms_or_zero, "ms_or_zero", 0.05, "0.1 ms"},
      {knob_text_ms_or_zero, "ms_or_zero", 20, "20.0 ms"},
      {knob_text_ms_or_zero, "ms_or_zero", 250, "250 ms"},
      {knob_text_ms_or_zero, "ms_or_zero", -7, "0 ms"},
      {knob_text_keep_flat, "keep_flat", 1, "keep"},
      {knob_text_keep_flat, "keep_flat", 0, "flat"},
      {knob_text_keep_flat, "keep_flat", 0.5, "50 %"},
      {knob_text_keep_flat, "keep_flat", 0.995, "100 %"},
      {knob_text_keep_flat, "keep_flat", 0.005, "0 %"},
      {knob_text_dark_thin, "dark_thin", -0.5, "dark 50"},
      {knob_text_dark_thin, "dark_thin", 0.3, "thin 30"},
      {knob_text_dark_thin, "dark_thin", 0.01, "flat"},
      {knob_text_dark_thin, "dark_thin", -0.02, "flat"},
      {knob_text_dark_thin, "dark_thin", 0.02, "flat"},
      {knob_text_dark_thin, "dark_thin", -0.021, "dark 2"},
      {knob_text_dark_thin, "dark_thin", 0.125, "thin 12"},
      {knob_text_dark_thin, "dark_thin", -1, "dark 100"},
      {knob_text_bits, "bits", 8, "8 bit"},
      {knob_text_bits, "bits", 4.6, "5 bit"},
      {knob_text_bits, "bits", 12.5, "12 bit"},
      {format_shape, "shape", 0.0, "hard"},
      {format_shape, "shape", 0.02, "2 %"},
      {format_shape, "shape", 0.3, "30 %"},
      {format_shape, "shape", 0.98, "98 %"},
      {format_shape, "shape", 0.981, "soft"},
      {format_microseconds, "microseconds", 200, "200 \u00B5s"},
      {format_microseconds, "microseconds", 20.5, "20 \u00B5s"},
  };
  // Words replace numbers by rules that differ per formatter. keep_flat uses its words at exactly
  // 0 and 1, so 0.995 rounds to 100 % and is still a number. dark_thin says flat up to and
  // including 0.02 either way, and -0.021 is already dark 2. The shape text is still 98 % at 0.98
  // and turns to soft just above.
  expect_texts(cases);
}

TEST(KnobFormatters, TimeModulationAndVocalTexts) {
  // The repeat count is 60 dB divided by the fall per repeat, rounded up. At 0.35 a repeat falls
  // 9.12 dB, and 60 / 9.12 = 6.58 gives 7; at 0.0011 the result is 1.01 and gives 2. The count
  // stops at 99, as 0.9999 shows. A feedback of 0, or of 1 and above, has no usable quotient and
  // shows 1.
  const FormatterCase cases[] = {
      // Repeats to fall 60 dB: 0.5 falls 6.02 dB a repeat.
      {format_feedback_repeats, "feedback", 0.5, "50 % \u00B7 10 rep."},
      {format_feedback_repeats, "feedback", 0.35, "35 % \u00B7 7 rep."},
      {format_feedback_repeats, "feedback", 0.001, "0 % \u00B7 1 rep."},
      {format_feedback_repeats, "feedback", 0.0, "0 % \u00B7 1 rep."},
      {format_feedback_repeats, "feedback", 0.0011, "0 % \u00B7 2 rep."},
      {format_feedback_repeats, "feedback", 0.9, "90 % \u00B7 66 rep."},
      {format_feedback_repeats, "feedback", 0.9999, "100 % \u00B7 99 rep."},
      {format_feedback_repeats, "feedback", 1.0, "100 % \u00B7 1 rep."},
      {format_feedback_repeats, "feedback", 1.2, "120 % \u00B7 1 rep."},
      {format_feel, "feel", 0.4, "straight"},
      {format_feel, "feel", -0.49, "straight"},
      {format_feel, "feel", 33, "+33 %"},
      {format_feel, "feel", -12, "-12 %"},
      {format_delay_width, "delay width", 0.997, "as is"},
      {format_delay_width, "delay width", 1.004, "as is"},
      {format_delay_width, "delay width", 0.994, "99 %"},
      {format_delay_width, "delay width", 0.004, "mono"},
      {format_delay_width, "delay width", 0.5, "50 %"},
      {format_delay_width, "delay width", 1.5, "150 %"},
      {format_reverb_width, "reverb width", 0.004, "mono"},
      {format_reverb_width, "reverb width", 1.0, "100 %"},
      {format_early_balance, "early", 0.01, "tail only"},
      {format_early_balance, "early", 0.02, "2 %"},
      {format_early_balance, "early", 0.98, "98 %"},
      {format_early_balance, "early", 0.99, "early only"},
      {format_hz_2, "speed", 0.5, "0.50 Hz"},
      {format_hz_2, "speed", 3, "3.00 Hz"},
      {format_rate_hz, "rate", 0.5, "0.50 Hz"},
      {format_rate_hz, "rate", 0.999, "1.00 Hz"},
      {format_rate_hz, "rate", 2, "2.0 Hz"},
      {format_count, "stages", 5.6, "6"},
      {format_count, "stages", 4.4, "4"},
      {format_signed_percent, "feedback", -0.25, "-25 %"},
      {format_signed_percent, "feedback", 0.5, "+50 %"},
      {format_signed_percent, "feedback", 0, "+0 %"},
      {format_ms_1, "smoothing", 12.34, "12.3 ms"},
      {format_shape, "shape", 0.01, "hard"},
      {format_mono_below, "mono below", 19.9, "off"},
      {format_mono_below, "mono below", 20, "20.0 Hz"},
      {format_mono_below, "mono below", 120, "120 Hz"},
      {whole_db_text, "target", -18, "-18 dB"},
      {whole_db_text, "target", -17.6, "-18 dB"},
      {tenth_db_text, "depth", 6, "6.0 dB"},
      {semitone_text, "formant", 0.004, "0 st"},
      {semitone_text, "formant", -0.004, "0 st"},
      {semitone_text, "formant", -3, "-3.0 st"},
      {semitone_text, "formant", 0.05, "+0.1 st"},
  };
  // The two width formatters differ at 1: the delay says "as is" for values that round to 100 %,
  // the reverb prints the number. A semitone value that would round to zero loses its sign, so
  // -0.004 never reads as minus zero.
  expect_texts(cases);

  struct Pitch {
    bool robot;
    ParamMap params;
    double v;
    const char* text;
  } pitches[] = {
      {true, {}, 2.0, "ROBOT A"},
      {true, {{"robot_note", 13.0}}, 2.0, "ROBOT B"},
      {true, {{"robot_note", 1.4}}, 2.0, "ROBOT C#"},
      {true, {{"robot_note", -2.0}}, 2.0, "ROBOT C"},
      {false, {{"robot_note", 4.0}}, 2.0, "+2.0 st"},
      {false, {}, 0.001, "0 st"},
  };
  // In robot mode the text comes from robot_note and the shift of 2.0 is ignored. The note is
  // rounded and held to one octave: 1.4 gives C#, 13 is held at B and -2 at C, and a missing entry
  // reads as A. Outside robot mode the note is ignored and the shift is shown.
  for (const Pitch& p : pitches) EXPECT_EQ(pitch_shift_text(p.robot, p.params, p.v), p.text) << p.text;

  EXPECT_EQ(sweep_axis_hz(1000.0f), "1.00 kHz");
  EXPECT_EQ(sweep_axis_hz(250.0f), "250 Hz");
  // A tiny value of either sign prints as a bare 0, with no unit and no minus sign.
  EXPECT_EQ(sweep_axis_ms(0.00005f), "0");
  EXPECT_EQ(sweep_axis_ms(-0.00005f), "0");
  EXPECT_EQ(sweep_axis_ms(2.5f), "2.5 ms");
  EXPECT_EQ(sweep_axis_percent(0.3f), "30 %");
}

}  // namespace
}  // namespace brovane
