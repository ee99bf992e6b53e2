// Running as a processor: the same output whatever the blocks, nothing allocated, no
// subnormal left after silence, recovery from a NaN block.
#include <gtest/gtest.h>

#include "engine/devices/voice/vocoder/vocoder_processor.hpp"
#include "tests/devices/processor_checks.hpp"
#include "tests/devices/vocoder/vocoder_fixture.hpp"

namespace brovane {
namespace {

using namespace vocoder_test;

// The sets differ in where the notes come from: the defaults, a fixed chord with shifted formants,
// and notes followed from the voice with freeze on.
TEST(VocoderRealtime, SameOutputWhateverTheBlocks) {
  for (const ParamMap& params :
       {ParamMap{}, ParamMap{{"notes", 1.0}, {"bands", 12.0}, {"formant", 5.0}, {"width", 1.0}},
        ParamMap{{"notes", 0.0}, {"wave", 2.0}, {"freeze", 1.0}}}) {
    expect_same_output_whatever_the_blocks("vocoder", params);
  }
}

TEST(VocoderRealtime, SameOutputWhateverTheBlocksWithSidechainAndNotes) {
  const Stereo in(resonant_noise(3000, 700.0, 81)), key(noise(3000, 0.3, 82));
  const ParamMap params = {{"carrier", 1.0}, {"notes", 2.0}};
  // Each call renders the same input through a new processor, so no state carries over from one
  // way of splitting to the next. pos is the absolute frame at which the current block starts.
  auto render = [&](std::initializer_list<std::size_t> sizes) {
    VocoderProcessor p;
    p.prepare(kRate, 1024);
    p.set_params(params);
    Stereo s = in;
    std::size_t pos = 0;
    run_blocks(s, sizes, &key, [&](std::span<float> l, std::span<float> r, const ProcessContext& c) {
      ProcessContext ctx = c;
      std::vector<MidiEvent> events;
      for (std::uint32_t at : {100u, 1500u}) {
        // An event's time counts from the start of its block, and only the block holding that
        // frame gets it. In blocks of 256, the note at frame 1500 falls in the block starting at
        // 1280 and is sent with time 220.
        if (at >= pos && at < pos + l.size()) events.push_back({at - static_cast<std::uint32_t>(pos), 0x90, 64, 90, 3});
      }
      ctx.events = events;
      p.process(l.data(), r.data(), static_cast<std::uint32_t>(l.size()), ctx);
      pos += l.size();
    });
    return s;
  };
  const Stereo whole = render({3000});
  for (auto sizes : {std::initializer_list<std::size_t>{1}, {7}, {256}, {1, 37, 256, 1024}}) {
    const Stereo s = render(sizes);
    // The samples must be equal, with no tolerance. The label is just the first size, so a failure
    // marked 1 can come from the run of single frames or from the mixed run.
    EXPECT_EQ(s.l, whole.l) << *sizes.begin();
    EXPECT_EQ(s.r, whole.r) << *sizes.begin();
  }
}

TEST(VocoderRealtime, ProcessNeitherAllocatesNorFrees) {
  expect_no_allocation("vocoder", {}, {{"bands", 9.0}, {"formant", -7.0}, {"notes", 0.0}});
  expect_no_allocation("vocoder", {{"bands", 32.0}, {"wave", 3.0}}, {{"carrier", 1.0}, {"freeze", 1.0}});
}

TEST(VocoderRealtime, SilenceAfterNoiseLeavesNoSubnormalState) {
  auto v = settled_vocoder({{"notes", 1.0}, {"release_ms", 5.0}});
  run(*v, noise(ms(200), 0.5, 83));
  // Three seconds is 600 times the release. A plain exponential decay from 1 passes below the
  // smallest normal float after about 87 time constants, so there is ample time for subnormals to
  // appear.
  const Stereo out = run(*v, std::vector<float>(ms(3000), 0.0f), 1024);
  EXPECT_FALSE(has_subnormal(out.l));
  EXPECT_FALSE(has_subnormal(out.r));
  const VocoderBands& b = v->bank;
  for (const BandColumn* c : {&b.voice_env, &b.carrier_env, &b.peak, &b.analysis.s1[2], &b.analysis.s2[2],
                              &b.synthesis.s1[2], &b.synthesis.s2[2]}) {
    EXPECT_FALSE(any_subnormal(std::span<const float>(*c)));
  }
  for (float x : {v->gate, v->power, v->env_high, v->env_low, v->consonant, v->allpass_left[4].z1,
                  v->allpass_right[4].z2, v->consonant_high.z1, v->consonant_low.z2}) {
    EXPECT_FALSE(any_subnormal(std::span<const float>(&x, 1)));
  }
}

TEST(VocoderRealtime, ANanBlockDoesNotLockTheDevice) {
  const ParamMap params = {{"notes", 1.0}};
  auto v = settled_vocoder(params);
  run(*v, noise(ms(100), 0.3, 84));
  std::vector<float> bad(256, std::numeric_limits<float>::quiet_NaN());
  run(*v, bad);
  const std::vector<float> voice = resonant_noise(ms(300), 800.0, 85);
  const Stereo after = run(*v, voice);
  // The first 100 ms after the NaN block are left unchecked as time to recover; from there on
  // every left sample must be finite.
  for (std::size_t i = ms(100); i < after.size(); ++i) ASSERT_TRUE(std::isfinite(after.l[i])) << i;
  // Like a fresh device playing the same voice.
  auto fresh = settled_vocoder(params);
  const Stereo clean = run(*fresh, voice);
  // Levels are compared rather than samples, because the two devices reach this voice with
  // different histories.
  EXPECT_NEAR(rms(after.l, ms(200), ms(300)), rms(clean.l, ms(200), ms(300)),
              0.3 * rms(clean.l, ms(200), ms(300)));
}

}  // namespace
}  // namespace brovane
