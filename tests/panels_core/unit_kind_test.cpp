/*
 * Checks how a parameter's unit decides its kind, its rounding step and its position on a scale.
 * The unit text gives the kind, the kind gives the step, and a parameter row with its unit and
 * range gives the curve between value and position. Three pairs of mapping functions exist side by
 * side with different curves, so a position from one pair must go back through the inverse of that
 * same pair. The last test covers the limits looked up by device and parameter id.
 */
#include "panels/widgets/unit_kind.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace brovane {
namespace {

ParamSpec row(const char* unit, double min, double max) { return {"p", unit, "", min, max, min}; }

// The match is exact, so a change of case or a trailing space gives Other. "st", "cents" and
// "note" also give Other, although kinds for semitones, cents and notes exist; those kinds do not
// come from the unit text.
TEST(UnitKind, DerivedFromTheExactUnitText) {
  struct Case {
    const char* unit;
    UnitKind kind;
  } cases[] = {
      {"", UnitKind::Percent}, {"Hz", UnitKind::Hz},     {"dB", UnitKind::Db},
      {"ms", UnitKind::Ms},    {":1", UnitKind::Ratio},  {"Q", UnitKind::Other},
      {"st", UnitKind::Other}, {"cents", UnitKind::Other}, {"note", UnitKind::Other},
      {"hz", UnitKind::Other}, {"dB ", UnitKind::Other}, {"MS", UnitKind::Other},
  };
  for (const Case& c : cases) EXPECT_EQ(unit_kind_of(c.unit), c.kind) << '"' << c.unit << '"';
}

// The step grows with the size of the value: 12345.6 Hz uses 100 and gives 12300, 1234.5 uses 10
// and gives 1230, and 12.345 uses 0.1 and gives 12.3. Halves go away from zero, so 60.5 becomes 61
// and -2.5 becomes -3, unlike fixed_text, which takes ties to even.
TEST(UnitKind, SnapsToTheStepOfTheUnsnappedValue) {
  struct Case {
    UnitKind kind;
    double v;
    double snapped;
  } cases[] = {
      {UnitKind::Hz, 12345.6, 12300.0},  {UnitKind::Hz, 1234.5, 1230.0},
      {UnitKind::Hz, 123.45, 123.0},     {UnitKind::Hz, 12.345, 12.3},
      {UnitKind::Hz, 9999.96, 10000.0},  {UnitKind::Hz, -5.56, -5.6},
      {UnitKind::Ms, 99.96, 100.0},      {UnitKind::Ms, 150.5, 151.0},
      {UnitKind::Percent, 0.1234, 0.12}, {UnitKind::Other, 1.006, 1.01},
      {UnitKind::Note, 60.5, 61.0},      {UnitKind::Cents, -2.5, -3.0},
      {UnitKind::Db, -0.05, -0.1},       {UnitKind::Ratio, 4.04, 4.0},
      {UnitKind::Semitones, 7.06, 7.1},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(snap_by_kind(c.kind, c.v), c.snapped, 1e-9)
        << "kind " << int(c.kind) << " value " << c.v;
  }
}

// The curves differ most for times. With a range of 0 to 10000 ms, 1250 is an eighth of the way:
// 0.125 on the linear scale, 0.5 by cube root and about 0.354 by square root. With a minimum of 1
// ms the first and third scales turn logarithmic, while the second keeps its cube root. The Hz
// value 632.455532 is the geometric mean of 20 and 20000, hence 0.5 on each.
TEST(ValueMapping, ThreeScalesAgreeWithTheirCurves) {
  struct Case {
    ParamSpec row;
    double v;
    double norm;  // value_to_norm
    double synth;  // param_to_knob_position
    double pad;    // knob_position
  } cases[] = {
      {row(":1", 1, 20), 4, std::log(4.0) / std::log(20.0), 3.0 / 19.0, 3.0 / 19.0},
      {row("ms", 0, 10000), 1250, 0.125, 0.5, std::sqrt(0.125)},
      {row("ms", 1, 1001), 101, std::log(101.0) / std::log(1001.0), std::cbrt(0.1),
       std::log(101.0) / std::log(1001.0)},
      {row("Hz", 20, 20000), 632.455532, 0.5, 0.5, 0.5},
      {row("Hz", -2000, 2000), 1000, 0.75, 0.75, 0.75},
      {row("Q", 0.1, 10), 1, 0.5, 0.9 / 9.9, 0.9 / 9.9},
      {row("dB", -60, 0), -15, 0.75, 0.75, 0.75},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.row.unit) + " " + std::to_string(c.row.min));
    EXPECT_NEAR(value_to_norm(c.row, c.v), c.norm, 1e-6);
    EXPECT_NEAR(param_to_knob_position(c.row, c.v), c.synth, 1e-6);
    EXPECT_NEAR(knob_position(c.row, c.v), c.pad, 1e-6);
    // Every inverse brings the position back to the value.
    EXPECT_NEAR(norm_to_value(c.row, c.norm), c.v, 1e-4);
    EXPECT_NEAR(knob_position_to_param(c.row, c.synth), c.v, 1e-4);
    EXPECT_NEAR(knob_position_to_value(c.row, c.pad), c.v, 1e-4);
    // Values outside the range sit at the ends of every scale.
    EXPECT_EQ(value_to_norm(c.row, c.row.min - 1), 0.0);
    EXPECT_EQ(value_to_norm(c.row, c.row.max + 1), 1.0);
    EXPECT_EQ(param_to_knob_position(c.row, c.row.min - 1), 0.0);
    // The + 1 is needed for the dB row: its maximum is 0, and doubling that alone would not leave
    // the range.
    EXPECT_NEAR(param_to_knob_position(c.row, c.row.max * 2 + 1), 1.0, 1e-12);
    // The value must be limited before the curve is applied: for the ms row starting at 0 this
    // passes -1, whose square root would be NaN.
    EXPECT_EQ(knob_position(c.row, c.row.min - 1), 0.0);
    EXPECT_NEAR(knob_position(c.row, c.row.max * 2 + 1), 1.0, 1e-12);
    // Positions outside 0..1 give the limits.
    EXPECT_NEAR(norm_to_value(c.row, -0.2), c.row.min, 1e-12);
    EXPECT_NEAR(norm_to_value(c.row, 1.3), c.row.max, 1e-9);
    EXPECT_NEAR(knob_position_to_value(c.row, -0.2), c.row.min, 1e-12);
    EXPECT_NEAR(knob_position_to_value(c.row, 1.3), c.row.max, 1e-9);
  }
}

