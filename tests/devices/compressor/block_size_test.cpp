// The compressor's output, meters and state do not depend on how a signal is cut into
// blocks (one block or blocks of 1, 7, 256 or mixed sizes) nor on the vector path: the
// same bits everywhere.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <vector>

#include "tests/devices/compressor/compressor_fixture.hpp"
#include "tests/support/simd_paths.hpp"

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

struct Case {
  const char* name;
  ParamMap params;
  bool sidechain;
};

const Case kCases[] = {
    {"compressing", {{"threshold_db", -30.0}, {"ratio", 4.0}, {"attack_ms", 3.0}}, false},
    {"key filter", {{"threshold_db", -24.0}, {"key_hpf_hz", 150.0}, {"makeup_db", 4.0}}, false},
    {"key listen", {{"key_hpf_hz", 400.0}, {"key_listen", 1.0}}, false},
    {"sidechain", {{"threshold_db", -40.0}, {"range_db", 6.0}, {"mix", 0.6}}, true},
    {"sidechain, filter, hard knee",
     {{"knee_db", 0.0}, {"key_hpf_hz", 80.0}, {"release_ms", 30.0}},
     true},
};

// Noise with a loud burst in the middle, so that the envelope attacks and releases, and
// silence at the end, where the reduction falls to 0.
constexpr std::size_t kFrames = 3000;
Stereo burst_input() {
  Stereo in(noise(kFrames, 0.2, 51), noise(kFrames, 0.3, 52));
  for (std::size_t i = 1000; i < 1600; ++i) {
    in.l[i] *= 4.0f;
    in.r[i] *= 3.0f;
  }
  for (std::size_t i = 2600; i < kFrames; ++i) in.l[i] = in.r[i] = 0.0f;
  return in;
}

void expect_same(const Outcome& a, const Outcome& b, const std::string& what) {
  EXPECT_EQ(a.audio.l, b.audio.l) << what;
  EXPECT_EQ(a.audio.r, b.audio.r) << what;
  EXPECT_EQ(a.lanes, b.lanes) << what;
  EXPECT_EQ(a.levels[0], b.levels[0]) << what;
  EXPECT_EQ(a.levels[1], b.levels[1]) << what;
  EXPECT_EQ(a.reduction, b.reduction) << what;
  for (int i = 0; i < 4; ++i) EXPECT_EQ(a.z[i], b.z[i]) << what;
}

TEST(CompressorBlocks, ResultDoesNotDependOnBlockSize) {
  const std::size_t n = kFrames;
  const Stereo in = burst_input();
  const Stereo key(noise(n, 0.9, 53), noise(n, 0.5, 54));
  for (const Case& k : kCases) {
    const Stereo* kp = k.sidechain ? &key : nullptr;
    const Outcome whole = render(k.params, in, kp, {n});
    ASSERT_GT(whole.lanes[0].size(), 7u);
    for (auto sizes : {std::initializer_list<std::size_t>{1}, std::initializer_list<std::size_t>{7},
                       std::initializer_list<std::size_t>{256},
                       std::initializer_list<std::size_t>{129, 3, 128, 5, 400}}) {
      const Outcome cut = render(k.params, in, kp, sizes);
      const std::string what =
          std::string(k.name) + ", blocks of " + std::to_string(*sizes.begin());
      expect_same(cut, whole, what);
    }
  }
}

// Every vector path gives the scalar twin's bits, in blocks that end inside a group of
// eight frames and past the internal chunk.
TEST(CompressorBlocks, EveryPathMatchesTheScalarTwin) {
  const Stereo in = burst_input();
  const Stereo key(noise(kFrames, 0.9, 53), noise(kFrames, 0.5, 54));
  for (const Case& k : kCases) {
    const Stereo* kp = k.sidechain ? &key : nullptr;
    Outcome twin;
    {
      const testing::SimdPathScope scope(SimdPath::Scalar);
      twin = render(k.params, in, kp, {131, 13, 300});
    }
    for (SimdPath path : testing::simd_paths(SimdPath::Sse2)) {
      const testing::SimdPathScope scope(path);
      expect_same(render(k.params, in, kp, {131, 13, 300}), twin,
                  std::string(k.name) + ", " + std::string(simd_path_name(path)));
    }
  }
}

}  // namespace
}  // namespace brovane
