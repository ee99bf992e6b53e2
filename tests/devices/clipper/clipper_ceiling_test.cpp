// The clipper's ceiling, knee and output trim, measured on squares, noise and DC.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/devices/clipper/clipper_fixture.hpp"

namespace brovane {
namespace {

using namespace clipper_test;

// Nothing leaves above C x output gain, whatever the drive and the shape: the guard
// catches what the decimation filter overshoots.
TEST(ClipperCeiling, NoSampleExceedsTheCeilingTimesTheOutputGain) {
  struct Case {
    const char* name;
    ParamMap params;
  };
  const Case cases[] = {
      {"hard +24", {{"input_db", 24.0}, {"ceiling_db", -6.0}, {"shape", 0.0}}},
      {"soft +24", {{"input_db", 24.0}, {"ceiling_db", -6.0}, {"shape", 1.0}}},
      {"default knee +24", {{"input_db", 24.0}, {"ceiling_db", -6.0}}},
      {"hard, trim +6", {{"input_db", 12.0}, {"ceiling_db", -6.0}, {"shape", 0.0}, {"output_db", 6.0}}},
      {"soft, trim -6", {{"input_db", 6.0}, {"ceiling_db", -12.0}, {"output_db", -6.0}}},
  };
  const std::size_t n = 12000;
  const Stereo squares(square_wave(n, 1.0, 48), square_wave(n, 1.0, 20));  // 1 kHz, 2.4 kHz
  const Stereo fastest(square(n, 1.0), square(n, -1.0));  // full scale at half the rate
  const Stereo loud(noise(n, 1.0, 3), noise(n, 1.0, 4));
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const double bound = db_to_gain(k.params.at("ceiling_db")) *
                         db_to_gain(param_or(k.params, "output_db", 0.0));
    for (const Stereo* in : {&squares, &fastest, &loud}) {
      auto c = make_clipper(k.params);
      Stereo s = *in;
      run(*c, s);
      EXPECT_LE(peak(s.l, 0, n), bound * (1.0 + 1e-6));
      EXPECT_LE(peak(s.r, 0, n), bound * (1.0 + 1e-6));
      EXPECT_GT(peak(s.l, 0, n), bound * 0.9);  // and it does clip up to the ceiling
    }
  }
}

// Shape 0 is a hard clip at C; shape 1 shapes every sample as C tanh(|u| / C). A steady
// DC level shows the curve itself.
TEST(ClipperCeiling, ShapeSetsTheKnee) {
  const double ceiling = db_to_gain(-6.0);
  struct Case {
    double shape;
    double level;
    double expected;
  };
  const Case cases[] = {
      {0.0, 1.0, ceiling},
      {0.0, 0.45, 0.45},
      {1.0, 0.3, ceiling * std::tanh(0.3 / ceiling)},
      {1.0, 0.05, ceiling * std::tanh(0.05 / ceiling)},
      {1.0, 2.0, ceiling * std::tanh(2.0 / ceiling)},
      {0.5, 0.2, 0.2},  // below E = C / 2
      {0.5, 0.4, ceiling / 2 + ceiling / 2 * std::tanh((0.4 - ceiling / 2) / (ceiling / 2))},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << "shape " << k.shape << " level " << k.level);
    auto c = make_clipper({{"ceiling_db", -6.0}, {"shape", k.shape}});
    Stereo s(std::vector<float>(2048, static_cast<float>(k.level)));
    run(*c, s);
    EXPECT_NEAR(s.l[2000], k.expected, 2e-4);
    EXPECT_NEAR(s.r[2000], k.expected, 2e-4);
  }
}

TEST(ClipperCeiling, CeilingAboveZeroActsAsZero) {
  const Stereo in(noise(3000, 2.0, 8), noise(3000, 2.0, 9));
  Stereo above = in, zero = in;
  auto a = make_clipper({{"ceiling_db", 3.0}});
  auto z = make_clipper({{"ceiling_db", 0.0}});
  run(*a, above);
  run(*z, zero);
  EXPECT_EQ(above.l, zero.l);
  EXPECT_EQ(above.r, zero.r);
  EXPECT_LE(peak(zero.l, 0, 3000), 1.0);
}

}  // namespace
}  // namespace brovane
