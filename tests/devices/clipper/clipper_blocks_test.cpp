// The clipper's output, meters and state do not depend on how a signal is cut into
// blocks.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "tests/devices/clipper/clipper_fixture.hpp"

namespace brovane {
namespace {

using namespace clipper_test;

struct Outcome {
  Stereo audio;
  std::vector<std::vector<float>> lanes;
  float ceiling_slot;  // the other slots describe the last block alone
  float guard_gain;
  float input_env;
};

Outcome render(const ParamMap& params, const Stereo& in, std::initializer_list<std::size_t> sizes) {
  auto c = make_clipper(params, 44100.0f);
  Outcome o;
  o.audio = in;
  run_blocks(*c, o.audio, sizes);
  for (std::size_t lane = 0; lane < 3; ++lane) o.lanes.push_back(lane_values(*c->meter.tap, lane));
  o.ceiling_slot = c->meter.tap->level(2);
  o.guard_gain = c->guard_gain;
  o.input_env = c->input_env;
  return o;
}

TEST(ClipperBlocks, ResultDoesNotDependOnBlockSize) {
  struct Case {
    const char* name;
    ParamMap params;
  };
  const Case cases[] = {
      {"defaults", {}},
      {"hard, driven", {{"input_db", 12.0}, {"shape", 0.0}, {"ceiling_db", -6.0}}},
      {"soft, delta", {{"input_db", 6.0}, {"shape", 1.0}, {"delta", 1.0}, {"output_db", 3.0}}},
  };
  // Noise with loud bursts: the guard engages and lets go several times.
  const std::size_t n = 9000;
  Stereo in(noise(n, 0.2, 21), noise(n, 0.3, 22));
  for (std::size_t i = 0; i < n; ++i) {
    if ((i / 700) % 3 == 1) in.l[i] *= 4.0f;
  }
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const Outcome whole = render(k.params, in, {n});
    for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {256}, {1, 7, 256, 3, 129, 0, 64}}) {
      const Outcome cut = render(k.params, in, sizes);
      EXPECT_EQ(cut.audio.l, whole.audio.l);
      EXPECT_EQ(cut.audio.r, whole.audio.r);
      EXPECT_EQ(cut.lanes, whole.lanes);
      EXPECT_EQ(cut.ceiling_slot, whole.ceiling_slot);
      EXPECT_EQ(cut.guard_gain, whole.guard_gain);
      EXPECT_EQ(cut.input_env, whole.input_env);
    }
  }
}

}  // namespace
}  // namespace brovane
