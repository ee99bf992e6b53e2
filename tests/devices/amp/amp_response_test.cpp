// The amp measured on quiet sines (-40 dBFS, where the clean model at gain 0 is close to
// linear: its sections times the first stage's slope 1 - tanh(0.15)^2 = 0.9778), each
// tone control against its 0 setting, and the model switch.
#include <gtest/gtest.h>

#include <vector>

#include "tests/devices/amp/amp_fixture.hpp"

namespace brovane {
namespace {

using namespace amp_test;

ParamMap quiet_clean(bool cab) {
  return {{"model", 0.0}, {"gain_db", 0.0}, {"level_db", 0.0}, {"cab", cab ? 1.0 : 0.0}};
}

TEST(AmpResponse, CleanChainWithAndWithoutTheCabinet) {
  struct Case {
    bool cab;
    double freq;
    double db;
  };
  const Case cases[] = {
      {false, 100.0, -11.07}, {false, 1000.0, 1.58}, {false, 8000.0, -2.08},
      {true, 1000.0, 1.27},   {true, 2700.0, 3.59},  {true, 8000.0, -18.19},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "cab " << c.cab << " at " << c.freq << " Hz");
    EXPECT_NEAR(sine_gain_db(quiet_clean(c.cab), c.freq), c.db, 0.01);
  }
}

TEST(AmpResponse, EachToneControlAgainstItsZeroSetting) {
  struct Case {
    const char* control;
    double db;
    double freq;
    double lift;
  };
  const Case cases[] = {
      {"treble", 12.0, 1000.0, 0.14},  {"treble", 12.0, 3200.0, 6.00},
      {"treble", 12.0, 8000.0, 11.71}, {"bass", 12.0, 40.0, 11.86},
      {"bass", 12.0, 130.0, 6.00},     {"mid", -12.0, 650.0, -12.00},
      {"presence", 12.0, 4200.0, 12.00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.control << " at " << c.freq << " Hz");
    ParamMap turned = quiet_clean(false);
    turned[c.control] = c.db;
    const double lift = sine_gain_db(turned, c.freq) - sine_gain_db(quiet_clean(false), c.freq);
    EXPECT_NEAR(lift, c.lift, 0.01);
  }
}

// The switch rounds half away from zero and clamps: a value plays exactly as its model.
TEST(AmpResponse, ModelValuesRoundAndClamp) {
  const Stereo in(noise(4096, 0.2, 3), noise(4096, 0.2, 4));
  auto render = [&](double model) {
    AmpSim a = make_amp({{"model", model}});
    Stereo s = in;
    run(a, s);
    return s.l;
  };
  const std::vector<float> clean = render(0.0), crunch = render(1.0), high = render(2.0);
  EXPECT_NE(clean, crunch);
  EXPECT_NE(crunch, high);
  EXPECT_EQ(render(0.49), clean);
  EXPECT_EQ(render(1.4), crunch);
  EXPECT_EQ(render(0.5), crunch);
  EXPECT_EQ(render(1.5), high);
  EXPECT_EQ(render(7.0), high);
  EXPECT_EQ(render(-3.0), clean);
  EXPECT_EQ(render(std::nan("")), crunch);
}

}  // namespace
}  // namespace brovane
