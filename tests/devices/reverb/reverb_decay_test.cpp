// How long the tails last: the network algorithms' decay in octave bands against
// decay_s and against the panel's decay reader, and the classic loop's decay time.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/devices/space/reverb/reverb_readers.hpp"
#include "tests/devices/reverb/reverb_fixture.hpp"

namespace brovane {
namespace {

using namespace reverb_test;

constexpr double kRate = 48000.0;

// Without damping every line loses its share of 60 dB per trip in decay_s. Two things
// the design itself adds show in the measure: the linear-interpolated (modulated) line
// reads lose about 0.05 dB per trip at 2 kHz, which shortens long decays of short lines
// in the upper bands; and the space algorithm's diffusers ring for about 0.6 s on their
// own, which lengthens its shortest decays. Those cases get a one-sided bound.
TEST(ReverbDecay, NetworkT60MatchesDecayTimeWithoutDamping) {
  for (const double algo : {1.0, 2.0, 3.0, 4.0, 5.0}) {
    for (const double decay : {0.5, 1.8, 6.0}) {
      SCOPED_TRACE(::testing::Message() << "algo " << algo << " decay " << decay);
      const Stereo ir = impulse_response({{"algo", algo}, {"decay_s", decay}, {"damping", 0.0},
                                          {"early", 0.0}, {"low_cut", 20.0}},
                                         static_cast<std::size_t>((decay * 1.6 + 0.6) * kRate));
      for (const double band : {250.0, 500.0, 1000.0, 2000.0}) {
        const double ratio = schroeder_t60(octave_band(ir.l, band, kRate), kRate) / decay;
        const bool interpolation_loss = band >= 2000.0 || (decay > 2.0 && band >= 1000.0);
        const bool diffuser_ring = algo == 5.0 && decay < 1.0;
        if (diffuser_ring) {
          EXPECT_GT(ratio, 1.0) << band;
          EXPECT_LT(ratio, 1.7) << band;
        } else if (interpolation_loss) {
          EXPECT_GT(ratio, 0.78) << band;
          EXPECT_LT(ratio, 1.08) << band;
        } else {
          EXPECT_NEAR(ratio, 1.0, 0.08) << band;
        }
      }
    }
  }
}

// With damping the highs die sooner, as the panel's reader computes from the mean line;
// the interpolated reads take a little more of the highs (most in the short-lined room).
TEST(ReverbDecay, DampedBandsMatchThePanelsDecayReader) {
  for (const double algo : {1.0, 2.0, 3.0, 4.0, 5.0}) {
    SCOPED_TRACE(algo);
    const ParamMap params{{"algo", algo}, {"damping", 0.4}, {"early", 0.0}, {"low_cut", 20.0}};
    const Stereo ir = impulse_response(params, static_cast<std::size_t>(3.5 * kRate));
    const double low = reverb_display_decay(params, kRate, 250.0);
    const double high = reverb_display_decay(params, kRate, 6000.0);
    EXPECT_LT(high, 0.8 * low);
    EXPECT_NEAR(schroeder_t60(octave_band(ir.l, 250.0, kRate), kRate) / low, 1.0, 0.10);
    EXPECT_NEAR(schroeder_t60(octave_band(ir.l, 6000.0, kRate), kRate) / high, 1.0,
                algo == 3.0 ? 0.12 : 0.10);
  }
}

TEST(ReverbDecay, ClassicDecaySlotAndReader) {
  auto r = make_reverb({{"algo", 0.0}, {"size", 1.0}, {"damping", 0.0}});
  Stereo s(std::vector<float>(256, 0.0f));
  run(*r, s);
  EXPECT_NEAR(r->meter.tap->level(3), 10.684, 0.001);
  EXPECT_NEAR(reverb_display_decay({{"size", 1.0}, {"damping", 0.0}}, kRate, 500.0), 10.684,
              0.001);
  // Network slot 3 is decay_s.
  auto hall = make_reverb({{"algo", 2.0}, {"decay_s", 3.5}});
  run(*hall, s);
  EXPECT_EQ(hall->meter.tap->level(3), 3.5f);
  EXPECT_EQ(hall->meter.tap->level(2), 2.0f);
}

// Embedded callers pass maps no parameter layer clamped: size and damping enter the
// classic combs within 0..1, so a size of 3 or a damping of 4 still decays.
TEST(ReverbDecay, ClassicCombsStayStableOutOfRange) {
  for (const ParamMap& params : {ParamMap{{"algo", 0.0}, {"size", 3.0}, {"damping", 0.0}},
                                 ParamMap{{"algo", 0.0}, {"size", 1.0}, {"damping", 4.0}}}) {
    const Stereo ir = impulse_response(params, 48000 * 20);
    EXPECT_LT(peak(ir.l, ir.size() - 4800, ir.size()), peak(ir.l, 0, 48000) * 0.05);
  }
  // In range, the same output as before.
  const Stereo in_range = impulse_response({{"algo", 0.0}, {"size", 1.0}}, 20000);
  const Stereo over = impulse_response({{"algo", 0.0}, {"size", 1.5}}, 20000);
  EXPECT_EQ(in_range.l, over.l);
}

}  // namespace
}  // namespace brovane
