// The cabinet: tap counts, the designed response measured against its curve, and the
// offline convolution against a direct sum.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/devices/dolvek/cab/cab_convolver.hpp"
#include "engine/devices/dolvek/cab/cab_ir.hpp"
#include "engine/devices/dolvek/rig/rig_chain_kernels.hpp"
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


// The real-time convolution against a 64-bit direct sum (tap 0 on the newest sample):
// short responses that are all head, the guitar cabinet, a 200 ms response, each from
// silence after the install.
TEST(CabinetConvolver, EqualsADirectSumFromTheInstall) {
  const Rig guitar = starting_rig(RigInstrument::guitar, "crunch");
  struct Case {
    std::size_t taps, reserve;
  };
  for (const Case& c : {Case{1, 2048}, Case{64, 2048}, Case{65, 2048}, Case{1024, 2048}, Case{9600, 9600}}) {
    const std::vector<float> h = design_cab_ir(guitar.cab_db, 48000.0f, c.taps);
    CabConvolver conv;
    reserve_cab_convolver(conv, c.reserve);
    install_cab_kernel(conv, make_cab_kernel(h, conv.partition));
    const std::size_t n = 12000;
    const std::vector<float> x = device_test::noise(n, 0.5, 17);
    double err = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      double want = 0.0;
      for (std::size_t k = 0; k < h.size() && k <= i; ++k) want += static_cast<double>(h[k]) * x[i - k];
      const double got = cab_convolver_step(conv, x[i]);
      err += (got - want) * (got - want);
      energy += want * want;
    }
    EXPECT_LT(10.0 * std::log10(err / energy), -100.0) << c.taps;
  }
}

TEST(CabinetConvolver, StateCopiesAndClears) {
  const std::vector<float> h = design_cab_ir(starting_rig(RigInstrument::bass, "grit").cab_db, 48000.0f, 2048);
  CabConvolver a, b;
  reserve_cab_convolver(a, 2048);
  reserve_cab_convolver(b, 2048);
  const CabKernel k = make_cab_kernel(h, a.partition);
  install_cab_kernel(a, k);
  install_cab_kernel(b, k);
  const std::vector<float> x = device_test::noise(5000, 0.5, 19);
  for (std::size_t i = 0; i < 3001; ++i) cab_convolver_step(a, x[i]);
  copy_cab_state(b, a);
  for (std::size_t i = 3001; i < 5000; ++i) ASSERT_EQ(cab_convolver_step(a, x[i]), cab_convolver_step(b, x[i])) << i;
  clear_cab_convolver(a);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(cab_convolver_step(a, 0.0f), 0.0f) << i;
}

TEST(CabinetConvolver, KernelsMatchTheirScalarTwins) {
  const std::vector<float> taps = device_test::noise(101, 0.5, 23), hist = device_test::noise(101, 0.5, 24);
  for (std::size_t n : {1u, 7u, 8u, 15u, 16u, 17u, 64u, 101u}) {
    EXPECT_EQ(kernels::cab_dot(taps.data(), hist.data(), n), kernels::cab_dot_scalar(taps.data(), hist.data(), n)) << n;
    std::vector<float> ar(n, 0.25f), ai(n, -0.5f), br = ar, bi = ai;
    kernels::complex_mac(ar.data(), ai.data(), taps.data(), hist.data(), hist.data() + 1, taps.data() + 1, n > 100 ? 100 : n);
    kernels::complex_mac_scalar(br.data(), bi.data(), taps.data(), hist.data(), hist.data() + 1, taps.data() + 1, n > 100 ? 100 : n);
    EXPECT_EQ(ar, br) << n;
    EXPECT_EQ(ai, bi) << n;
  }
}

}  // namespace
}  // namespace brovane::dolvek::cab_ir_test
