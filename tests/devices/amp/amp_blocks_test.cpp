// The amp's output, meter lane and state do not depend on how a signal is cut into blocks.
#include <gtest/gtest.h>

#include <bit>
#include <initializer_list>
#include <vector>

#include "tests/devices/amp/amp_fixture.hpp"

namespace brovane {
namespace {

using namespace amp_test;

struct Outcome {
  Stereo audio;
  std::vector<float> lane;
  std::vector<float> states;
};

Outcome render(const ParamMap& params, const Stereo& in, std::initializer_list<std::size_t> sizes) {
  AmpSim a = make_amp(params, 44100.0f);
  Outcome o;
  o.audio = in;
  run_blocks(a, o.audio, sizes);
  o.lane = lane_values(*a.meter.tap, 0);
  o.states = section_states(a);
  return o;
}

TEST(AmpBlocks, ResultDoesNotDependOnBlockSize) {
  const ParamMap cases[] = {
      {{"model", 0.0}, {"gain_db", 6.0}, {"cab", 0.0}},
      {{"model", 1.0}, {"bass", 4.0}, {"presence", -6.0}},
      {{"model", 2.0}, {"gain_db", 40.0}, {"treble", 9.0}},
  };
  // Noise with loud bursts and a silence in which the states fall through the guard.
  const std::size_t n = 16000;
  Stereo in(noise(n, 0.05, 11), noise(n, 0.04, 12));
  for (std::size_t i = 0; i < n; ++i) {
    if ((i / 900) % 3 == 1) in.l[i] *= 15.0f;
    if (i >= 8000 && i < 14000) in.l[i] = in.r[i] = 0.0f;
  }
  for (const ParamMap& params : cases) {
    SCOPED_TRACE(params.begin()->second);
    const Outcome whole = render(params, in, {n});
    for (auto sizes :
         {std::initializer_list<std::size_t>{1}, {7}, {256}, {1, 7, 300, 0, 3, 129, 64}}) {
      const Outcome cut = render(params, in, sizes);
      EXPECT_EQ(cut.audio.l, whole.audio.l);
      EXPECT_EQ(cut.audio.r, whole.audio.r);
      EXPECT_EQ(cut.lane, whole.lane);
      EXPECT_EQ(cut.states, whole.states);
    }
  }
}

}  // namespace
}  // namespace brovane
