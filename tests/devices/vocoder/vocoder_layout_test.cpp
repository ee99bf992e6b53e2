// The filter bank's layout: band count, spacing, Q, range limits, formant shift, pan and
// tilt, measured on the bands' own responses.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/devices/voice/vocoder/vocoder_bands.hpp"
#include "tests/devices/vocoder/vocoder_fixture.hpp"

namespace brovane {
namespace {

using namespace vocoder_test;

// Impulse response of band b's three analysis sections in the running record.
std::vector<float> band_impulse(const Vocoder& v, std::uint32_t b, std::size_t n) {
  // A copy with cleared states is filtered, so the record keeps its own filter memory and the
  // response starts from rest.
  BandFilters f = v.bank.analysis;
  f.clear_states();
  std::vector<float> h(n);
  for (std::size_t i = 0; i < n; ++i) {
    float x = i == 0 ? 1.0f : 0.0f;
    // Each section is a band-pass with numerator b0 * (1 - z^-2); the z^-2 part is the -bx kept in
    // s2. s1 is updated before s2 because it needs the previous sample's s2. Each section feeds
    // the next, so the band's gain is the product of the section gains.
    for (std::size_t k = 0; k < kVocoderSections; ++k) {
      const float bx = f.b0[b] * x;
      const float y = bx + f.s1[k][b];
      f.s1[k][b] = f.s2[k][b] - f.a1[b] * y;
      f.s2[k][b] = -bx - f.a2[b] * y;
      x = y;
    }
    h[i] = x;
  }
  return h;
}

TEST(VocoderLayout, BandCountBeyondTheRowIsUsedAsThirtyTwo) {
  auto v = settled_vocoder({{"bands", 40.0}});
  EXPECT_EQ(v->bands_in_use, 32u);
  EXPECT_EQ(v->meter.tap->level(0), 32.0f);
}

TEST(VocoderLayout, EightBandsOverTwoOctavesSitOnTheirEdges) {
  const VocoderBankShape shape = vocoder_bank_shape(8, 500.0f, 2000.0f, 0.5f, kRate);
  const double r = std::pow(4.0, 1.0 / 8.0);
  EXPECT_FLOAT_EQ(shape.top_hz, 2000.0f);
  EXPECT_NEAR(shape.ratio, r, 1e-6);
  // The three sections in series lose 3 dB at a band edge if each loses 1 dB. There sqrt(r) - 1 /
  // sqrt(r) is about 0.1735, and 1 + (2.938 * 0.1735)^2 is about 1.26, whose cube is 2: half the
  // power.
  EXPECT_NEAR(shape.q, 2.938, 0.001);

  auto v = settled_vocoder({{"bands", 8.0}, {"low_hz", 500.0}, {"high_hz", 2000.0}});
  for (std::uint32_t b = 0; b < 8; ++b) {
    SCOPED_TRACE(b);
    const std::vector<float> h = band_impulse(*v, b, 16384);
    const double centre = 500.0 * std::pow(r, b + 0.5);
    auto gain = [&](double f) { return response_at(h, f, kRate); };
    // The peak: the response falls on both sides of the designed centre.
    EXPECT_NEAR(gain(centre), 1.0, 0.01);
    EXPECT_LT(gain(centre * 1.01), gain(centre));
    EXPECT_LT(gain(centre / 1.01), gain(centre));
    // -3 dB at the band edges.
    EXPECT_NEAR(gain_to_db(gain(500.0 * std::pow(r, b))), -3.0, 0.25);
    EXPECT_NEAR(gain_to_db(gain(500.0 * std::pow(r, b + 1))), -3.0, 0.25);
  }
}

// Sharpness 0.5 is the neutral point. Either end changes Q by a factor of about 2.83, so the whole
// range spans 8 to 1.
TEST(VocoderLayout, SharpnessScalesQByTwoToTheOneAndAHalf) {
  const float mid = vocoder_bank_shape(20, 90.0f, 9000.0f, 0.5f, kRate).q;
  EXPECT_NEAR(vocoder_bank_shape(20, 90.0f, 9000.0f, 0.0f, kRate).q, mid / std::pow(2.0, 1.5), 1e-4);
  EXPECT_NEAR(vocoder_bank_shape(20, 90.0f, 9000.0f, 1.0f, kRate).q, mid * std::pow(2.0, 1.5), 1e-3);
}

TEST(VocoderLayout, TopIsLimitedByTheRateAndFourTimesTheBottom) {
  struct Case {
    float rate, low, high, top;
  };
  // Only the first case meets the rate limit: 0.45 * 22050 is 9922.5, under the 16000 asked for.
  // At 48 kHz that limit is 21600, so the top stays as set.
  for (const Case c : {Case{22050.0f, 90.0f, 16000.0f, 9922.5f}, Case{48000.0f, 500.0f, 2000.0f, 2000.0f},
                       Case{48000.0f, 500.0f, 2000.0f, 2000.0f}, Case{48000.0f, 90.0f, 9000.0f, 9000.0f}}) {
    EXPECT_FLOAT_EQ(vocoder_bank_shape(20, c.low, c.high, 0.5f, c.rate).top_hz, c.top);
  }
  // The top band of a record prepared at 22.05 kHz sits just under that top.
  auto v = make_vocoder({{"high_hz", 16000.0}}, 22050.0f);
  const VocoderBankShape shape = vocoder_bank_shape(20, 90.0f, 16000.0f, 0.5f, 22050.0f);
  // In the list of settings the second value is the formant shift in semitones, the fourth the
  // width and the last the sample rate.
  const VocoderBandDesign top = design_vocoder_band(shape, 19, {90.0f, 0.0f, 0.0f, 0.35f, 22050.0f});
  EXPECT_NEAR(top.centre_hz * std::sqrt(shape.ratio), 9922.5, 0.5);
}

TEST(VocoderLayout, FormantShiftSilencesTheBandsPushedPastTheTop) {
  auto v = settled_vocoder({{"formant", 12.0}, {"high_hz", 16000.0}, {"carrier", 1.0}}, 44100.0f, 250.0);
  const VocoderBankShape shape = vocoder_bank_shape(20, 90.0f, 16000.0f, 0.5f, 44100.0f);
  int silent = 0;
  for (std::uint32_t b = 0; b < 20; ++b) {
    const VocoderBandDesign d = design_vocoder_band(shape, b, {90.0f, 12.0f, 0.0f, 0.35f, 44100.0f});
    EXPECT_NEAR(d.synth_hz, 2.0f * d.centre_hz, 1e-3f * d.synth_hz);
    // A band is silenced once its shifted centre reaches 0.45 of the rate, here 19845 Hz. Band 17
    // lands near 16.7 kHz and still sounds; bands 18 and 19 land near 21.7 and 28.1 kHz and get a
    // tilt gain of exactly 0.
    const bool above = d.synth_hz >= 0.45f * 44100.0f;
    EXPECT_EQ(v->bank.tilt[b] == 0.0f, above) << b;
    silent += above;
  }
  // Without this the loop would also pass with settings that push no band past the limit.
  EXPECT_GT(silent, 0);
  // Through the device, with noise as voice and carrier: the silent bands' output peaks
  // in the last meter frame are 0, the others are not.
  const std::vector<float> carrier = noise(ms(200, 44100), 0.3, 5);
  run(*v, noise(ms(200, 44100), 0.3, 6), 256, &carrier);
  const std::vector<float> peaks = tap_read_last(v->meter.tap->lane(1), 32);
  for (std::uint32_t b = 0; b < 32; ++b) {
    const bool sounds = b < 20 && v->bank.tilt[b] != 0.0f;
    EXPECT_EQ(peaks[b] > 0.0f, sounds) << b;
  }
}

TEST(VocoderLayout, WidthSpreadsOddBandsRightAndEvenBandsLeft) {
  const VocoderBankShape shape = vocoder_bank_shape(20, 90.0f, 9000.0f, 0.5f, kRate);
  for (std::uint32_t b = 0; b < 20; ++b) {
    const VocoderBandDesign wide = design_vocoder_band(shape, b, {90.0f, 0.0f, 0.0f, 1.0f, kRate});
    const VocoderBandDesign mono = design_vocoder_band(shape, b, {90.0f, 0.0f, 0.0f, 0.0f, kRate});
    EXPECT_EQ(mono.pan_left, 1.0f);
    EXPECT_EQ(mono.pan_right, 1.0f);
    if (wide.synth_hz >= 500.0f) {  // a 2 kHz band and every band above 500 Hz
      // Full width gives gains of 1 + 0.75 and 1 - 0.75, which still add up to 2 as in mono. The
      // lowest band checked here is band 7, centred near 506 Hz; it is odd, so it leans right.
      EXPECT_FLOAT_EQ(b % 2 ? wide.pan_right : wide.pan_left, 1.75f) << b;
      EXPECT_FLOAT_EQ(b % 2 ? wide.pan_left : wide.pan_right, 0.25f) << b;
    }
    // Low bands stay centred even at full width: here bands 0 and 1, near 101 and 127 Hz.
    if (wide.synth_hz < 150.0f) {
      EXPECT_EQ(wide.pan_left, 1.0f) << b;
    }
  }
}

TEST(VocoderLayout, TiltLeansTheEndsByItsAmount) {
  auto v = make_vocoder({{"tilt_db", 12.0}});
  EXPECT_NEAR(gain_to_db(v->bank.tilt[0]), -12.0, 1.0);
  EXPECT_NEAR(gain_to_db(v->bank.tilt[19]), 12.0, 1.0);
  for (std::uint32_t b = 1; b < 20; ++b) EXPECT_GT(v->bank.tilt[b], v->bank.tilt[b - 1]);
  auto flat = make_vocoder({});
  for (std::uint32_t b = 0; b < 20; ++b) EXPECT_FLOAT_EQ(flat->bank.tilt[b], 1.0f);
}

}  // namespace
}  // namespace brovane
