// What Glorn sounds like, measured on rendered notes: pitch and footage, the waves'
// harmonics, the ladder against its analytic model, self-oscillation, envelopes.
#include <gtest/gtest.h>

#include <cmath>

#include "tests/devices/glorn/glorn_fixture.hpp"

namespace brovane {
namespace {

using namespace glorn_test;

// Plays single notes on a freshly built Glorn and compares what comes out with closed-form numbers
// in cents or decibels. The spectral checks skip the start of the render, so that the onset does
// not colour the measurement. Harmonic, pink noise and ladder checks lean on ladder_response_db,
// evaluated at four times the render rate: it is either divided out of a reading or is itself the
// prediction. The envelope checks read the voice's meter slot frame by frame instead of its audio.
TEST(GlornSound, PitchAtEveryRateAndFootage) {
  for (float rate : {44100.0f, 48000.0f, 96000.0f}) {
    auto s = make_glorn(plain({{"mix_osc2", 0.0}, {"cutoff", 8000.0}}), rate);
    const auto n = static_cast<std::size_t>(rate);
    const Render r = play(*s, n, {on(0, 69)});
    EXPECT_NEAR(cents(peak_frequency(r.left, 440.0, 3.0, rate, n / 10, n), 440.0), 0.0, 0.5) << rate;
  }
  for (auto [footage, semis] : {std::pair{0.0, -24.0}, {4.0, 24.0}}) {
    auto s = make_glorn(plain({{"mix_osc2", 0.0}, {"osc1_octave", footage}, {"cutoff", 20000.0}}));
    const Render r = play(*s, 48000, {on(0, 69)});
    // Two octaves either way: footage 0 gives 440 * 2^-2 = 110 Hz and footage 4 gives 440 * 2^2 =
    // 1760 Hz.
    const double f = 440.0 * std::exp2(semis / 12.0);
    EXPECT_NEAR(cents(peak_frequency(r.left, f, f * 0.01, kRate, 4800, 48000), f), 0.0, 0.5) << footage;
  }
}

// Harmonic h of osc 1 at note 48 against the fundamental, the ladder's own response
// divided out.
double harmonic_db(const ParamMap& extra, int h) {
  // The model subtracted below is a linear response, so the oscillator is mixed low and drive and
  // resonance stay at 0. Key tracking is off so that the cutoff stays at the 20 kHz given to the
  // model.
  ParamMap p = plain({{"mix_osc1", 0.2}, {"mix_osc2", 0.0}, {"drive", 0.0}, {"cutoff", 20000.0},
                      {"resonance", 0.0}, {"keytrack", 0.0}});
  // Overrides go in last, so a caller's value wins over the base settings above.
  for (const auto& [k, v] : extra) p[k] = v;
  auto s = make_glorn(p);
  const Render r = play(*s, 48000, {on(0, 48)});
  const double f0 = 440.0 * std::exp2((48.0 - 69.0) / 12.0);
  auto level = [&](double f) {
    return db(partial(r.left, f, kRate, 9600, 48000)) - ladder_response_db(f, 20000.0, 4 * kRate, 0.0, 0.0, 3);
  };
  // Taking the difference cancels the voice's overall gain, so only the wave's own harmonic ratio
  // is left.
  return level(f0 * h) - level(f0);
}

TEST(GlornSound, WaveHarmonics) {
  // A saw's harmonics fall as 1/h, so the second is 20 log10(1/2) = -6.02 dB. A triangle's odd
  // harmonics fall as 1/h^2, giving 20 log10(1/9) = -19.08 dB for the third. A square has the
  // saw's 1/3 (-9.54 dB) there but no even harmonics, hence the mere upper bound on its second.
  EXPECT_NEAR(harmonic_db({{"osc1_wave", 2.0}}, 2), -6.02, 0.2);
  EXPECT_NEAR(harmonic_db({{"osc1_wave", 0.0}}, 3), -19.08, 0.2);
  EXPECT_LT(harmonic_db({{"osc1_wave", 3.0}}, 2), -50.0);
  EXPECT_NEAR(harmonic_db({{"osc1_wave", 3.0}}, 3), -9.54, 0.2);
  // The variable wave's sweep: triangle, saw, square, 6 % pulse.
  EXPECT_NEAR(harmonic_db({{"osc1_wave", 6.0}, {"osc1_shape", 0.0}}, 3), -19.08, 0.2);
  EXPECT_NEAR(harmonic_db({{"osc1_wave", 6.0}, {"osc1_shape", 1.0 / 3.0}}, 2), -6.02, 0.2);
  EXPECT_LT(harmonic_db({{"osc1_wave", 6.0}, {"osc1_shape", 2.0 / 3.0}}, 2), -50.0);
  // For a pulse of width d the second harmonic over the first is cos(pi d); with d = 0.06 that is
  // 0.982, or -0.16 dB.
  EXPECT_NEAR(harmonic_db({{"osc1_wave", 6.0}, {"osc1_shape", 1.0}}, 2), -0.16, 0.2);
}

TEST(GlornSound, SubOctavesAndPinkNoise) {
  // The second number divides the played 440 Hz: sub octave 0 sounds at 220 Hz and 1 at 110 Hz,
  // with either sub wave.
  for (auto [octave, down] : {std::pair{0.0, 2.0}, {1.0, 4.0}}) {
    for (double wave : {0.0, 1.0}) {
      auto s = make_glorn(plain({{"mix_osc1", 0.0}, {"mix_osc2", 0.0}, {"mix_sub", 0.5}, {"sub_octave", octave},
                                 {"sub_wave", wave}, {"cutoff", 20000.0}, {"resonance", 0.0}}));
      const Render r = play(*s, 48000, {on(0, 69)});
      const double f = 440.0 / down;
      EXPECT_NEAR(cents(peak_frequency(r.left, f, f * 0.01, kRate, 4800, 48000), f), 0.0, 0.5) << octave;
    }
  }
  auto s = make_glorn(plain({{"mix_osc1", 0.0}, {"mix_osc2", 0.0}, {"mix_noise", 0.05}, {"noise_type", 1.0},
                             {"drive", 0.0}, {"cutoff", 20000.0}, {"resonance", 0.0}, {"keytrack", 0.0}}));
  // Noise power at one frequency fluctuates, so twelve seconds are averaged to bring the estimate
  // within the 1 dB tolerance.
  const Render r = play(*s, 48000 * 12, {on(0, 60)});
  auto level = [&](double f) {
    return 10.0 * std::log10(noise_power(r.left, f, kRate, 4800, r.left.size())) -
           ladder_response_db(f, 20000.0, 4 * kRate, 0.0, 0.0, 3);
  };
  // Pink noise loses power as 1/f, so an ideal source would differ by 10 log10(5000 / 200) = 13.98
  // dB between these two points.
  EXPECT_NEAR(level(200.0) - level(5000.0), 14.1, 1.0);
}

// The level at f of white noise through the voice, relative to 50 Hz.
double noise_response(const ParamMap& extra, double f) {
  ParamMap p = plain({{"mix_osc1", 0.0}, {"mix_osc2", 0.0}, {"mix_noise", 0.05}, {"drive", 0.0},
                      {"keytrack", 0.0}, {"cutoff", 1000.0}, {"resonance", 0.0}});
  for (const auto& [k, v] : extra) p[k] = v;
  auto s = make_glorn(p);
  const Render r = play(*s, 48000 * 12, {on(0, 60)});
  // These are powers, hence 10 log10 and not 20. Dividing by the 50 Hz power removes the noise
  // level and the passband gain, so results must be compared with a model normalised at 50 Hz too.
  return 10.0 * std::log10(noise_power(r.left, f, kRate, 4800, r.left.size()) /
                           noise_power(r.left, 50.0, kRate, 4800, r.left.size()));
}

TEST(GlornSound, LadderFollowsItsModel) {
  struct Case {
    double resonance, slope, bass_comp, freq, expected;
  };
  // Slope n taps the ladder after n + 1 poles, each about -3 dB at the cutoff: slope 3 gives -12
  // dB and slope 0 gives -3 dB. Resonance 0.8 means feedback 4.5 * 0.8 = 3.6. At the cutoff the
  // gain is then 0.25 / (1 - 3.6 / 4) = 2.5 against 1 / 4.6 near DC, a ratio of 11.5 or about 21.2
  // dB.
  const Case cases[] = {
      {0.0, 3.0, 0.0, 1000.0, -12.00}, {0.0, 3.0, 0.0, 2000.0, -27.93}, {0.0, 0.0, 0.0, 1000.0, -3.00},
      {0.0, 1.0, 0.0, 1000.0, -6.00},  {0.8, 3.0, 0.0, 1000.0, 21.20},  {0.8, 3.0, 0.0, 2000.0, -14.46},
  };
  for (const Case& c : cases) {
    const double model = ladder_response_db(c.freq, 1000.0, 4 * kRate, 4.5 * c.resonance, c.bass_comp,
                                            static_cast<std::size_t>(c.slope)) -
                         ladder_response_db(50.0, 1000.0, 4 * kRate, 4.5 * c.resonance, c.bass_comp,
                                            static_cast<std::size_t>(c.slope));
    // The model is pinned to fixed numbers first; otherwise an error in it would shift the target
    // of the measurement below.
    EXPECT_NEAR(model, c.expected, 0.01) << c.freq;
    const double measured =
        noise_response({{"resonance", c.resonance}, {"slope", c.slope}, {"bass_comp", c.bass_comp}}, c.freq);
    EXPECT_NEAR(measured, model, 0.5) << c.resonance << " " << c.slope << " " << c.freq;
  }
}

}  // namespace
}  // namespace brovane

