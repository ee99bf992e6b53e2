// The bus compressor's stepped controls and switches (any value acts as its step, and
// the parameter layer reads the step back), and the glide rules.
#include <gtest/gtest.h>

#include <cmath>
#include <string_view>

#include "engine/stepped_controls.hpp"
#include "tests/devices/buscomp/buscomp_fixture.hpp"

namespace brovane {
namespace {

using namespace buscomp_test;

Stereo render(const ParamMap& params, const Stereo& in) {
  auto c = make_bus(params);
  Stereo out = in;
  run(*c, out);
  return out;
}

TEST(BusCompressorControls, ValuesBetweenStepsActAsTheirStep) {
  struct Case {
    const char* id;
    double given;
    double step;
  };
  const Case cases[] = {
      {"ratio", 5.0, 4.0},      {"ratio", 7.0, 10.0},        {"ratio", 2.5, 2.0},
      {"attack_ms", 2.0, 3.0},  {"attack_ms", 0.2, 0.3},     {"attack_ms", 25.0, 30.0},
      {"release_s", 0.44, 0.6}, {"release_s", 0.42, 0.3},    {"release_s", 0.9, 1.2},
      {"auto_release", 0.5, 1.0}, {"auto_release", 0.4999, 0.0},
  };
  // A hit and a quiet tail: the ratio, the attack and the release all show.
  const Stereo in(concat({square_1k(4800, -30.0), square_1k(9600, 0.0), square_1k(38400, -30.0)}),
                  concat({square_1k(4800, -32.0), square_1k(9600, -3.0), square_1k(38400, -35.0)}));
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << k.id << " " << k.given);
    // Manual release, unless the switch itself is under test, so that release_s counts.
    ParamMap step = {{"auto_release", 0.0}};
    step[k.id] = k.step;
    // The parameter layer stores the step itself (and reads it back)...
    const double stored = snap_stepped_param("buscomp", k.id, k.given);
    EXPECT_EQ(stored, k.step);
    ParamMap through_layer = step;
    through_layer[k.id] = stored;
    const Stereo want = render(step, in);
    EXPECT_EQ(render(through_layer, in).l, want.l);
    // ...and an unsnapped value from the kit bus still acts as its step (a switch is on
    // only above 0.5 there).
    if (std::string_view(k.id) != "auto_release") {
      ParamMap raw = step;
      raw[k.id] = k.given;
      const Stereo got = render(raw, in);
      EXPECT_EQ(got.l, want.l);
      EXPECT_EQ(got.r, want.r);
    }
  }
  // And the steps differ from each other, so the comparisons above could fail.
  EXPECT_NE(render({{"ratio", 4.0}}, in).l, render({{"ratio", 10.0}}, in).l);
  EXPECT_NE(render({{"auto_release", 0.0}}, in).l, render({{"auto_release", 1.0}}, in).l);
}

// The first set after prepare jumps to the targets; later changes glide over 20 ms, so
// the make-up and the mix crossfade.
TEST(BusCompressorControls, FirstSetJumpsLaterChangesGlide) {
  const double glide = 1.0 - std::exp(-1.0 / (0.02 * 48000.0));
  const Stereo in(square_1k(4800, -30.0));  // below the threshold: no reduction
  auto c = make_bus({{"makeup_db", 6.0}});
  Stereo out = in;
  run(*c, out);
  const double up = db_to_gain(6.0);
  EXPECT_NEAR(out.l[0] / in.l[0], up, 1e-6);

  bus_compressor_set_params(*c, {{"makeup_db", 0.0}});
  out = in;
  run(*c, out);
  EXPECT_NEAR(out.l[0] / in.l[0], up + (1.0 - up) * glide, 1e-5);
  EXPECT_NEAR(out.l[959] / in.l[959], 1.0 + (up - 1.0) * std::exp(-1.0), 2e-3);
  EXPECT_NEAR(out.l[4799] / in.l[4799], 1.0 + (up - 1.0) * std::exp(-5.0), 2e-3);

  // A new rate goes through prepare: the next set jumps again.
  bus_compressor_prepare(*c, 44100.0f);
  bus_compressor_set_params(*c, {{"makeup_db", -6.0}});
  out = in;
  run(*c, out);
  EXPECT_NEAR(out.l[0] / in.l[0], db_to_gain(-6.0), 1e-6);
}

}  // namespace
}  // namespace brovane