// Each false case breaks one condition. The ms and Hz rows have a minimum that is not positive,
// where a logarithm has no value, and the dB and s rows have a positive minimum but a unit without
// a log scale.
TEST(ValueMapping, LogScaleNeedsAPositiveMinimumAndALogUnit) {
  EXPECT_TRUE(is_log_scale(row("Q", 0.1, 10)));
  EXPECT_TRUE(is_log_scale(row(":1", 1, 20)));
  EXPECT_FALSE(is_log_scale(row("ms", 0, 500)));
  EXPECT_FALSE(is_log_scale(row("Hz", -2000, 2000)));
  EXPECT_FALSE(is_log_scale(row("dB", 1, 20)));
  EXPECT_FALSE(is_log_scale(row("s", 0.1, 20)));
}

// NaN is not limited to an end of the range, so callers still have to deal with it. The three
// calls cover a logarithmic, a linear and a square root curve.
TEST(ValueMapping, NanPassesThrough) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(std::isnan(value_to_norm(row("Hz", 20, 20000), nan)));
  EXPECT_TRUE(std::isnan(norm_to_value(row("dB", -60, 0), nan)));
  EXPECT_TRUE(std::isnan(knob_position(row("ms", 0, 100), nan)));
}

TEST(ParamLimits, TableRowOrWidestLimits) {
  const ParamLimits known = param_limits("compressor", "threshold_db");
  EXPECT_EQ(known.kind, UnitKind::Db);
  EXPECT_EQ(known.min, -60.0);
  EXPECT_EQ(known.max, 0.0);
  for (auto [device, id] : {std::pair{"compressor", "no_such_param"}, std::pair{"nodevice", "ratio"},
                            std::pair{"compressor", "sc_external"}}) {
    const ParamLimits l = param_limits(device, id);
    EXPECT_EQ(l.kind, UnitKind::Other) << id;
    // The lowest double is -max(); numeric_limits<double>::min() is the smallest positive normal
    // value. Limits this wide leave every finite value unchanged when it is clamped.
    EXPECT_EQ(l.min, -std::numeric_limits<double>::max());
    EXPECT_EQ(l.max, std::numeric_limits<double>::max());
  }
}

}  // namespace
}  // namespace brovane
