// Correction measured on rendered output: the f0 of the output against the note the law
// should reach.
#include <gtest/gtest.h>

#include "tests/devices/tune/tune_fixture.hpp"

namespace brovane {
namespace {

using namespace tune_test;

TEST(TuneCorrection, OutputReachesTheTarget) {
  for (const CorrectionCase& c : correction_cases()) {
    SCOPED_TRACE(c.name);
    auto p = make_tune(instant(c.params));
    Stereo s(device_test::sine(24000, 0.5, c.input_hz, 48000.0));
    run(*p, s);
    const double f = measure_f0(s.l, 12000, 24000, c.output_hz, 48000.0);
    EXPECT_NEAR(cents(f, c.output_hz), 0.0, 3.0) << f;
  }
}

}  // namespace
}  // namespace brovane
