// The de-esser's output, meters and state do not depend on how a signal is cut into
// blocks: the band split's state checks follow the running frame count, not the blocks.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "tests/devices/deesser/deesser_fixture.hpp"

namespace brovane {
namespace {

using namespace deesser_test;

struct Outcome {
  Stereo audio;
  std::vector<std::vector<float>> lanes;
  float levels[2];
  float envelope, reduction;
  std::vector<float> z;
};

Outcome render(const ParamMap& params, const Stereo& in, std::initializer_list<std::size_t> sizes) {
  DeEsser d = make_deesser(params, 44100.0f);
  Outcome o;
  o.audio = in;
  run_blocks(d, o.audio, sizes);
  for (std::size_t lane = 0; lane < 4; ++lane) o.lanes.push_back(lane_values(*d.meter.tap, lane));
  o.levels[0] = d.meter.tap->level(0);
  o.levels[1] = d.meter.tap->level(1);
  o.envelope = d.envelope;
  o.reduction = d.reduction_db;
  for (const BiquadSection& s : d.sections) o.z.insert(o.z.end(), {s.z1, s.z2});
  return o;
}

TEST(DeEsserBlocks, ResultDoesNotDependOnBlockSize) {
  const ParamMap cases[] = {
      {},
      {{"freq", 3500.0}, {"threshold_db", -40.0}, {"amount_db", 14.0}},
  };
  // Sibilant bursts over quiet noise, then silence long enough for the guards to act.
  const std::size_t n = 6000;
  Stereo in(concat({noise(n, 0.05, 31), std::vector<float>(3000, 0.0f)}),
            concat({noise(n, 0.04, 32), std::vector<float>(3000, 0.0f)}));
  const std::vector<float> hiss = sine(n, 0.4, 8000.0, 44100.0);
  for (std::size_t i = 0; i < n; ++i) {
    if ((i / 900) % 2 == 1) in.l[i] += hiss[i];
  }
  for (const ParamMap& params : cases) {
    const Outcome whole = render(params, in, {in.size()});
    for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {256}, {1, 7, 256, 3, 129, 0, 17}}) {
      const Outcome cut = render(params, in, sizes);
      EXPECT_EQ(cut.audio.l, whole.audio.l);
      EXPECT_EQ(cut.audio.r, whole.audio.r);
      EXPECT_EQ(cut.lanes, whole.lanes);
      EXPECT_EQ(cut.levels[0], whole.levels[0]);
      EXPECT_EQ(cut.levels[1], whole.levels[1]);
      EXPECT_EQ(cut.envelope, whole.envelope);
      EXPECT_EQ(cut.reduction, whole.reduction);
      EXPECT_EQ(cut.z, whole.z);
    }
  }
}

}  // namespace
}  // namespace brovane
