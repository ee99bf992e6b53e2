// The vector passes against their scalar twins, bit for bit.
#include <gtest/gtest.h>

#include <cstring>

#include "engine/devices/voice/vocoder/vocoder_kernels.hpp"
#include "tests/devices/vocoder/vocoder_fixture.hpp"

namespace brovane {
namespace {

using namespace vocoder_test;

// A running bank: the device's own after some voice and carrier.
VocoderBands running_bank(std::uint32_t bands) {
  auto v = settled_vocoder({{"bands", static_cast<double>(bands)}, {"carrier", 1.0}});
  // As long as the voice, because run cuts both at the same positions and would read past the end
  // of a shorter carrier.
  const std::vector<float> carrier = noise(ms(50), 0.3, 71);
  run(*v, resonant_noise(ms(50), 900.0, 72), 256, &carrier);
  return v->bank;
}

// Compares the whole struct, so the bands above the count in use must match too, and 0.0 differs
// from -0.0.
bool same_bits(const VocoderBands& a, const VocoderBands& b) {
  return std::memcmp(&a, &b, sizeof a) == 0;
}

TEST(VocoderKernels, BankRunMatchesItsScalarTwin) {
  const std::vector<float> m = noise(16, 0.4, 73), c = noise(16, 0.4, 74);
  for (std::uint32_t bands : {8u, 12u, 20u, 32u}) {
    for (bool freeze : {false, true}) {
      for (std::size_t len : {1u, 7u, 16u}) {
        SCOPED_TRACE(::testing::Message() << bands << " " << freeze << " " << len);
        // Both twins start from one copied state, so a difference can only come from the kernels.
        VocoderBands vec = running_bank(bands), sca = vec;
        const kernels::BankRates rates{0.007f, 0.0003f, 0.0005f};
        std::array<float, 16> vl{}, vr{}, sl{}, sr{};
                kernels::vocoder_bank_run(vec, bands, m.data(), c.data(), len, rates, freeze, vl.data(), vr.data());
        kernels::vocoder_bank_run_scalar(sca, bands, m.data(), c.data(), len, rates, freeze, sl.data(), sr.data());
        // The arrays are compared in full: at lengths 1 and 7 a write past the run by one twin
        // alone would show in the zeroed rest.
        EXPECT_EQ(vl, sl);
        EXPECT_EQ(vr, sr);
        EXPECT_TRUE(same_bits(vec, sca));
        // Guards against two silent outputs passing as a match.
        EXPECT_NE(vl[0], 0.0f);
      }
    }
  }
}

TEST(VocoderKernels, SynthRunMatchesItsScalarTwin) {
  for (std::uint32_t wave : {0u, 1u, 2u, 3u}) {
    for (double notes : {1.0, 2.0}) {
      auto v = settled_vocoder({{"notes", notes}, {"wave", static_cast<double>(wave)}, {"detune", 0.7},
                                {"chord", 4.0}, {"root", 70.0}});
      if (notes == 2.0) {
        // With notes at 2 the pitches come from MIDI, so two keys far apart are pressed and 512
        // frames run before the voices are copied.
        std::vector<MidiEvent> e = {{0, 0x90, 100, 127, 3}, {0, 0x90, 30, 64, 3}};
        ProcessContext ctx;
        ctx.events = e;
        std::vector<float> l(512, 0.0f), r = l;
        vocoder_process(*v, l, r, ctx);
      }
      // Phases near the wrap and at the start, where the corrections apply.
      v->voices.phase[0][0] = 0.999f;
      v->voices.phase[1][1] = 0.0f;
      // Copied after the phases are set, so both twins meet the wrap in the same place.
      CarrierVoices vec = v->voices, sca = vec;
      std::array<float, 64> a{}, b{};
      kernels::carrier_synth_run(vec, v->unison, wave, 0.37f, a.data(), a.size());
      kernels::carrier_synth_run_scalar(sca, v->unison, wave, 0.37f, b.data(), b.size());
      EXPECT_EQ(a, b) << wave << " " << notes;
      EXPECT_EQ(vec.phase, sca.phase) << wave << " " << notes;
      EXPECT_GT(*std::max_element(a.begin(), a.end()), 0.0f) << wave << " " << notes;
    }
  }
}

TEST(VocoderKernels, BandGainsMatchTheirScalarTwin) {
  for (float clarity : {0.0f, 0.6f, 1.0f}) {
    VocoderBands vec = running_bank(32), sca = vec;
    // Set in both copies before the gains are computed, so that band 3 has to use the floor.
    vec.carrier_env[3] = sca.carrier_env[3] = 0.0f;  // under the floor
    kernels::vocoder_band_gains(vec, 32, clarity, 1.3f);
    kernels::vocoder_band_gains_scalar(sca, 32, clarity, 1.3f);
    EXPECT_EQ(vec.gain, sca.gain) << clarity;
    // The floor limits a silent carrier band's gain.
    const float floor_gain = sca.tilt[3] * 2.2f * 1.3f /
                             (std::pow(0.008f, clarity) * std::pow(0.08f, 1.0f - clarity));
    // The divisor runs from 0.08 at clarity 0 to 0.008 at clarity 1. With the 1.3 factor, the gain
    // is therefore 35.75 times the tilt at clarity 0 and 357.5 times at clarity 1. The tolerance
    // is relative because the expected value takes its own route through pow.
    EXPECT_NEAR(sca.gain[3], floor_gain, 1e-4f * floor_gain) << clarity;
  }
}

}  // namespace
}  // namespace brovane
