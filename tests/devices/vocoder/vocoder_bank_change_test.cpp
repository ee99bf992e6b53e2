// Parameter changes while running (band count, envelope times), the sidechain carrier
// and what the meter tap publishes.
#include <gtest/gtest.h>

#include "tests/devices/vocoder/vocoder_fixture.hpp"

namespace brovane {
namespace {

using namespace vocoder_test;

// Drives a vocoder record through its free functions and checks what they leave in it: bands in
// use, coefficients, filter states and the meter tap. Each test first settles a record on silence,
// so the band count asked for is in place before the voice starts. The parameter tests then call
// vocoder_set_params and tell the fields that move at once from those that wait for later audio
// blocks. The other two compare sidechain runs with a synth-only reference, and count the frames
// and levels that one second of singing publishes.
const ParamMap kChord = {{"notes", 1.0}, {"bands", 20.0}};

TEST(VocoderBankChange, FewerBandsFadeOutRebuildAndFadeIn) {
  auto v = settled_vocoder(kChord);
  run(*v, resonant_noise(ms(200), 800.0, 51));
  ParamMap twelve = kChord;
  twelve["bands"] = 12.0;
  vocoder_set_params(*v, twelve);
  EXPECT_EQ(v->bands_in_use, 20u);  // nothing is rebuilt inside set_params
  std::vector<std::pair<float, double>> blocks;  // slot 0, rms of the block
  Stereo out(resonant_noise(ms(200), 800.0, 52));
  // 200 ms is 9600 samples, exactly 600 blocks of 16, so the fixed-size spans never run past the
  // end. Blocks this short place the dip to within a third of a millisecond.
  for (std::size_t pos = 0; pos < out.size(); pos += 16) {
    vocoder_process(*v, std::span<float>(out.l.data() + pos, 16), std::span<float>(out.r.data() + pos, 16), {});
    blocks.emplace_back(v->meter.tap->level(0), rms(out.l, pos, pos + 16));
  }
  // The first four blocks stand for the level before the fade has gone deep; the limits below are
  // relative to it.
  const double before = rms(out.l, 0, 64);
  std::size_t dip = 0;
  for (std::size_t b = 0; b < blocks.size(); ++b) {
    if (blocks[b].second < 0.01 * before) {
      dip = b;
      break;
    }
  }
  // dip stays 0 when no block falls 40 dB below the start, so this also fails when there was no
  // fade at all.
  ASSERT_GT(dip, 0u);
  // 15 ms is 720 samples, so the quiet block must be number 44 or earlier.
  EXPECT_LT(dip * 16, ms(15));  // a short dip
  for (std::size_t b = 0; b < dip; ++b) EXPECT_EQ(blocks[b].first, 20.0f) << b;
  EXPECT_EQ(blocks.back().first, 12.0f);
  EXPECT_EQ(v->bands_in_use, 12u);
  EXPECT_GT(rms(out.l, ms(100), ms(200)), 0.3 * before);
  // The bands above twelve are silent.
  for (std::uint32_t b = 12; b < 32; ++b) EXPECT_EQ(v->bank.gain[b], 0.0f) << b;
}

TEST(VocoderBankChange, AttackAloneRecomputesCoefficientsAndClearsNothing) {
  auto v = settled_vocoder(kChord);
  run(*v, resonant_noise(ms(100), 800.0, 53));
  // A copy by value, so it keeps the old envelopes and filter states while the record changes.
  const VocoderBands before = v->bank;
  const float release = v->release_coeff, attack = v->attack_coeff;
  ParamMap slower = kChord;
  slower["attack_ms"] = 20.0;
  vocoder_set_params(*v, slower);
  EXPECT_LT(v->attack_coeff, attack);
  EXPECT_EQ(v->release_coeff, release);
  // Exact equality holds only because no audio runs between the copy and these checks; a processed
  // block would move the states.
  EXPECT_EQ(v->bank.voice_env, before.voice_env);
  EXPECT_EQ(v->bank.carrier_env, before.carrier_env);
  EXPECT_EQ(v->bank.analysis.s1, before.analysis.s1);
  EXPECT_EQ(v->bank.synthesis.s2, before.synthesis.s2);
  EXPECT_EQ(v->bank.analysis.b0, before.analysis.b0);
}

// The sidechain is the carrier only when both runs are there and cover the block.
TEST(VocoderSidechain, AMissingOrShortRunCountsAsNoSidechain) {
  const ParamMap sidechain = {{"carrier", 1.0}, {"notes", 1.0}};
  const std::vector<float> voice = resonant_noise(256, 800.0, 54);
  const std::vector<float> full = noise(256, 0.3, 55);
  const std::vector<float> short_run(full.begin(), full.begin() + 100);
  struct Case {
    const char* name;
    const std::vector<float>* left;
    const std::vector<float>* right;
    bool used;
  };
  const Case cases[] = {
      {"none", nullptr, nullptr, false},       {"left only", &full, nullptr, false},
      {"right only", nullptr, &full, false},   {"short left", &short_run, &full, false},
      {"short right", &full, &short_run, false}, {"both", &full, &full, true},
  };
  // The synth's output for the same voice, with no sidechain at all.
  auto reference = settled_vocoder(sidechain, kRate, 100.0);
  Stereo synth(voice);
  vocoder_process(*reference, synth.l, synth.r, {});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh record with the reference's settings and settling time starts from the same state,
    // so only the sidechain can make the outputs differ.
    auto v = settled_vocoder(sidechain, kRate, 100.0);
    Stereo s(voice);
    ProcessContext ctx;
    if (c.left) ctx.sidechain_left = std::span<const float>(*c.left);
    if (c.right) ctx.sidechain_right = std::span<const float>(*c.right);
    vocoder_process(*v, s.l, s.r, ctx);
    EXPECT_EQ(v->meter.tap->level(8), c.used ? 1.0f : 0.0f);
    // The fallback must be the synth's output sample for sample; a partly used run, such as the
    // 100 samples of a short side, would show here.
    EXPECT_EQ(s.l == synth.l, !c.used);
    EXPECT_GT(rms(s.l, 0, 256), 1e-3);  // something plays either way
  }
}

TEST(VocoderTap, FramesArriveFiftyTimesASecondAndSlotsFollowTheirTable) {
  auto v = settled_vocoder({{"notes", 1.0}, {"root", 48.0}, {"bands", 16.0}});
  // Settling has already written frames to the lanes, so the count starts from here.
  const std::uint64_t start = v->meter.tap->lane(0).write_count();
  const std::vector<float> voice = sung(ms(1000), 57.0);
  const Stereo out = run(*v, voice);
  const MeterTap& tap = *v->meter.tap;
  const std::uint64_t frames = (tap.lane(0).write_count() - start) / 32;
  EXPECT_EQ((tap.lane(0).write_count() - start) % 32, 0u);
  // One second should give 50 frames of 32 values, 1600 per lane; one frame of slack covers a
  // start between two frames.
  EXPECT_NEAR(static_cast<double>(frames), 50.0, 1.0);
  EXPECT_EQ(tap.lane(1).write_count(), tap.lane(0).write_count());
  EXPECT_FLOAT_EQ(tap.lane_rate.load(), 50.0f);
  const std::vector<float> env = tap_read_last(tap.lane(0), 32);
  const std::vector<float> peaks = tap_read_last(tap.lane(1), 32);
  for (std::uint32_t b = 0; b < 32; ++b) {
    EXPECT_EQ(env[b] > 0.0f, b < 16) << b;
    EXPECT_EQ(peaks[b] > 0.0f, b < 16) << b;
  }
  EXPECT_EQ(tap.level(0), 16.0f);
  EXPECT_NEAR(tap.level(1), 57.0f, 0.1f);
  EXPECT_NEAR(tap.level(2), 48.0f, 0.01f);
  // Bits 0, 4 and 7 are the major triad in semitones, 145 in all. Root 48 is a multiple of 12, so
  // counting from the root or from C gives the same bits.
  EXPECT_EQ(tap.level(3), static_cast<float>(1 | 1 << 4 | 1 << 7));
  EXPECT_GE(tap.level(4), 0.0f);
  EXPECT_LT(tap.level(4), 0.5f);  // a voiced sound, no consonant
  EXPECT_NEAR(tap.level(5), peak(voice, 0, voice.size()), 1e-6);
  EXPECT_NEAR(tap.level(6), std::max(peak(out.l, 0, out.size()), peak(out.r, 0, out.size())), 1e-6);
  EXPECT_NEAR(tap.level(7), 1.0f, 1e-3f);
  EXPECT_EQ(tap.level(8), 0.0f);
}

}  // namespace
}  // namespace brovane
