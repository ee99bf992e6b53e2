// The rig chain by measurement: the linear path, the tone stack and the tight control,
// silence through the stages, and a guitar pluck through the crunch rig against a
// 64-bit model of the chain.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <vector>

#include "engine/devices/dolvek/dolvek_settings.hpp"
#include "engine/dsp/oversampler.hpp"
#include "tests/devices/dolvek/dolvek_fixture.hpp"

namespace brovane::dolvek::rig_chain_test {
namespace {

using namespace dolvek_test;

TEST(RigChain, LinearRigIsAFifteenHertzHighPass) {
  const RigVoicing& v = linear_voicing();
  const ChainSettings s = flat_settings();
  const RigChain c = designed_chain(s, v, RigInstrument::guitar);
  // A second-order high-pass with a Q of 0.707 is 3.01 dB down at its corner, which places the
  // corner at 15 Hz.
  EXPECT_NEAR(sine_gain_db(c, s, v, 15.0), -3.01, 0.05);
  for (double f : {200.0, 1000.0, 8000.0}) EXPECT_NEAR(sine_gain_db(c, s, v, f), 0.0, 0.01) << f;
  // Blends of 0.0005 and less leave the cabinet out, above it the cabinet comes in.
  ChainSettings off = s;
  off.cab_blend = 0.0f;
  RigChain bare = designed_chain(off, v, RigInstrument::guitar);
  const std::vector<float> dry = run_chain(bare, off, v, device_test::impulse(4));
  for (float blend : {0.0005f, 0.0006f}) {
    ChainSettings b = s;
    b.cab_blend = blend;
    RigChain half = designed_chain(b, v, RigInstrument::guitar);
    // These taps are a pure delay of one sample. The cabinet therefore adds nothing to the first
    // output, and mixing it in shows as a change from the dry value there.
    const std::vector<float> taps = {0.0f, 1.0f};
    set_chain_cabinet(half, taps);
    const std::vector<float> out = run_chain(half, b, v, device_test::impulse(4));
    EXPECT_EQ(out[0] == dry[0], blend <= 0.0005f) << blend;
  }
}

TEST(RigChain, ToneStackAndTight) {
  const RigVoicing& v = linear_voicing();
  struct Case {
    const char* what;
    RigInstrument instrument;
    // A pointer to member lets one loop raise a different control for each row.
    float ChainSettings::*member;
    double freq;
    double db;
  };
  // The expected gain depends on the filter's shape: a shelf reaches half its boost at its corner,
  // so +6 gives 3 dB for bass and treble, while a peak gives the full 6 dB at its centre, as for
  // mid and presence.
  const Case cases[] = {
      {"guitar bass +6", RigInstrument::guitar, &ChainSettings::bass, 130.0, 3.0},
      {"bass bass +6", RigInstrument::bass, &ChainSettings::bass, 80.0, 3.0},
      {"guitar presence +6", RigInstrument::guitar, &ChainSettings::presence, 4200.0, 6.0},
      {"bass presence +6", RigInstrument::bass, &ChainSettings::presence, 3500.0, 6.0},
      {"guitar mid +6", RigInstrument::guitar, &ChainSettings::mid, 650.0, 6.0},
      {"guitar treble +6", RigInstrument::guitar, &ChainSettings::treble, 3200.0, 3.0},
  };
  for (const Case& c : cases) {
    ChainSettings s = flat_settings();
    // The flat reading is subtracted so that the small loss of the high-pass at this frequency
    // doesn't count against the control.
    const double flat = sine_gain_db(designed_chain(s, v, c.instrument), s, v, c.freq);
    s.*c.member = 6.0f;
    const double boosted = sine_gain_db(designed_chain(s, v, c.instrument), s, v, c.freq);
    EXPECT_NEAR(boosted - flat, c.db, 0.05) << c.what;
  }
  // The tight control moves the crunch rig's 95 Hz corner by 1.5 octaves either way.
  const Rig crunch = starting_rig(RigInstrument::guitar, "crunch");
  // 95 Hz times 2^1.5 is 268.7 and divided by it is 33.6.
  for (auto [tight, corner] : {std::pair{1.0f, 268.7}, std::pair{-1.0f, 33.6}}) {
    DolvekControls controls = dolvek_default_controls();
    controls[kTight] = tight;
    ChainSettings s = flat_settings();
    // Only the corner is taken from the crunch rig. The voicing stays linear, so the sine measures
    // the high-pass without any distortion.
    s.tight = chain_settings_for(controls, crunch).tight;
    EXPECT_NEAR(s.tight, corner, 0.05);
    EXPECT_NEAR(sine_gain_db(designed_chain(s, v, RigInstrument::guitar), s, v, corner), -3.01, 0.05) << tight;
  }
}

// A biased stage gives a non-zero value for zero input unless its resting value is taken off
// exactly. Any remainder would be heard as an offset or a thump, hence the comparison with exact
// zero.
TEST(RigChain, SilenceStaysExactlyZeroThroughEveryVoicing) {
  for (RigInstrument inst : {RigInstrument::guitar, RigInstrument::bass}) {
    const std::span<const RigVoicing> table = inst == RigInstrument::guitar ? guitar_voicings() : bass_voicings();
    for (const RigVoicing& v : table) {
      const ChainSettings s = chain_settings_for(dolvek_default_controls(), starting_rig(inst, v.id));
      RigChain c = designed_chain(s, v, inst);
      const std::vector<float> out = run_chain(c, s, v, std::vector<float>(4800, 0.0f));
      for (float y : out) ASSERT_EQ(y, 0.0f) << v.id;
      // A single stage has no coupling after it.
      if (v.stages == 1) {
        // Noise is needed here, since silence would leave the coupling at zero whether or not the
        // stage touched it.
        run_chain(c, s, v, device_test::noise(4800, 0.5, 3));
        for (float z : c.coupling) EXPECT_EQ(z, 0.0f) << v.id;
      }
    }
  }
}

// The chain of the crunch rig in 64 bits: the same steps with the cookbook designs, the
// 12th-order anti-aliasing pair and the library's tanh.
struct Reference {
  std::array<Biquad64, 7> filters;  // tight, push, low clean, bass, mid, treble, presence
  std::array<std::array<double, 2>, 7> z{};
  // One set of coefficients serves both directions, because both filters run at four times the
  // rate with the same corner; the states must stay apart.
  std::array<Biquad64, 6> aa;
  std::array<std::array<double, 2>, 6> up{}, down{};
  double coupling[2] = {0, 0};
  double env = 0, bin = 0, bout = 0;

