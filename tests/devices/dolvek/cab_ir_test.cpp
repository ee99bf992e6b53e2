// The cabinet: tap counts, the designed response measured against its curve, and the
// offline convolution against a direct sum.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/devices/dolvek/cab/cab_convolver.hpp"
#include "engine/devices/dolvek/cab/cab_ir.hpp"
#include "engine/devices/dolvek/rig/rig_chain_kernels.hpp"
#include "engine/devices/dolvek/rig/rig_voicings.hpp"
#include "tests/devices/device_signals.hpp"
#include "tests/support/alloc_counter.hpp"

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


// Host blocks that cut the partitions anywhere: short and long, odd and aligned.
constexpr std::size_t kBlocks[] = {1, 7, 128, 5, 256, 100, 127, 129, 1100, 1, 64, 1025};

// The real-time convolution against a 64-bit direct sum (tap 0 on the newest sample),
// from silence after the install: responses that are all head, that end at or just past
// a level's start, the guitar cabinet and a 200 ms response. Run in host blocks of
// changing sizes, it gives the same bits as sample by sample.
TEST(CabinetConvolver, EqualsADirectSumFromTheInstallAtAnyBlockSize) {
  const Rig guitar = starting_rig(RigInstrument::guitar, "crunch");
  struct Case {
    std::size_t taps, reserve;
  };
  for (const Case& c : {Case{1, 2048}, Case{128, 2048}, Case{129, 2048}, Case{1024, 2048}, Case{1025, 2048},
                        Case{2048, 2048}, Case{9600, 9600}}) {
    const std::vector<float> h = design_cab_ir(guitar.cab_db, 48000.0f, c.taps);
    CabConvolver step, blocks;
    reserve_cab_convolver(step, c.reserve);
    reserve_cab_convolver(blocks, c.reserve);
    const CabKernel kernel = make_cab_kernel(h);
    ASSERT_TRUE(install_cab_kernel(step, kernel));
    ASSERT_TRUE(install_cab_kernel(blocks, kernel));
    const std::size_t n = 12000;
    const std::vector<float> x = device_test::noise(n, 0.5, 17);
    std::vector<float> y(n);
    for (std::size_t i = 0, b = 0; i < n; b = (b + 1) % std::size(kBlocks)) {
      const std::size_t m = std::min(kBlocks[b], n - i);
      cab_convolver_run(blocks, x.data() + i, y.data() + i, m);
      i += m;
    }
    double err = 0.0, energy = 0.0;
    for (std::size_t i = 0; i < n; ++i) {
      double want = 0.0;
      for (std::size_t k = 0; k < h.size() && k <= i; ++k) want += static_cast<double>(h[k]) * x[i - k];
      const float got = cab_convolver_step(step, x[i]);
      ASSERT_EQ(got, y[i]) << c.taps << " at " << i;
      err += (got - want) * (got - want);
      energy += want * want;
    }
    EXPECT_LT(10.0 * std::log10(err / energy), -100.0) << c.taps;
  }
}

