// The basic reverb's timing and routing: the first wet frame after the pre-delay and the
// shortest comb, the pre-delay's limits, the buffer lengths at other rates, the dry/wet
// mix and the width matrix.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "tests/devices/basic_reverb/basic_reverb_fixture.hpp"

namespace brovane {
namespace {

using namespace basic_reverb_test;

TEST(BasicReverbTiming, FirstWetFrameFollowsThePreDelayAndTheShortestComb) {
  struct Case {
    const char* name;
    ParamMap params;
    float rate;
    std::size_t first_left;
    std::size_t first_right;
  };
  const Case cases[] = {
      // 960 frames of pre-delay, then combs of 1214 (left) and 1239 (right) samples.
      {"default pre-delay", {}, 48000.0f, 2174, 2199},
      {"no pre-delay is one frame", {{"predelay_ms", 0.0}}, 48000.0f, 1215, 1240},
      {"negative pre-delay", {{"predelay_ms", -50.0}}, 48000.0f, 1215, 1240},
      // Past the 250 ms buffer: its length minus one.
      {"pre-delay cut to the buffer", {{"predelay_ms", 900.0}}, 48000.0f, 11999 + 1214, 11999 + 1239},
      {"44.1 kHz", {{"predelay_ms", 10.0}}, 44100.0f, 441 + 1116, 441 + 1139},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ParamMap p = c.params;
    p["mix"] = 1.0;
    BasicReverb r = make_reverb(p, c.rate);
    const Stereo ir = impulse_response(r, 16000);
    EXPECT_EQ(first_nonzero(ir.l), c.first_left);
    EXPECT_EQ(first_nonzero(ir.r), c.first_right);
  }
}

TEST(BasicReverbTiming, MixZeroIsTheInputWhileTheBuffersFill) {
  BasicReverb r = make_reverb({{"mix", 0.0}});
  const Stereo in(noise(9600, 0.5, 1), noise(9600, 0.5, 2));
  Stereo out = in;
  run(r, out);
  EXPECT_EQ(out.l, in.l);
  EXPECT_EQ(out.r, in.r);
  const auto filled = [](const std::vector<float>& v) {
    return std::any_of(v.begin(), v.end(), [](float x) { return x != 0.0f; });
  };
  EXPECT_TRUE(filled(r.combs_left[0].buffer));
  EXPECT_TRUE(filled(r.allpasses_right[3].buffer));
}

TEST(BasicReverbTiming, WidthZeroGivesOneWetSignalOnBothSides) {
  const Stereo in(noise(9600, 0.5, 3), noise(9600, 0.5, 4));
  BasicReverb mono = make_reverb({{"width", 0.0}, {"mix", 1.0}});
  Stereo out = in;
  run(mono, out);
  EXPECT_EQ(out.l, out.r);
  // Width 1 keeps the channels apart: their different comb lengths make them differ.
  BasicReverb wide = make_reverb({{"width", 1.0}, {"mix", 1.0}});
  Stereo apart = in;
  run(wide, apart);
  EXPECT_NE(apart.l, apart.r);
  // Half the mix: half the dry signal plus half the wet one.
  BasicReverb half = make_reverb({{"width", 1.0}, {"mix", 0.5}});
  Stereo blend = in;
  run(half, blend);
  for (std::size_t i = 0; i < in.size(); ++i) {
    ASSERT_NEAR(blend.l[i], 0.5f * in.l[i] + 0.5f * apart.l[i], 1e-6f) << i;
  }
}

}  // namespace
}  // namespace brovane
