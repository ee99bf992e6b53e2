// The output, meters and state do not depend on how a signal is cut into blocks, with
// and without a key: the crossover checks follow the running frame count.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "tests/devices/multiband/multiband_fixture.hpp"

namespace brovane {
namespace {

using namespace multiband_test;

struct Outcome {
  Stereo audio;
  std::vector<std::vector<float>> lanes;
  std::vector<float> levels;
  std::vector<float> state;
};

void append_lanes(std::vector<float>& v, const BiquadLanes& s) {
  for (int k = 0; k < 4; ++k) v.insert(v.end(), {s.z1[k], s.z2[k]});
}

Outcome render(const ParamMap& params, const Stereo& in, const Stereo* key,
               std::initializer_list<std::size_t> sizes) {
  MultibandCompressor mb = make_multiband(params, 44100.0f);
  Outcome o;
  o.audio = in;
  run_blocks(mb, o.audio, sizes, key);
  for (std::size_t lane = 0; lane < 8; ++lane) o.lanes.push_back(lane_values(*mb.meter.tap, lane));
  for (std::size_t slot = 0; slot < 6; ++slot) o.levels.push_back(mb.meter.tap->level(slot));
  o.state.assign(mb.band_reduction_db.begin(), mb.band_reduction_db.end());
  for (const CrossoverPair* p : {&mb.input.split_low, &mb.input.split_high, &mb.input.low_allpass,
                                 &mb.key.split_low, &mb.key.split_high}) {
    append_lanes(o.state, p->first);
    append_lanes(o.state, p->second);
  }
  return o;
}

TEST(MultibandBlocks, ResultDoesNotDependOnBlockSize) {
  const ParamMap params{{"low_threshold_db", -40.0}, {"mid_threshold_db", -35.0},
                        {"high_threshold_db", -30.0}, {"attack_ms", 2.0}, {"release_ms", 40.0}};
  // Noise with a louder burst, then silence long enough for the guards to act.
  const std::size_t n = 6000;
  Stereo in(concat({noise(n, 0.2, 31), std::vector<float>(3000, 0.0f)}),
            concat({noise(n, 0.15, 32), std::vector<float>(3000, 0.0f)}));
  for (std::size_t i = 2000; i < 3000; ++i) in.l[i] *= 4.0f;
  const Stereo key(concat({noise(n + 3000, 0.5, 33)}), concat({square(n + 3000, 0.25)}));
  for (const Stereo* k : {static_cast<const Stereo*>(nullptr), &key}) {
    const Outcome whole = render(params, in, k, {in.size()});
    for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {256}, {1, 7, 256, 3, 129, 0, 17}}) {
      const Outcome cut = render(params, in, k, sizes);
      EXPECT_EQ(cut.audio.l, whole.audio.l);
      EXPECT_EQ(cut.audio.r, whole.audio.r);
      EXPECT_EQ(cut.lanes, whole.lanes);
      EXPECT_EQ(cut.state, whole.state);
    }
  }
}

}  // namespace
}  // namespace brovane
