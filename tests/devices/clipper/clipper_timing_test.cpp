// The clipper's delay: the latency it reports, where an impulse comes out, and how
// exactly material below the knee comes through (its delta cancels).
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/devices/dynamics/clipper/clipper_processor.hpp"
#include "tests/devices/clipper/clipper_fixture.hpp"

namespace brovane {
namespace {

using namespace clipper_test;

TEST(ClipperTiming, ReportsFortyEightFramesAtEveryRate) {
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    ClipperProcessor p;
    p.prepare(rate, 512);
    p.set_params({});
    EXPECT_EQ(p.latency(), 48u) << rate;
  }
}

TEST(ClipperTiming, ImpulseLeavesAtFrameFortyEight) {
  for (float rate : {44100.0f, 96000.0f}) {
    auto c = make_clipper({}, rate);
    Stereo s(std::vector<float>(400, 0.0f));
    s.l[0] = 0.05f;
    s.r[0] = -0.05f;
    run(*c, s);
    const auto at = std::max_element(s.l.begin(), s.l.end(),
                                     [](float a, float b) { return std::fabs(a) < std::fabs(b); });
    EXPECT_EQ(at - s.l.begin(), 48) << rate;
    // The resampling filters' passband gain at the impulse's peak (their window's share).
    EXPECT_NEAR(s.l[48], 0.05 * 0.97, 0.05 * 0.01);
    EXPECT_NEAR(s.r[48], -0.05 * 0.97, 0.05 * 0.01);
  }
}

// Noise band-limited to 16 kHz that stays below the knee start comes out as the input 48
// frames late; with delta on, what is left is the filters' error alone.
TEST(ClipperTiming, MaterialBelowTheKneePassesDelayedAndItsDeltaNulls) {
  struct Case {
    const char* name;
    ParamMap params;
  };
  const Case cases[] = {
      {"defaults", {}},
      {"hard, driven", {{"shape", 0.0}, {"input_db", 6.0}, {"ceiling_db", 0.0}}},
      {"soft, trimmed", {{"shape", 0.5}, {"output_db", -6.0}}},
  };
  const std::size_t n = 24000;
  const Stereo in(band_limited_noise(n, 0.2, 5), band_limited_noise(n, 0.2, 6));
  ASSERT_LT(peak(in.l, 0, n), 0.3);  // below every case's knee start (0.62 at the defaults)
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const double drive = db_to_gain(param_or(k.params, "input_db", 0.0));
    const double trim = db_to_gain(param_or(k.params, "output_db", 0.0));
    Stereo expect = in;
    for (float& v : expect.l) v = static_cast<float>(v * drive * trim);
    for (float& v : expect.r) v = static_cast<float>(v * drive * trim);
    auto c = make_clipper(k.params);
    Stereo wet = in;
    run(*c, wet);
    EXPECT_LT(null_db(expect.l, wet.l, kLatency, 1000, n - 1000), -60.0);
    EXPECT_LT(null_db(expect.r, wet.r, kLatency, 1000, n - 1000), -60.0);

    ParamMap with_delta = k.params;
    with_delta["delta"] = 1.0;
    auto d = make_clipper(with_delta);
    Stereo removed = in;
    run(*d, removed);
    EXPECT_LT(relative_db(expect.l, removed.l, 1000, n - 1000), -80.0);
    EXPECT_LT(relative_db(expect.r, removed.r, 1000, n - 1000), -80.0);
  }
}

}  // namespace
}  // namespace brovane
