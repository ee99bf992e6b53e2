// The de-esser on steady tones: how much it reduces, what comes out, and that below the
// threshold (or with no amount) the output is the input bit for bit.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "tests/devices/deesser/deesser_fixture.hpp"

namespace brovane {
namespace {

using namespace deesser_test;

// Sines of amplitude 0.5 (-6 dBFS) with the defaults (split at 6 kHz, threshold -30 dB, amount 8 dB).
TEST(DeEsserResponse, SteadyTonesSettleAtTheirReduction) {
  struct Case {
    double freq;
    double reduction_db;
    double out_peak_dbfs;  // NaN: the output is the input itself
  };
  const Case cases[] = {
      {10000.0, 8.0, -14.10},
      {7000.0, 8.0, -18.41},  // the upper part is the input minus the low band
      {200.0, 0.0, NAN},
  };
  const std::size_t n = 48000;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.freq);
    DeEsser d = make_deesser({});
    const Stereo in(sine(n, 0.5, c.freq, 48000.0));
    Stereo out = in;
    run(d, out);
    EXPECT_NEAR(d.reduction_db, c.reduction_db, 1e-3);
    EXPECT_NEAR(d.meter.tap->level(0), c.reduction_db, 1e-3);
    if (std::isnan(c.out_peak_dbfs)) {
      EXPECT_EQ(out.l, in.l);
      EXPECT_EQ(out.r, in.r);
      EXPECT_EQ(d.reduction_db, 0.0f);
    } else {
      EXPECT_NEAR(gain_to_db(peak(out.l, n / 2, n)), c.out_peak_dbfs, 0.01);
    }
  }
}

// x + (x - low)(g - 1) gives x back when g is 1; (x - low) g + low would be an ulp off on
// many samples.
TEST(DeEsserResponse, WithoutReductionTheOutputIsTheInputExactly) {
  struct Case {
    const char* name;
    ParamMap params;
  };
  const Case cases[] = {
      {"below the threshold", {{"threshold_db", 0.0}}},
      {"no amount", {{"amount_db", 0.0}, {"threshold_db", -60.0}}},
  };
  const std::size_t n = 20000;
  const Stereo in(concat({sine(n, 0.5, 9000.0, 48000.0), noise(n, 0.4, 21)}),
                  concat({sine(n, 0.45, 11000.0, 48000.0, 0.3), noise(n, 0.4, 22)}));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DeEsser d = make_deesser(c.params);
    Stereo out = in;
    run(d, out);
    EXPECT_EQ(out.l, in.l);
    EXPECT_EQ(out.r, in.r);
    EXPECT_GT(d.envelope, 0.1f);  // the detector did hear the high band
  }
}

// 63 % of the reduction comes about 205 frames after a sibilant onset whatever the rate:
// the glide is a fixed factor per frame.
TEST(DeEsserResponse, ReductionGlidesByFrames) {
  for (const float rate : {48000.0f, 96000.0f}) {
    SCOPED_TRACE(rate);
    DeEsser d = make_deesser({}, rate);
    Stereo silence(std::vector<float>(1000, 0.0f));
    run(d, silence);
    Stereo s(sine(2000, 0.5, 10000.0, rate));
    std::size_t crossing = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
      deesser_process(d, std::span<float>(s.l.data() + i, 1), std::span<float>(s.r.data() + i, 1));
      if (crossing == 0 && d.reduction_db >= 8.0f * (1.0f - std::exp(-1.0f))) crossing = i + 1;
    }
    // The detector's 0.5 ms attack adds a few frames more at the higher rate; a glide
    // by time would need twice the frames there.
    EXPECT_NEAR(static_cast<double>(crossing), 205.0, 10.0) << crossing;
  }
}

}  // namespace
}  // namespace brovane
