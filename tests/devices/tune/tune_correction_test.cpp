// Correction measured on rendered output: the f0 of the output against the note the law
// should reach.
#include <gtest/gtest.h>

#include "tests/devices/tune/tune_fixture.hpp"

namespace brovane {
namespace {

using namespace tune_test;

struct CorrectionCase {
  const char* name;
  double input_hz;
  ParamMap params;
  double output_hz;
};

TEST(TuneCorrection, OutputReachesTheTarget) {
  const CorrectionCase cases[] = {
      {"A4 + 30 cents", 447.69, {{"amount", 1.0}}, 440.0},
      {"half amount", 447.69, {{"amount", 0.5}}, 443.83},
      {"within tolerance", 447.69, {{"tolerance", 50.0}}, 447.69},
      {"A sharp is not in C major", 460.0, {}, 440.0},
      {"reference 445", 447.69, {{"reference_hz", 445.0}}, 445.0},
      {"transpose a fifth", 440.0, {{"transpose", 7.0}}, 659.26},
      {"detune +50", 440.0 * std::pow(2.0, 0.4 / 12.0), {{"detune", 50.0}}, 440.0 * std::pow(2.0, 0.5 / 12.0)},
  };
  for (const CorrectionCase& c : cases) {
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