namespace brovane {
namespace {

using namespace glorn_test;

TEST(GlornSound, SelfOscillationSingsAtTheCutoff) {
  for (double fc : {440.0, 1000.0, 3000.0, 8000.0}) {
    // Feedback at full resonance is above the 4 at which a four-pole ladder starts to oscillate,
    // but it needs something to grow from. With both oscillators muted, the trace of noise
    // provides that.
    auto s = make_glorn(plain({{"mix_osc1", 0.0}, {"mix_osc2", 0.0}, {"mix_noise", 0.001}, {"resonance", 1.0},
                               {"keytrack", 0.0}, {"cutoff", fc}}));
    const Render r = play(*s, 48000, {on(0, 60)});
    // Only the second half of the render is measured, which gives the oscillation half a second to
    // build up.
    EXPECT_NEAR(cents(peak_frequency(r.left, fc, fc * 0.01, kRate, 24000, 48000), fc), 0.0, 1.0) << fc;
    if (fc == 1000.0) {
      double top = 0.0;
      for (std::size_t i = 24000; i < 48000; ++i) top = std::max(top, std::fabs(static_cast<double>(r.left[i])));
      EXPECT_NEAR(db(top), -7.24, 0.3);
    }
  }
  // Key tracking full from C4: the filter plays in tune.
  for (auto [note, hz] : {std::pair{69, 440.0}, {81, 880.0}}) {
    // The cutoff is the pitch of C4, note 60. Note 69 lies 9 semitones above it and must move the
    // filter to 440 Hz; note 81 lies 21 above and must reach 880 Hz.
    auto s = make_glorn(plain({{"mix_osc1", 0.0}, {"mix_osc2", 0.0}, {"mix_noise", 0.001}, {"resonance", 1.0},
                               {"keytrack", 3.0}, {"cutoff", 261.6256}}));
    const Render r = play(*s, 48000, {on(0, static_cast<std::uint8_t>(note))});
    EXPECT_NEAR(cents(peak_frequency(r.left, hz, hz * 0.01, kRate, 24000, 48000), hz), 0.0, 1.0) << note;
  }
}

// The amp envelope's level (value slot 2) after each of `frames` frames, one a block.
std::vector<float> amp_levels(const ParamMap& extra, std::size_t frames, std::size_t release_at) {
  ParamMap p = plain({{"aenv_velocity", 0.0}});
  for (const auto& [k, v] : extra) p[k] = v;
  auto s = make_glorn(p);
  std::vector<float> levels(frames);
  std::vector<Note> notes{on(0, 60)};
  // A release_at at or past the end sends no note-off, which is how callers passing 99999 hold the
  // note throughout.
  if (release_at < frames) notes.push_back(off(release_at, 60));
  std::size_t next = 0;
  // The same voice runs on through one-frame calls, so an event due at frame i is passed with
  // offset 0 in its own call. The cursor moves only forwards, so notes must stay sorted by time.
  // levels[i] is read after frame i, when i + 1 frames have run.
  for (std::size_t i = 0; i < frames; ++i) {
    std::vector<Note> here;
    while (next < notes.size() && notes[next].at == i) here.push_back({0, notes[next].status, notes[next].data1, notes[next].data2}), ++next;
    play(*s, 1, here, {1});
    levels[i] = s->meter.tap->level(2);
  }
  return levels;
}

TEST(GlornSound, EnvelopeTimes) {
  const std::vector<float> attack = amp_levels({{"aenv_attack_ms", 100.0}}, 4900, 99999);
  // Index 2399 is 2400 frames in, half of the 100 ms attack. The level there is about 0.675 and
  // not 0.5, so the rise is curved.
  EXPECT_NEAR(db(attack[2399]), -3.41, 0.05);
  EXPECT_LT(attack[4790], 1.0f);
  EXPECT_EQ(attack[4800], 1.0f);

  const std::vector<float> decay = amp_levels({{"aenv_attack_ms", 0.0}, {"aenv_decay_ms", 300.0}, {"aenv_sustain", 0.25}}, 14500, 99999);
  // The decay time is the time to cover 99 % of the way to sustain: after 300 ms, or 14400 frames,
  // 1 % of the 0.75 span remains.
  EXPECT_NEAR((decay[14400] - 0.25f) / 0.75f, 0.01f, 0.0006f);

  const std::vector<float> release = amp_levels({{"aenv_attack_ms", 0.0}, {"aenv_decay_ms", 1.0}, {"aenv_release_ms", 500.0}}, 48000, 9600);
  const float from = release[9599];
  std::size_t fell = 0;
  // Counting from 9599 makes the first released frame number 1. Zero doubles as "not found", so a
  // release that never gets down to 1 % fails the check below.
  for (std::size_t i = 9600; i < release.size() && fell == 0; ++i) {
    if (release[i] <= from * 0.01f) fell = i - 9599;
  }
  EXPECT_NEAR(static_cast<double>(fell), 24000.0, 24000.0 * 0.03);

  // Looping attack and decay: the peaks repeat every 399.5 ms.
  const std::vector<float> loop = amp_levels({{"aenv_attack_ms", 100.0}, {"aenv_decay_ms", 300.0}, {"aenv_sustain", 0.0}, {"aenv_loop", 1.0}}, 72000, 99999);
  std::vector<std::size_t> peaks;
  for (std::size_t i = 1; i < loop.size(); ++i) {
    // The level may stay at 1 for several frames; asking for a lower value just before counts each
    // peak once.
    if (loop[i] == 1.0f && loop[i - 1] < 1.0f) peaks.push_back(i);
  }
  ASSERT_GE(peaks.size(), 3u);
  // The first peak follows the note's start, so the period is taken between the two after it:
  // 0.3995 * 48000 = 19176 frames, give or take half a millisecond.
  EXPECT_NEAR(static_cast<double>(peaks[2] - peaks[1]), 0.3995 * kRate, 24.0);
}

}  // namespace
}  // namespace brovane
