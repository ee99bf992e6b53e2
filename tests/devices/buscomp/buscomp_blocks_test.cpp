// The bus compressor's output, meters and state do not depend on how a signal is cut
// into blocks, and the kit bus's direct calls give what the processor gives.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "engine/devices/dynamics/buscomp/buscomp_processor.hpp"
#include "tests/devices/buscomp/buscomp_fixture.hpp"

namespace brovane {
namespace {

using namespace buscomp_test;

struct Outcome {
  Stereo audio;
  std::vector<std::vector<float>> lanes;
  float levels[3];
  float fast, slow;
};

Outcome render(const ParamMap& params, const Stereo& in, const Stereo* key,
               std::initializer_list<std::size_t> sizes) {
  auto c = make_bus(params, 44100.0f);
  Outcome o;
  o.audio = in;
  run_blocks(*c, o.audio, sizes, key);
  for (std::size_t lane = 0; lane < 4; ++lane) o.lanes.push_back(lane_values(*c->meter.tap, lane));
  for (std::size_t i = 0; i < 3; ++i) o.levels[i] = c->meter.tap->level(i);
  o.fast = c->fast_env_db;
  o.slow = c->slow_env_db;
  return o;
}

// Noise with loud bursts, so that the envelopes attack and release several times.
Stereo bursts(std::size_t n, std::uint32_t seed) {
  Stereo s(noise(n, 0.05, seed), noise(n, 0.04, seed + 1));
  for (std::size_t i = 0; i < n; ++i) {
    if ((i / 900) % 3 == 1) s.l[i] *= 15.0f;
  }
  return s;
}

TEST(BusCompressorBlocks, ResultDoesNotDependOnBlockSize) {
  struct Case {
    const char* name;
    ParamMap params;
    bool sidechain;
  };
  const Case cases[] = {
      {"automatic", {{"threshold_db", -24.0}, {"attack_ms", 1.0}}, false},
      {"manual, filtered", {{"auto_release", 0.0}, {"release_s", 0.1}, {"sc_hpf_hz", 150.0}}, false},
      {"keyed, parallel", {{"threshold_db", -20.0}, {"mix", 0.4}, {"makeup_db", 4.0}}, true},
  };
  const std::size_t n = 9000;
  const Stereo in = bursts(n, 11);
  const Stereo key = bursts(n, 31);
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Stereo* kp = k.sidechain ? &key : nullptr;
    const Outcome whole = render(k.params, in, kp, {n});
    for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {256}, {1, 7, 256, 3, 129, 0, 64}}) {
      const Outcome cut = render(k.params, in, kp, sizes);
      EXPECT_EQ(cut.audio.l, whole.audio.l);
      EXPECT_EQ(cut.audio.r, whole.audio.r);
      EXPECT_EQ(cut.lanes, whole.lanes);
      for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(cut.levels[i], whole.levels[i]) << i;
      EXPECT_EQ(cut.fast, whole.fast);
      EXPECT_EQ(cut.slow, whole.slow);
    }
  }
}

// The drum machine drives its kit bus's record through the free functions with its own
// map and context: the same output as the registry's processor.
TEST(BusCompressorBlocks, KitBusCallsEqualTheProcessor) {
  const ParamMap params = {{"threshold_db", -18.0}, {"ratio", 5.0}, {"attack_ms", 2.0},
                           {"sc_hpf_hz", 90.0}};
  const Stereo in = bursts(100 * 64, 41);
  BusCompressor bus;
  bus_compressor_prepare(bus, 48000.0f);
  bus_compressor_set_params(bus, params);
  Stereo direct = in;
  run_blocks(bus, direct, {64});

  BusCompressorProcessor p;
  p.prepare(48000.0f, 64);
  p.set_params(params);
  Stereo through = in;
  for (std::size_t pos = 0; pos < in.size(); pos += 64) {
    p.process(through.l.data() + pos, through.r.data() + pos, 64, ProcessContext{});
  }
  EXPECT_EQ(direct.l, through.l);
  EXPECT_EQ(direct.r, through.r);
  EXPECT_NE(direct.l, in.l);
}

}  // namespace
}  // namespace brovane
