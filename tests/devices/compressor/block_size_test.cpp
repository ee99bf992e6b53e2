// The compressor's output, meters and state do not depend on how a signal is cut into
// blocks: one block or blocks of 1, 7, 256 or mixed sizes give the same bits.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/devices/compressor/compressor_fixture.hpp"

namespace brovane {
namespace {

using namespace compressor_test;

struct Outcome {
  Stereo audio;
  std::vector<std::vector<float>> lanes;
  float levels[2];
  float reduction;
  float z[4];
};

Outcome render(const ParamMap& params, const Stereo& in, const Stereo* key,
               std::initializer_list<std::size_t> sizes) {
  Compressor c = make_compressor(params, 44100.0f);
  Outcome o;
  o.audio = in;
  run_blocks(c, o.audio, sizes, key);
  for (std::size_t lane = 0; lane < 4; ++lane) o.lanes.push_back(lane_values(c, lane));
  o.levels[0] = level_slot(c, 0);
  o.levels[1] = level_slot(c, 1);
  o.reduction = c.gain_reduction_db;
  o.z[0] = c.key_filter[0].z1;
  o.z[1] = c.key_filter[0].z2;
  o.z[2] = c.key_filter[1].z1;
  o.z[3] = c.key_filter[1].z2;
  return o;
}

TEST(CompressorBlocks, ResultDoesNotDependOnBlockSize) {
  struct Case {
    const char* name;
    ParamMap params;
    bool sidechain;
  };
  const Case cases[] = {
      {"compressing", {{"threshold_db", -30.0}, {"ratio", 4.0}, {"attack_ms", 3.0}}, false},
      {"key filter", {{"threshold_db", -24.0}, {"key_hpf_hz", 150.0}, {"makeup_db", 4.0}}, false},
      {"key listen", {{"key_hpf_hz", 400.0}, {"key_listen", 1.0}}, false},
      {"sidechain", {{"threshold_db", -40.0}, {"range_db", 6.0}, {"mix", 0.6}}, true},
      {"sidechain, filter, hard knee",
       {{"knee_db", 0.0}, {"key_hpf_hz", 80.0}, {"release_ms", 30.0}},
       true},
  };
  const std::size_t n = 3000;
  // Noise with a loud burst in the middle, so that the envelope attacks and releases.
  Stereo in(noise(n, 0.2, 51), noise(n, 0.3, 52));
  for (std::size_t i = 1000; i < 1600; ++i) {
    in.l[i] *= 4.0f;
    in.r[i] *= 3.0f;
  }
  const Stereo key(noise(n, 0.9, 53), noise(n, 0.5, 54));
  for (const Case& k : cases) {
    const Stereo* kp = k.sidechain ? &key : nullptr;
    const Outcome whole = render(k.params, in, kp, {n});
    ASSERT_GT(whole.lanes[0].size(), 7u);
    for (auto sizes : {std::initializer_list<std::size_t>{1}, std::initializer_list<std::size_t>{7},
                       std::initializer_list<std::size_t>{256},
                       std::initializer_list<std::size_t>{129, 3, 128, 5, 400}}) {
      const Outcome cut = render(k.params, in, kp, sizes);
      const std::string what =
          std::string(k.name) + ", blocks of " + std::to_string(*sizes.begin());
      EXPECT_EQ(cut.audio.l, whole.audio.l) << what;
      EXPECT_EQ(cut.audio.r, whole.audio.r) << what;
      EXPECT_EQ(cut.lanes, whole.lanes) << what;
      EXPECT_EQ(cut.levels[0], whole.levels[0]) << what;
      EXPECT_EQ(cut.levels[1], whole.levels[1]) << what;
      EXPECT_EQ(cut.reduction, whole.reduction) << what;
      for (int i = 0; i < 4; ++i) EXPECT_EQ(cut.z[i], whole.z[i]) << what;
    }
  }
}

}  // namespace
}  // namespace brovane