// Installing never allocates: a kernel beyond the reserved room (more partitions of the
// first level, a second level never made room for, more of its partitions) is refused
// and the convolver plays on with its kernel and state; one within the room installs.
TEST(CabinetConvolver, RefusesAKernelBeyondItsRoom) {
  const std::vector<float> cab_db = starting_rig(RigInstrument::guitar, "crunch").cab_db;
  const CabKernel playing = make_cab_kernel(design_cab_ir(cab_db, 48000.0f, 300));
  struct Case {
    std::size_t reserve, taps;
    bool fits;
  };
  for (const Case& c : {Case{300, 1024, false}, Case{1024, 1025, false}, Case{2048, 9600, false},
                        Case{2048, 2048, true}, Case{9600, 129, true}}) {
    const CabKernel next = make_cab_kernel(design_cab_ir(cab_db, 48000.0f, c.taps));
    CabConvolver a, b;
    for (CabConvolver* v : {&a, &b}) {
      reserve_cab_convolver(*v, c.reserve);
      ASSERT_TRUE(install_cab_kernel(*v, playing));
    }
    const std::vector<float> x = device_test::noise(3000, 0.5, 23);
    for (std::size_t i = 0; i < 1500; ++i) ASSERT_EQ(cab_convolver_step(a, x[i]), cab_convolver_step(b, x[i]));
    bool installed = false;
    {
      ::brovane::testing::AllocationScope scope;
      installed = install_cab_kernel(a, next);
      EXPECT_EQ(scope.counts().allocations, 0u) << c.taps;
      EXPECT_EQ(scope.counts().frees, 0u) << c.taps;
    }
    EXPECT_EQ(installed, c.fits) << c.reserve << " " << c.taps;
    if (c.fits) {
      ASSERT_TRUE(install_cab_kernel(b, next));
    }
    for (std::size_t i = 1500; i < 3000; ++i) {
      ASSERT_EQ(cab_convolver_step(a, x[i]), cab_convolver_step(b, x[i])) << c.taps << " at " << i;
    }
  }
}

TEST(CabinetConvolver, StateCopiesAndClears) {
  const std::vector<float> h = design_cab_ir(starting_rig(RigInstrument::bass, "grit").cab_db, 48000.0f, 2048);
  CabConvolver a, b;
  reserve_cab_convolver(a, 2048);
  reserve_cab_convolver(b, 2048);
  const CabKernel k = make_cab_kernel(h);
  ASSERT_TRUE(install_cab_kernel(a, k));
  ASSERT_TRUE(install_cab_kernel(b, k));
  const std::vector<float> x = device_test::noise(5000, 0.5, 19);
  for (std::size_t i = 0; i < 3001; ++i) cab_convolver_step(a, x[i]);
  copy_cab_state(b, a);
  for (std::size_t i = 3001; i < 5000; ++i) ASSERT_EQ(cab_convolver_step(a, x[i]), cab_convolver_step(b, x[i])) << i;
  clear_cab_convolver(a);
  for (int i = 0; i < 3000; ++i) ASSERT_EQ(cab_convolver_step(a, 0.0f), 0.0f) << i;
}

// The head over runs that take each of its vector and one-at-a-time paths, and spectra
// sums over bin counts of both levels and odd ones, with the newest slot anywhere.
TEST(CabinetConvolver, KernelsMatchTheirScalarTwins) {
  const std::vector<float> taps = device_test::noise(128, 0.5, 23), hist = device_test::noise(400, 0.5, 24);
  for (std::size_t n : {1u, 7u, 8u, 15u, 32u, 47u, 64u, 100u, 128u}) {
    for (std::size_t t : {1u, 5u, 128u}) {
      std::vector<float> a(n), b(n);
      kernels::cab_head(a.data(), hist.data() + 130, n, taps.data(), t);
      kernels::cab_head_scalar(b.data(), hist.data() + 130, n, taps.data(), t);
      EXPECT_EQ(a, b) << n << " " << t;
    }
  }
  const std::vector<float> x = device_test::noise(4 * 1025 + 8, 0.5, 25), h = device_test::noise(4 * 1025 + 8, 0.5, 26);
  struct Case {
    std::size_t bins, parts, newest;
  };
  for (const Case& c : {Case{129, 4, 0}, Case{129, 3, 2}, Case{1025, 4, 1}, Case{9, 1, 0}, Case{100, 2, 1}}) {
    std::vector<float> ar(c.bins), ai(c.bins), br(c.bins), bi(c.bins);
    const kernels::SpectraSum s{x.data(), x.data() + 3, h.data(), h.data() + 5, c.bins, c.parts, c.newest};
    kernels::sum_spectra(ar.data(), ai.data(), s);
    kernels::sum_spectra_scalar(br.data(), bi.data(), s);
    EXPECT_EQ(ar, br) << c.bins;
    EXPECT_EQ(ai, bi) << c.bins;
  }
}

}  // namespace
}  // namespace brovane::dolvek::cab_ir_test
