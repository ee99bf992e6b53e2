// What the synthesizer sounds like, measured on rendered notes: pitch, harmonics, the
// band-limited saw against a naive one, velocity, the envelope's decay and release.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/dsp/biquad.hpp"
#include "tests/devices/synth/synth_fixture.hpp"

namespace brovane {
namespace {

using namespace synth_test;

TEST(SynthSound, Note69IsA440) {
  auto s = make_synth({{"sustain", 1.0}});
  const Render r = play(*s, 48000, {on(0, 69)});
  // The strongest frequency near 440 Hz, searched at 0.01 Hz steps.
  double best_f = 0.0, best = 0.0;
  for (double f = 438.0; f <= 442.0; f += 0.01) {
    const double a = partial(r.left, f, kRate, 4800, 48000);
    if (a > best) best = a, best_f = f;
  }
  EXPECT_NEAR(1200.0 * std::log2(best_f / 440.0), 0.0, 0.5);
  EXPECT_EQ(r.left, r.right);
}

TEST(SynthSound, SawHarmonicsAndAliasing) {
  // The second partial of a saw is half the first.
  auto s = make_synth({{"sustain", 1.0}, {"cutoff", 18000.0}, {"resonance", 0.7071}});
  const Render low = play(*s, 48000, {on(0, 45)});
  const double h1 = partial(low.left, 110.0, kRate, 4800, 48000);
  const double h2 = partial(low.left, 220.0, kRate, 4800, 48000);
  EXPECT_NEAR(20.0 * std::log10(h2 / h1), -6.0, 0.5);

  // Note 100 (2637 Hz): power below 10 kHz away from the harmonics, against a naive saw
  // through the same low-pass.
  auto hi = make_synth({{"sustain", 1.0}, {"cutoff", 18000.0}, {"resonance", 0.7071}});
  const Render blep = play(*hi, 48000, {on(0, 100)});
  const float inc = 440.0f * std::exp2((100.0f - 69.0f) / 12.0f) / kRate;
  BiquadSection lp;
  lp.c = design_biquad(BiquadKind::LowPass, kRate, 18000.0f, 0.7071f, 0.0f);
  std::vector<float> naive(48000);
  float ph = 0.0f;
  for (float& v : naive) {
    v = lp.process(2.0f * ph - 1.0f);
    ph += inc;
    if (ph >= 1.0f) ph -= 1.0f;
  }
  const double f0 = 440.0 * std::exp2(31.0 / 12.0);
  auto alias_power = [&](const std::vector<float>& x, double scale) {
    double p = 0.0;
    for (double f = 100.0; f < 10000.0; f += 25.0) {
      const double k = f / f0;
      if (std::fabs(k - std::round(k)) * f0 < 60.0) continue;  // a harmonic's bin
      const double a = partial(x, f, kRate, 8000, 40000) / scale;
      p += a * a;
    }
    return p;
  };
  const double blep_level = partial(blep.left, f0, kRate, 8000, 40000);
  const double naive_level = partial(naive, f0, kRate, 8000, 40000);
  EXPECT_LT(10.0 * std::log10(alias_power(blep.left, blep_level) / alias_power(naive, naive_level)), -20.0);
}

TEST(SynthSound, VelocityScalesLinearly) {
  auto a = make_synth({{"sustain", 1.0}});
  auto b = make_synth({{"sustain", 1.0}});
  const Render full = play(*a, 4800, {on(0, 60, 127)});
  const Render part = play(*b, 4800, {on(0, 60, 64)});
  for (std::size_t i = 0; i < 4800; i += 97) {
    EXPECT_NEAR(part.left[i], full.left[i] * 64.0f / 127.0f, 1e-6f) << i;
  }
  // The output gain applies at full velocity: -12 dB by default.
  auto g = make_synth({{"sustain", 1.0}, {"gain_db", 0.0}});
  const Render louder = play(*g, 4800, {on(0, 60, 127)});
  EXPECT_NEAR(rms(louder.left, 2400, 4800) / rms(full.left, 2400, 4800), std::pow(10.0, 12.0 / 20.0), 1e-4);
}

TEST(SynthSound, DecayAndReleaseTimes) {
  // After the attack and decay_ms of decay, e^-4 of the way to the sustain level is left.
  auto s = make_synth({{"attack_ms", 1.0}, {"decay_ms", 100.0}, {"sustain", 0.5}, {"wave", 2.0}});
  play(*s, 48 + 4800, {on(0, 69)});
  const float level = s->meter.tap->level(1);
  EXPECT_NEAR((level - 0.5f) / 0.5f, std::exp(-4.0f), 0.002f);

  // The release falls 60 dB in release_ms (240 dB/s for 250 ms), measured on a sine.
  auto r = make_synth({{"sustain", 1.0}, {"wave", 2.0}});
  const Render out = play(*r, 48000, {on(0, 69), off(9600, 69)});
  const double at_10ms = rms(out.left, 9600 + 480, 9600 + 960);
  const double at_110ms = rms(out.left, 9600 + 5280, 9600 + 5760);
  const double rate_db_s = 20.0 * std::log10(at_10ms / at_110ms) / 0.1;
  EXPECT_NEAR(rate_db_s, 240.0, 12.0);
  EXPECT_EQ(r->meter.tap->level(0), 0.0f);  // gone idle before the end
}

TEST(SynthSound, TriangleForWavesBeyondTheRangeAndOneSampleAttack) {
  auto seven = make_synth({{"wave", 7.0}});
  auto three = make_synth({{"wave", 3.0}});
  EXPECT_EQ(play(*seven, 2000, {on(0, 60)}).left, play(*three, 2000, {on(0, 60)}).left);
  auto fast = make_synth({{"attack_ms", 0.01}, {"sustain", 1.0}});
  play(*fast, 1, {on(0, 60)});
  EXPECT_EQ(fast->meter.tap->level(1), 1.0f);
}

TEST(SynthSound, HighNotesAtLowRatesStayBounded) {
  // Note 127 at 8 kHz steps more than a cycle per sample: the phase still wraps.
  auto s = make_synth({{"sustain", 1.0}, {"gain_db", 0.0}}, 8000.0f);
  const Render r = play(*s, 8000, {on(0, 127, 127)});
  for (float v : r.left) ASSERT_LE(std::fabs(v), 4.0f);
  for (std::size_t k = 0; k < kSynthVoices; ++k) {
    if (s->voices.stage[k] != kIdle) {
      EXPECT_LT(s->voices.phase[k], 1.0f);
    }
  }
}

}  // namespace
}  // namespace brovane
