#include "panels/fx/knob_formatters.hpp"

#include <gtest/gtest.h>

namespace brovane {
namespace {

TEST(KnobFormatters, Texts) {
  struct Case {
    KnobFormatter f;
    const char* name;
    double v;
    const char* text;
  } cases[] = {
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
  for (const Case& c : cases) EXPECT_EQ(c.f(c.v), c.text) << c.name << "(" << c.v << ")";
}

}  // namespace
}  // namespace brovane
