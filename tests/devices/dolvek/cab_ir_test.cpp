// The cabinet: tap counts, the designed response measured against its curve, and the
// offline convolution against a direct sum.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/devices/dolvek/cab/cab_ir.hpp"
#include "engine/devices/dolvek/rig/rig_voicings.hpp"
#include "tests/devices/device_signals.hpp"

namespace brovane::dolvek::cab_ir_test {
namespace {

TEST(CabinetDesign, TapCounts) {
  struct Case {
    float rate;
    std::size_t guitar, bass;
  };
  for (const Case& c : {Case{48000.0f, 1024, 2048}, Case{44100.0f, 941, 1882}, Case{1000.0f, 64, 64},
                        Case{96000.0f, 2048, 4096}}) {
    EXPECT_EQ(cab_taps_for(RigInstrument::guitar, c.rate), c.guitar) << c.rate;
    EXPECT_EQ(cab_taps_for(RigInstrument::bass, c.rate), c.bass) << c.rate;
  }
}

TEST(CabinetDesign, FlatCurveIsOneTap) {
  const std::vector<float> ir = design_cab_ir(std::vector<float>(kCabBands, 0.0f), 48000.0f, 1024);
  ASSERT_EQ(ir.size(), 1024u);
  EXPECT_NEAR(ir[0], 1.0f, 1e-6f);
  for (std::size_t i = 1; i < ir.size(); ++i) ASSERT_LT(std::fabs(ir[i]), 1e-6f) << i;
}

TEST(CabinetDesign, ResponseFollowsTheCurve) {
  for (RigInstrument inst : {RigInstrument::guitar, RigInstrument::bass}) {
    const Rig rig = starting_rig(inst, "clean");
    const std::size_t taps = cab_taps_for(inst, 48000.0f);
    const std::vector<float> ir = design_cab_ir(rig.cab_db, 48000.0f, taps);
    ASSERT_EQ(ir.size(), taps);
    // The last quarter fades out.
    EXPECT_LT(std::fabs(ir.back()), 1e-5f);
    for (std::size_t i = 0; i < kCabBands; ++i) {
      const double f = 25.0 * std::exp2(static_cast<double>(i) / 6.0);
      if (f < 31.0 || f > 18000.0) continue;
      const double got = device_test::gain_to_db(device_test::response_at(ir, f, 48000.0));
      EXPECT_NEAR(got, rig.cab_db[i], 0.2) << instrument_word(inst) << " band " << i << " at " << f << " Hz";
    }
  }
}

TEST(CabinetConvolution, EqualsADirectSum) {
  const std::vector<float> taps = design_cab_ir(starting_rig(RigInstrument::guitar, "crunch").cab_db, 48000.0f, 1024);
  for (std::size_t n : {1u, 700u, 5000u, 9000u}) {
    const std::vector<float> x = device_test::noise(n, 0.5, 7);
    const std::vector<float> y = cab_convolve(x, taps);
    ASSERT_EQ(y.size(), n);
    double worst = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      double s = 0.0;
      for (std::size_t k = 0; k < taps.size() && k <= i; ++k) s += static_cast<double>(taps[k]) * x[i - k];
      worst = std::max(worst, std::fabs(s - y[i]));
    }
    EXPECT_LT(worst, 1e-6) << n;
  }
  const std::vector<float> one = cab_convolve(device_test::impulse(2000), taps);
  for (std::size_t i = 0; i < 2000; ++i) ASSERT_NEAR(one[i], i < taps.size() ? taps[i] : 0.0f, 1e-6f) << i;
  EXPECT_TRUE(cab_convolve({}, taps).empty());
  const std::vector<float> x = {0.5f, -0.25f};
  EXPECT_EQ(cab_convolve(x, {}), x);
}

}  // namespace
}  // namespace brovane::dolvek::cab_ir_test
