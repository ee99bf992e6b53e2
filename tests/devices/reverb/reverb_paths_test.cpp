// Where the wet sound starts and what it holds: the classic combs' arrivals, the
// network's pre-delay and reflections, stereo spread and width, and the panel's readers.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/devices/space/reverb/reverb_readers.hpp"
#include "engine/devices/space/reverb/space_algos.hpp"
#include "tests/devices/reverb/reverb_fixture.hpp"

namespace brovane {
namespace {

using namespace reverb_test;

// The lengths are the 44.1 kHz ones scaled by rate / 44100 and truncated: 1116 becomes 1214 at 48
// kHz. The right combs run 23 frames longer at 44.1 kHz, 25 at 48 kHz. Width 1 matters, because a
// narrower setting would let the left combs' earlier arrivals into the right channel.
TEST(ReverbClassic, FirstArrivalsSitAtThePreDelayPlusEachComb) {
  struct Case {
    float rate;
    std::size_t predelay;
    std::vector<std::size_t> left, right;
  };
  const Case cases[] = {
      {44100.0f, 882, {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617},
       {1139, 1211, 1300, 1379, 1445, 1514, 1580, 1640}},
      {48000.0f, 960, {1214, 1293, 1389, 1475, 1547, 1622, 1694, 1760},
       {1239, 1318, 1414, 1500, 1572, 1647, 1719, 1785}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rate);
    const Stereo ir = impulse_response({{"algo", 0.0}, {"width", 1.0}}, 4000, c.rate);
    // A floor of 0.0 makes the first non-zero sample count, so this also demands exact silence up
    // to there. At 48 kHz that is frame 960 + 1214 = 2174.
    EXPECT_EQ(first_above(ir.l, 0.0), c.predelay + c.left[0]);
    EXPECT_EQ(first_above(ir.r, 0.0), c.predelay + c.right[0]);
    for (std::size_t i = 0; i < 8; ++i) {
      // Later arrivals can overlap sound already circulating, so they are only required to be
      // non-zero.
      EXPECT_NE(ir.l[c.predelay + c.left[i]], 0.0f) << i;
      EXPECT_NE(ir.r[c.predelay + c.right[i]], 0.0f) << i;
    }
  }
}

TEST(ReverbClassic, IgnoresDecayEarlyAndModulation) {
  const Stereo a = impulse_response({{"algo", 0.0}}, 20000);
  const Stereo b = impulse_response(
      {{"algo", 0.0}, {"decay_s", 9.0}, {"early", 1.0}, {"mod_depth", 1.0}, {"mod_rate", 4.0}},
      20000);
  // Exact equality, since none of these settings may reach the classic path even as rounding.
  EXPECT_EQ(a.l, b.l);
  EXPECT_EQ(a.r, b.r);
}

TEST(ReverbStereo, WideTailsDecorrelateAndWidthZeroIsMono) {
  for (const double algo : {0.0, 1.0, 2.0, 3.0, 4.0, 5.0}) {
    SCOPED_TRACE(algo);
    const Stereo wide = impulse_response({{"algo", algo}, {"width", 1.0}}, 48000);
    // The window starts 100 ms in, past the onset. The magnitude is bounded because a
    // phase-inverted copy would be just as correlated as an equal one.
    EXPECT_LE(std::fabs(correlation(wide.l, wide.r, 4800, 48000)), 0.3);
    const Stereo mono = impulse_response({{"algo", algo}, {"width", 0.0}}, 48000);
    EXPECT_EQ(mono.l, mono.r);
    // Two silent channels would also compare equal, so the mono output must hold sound.
    EXPECT_GT(peak(mono.l, 0, mono.size()), 1e-3);
  }
}

TEST(ReverbNetwork, NothingWetBeforeThePreDelay) {
  for (const double algo : {1.0, 2.0, 3.0, 4.0, 5.0}) {
    SCOPED_TRACE(algo);
    const Stereo ir = impulse_response({{"algo", algo}, {"predelay_ms", 100.0}}, 20000);
    // 100 ms at 48 kHz is 4800 frames; the wet signal has to be exactly zero until then.
    EXPECT_EQ(peak(ir.l, 0, 4800), 0.0);
    EXPECT_EQ(peak(ir.r, 0, 4800), 0.0);
    EXPECT_GT(peak(ir.l, 4800, ir.size()), 1e-3);
  }
}

TEST(ReverbNetwork, SyncedPreDelayAndItsLimit) {
  struct Case {
    double sync, tempo, seconds;
  };
  // Seconds are sync * 60 / tempo: 0.25 at 120 gives 0.125 and at 30 gives 0.5. A sync of 1.0 at
  // 30 would be 2 s and is held at 1.54. The 300 ms in the map must lose to the sync value in each
  // case.
  const Case cases[] = {{0.25, 120.0, 0.125}, {0.25, 30.0, 0.5}, {1.0, 30.0, 1.54}};
  for (const Case& c : cases) {
    auto r = make_reverb({{"algo", 2.0}, {"predelay_sync", c.sync}, {"predelay_ms", 300.0}});
    Stereo s(std::vector<float>(256, 0.0f));
    run(*r, s, c.tempo);
    EXPECT_FLOAT_EQ(r->predelay_target / 48000.0f, static_cast<float>(c.seconds)) << c.tempo;
    // One 256-frame block is enough for the smoothed value to stand at the target.
    EXPECT_FLOAT_EQ(r->smoothed[kSpacePredelay].value, r->predelay_target);
  }
  // A non-finite tempo counts as 120.
  auto r = make_reverb({{"algo", 2.0}, {"predelay_sync", 0.25}});
  Stereo s(std::vector<float>(256, 0.0f));
  run(*r, s, std::numeric_limits<double>::infinity());
  // 0.25 * 60 / 120 * 48000 = 6000 frames.
  EXPECT_EQ(r->predelay_target, 6000.0f);
  EXPECT_NEAR(reverb_predelay_seconds({{"predelay_sync", 0.25}}, 120.0), 0.125, 1e-12);
  // Unclamped, 0.25 * 60 / 0.5 would be 30 s; 15 s is what a tempo of 1 gives. The reader also
  // goes beyond the 1.54 s at which the processor stops.
  EXPECT_NEAR(reverb_predelay_seconds({{"predelay_sync", 0.25}}, 0.5), 15.0, 1e-12);
  // A sync of 0 falls back to predelay_ms.
  EXPECT_NEAR(reverb_predelay_seconds({{"predelay_ms", 45.0}, {"predelay_sync", 0.0}}, 120.0),
              0.045, 1e-12);
  EXPECT_NEAR(reverb_predelay_seconds({}, 120.0), 0.02, 1e-12);
}

TEST(ReverbNetwork, EarlyBalancesReflectionsAgainstTheTail) {
  // Plate has no reflections: at early 1 nothing is left.
  const Stereo plate = impulse_response({{"algo", 1.0}, {"early", 1.0}}, 20000);
  EXPECT_EQ(peak(plate.l, 0, plate.size()), 0.0);
  for (const double algo : {2.0, 3.0, 4.0}) {
    SCOPED_TRACE(algo);
    // Reflections only: the last one (with its 7 % echo and the low cut's ringing) has
    // gone 200 ms after the pre-delay, where the tail still sounds.
    const Stereo refl = impulse_response({{"algo", algo}, {"early", 1.0}}, 20000);
    const Stereo both = impulse_response({{"algo", algo}, {"early", 0.5}}, 20000);
    EXPECT_GT(peak(refl.l, 0, 960 + 4800), 0.05);
    EXPECT_LT(peak(refl.l, 960 + 9600, refl.size()), 1e-6);
    // With the balance in the middle the tail is still there in the same window, so the silence at
    // early 1 comes from the balance and not from a tail that had already died.
    EXPECT_GT(peak(both.l, 960 + 9600, both.size()), 1e-3);
  }
}

TEST(ReverbReaders, TailOnsetReflectionMarksAndDecay) {
  EXPECT_EQ(reverb_tail_onset({{"algo", 0.0}, {"size", 0.2}}), 0.03);
  EXPECT_EQ(reverb_tail_onset({}), 0.03);  // no "algo": classic
  EXPECT_NEAR(reverb_tail_onset({{"algo", 2.0}, {"size", 0.6}}), 0.10274, 1e-6);
  EXPECT_TRUE(reverb_reflection_marks({{"algo", 1.0}, {"early", 1.0}}).empty());
  EXPECT_TRUE(reverb_reflection_marks({{"algo", 0.0}}).empty());
  const auto marks = reverb_reflection_marks({{"algo", 3.0}, {"early", 0.25}, {"size", 0.5}});
  ASSERT_EQ(marks.size(), 8u);
  EXPECT_NEAR(marks[0].first, 0.0031, 1e-7);
  // An early of 0.25 halves the row's 0.9 to 0.45, about -6.9 dB.
  EXPECT_NEAR(marks[0].second, 20.0 * std::log10(0.45), 1e-5);
  EXPECT_NEAR(marks[7].first, 0.0271, 1e-7);
  // Without "early" the row's own level.
  const auto full = reverb_reflection_marks({{"algo", 3.0}});
  EXPECT_NEAR(full[0].second, 20.0 * std::log10(0.9), 1e-5);
  // Damping shortens the highs; decay_s sets the lows.
  const ParamMap hall{{"algo", 2.0}, {"decay_s", 3.0}, {"damping", 0.0}};
  // Damping is zero here so that it can't shorten the 250 Hz reading away from decay_s.
  EXPECT_NEAR(reverb_display_decay(hall, 48000.0, 250.0), 3.0, 0.01);
}

}  // namespace
}  // namespace brovane
