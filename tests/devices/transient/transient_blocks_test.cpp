// The shaper's output, meters and state do not depend on how a signal is cut into
// blocks; a pad calling transient_process on its own blocks gets what the registry's
// processor gives for the same audio.
#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

#include "engine/devices/dynamics/transient/transient_processor.hpp"
#include "tests/devices/transient/transient_fixture.hpp"

namespace brovane {
namespace {

using namespace transient_test;

// What two renders are compared by: the processed audio, the three meter lanes, and the running
// state at the end.
struct Outcome {
  Stereo audio;
  std::vector<std::vector<float>> lanes;
  std::vector<float> state;
};

// Each call prepares a new shaper and works on a copy of the input, so nothing carries over from
// one choice of block sizes to the next.
Outcome render(const ParamMap& params, const Stereo& in, std::initializer_list<std::size_t> sizes) {
  TransientShaper t = make_shaper(params, 44100.0f);
  Outcome o;
  o.audio = in;
  run_blocks(t, o.audio, sizes);
  for (std::size_t lane = 0; lane < 3; ++lane) o.lanes.push_back(lane_values(*t.meter.tap, lane));
  // Envelopes and smoothed gain are taken after the last block. A difference too late to show in
  // the audio would still show here.
  o.state = {t.fast_env, t.slow_env, t.sustain_env, t.gain_db, t.meter.tap->level(0)};
  return o;
}

// Four hits fall in level from 0.8 to 0.35 and rise in pitch from 180 to 360 Hz. Both channels
// share the hit, but the noise after it differs in level and seed, so swapped channels would be
// noticed. The length is 4 * 3800 + 30000 = 45200 frames.
Stereo drum_loop() {
  std::vector<float> l, r;
  for (int k = 0; k < 4; ++k) {
    const std::vector<float> tone = sine(3000, 0.8 - 0.15 * k, 180.0 + 60.0 * k, 44100.0);
    std::vector<float> h = tone;
    // The decay has a time constant of 700 frames, so a hit is down to about 0.014 of its level
    // when its 3000 frames end.
    for (std::size_t i = 0; i < h.size(); ++i) h[i] *= static_cast<float>(std::exp(-static_cast<double>(i) / 700.0));
    l = concat({l, h, noise(800, 0.01, 10 + k)});
    r = concat({r, h, noise(800, 0.02, 20 + k)});
  }
  return Stereo(concat({l, std::vector<float>(30000, 0.0f)}), concat({r, std::vector<float>(30000, 0.0f)}));
}

TEST(TransientBlocks, ResultDoesNotDependOnBlockSize) {
  const Stereo in = drum_loop();
  for (const ParamMap& params : {ParamMap{{"attack_db", 9.0}, {"sustain_db", -6.0}},
                                 ParamMap{{"attack_db", -12.0}, {"sustain_db", 12.0}}}) {
    const Outcome whole = render(params, in, {in.size()});
    // The sizes include single frames, counts that are not multiples of four, and an empty block,
    // which must leave the state untouched.
    for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {256}, {1, 7, 256, 3, 129, 0, 17}}) {
      const Outcome cut = render(params, in, sizes);
      // The comparison is exact, without a tolerance: a block boundary may not change even the
      // last bit.
      EXPECT_EQ(cut.audio.l, whole.audio.l);
      EXPECT_EQ(cut.audio.r, whole.audio.r);
      EXPECT_EQ(cut.lanes, whole.lanes);
      EXPECT_EQ(cut.state, whole.state);
    }
  }
}

TEST(TransientBlocks, PadBlocksMatchTheProcessor) {
  const Stereo in = drum_loop();
  const ParamMap params{{"attack_db", 6.0}, {"sustain_db", -9.0}};
  TransientProcessor p;
  p.prepare(44100.0f, 512);
  p.set_params(params);
  Stereo via_processor = in;
  // The processor takes raw pointers and a frame count. Its blocks are 512 frames, the maximum
  // given to prepare.
  run_blocks(via_processor, {512}, nullptr, [&p](std::span<float> l, std::span<float> r, const ProcessContext& ctx) {
    p.process(l.data(), r.data(), static_cast<std::uint32_t>(l.size()), ctx);
  });
  // A pad: its own shaper, driven by the free functions in 32-frame pieces.
  TransientShaper pad;
  transient_set_sample_rate(pad, 44100.0f);
  transient_set_params(pad, params);
  Stereo via_pad = in;
  // The pad gets the same audio in pieces of 32 frames, so equality here covers both the different
  // entry point and the different block size.
  run_blocks(pad, via_pad, {32});
  EXPECT_EQ(via_pad.l, via_processor.l);
  EXPECT_EQ(via_pad.r, via_processor.r);
}

}  // namespace
}  // namespace brovane