  static double step(const Biquad64& q, std::array<double, 2>& z, double x) {
    const double y = q.b0 * x + z[0];
    // Transposed form: z[0] takes the old z[1], so these two updates can't change places.
    z[0] = q.b1 * x - q.a1 * y + z[1];
    z[1] = q.b2 * x - q.a2 * y;
    return y;
  }
  // Blends tanh with a cubic by h: 0 is pure tanh, 1 is pure cubic. The clamp makes the cubic
  // level off at exactly 1 once u reaches 1.25, where 0.8 * u is 1.
  static double curve(double u, double h) {
    const double v = std::clamp(0.8 * u, -1.0, 1.0);
    return (1 - h) * std::tanh(u) + h * (1.5 * v - 0.5 * v * v * v);
  }

  // Takes one sample through the two-stage chain at four times the rate. The filters before and
  // after the stages run once per sample, while the shaping, coupling and sag run four times, so
  // their coefficients are worked out from the higher rate.
  double run(double x, const ChainSettings& s, const RigVoicing& v, double rate) {
    const double big = 4 * rate;
    const double g1 = std::pow(10.0, v.shares[0] * s.stage_drive / 20.0), g2 = std::pow(10.0, v.shares[1] * s.stage_drive / 20.0);
    const double hp = 1 - std::exp(-2 * std::numbers::pi * v.low_cut / big);
    // The cap keeps the corner under the anti-aliasing limit, 21600 Hz at a rate of 48000.
    const double lp = 1 - std::exp(-2 * std::numbers::pi * std::min<double>(v.high_cut, 0.45 * rate) / big);
    const double att = 1 - std::exp(-1 / (0.002 * big)), rel = 1 - std::exp(-1 / (0.15 * big));
    const double a = x * s.input_gain;
    const double g = step(filters[1], z[1], step(filters[0], z[0], a));
    const double l = step(filters[2], z[2], g);
    double o = 0;
    for (int k = 0; k < 4; ++k) {
      // Three of every four inputs are zeros, which divides the level by four; the factor of 4
      // restores it.
      double u = k == 0 ? g * 4 : 0.0;
      for (int i = 0; i < 6; ++i) u = step(aa[i], up[i], u);
      // Subtracting the curve's value at the bias keeps zero in at zero out.
      double y = curve(g1 * u + v.biases[0], v.hardness[0]) - curve(v.biases[0], v.hardness[0]);
      coupling[0] += (y - coupling[0]) * hp;
      // The second state smooths what is left after the freshly updated first state is removed, so
      // together they form a high-pass followed by a low-pass, and their order matters.
      coupling[1] += ((y - coupling[0]) - coupling[1]) * lp;
      y = curve(g2 * coupling[1] + v.biases[1], v.hardness[1]) - curve(v.biases[1], v.hardness[1]);
      const double e = std::fabs(y);
      env += (e - env) * (env < e ? att : rel);
      // The envelope rises in about 2 ms and falls in about 150 ms. An envelope of 0.5 with a sag
      // of 0.5 divides the signal by 1.4.
      y /= 1 + env * 1.6 * s.sag;
      y = std::tanh(v.output_drive * y) / v.output_drive;
      for (int i = 0; i < 6; ++i) y = step(aa[i], down[i], y);
      // Only the first of the four results is kept, but all four must pass the down filters to
      // keep their states right.
      if (k == 0) o = y;
    }
    // Blocks the steady offset that biased stages produce under signal; at 48000 the corner is
    // near 19 Hz.
    const double w = bout * 0.9975 + (o - bin);
    bin = o;
    bout = w;
    // The clean lows were tapped before the stages, so they join here without distortion or sag
    // and then share the tone stack.
    double t = 0.5 * w + 3 * s.low_clean * l;
    for (int i = 3; i < 7; ++i) t = step(filters[i], z[i], t);
    return t * s.output_level;
  }
};

TEST(RigChain, CrunchPluckMatchesA64BitModel) {
  const double rate = 48000.0;
  const Rig rig = starting_rig(RigInstrument::guitar, "crunch");
  const RigVoicing& v = find_voicing(rig.instrument, rig.voicing);
  const ChainSettings s = chain_settings_for(dolvek_default_controls(), rig);
  Reference ref;
  // The order must match the indices used in run: 0 to 2 come before the stages, 3 to 6 are the
  // tone stack. At 0 dB the shelves and peaks of the tone stack pass the signal unchanged.
  ref.filters = {cookbook(BiquadKind::HighPass, rate, s.tight, 0.707, 0), cookbook(BiquadKind::Peak, rate, 800, 0.5, s.push),
                 cookbook(BiquadKind::LowPass, rate, 160, 0.707, 0),      cookbook(BiquadKind::LowShelf, rate, 130, 0.707, 0),
                 cookbook(BiquadKind::Peak, rate, 650, 0.7, 0),           cookbook(BiquadKind::HighShelf, rate, 3200, 0.707, 0),
                 cookbook(BiquadKind::Peak, rate, 4200, 0.9, 0)};
  for (int i = 0; i < 6; ++i) ref.aa[i] = cookbook(BiquadKind::LowPass, 4 * rate, 0.45 * rate, kButterworth12Q[i], 0);
  RigChain c = designed_chain(s, v, rig.instrument);
  // A decaying 110 Hz pluck with its overtones.
  const std::size_t n = 24000;
  double err = 0.0, energy = 0.0;
  for (std::size_t i = 0; i < n; ++i) {
    const double t = static_cast<double>(i) / rate;
    double x = 0.0;
    // Higher overtones start weaker and die faster: the first has an amplitude of 0.4 and a decay
    // rate of 3 per second, the sixth 0.067 and 8.
    for (int h = 1; h <= 6; ++h) x += 0.4 / h * std::sin(2 * std::numbers::pi * 110.0 * h * t) * std::exp(-t * (2.0 + h));
    // Rounded before use, so that both models get the identical input and the error holds only
    // their own differences.
    const float xf = static_cast<float>(x);
    const double want = ref.run(xf, s, v, rate);
    const double got = run_rig_model(c, xf, s, v);
    err += (got - want) * (got - want);
    energy += want * want;
  }
  ASSERT_GT(energy, 0.0);
  // The energy of the difference must stay under a millionth of the model's.
  EXPECT_LT(10.0 * std::log10(err / energy), -60.0);
}


// The processor's run of both channels against run_rig_model one sample at a time, bit
// for bit, for every voicing, in stereo and mono, with moving ramps, over runs of
// every kind: whole, odd, shorter than the stage pipeline is deep.
TEST(RigChain, BlockRunsEqualTheSampleStep) {
  std::vector<std::pair<RigInstrument, const RigVoicing*>> voicings = {{RigInstrument::guitar, &linear_voicing()}};
  for (const RigVoicing& v : guitar_voicings()) voicings.emplace_back(RigInstrument::guitar, &v);
  for (const RigVoicing& v : bass_voicings()) voicings.emplace_back(RigInstrument::bass, &v);
  const std::vector<float> xl = device_test::noise(3 * kChainRun + 5, 0.6, 41);
  const std::vector<float> xr = device_test::noise(3 * kChainRun + 5, 0.6, 42);
  for (const auto& [inst, v] : voicings) {
    DolvekControls controls = dolvek_default_controls();
    controls[kGain] = 6.0f;
    controls[kPresence] = 3.0f;
    const ChainSettings s = chain_settings_for(controls, starting_rig(inst, v->id));
    const std::vector<float> taps = device_test::noise(300, 0.2, 43);
    for (bool mono : {false, true}) {
      // Each chain carries its own state, so the sample path and the block path need separate
      // pairs, designed alike; index 0 is left and 1 is right.
      RigChain ref[2] = {designed_chain(s, *v, inst), designed_chain(s, *v, inst)};
      RigChain run[2] = {designed_chain(s, *v, inst), designed_chain(s, *v, inst)};
      for (RigChain* c : {&ref[0], &ref[1], &run[0], &run[1]}) {
        reserve_cabinet(*c, 300);
        set_chain_cabinet(*c, taps);
      }
      std::vector<float> l = xl, r = xr;
      std::size_t pos = 0;
      // The lengths add up to 2 * kChainRun + 55 and must fit in the noise of 3 * kChainRun + 5.
      // None may exceed kChainRun, the size of the ramp arrays. The chains run on from one length
      // to the next, so state left by a short run is tested by the one after it.
      for (std::size_t m : {kChainRun, std::size_t{5}, std::size_t{2}, std::size_t{10}, kChainRun, std::size_t{38}}) {
        float ig[kChainRun], blend[kChainRun], level[kChainRun];
        for (std::size_t j = 0; j < m; ++j) {
          // The ramps start over with each run, and the blend stays far above 0.0005, so the
          // cabinet is in throughout.
          ig[j] = 1.0f + 0.01f * static_cast<float>(j);
          blend[j] = 0.3f + 0.01f * static_cast<float>(j);
          level[j] = 0.8f - 0.002f * static_cast<float>(j);
          ChainSettings f = s;
          f.input_gain = ig[j];
          f.cab_blend = blend[j];
          f.output_level = level[j];
          l[pos + j] = run_rig_model(ref[0], xl[pos + j], f, *v);
          if (!mono) r[pos + j] = run_rig_model(ref[1], xr[pos + j], f, *v);
        }
        // The block run overwrites its buffers, so it works on copies and the noise stays intact
        // for the next pass.
        std::vector<float> bl(xl.begin() + static_cast<std::ptrdiff_t>(pos), xl.begin() + static_cast<std::ptrdiff_t>(pos + m));
        std::vector<float> br(xr.begin() + static_cast<std::ptrdiff_t>(pos), xr.begin() + static_cast<std::ptrdiff_t>(pos + m));
        // A null second chain means mono. The right buffer is still handed over, but its content
        // isn't checked then.
        run_rig_block(run[0], mono ? nullptr : &run[1], bl.data(), br.data(), m, s, FrameRamps{ig, blend, level}, *v);
        for (std::size_t j = 0; j < m; ++j) {
          ASSERT_EQ(bl[j], l[pos + j]) << v->id << " mono " << mono << " frame " << pos + j;
          if (!mono) {
            ASSERT_EQ(br[j], r[pos + j]) << v->id << " right, frame " << pos + j;
          }
        }
        pos += m;
      }
      // Equal sound could still hide a state that has drifted, so the left chain's sag and peak
      // values are compared as well.
      EXPECT_EQ(run[0].sag_gain, ref[0].sag_gain) << v->id;
      EXPECT_EQ(run[0].sag_envelope, ref[0].sag_envelope) << v->id;
      EXPECT_EQ(run[0].drive_peak, ref[0].drive_peak) << v->id;
    }
  }
}

}  // namespace
}  // namespace brovane::dolvek::rig_chain_test
