// Oscillators, modulators and the sub measured on rendered chunks, reading small tables
// laid out as the wavetable store lays them out: band levels and their spectra, the
// unison stack's gains, tuning and pans, the warp positions, the frame mix and the glides.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

#include "engine/devices/zarv/voice/oscillator.hpp"

namespace brovane::zarv {
namespace oscillator_test {

// Frequencies become fractions of a cycle per sample at this rate, so 440 Hz is 440 / 48000 =
// 0.0091667.
constexpr float kRate = 48000.0f;

// Owns the samples in level-major order: all frames of level 0, then all frames of level 1, and so
// on. The order in frame() has to match what the renderers read through the view.
struct Table {
  std::size_t frames;
  std::vector<float> data;
  // The view is built from a raw pointer into data, so the Table has to outlive it and data must
  // not be resized while a view is in use.
  ZarvTableView view() const { return {data.data(), frames}; }
  // With 3 frames, level 2 frame 1 starts 2 * 3 + 1 = 7 frames into the data.
  float* frame(std::size_t level, std::size_t f) { return data.data() + (level * frames + f) * kZarvFrameSamples; }
};

enum Shape { kSine, kTriangle, kSaw, kSquare };

// Harmonics 1..H(L) of each shape at every level, plus the wrap sample.
Table shapes(std::initializer_list<Shape> list) {
  Table t{list.size(), std::vector<float>(kZarvBandLevels * list.size() * kZarvFrameSamples)};
  std::vector<double> sine(2048);
  // One exact cycle shared by all harmonics: harmonic h at sample s is entry (h * s) % 2048, so h
  // = 3, s = 1000 reads entry 3000 - 2048 = 952. This saves a sin call per harmonic and keeps each
  // harmonic strictly periodic in the frame.
  for (std::size_t i = 0; i < 2048; ++i) sine[i] = std::sin(2.0 * std::numbers::pi * static_cast<double>(i) / 2048.0);
  for (std::size_t level = 0; level < kZarvBandLevels; ++level) {
    const std::size_t harmonics = zarv_band_harmonics(level);
    std::size_t f = 0;
    for (const Shape shape : list) {
      float* out = t.frame(level, f++);
      for (std::size_t s = 0; s < 2048; ++s) {
        double v = 0.0;
        // The sine has one harmonic at every level; the other shapes are cut at the level's own
        // count, which is what keeps a high note from aliasing.
        for (std::size_t h = 1; h <= (shape == kSine ? 1 : harmonics); ++h) {
          const double x = sine[(h * s) % 2048];
          const double dh = static_cast<double>(h);
          if (shape == kSine) v += x;
          // The alternating signs make the saw start at 0, rise towards +1 at half a cycle, then
          // jump to -1 and climb back.
          if (shape == kSaw) v += (h % 2 == 1 ? 2.0 : -2.0) / (std::numbers::pi * dh) * x;
          // Odd harmonics with all signs positive give about +1 in the first half cycle and -1 in
          // the second; the sub test relies on that sign.
          if (shape == kSquare && h % 2 == 1) v += 4.0 / (std::numbers::pi * dh) * x;
          // The sign flips between h = 1, 5, 9 and h = 3, 7, 11, which puts the triangle's +1 peak
          // at a quarter cycle.
          if (shape == kTriangle && h % 2 == 1) v += (h % 4 == 1 ? 8.0 : -8.0) / (std::numbers::pi * std::numbers::pi * dh * dh) * x;
        }
        out[s] = static_cast<float>(v);
      }
      // The extra sample repeats the first, so a read between samples 2047 and 2048 closes the
      // cycle without wrapping its index.
      out[2048] = out[0];
    }
  }
  return t;
}

// Frames of constant value: a read gives the frame mix itself.
Table constants(std::initializer_list<float> values) {
  Table t{values.size(), std::vector<float>(kZarvBandLevels * values.size() * kZarvFrameSamples)};
  for (std::size_t level = 0; level < kZarvBandLevels; ++level) {
    std::size_t f = 0;
    // The fill covers the wrap sample too, so the value holds at any phase and at any band level.
    for (const float v : values) std::fill_n(t.frame(level, f++), kZarvFrameSamples, v);
  }
  return t;
}

// Equal temperament from note 69 = 440 Hz: note 100 is 31 semitones up, 440 * 2^(31/12) = about
// 2637 Hz.
float note_hz(float note) { return 440.0f * std::exp2((note - 69.0f) / 12.0f); }

TEST(ZarvOscillator, BandLevelsKeepHarmonicsBelowNyquist) {
  // The highest kept harmonic stays under half a cycle per sample: 45 * 440 / 48000 = 0.41, 7 *
  // 2637 / 48000 = 0.38 and 723 * 27.5 / 48000 = 0.41.
  const struct {
    float note;
    std::size_t level, harmonics;
  } cases[] = {{69.0f, 9, 45}, {100.0f, 14, 7}, {21.0f, 1, 723}};
  for (const auto& c : cases) {
    const std::size_t level = select_band_level(note_hz(c.note) / kRate);
    EXPECT_EQ(level, c.level) << c.note;
    EXPECT_EQ(zarv_band_harmonics(level), c.harmonics) << c.note;
  }
  // Steps of 1 % visit the range evenly in pitch, so the low levels are tested as densely as the
  // high ones.
  for (float inc = 1e-6f; inc <= 0.49f; inc *= 1.01f) {
    const std::size_t level = select_band_level(inc);
    ASSERT_LE(static_cast<double>(zarv_band_harmonics(level)) * inc, 0.5) << inc;
    // Levels lie two to the octave, so doubling the increment moves up by exactly two. Level 0 and
    // level 20 are the ends of the range, where the selection stops moving, so both are left out,
    // and inc < 0.2 keeps the doubled value below the 0.49 ceiling.
    if (inc < 0.2f && level >= 1 && select_band_level(2.0f * inc) < 20) {
      ASSERT_EQ(select_band_level(2.0f * inc), level + 2) << inc;
    }
  }
  EXPECT_EQ(select_band_level(0.0f), 0u);
  EXPECT_EQ(select_band_level(0.49f), 20u);
  // The increment of note 69 is within 0.001 cent of 440 Hz; increments stop at 0.49.
  const double back = static_cast<double>(zarv_phase_increment(440.0f, kRate)) * kRate / 4294967296.0;
  // Increments are 32-bit fractions of a cycle, 2^32 being one whole cycle, so one unit at this
  // rate is about 0.00001 Hz. The difference is taken in cents, 1200 to the octave.
  EXPECT_LT(std::fabs(1200.0 * std::log2(back / 440.0)), 0.001);
  // 30000 Hz would be 0.625 of a cycle per sample; it is held at 0.49, the same as 23520 Hz.
  EXPECT_EQ(zarv_phase_increment(30000.0f, kRate), zarv_phase_increment(0.49f * kRate, kRate));
  // A NaN frequency must give an increment of 0, which leaves the phase standing still.
  EXPECT_EQ(zarv_phase_increment(NAN, kRate), 0u);
}

// Renders U = 1 chunks into one long mono signal.
std::vector<float> render_mono(const ZarvOscSettings& s, const Table& t, float hz, std::size_t frames) {
  // One state runs through all chunks, so the phase carries on from chunk to chunk; a new state
  // for each would restart the wave every 16 samples.
  ZarvOscState st;
  std::vector<float> l(frames), r(frames);
  // frames has to be a multiple of 16, because the last subspan would otherwise reach past the end
  // of the buffers.
  for (std::size_t at = 0; at < frames; at += 16) {
    zarv_osc_render(st, s, t.view(), hz, kRate, {}, 0.0f, std::span(l).subspan(at, 16), std::span(r).subspan(at, 16));
  }
  return l;
}

TEST(ZarvOscillator, SawAtNote100KeepsItsOffGridEnergyLow) {
  const Table saw = shapes({kSaw});
  const float hz = note_hz(100.0f);
  // The frequency really played, taken back from the rounded increment. Fitting at hz itself would
  // let the phase drift over the one-second signal and leave harmonic energy in the residual.
  const double f = static_cast<double>(zarv_phase_increment(hz, kRate)) * kRate / 4294967296.0;
  const std::vector<float> x = render_mono(ZarvOscSettings{}, saw, hz, 48000);
  // Fit the harmonics under a Hann window; what is left is aliasing and read error.
  std::vector<double> w(x.size()), residual(x.begin(), x.end());
  for (std::size_t i = 0; i < x.size(); ++i) {
    w[i] = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / static_cast<double>(x.size()));
  }
  double wsum = 0.0;
  for (const double v : w) wsum += v;
  // At about 2637 Hz this fits harmonics 1 to 9, the ones below 24000 Hz, although the chosen band
  // holds only 7.
  for (double h = 1.0; h * f < kRate / 2.0; h += 1.0) {
    std::complex<double> a = 0.0;
    // Projects the windowed signal onto a rotating phasor at h * f. The Hann window keeps
    // neighbouring harmonics from leaking into each other, so each one can be fitted on x alone.
    for (std::size_t i = 0; i < x.size(); ++i) a += w[i] * x[i] * std::polar(1.0, -2.0 * std::numbers::pi * h * f * static_cast<double>(i) / kRate);
    // Half of a real sinusoid's amplitude falls on the negative frequency and the window scales
    // the sum by wsum, so 2 / wsum restores the peak amplitude.
    a *= 2.0 / wsum;
    for (std::size_t i = 0; i < x.size(); ++i) residual[i] -= std::real(a * std::polar(1.0, 2.0 * std::numbers::pi * h * f * static_cast<double>(i) / kRate));
  }
  double total = 0.0, off = 0.0;
  for (std::size_t i = 0; i < x.size(); ++i) {
    total += w[i] * x[i] * x[i];
    off += w[i] * residual[i] * residual[i];
  }
  // Both sums carry the same window, so it cancels in the ratio; -60 dB lets at most a millionth
  // of the energy lie off the harmonics.
  EXPECT_LT(10.0 * std::log10(off / total), -60.0);
}

TEST(ZarvOscillator, UnisonGainsTuningAndPans) {
  for (std::uint64_t u = 1; u <= 16; ++u) {
    for (const float blend : {0.0f, 0.37f, 1.0f}) {
      for (const float width : {0.0f, 0.6f, 1.5f, 2.0f}) {
        const ZarvUnisonLayout lay = zarv_unison_layout(u, 0.5f, blend, width);
        double power = 0.0;  // per copy (left^2 + right^2) / 2 is its gain squared
        // A centred copy with gain g has left = right = g, a hard-panned one has sqrt(2) * g in
        // one channel and 0 in the other; both give g^2 here. The sum must stay 1 whatever the
        // copy count, blend and width, so that the stack keeps its loudness.
        for (std::size_t k = 0; k < u; ++k) power += (lay.left[k] * lay.left[k] + lay.right[k] * lay.right[k]) / 2.0;
        ASSERT_NEAR(power, 1.0, 1e-5) << "U " << u << " blend " << blend << " width " << width;
      }
    }
  }
  for (const float blend : {0.0f, 1.0f}) {
    // With two copies blend has nothing to shift between: each gets sqrt(1/2) = 0.707 at both
    // extremes.
    const ZarvUnisonLayout two = zarv_unison_layout(2, 0.0f, blend, 0.0f);
    EXPECT_NEAR(two.left[0], std::sqrt(0.5f), 1e-6f);
    EXPECT_NEAR(two.right[1], std::sqrt(0.5f), 1e-6f);
    // A single copy ignores detune, blend and width, and its values must be exactly 1, hence
    // EXPECT_EQ with no tolerance.
    const ZarvUnisonLayout one = zarv_unison_layout(1, 1.0f, blend, 2.0f);
    EXPECT_EQ(one.left[0], 1.0f);
    EXPECT_EQ(one.right[0], 1.0f);
    EXPECT_EQ(one.ratio[0], 1.0f);
  }
  const ZarvUnisonLayout three = zarv_unison_layout(3, 1.0f, 1.0f, 0.0f);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(three.left[k], 1.0f / std::sqrt(3.0f), 1e-6f) << k;
  // At full detune the outer copies sit just under a semitone below and above, with ratios that
  // are each other's inverse: 415.319 * 466.149 is about 440^2.
  EXPECT_NEAR(440.0f * three.ratio[0], 415.319f, 0.002f);
  EXPECT_NEAR(440.0f * three.ratio[2], 466.149f, 0.002f);
  // Full width sends each copy to one channel: its gain 1 / sqrt(3) times sqrt(2) is sqrt(2/3) =
  // 0.816. The first copy is on the right and the last on the left.
  const ZarvUnisonLayout wide = zarv_unison_layout(3, 0.0f, 1.0f, 2.0f);
  const float g = std::sqrt(2.0f / 3.0f);  // all of a copy in one channel
  EXPECT_NEAR(wide.right[0], g, 1e-6f);
  EXPECT_NEAR(wide.left[0], 0.0f, 1e-6f);
  EXPECT_NEAR(wide.left[2], g, 1e-6f);
  EXPECT_NEAR(wide.right[2], 0.0f, 1e-6f);
  EXPECT_NEAR(wide.right[1], g, 1e-6f);  // the middle copy goes right
  EXPECT_NEAR(wide.left[1], 0.0f, 1e-6f);
}

TEST(ZarvOscillator, LayoutPassMatchesItsScalarTwin) {
  // The count runs to 17, one more than the 16 phases a state holds, so both passes must also
  // treat an oversized stack alike.
  for (std::uint64_t u = 1; u <= 17; ++u) {
    for (const float width : {0.0f, 0.45f, 1.0f, 1.7f, 2.0f}) {
      const ZarvUnisonLayout v = zarv_unison_layout(u, 0.8f, 0.55f, width);
      const ZarvUnisonLayout s = zarv_unison_layout_scalar(u, 0.8f, 0.55f, width);
      ASSERT_EQ(v.ratio, s.ratio) << u << " " << width;
      ASSERT_EQ(v.left, s.left) << u << " " << width;
      ASSERT_EQ(v.right, s.right) << u << " " << width;
    }
  }
}

TEST(ZarvOscillator, AChangedStackSettingTakesEffectInTheNextChunk) {
  const Table sine = shapes({kSine});
  // Pointers to members, so that each pass raises one setting to 1 and leaves the others at their
  // defaults.
  for (const auto change : {&ZarvOscSettings::width, &ZarvOscSettings::blend, &ZarvOscSettings::detune}) {
    ZarvOscSettings before, after;
    before.unison = after.unison = 3;
    after.*change = 1.0f;
    ZarvOscState a, b;
    std::vector<float> al(16), ar(16), bl(16), br(16);
    // State a works out its layout from the old setting and b from the new one; if a kept its
    // layout after the change, the second pair of renders would differ.
    zarv_osc_render(a, before, sine.view(), 440.0f, kRate, {}, 0.0f, al, ar);
    zarv_osc_render(b, after, sine.view(), 440.0f, kRate, {}, 0.0f, bl, br);
    a.phases = b.phases;  // the same phases from here: only the layout may differ
    // The increments are copied as well because detune changes them: otherwise a would glide in
    // from other pitches and differ for that reason alone.
    a.increments = b.increments;
    zarv_osc_render(a, after, sine.view(), 440.0f, kRate, {}, 0.0f, al, ar);
    zarv_osc_render(b, after, sine.view(), 440.0f, kRate, {}, 0.0f, bl, br);
    EXPECT_EQ(al, bl);
    EXPECT_EQ(ar, br);
  }
}

TEST(ZarvOscillator, FirstChunkJumpsThenIncrementsGlide) {
  const Table sine = shapes({kSine});
  ZarvOscSettings s;
  s.unison = 4;
  s.detune = 0.8f;
  ZarvOscState st;
  std::vector<float> l(16), r(16);
  zarv_osc_render(st, s, sine.view(), 440.0f, kRate, {}, 0.0f, l, r);
  // Only the tuning ratios are read from this layout; they give the expected increment of each
  // copy.
  const ZarvUnisonLayout lay = zarv_unison_layout(4, 0.8f, 0.0f, 0.0f);
  std::array<std::uint32_t, 4> inc{};
  for (std::size_t k = 0; k < 4; ++k) {
    inc[k] = zarv_phase_increment(lay.ratio[k] * 440.0f, kRate);
    // A fresh state starts at phase 0 and takes the target increment at once, so the phase is 16
    // whole increments, wrapping modulo 2^32.
    EXPECT_EQ(st.phases[k], static_cast<std::uint32_t>(16u * inc[k])) << k;
  }
  EXPECT_FALSE(st.fresh);
  const std::array<std::uint32_t, 16> before = st.phases;
  zarv_osc_render(st, s, sine.view(), 880.0f, kRate, {}, 0.0f, l, r);
  for (std::size_t k = 0; k < 4; ++k) {
    const std::uint32_t to = zarv_phase_increment(lay.ratio[k] * 880.0f, kRate);
    // The glide is integer arithmetic: the signed difference is split over 16 samples, and the
    // 64-bit type leaves room for a falling pitch. The division drops a remainder of up to 15
    // units.
    const std::int64_t step = (static_cast<std::int64_t>(to) - inc[k]) / 16;
    std::uint32_t want = before[k];
    // Sample i advances by inc + i * step with i from 1, so the first sample already moves and the
    // last one arrives at the target, short of the remainder.
    for (std::int64_t i = 1; i <= 16; ++i) want += static_cast<std::uint32_t>(inc[k] + i * step);
    EXPECT_EQ(st.phases[k], want) << k;
    // The state keeps the exact target and not inc + 16 * step, so the dropped remainders do not
    // add up over successive glides.
    EXPECT_EQ(st.increments[k], to) << k;
  }
}

TEST(ZarvOscillator, WarpPositions) {
  // Some of the sums behind the expected values: sync 8 * 0.2 = 1.6 wraps to 0.6; fm 0.25 + 4 *
  // 0.5^2 * 0.3 = 0.55, and 0.1 - 2 = -1.9 wraps up to 0.1; the second half of phase_dist is 0.5 +
  // 0.5 * (0.51 - 0.02) / 0.98 = 0.75.
  const struct {
    const char* what;
    std::uint64_t mode;
    float a, p, mod, want;
  } cases[] = {
      {"bend_plus a 1: p^5.657", kWarpBendPlus, 1.0f, 0.7f, 0.0f, std::pow(0.7f, 5.656854f)},
      {"bend_minus a 1", kWarpBendMinus, 1.0f, 0.3f, 0.0f, 1.0f - std::pow(0.7f, 5.656854f)},
      {"bend at a 0 is plain", kWarpBendPlus, 0.0f, 0.3f, 0.0f, 0.3f},
      {"pwm a 1 reaches 1 at 0.08", kWarpPwm, 1.0f, 0.08f, 0.0f, 1.0f},
      {"pwm a 1 holds 1 after", kWarpPwm, 1.0f, 0.5f, 0.0f, 1.0f},
      {"pwm a 1 half-way", kWarpPwm, 1.0f, 0.04f, 0.0f, 0.5f},
      {"phase_dist a 1 maps 0.02 to 0.5", kWarpPhaseDist, 1.0f, 0.02f, 0.0f, 0.5f},
      {"phase_dist a 1 second half", kWarpPhaseDist, 1.0f, 0.51f, 0.0f, 0.75f},
      {"quantize a 1: two steps", kWarpQuantize, 1.0f, 0.49f, 0.0f, 0.0f},
      {"quantize a 1: two steps, upper", kWarpQuantize, 1.0f, 0.51f, 0.0f, 0.5f},
      {"quantize a 0: 256 steps", kWarpQuantize, 0.0f, 0.0041f, 0.0f, 1.0f / 256.0f},
      {"mirror a 1 reflects", kWarpMirror, 1.0f, 0.75f, 0.0f, 0.5f},
      {"sync a 1: eight cycles", kWarpSync, 1.0f, 0.2f, 0.0f, 0.6f},
      {"fm adds 4 a^2 m", kWarpFm, 0.5f, 0.25f, 0.3f, 0.55f},
      {"fm wraps below 0", kWarpFm, 1.0f, 0.1f, -0.5f, 0.1f},
  };
  for (const auto& c : cases) EXPECT_NEAR(zarv_warp_position(c.mode, c.a, c.p, c.mod), c.want, 2e-5f) << c.what;
}

// Two chunks of a U = 1 oscillator; returns the second chunk's left channel.
std::vector<float> two_chunks(const Table& t, ZarvOscSettings s, float pos0, float pos1) {
  // Both chunks share this state, so the second one starts from the frame mix the first ended on.
  ZarvOscState st;
  std::vector<float> l(16), r(16);
  s.pos = pos0;
  zarv_osc_render(st, s, t.view(), 440.0f, kRate, {}, 0.0f, l, r);
  s.pos = pos1;
  zarv_osc_render(st, s, t.view(), 440.0f, kRate, {}, 0.0f, l, r);
  return l;
}

TEST(ZarvOscillator, FrameMixGlidesWithinAPairAndJumpsToAnother) {
  // Frames of 0 and 1 make each output sample equal to the mix fraction, so the glide can be read
  // straight from the signal.
  const Table two = constants({0.0f, 1.0f});
  const Table three = constants({0.0f, 1.0f, 0.5f});
  const std::vector<float> glide = two_chunks(two, ZarvOscSettings{}, 0.2f, 0.6f);
  // The ramp runs from 0.225 at the first sample to 0.6 at the last: the new position is reached
  // at the end of the chunk.
  for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(glide[i], 0.2f + static_cast<float>(i + 1) * 0.4f / 16.0f, 1e-6f) << i;
  ZarvOscSettings ring;
  ring.warp = kWarpRing;  // at warp_amt 0 ring changes nothing
  EXPECT_EQ(two_chunks(two, ring, 0.2f, 0.6f), glide);
  const std::vector<float> jump = two_chunks(three, ZarvOscSettings{}, 0.2f, 0.8f);  // frame 0.4 to 1.6
  // Three frames put position 0.8 at 0.8 * 2 = 1.6, a mix of frames 1 and 2: 0.4 * 1 + 0.6 * 0.5 =
  // 0.7. The frame pair has changed, so there is no ramp and the whole chunk has the new value.
  for (const float v : jump) EXPECT_NEAR(v, 0.7f, 1e-6f);
  ZarvOscSettings pwm;
  pwm.warp = kWarpPwm;  // the other modes take the end fraction throughout
  for (const float v : two_chunks(two, pwm, 0.2f, 0.6f)) EXPECT_NEAR(v, 0.6f, 1e-6f);
  const Table one = constants({0.25f});
  // With a single frame there is nothing to mix, and a moving position must not alter the output.
  for (const float v : two_chunks(one, ZarvOscSettings{}, 0.3f, 0.9f)) EXPECT_NEAR(v, 0.25f, 1e-6f);
}

TEST(ZarvOscillator, FmAndRingWorkFromASourceThatIsOff) {
  const Table sine = shapes({kSine});
  // The source oscillator is off: only its modulator is rendered, from its own phase.
  std::uint32_t mod_phase = 0;
  std::vector<float> m(16);
  zarv_modulator_render(sine.view(), 0, 220.0f, kRate, mod_phase, m);
  EXPECT_EQ(mod_phase, 16u * zarv_phase_increment(220.0f, kRate));
  // Makes sure the modulator is not silent, since the ring and fm checks below would show nothing
  // with a zero signal.
  EXPECT_GT(m[15], 0.1f);
  // A sub that is off but a source keeps its phase running.
  ZarvSubState sub;
  zarv_sub_advance(sub, 55.0f, kRate, 16);
  EXPECT_EQ(sub.phase, 16u * zarv_phase_increment(55.0f, kRate));

  // On a carrier that is 1 everywhere, full ring modulation must return the modulator itself,
  // whatever the carrier's phase.
  const Table dc = constants({1.0f});
  ZarvOscSettings ring;
  ring.warp = kWarpRing;
  ring.warp_amt = 1.0f;
  ZarvOscState st;
  std::vector<float> l(16), r(16);
  zarv_osc_render(st, ring, dc.view(), 440.0f, kRate, m, 220.0f, l, r);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(l[i], m[i], 1e-6f) << i;

  ZarvOscSettings plain, fm;
  fm.warp = kWarpFm;
  fm.warp_amt = 0.7f;
  ZarvOscState a, b;
  std::vector<float> pl(16), pr(16), fl(16), fr(16);
  zarv_osc_render(a, plain, sine.view(), 440.0f, kRate, m, 220.0f, pl, pr);
  zarv_osc_render(b, fm, sine.view(), 440.0f, kRate, m, 220.0f, fl, fr);
  EXPECT_NE(pl, fl);
  // With a silent source fm reads the plain waveform (warp read vs plain read).
  std::vector<float> silent(16, 0.0f);
  // A new state, so that it starts from the same phase as the plain render it is compared with.
  ZarvOscState c;
  zarv_osc_render(c, fm, sine.view(), 440.0f, kRate, silent, 220.0f, fl, fr);
  for (std::size_t i = 0; i < 16; ++i) EXPECT_NEAR(fl[i], pl[i], 1e-5f) << i;
}

TEST(ZarvOscillator, SubReadsBasicShapesAndGlides) {
  // The sub picks its frame by index, so the order matters: 0 is the sine and 3 the square.
  const Table basic = shapes({kSine, kTriangle, kSaw, kSquare});
  ZarvSubState st;
  std::vector<float> l(64), r(64);
  zarv_sub_render(st, basic.view(), 3, 110.0f, kRate, 1.0f, 0.0f, true, l, r);  // square, centred: gains 1
  EXPECT_EQ(l, r);
  EXPECT_EQ(st.phase, 64u * zarv_phase_increment(110.0f, kRate));
  // By sample 20 the phase is about 0.05 of a cycle, past the ripple at the edge and well inside
  // the positive half.
  EXPECT_NEAR(l[20], 1.0f, 0.05f);  // a square sits near +1 in its first half
  const std::uint32_t phase = st.phase;
  zarv_sub_render(st, basic.view(), 0, 220.0f, kRate, 0.5f, -1.0f, false, l, r);
  const std::uint32_t from = zarv_phase_increment(110.0f, kRate), to = zarv_phase_increment(220.0f, kRate);
  // The glide is spread over the length of the chunk, here 64 samples, and follows the same
  // integer rule as the oscillators' increments.
  const std::int64_t step = (static_cast<std::int64_t>(to) - from) / 64;
  std::uint32_t want = phase;
  for (std::int64_t i = 1; i <= 64; ++i) want += static_cast<std::uint32_t>(from + i * step);
  EXPECT_EQ(st.phase, want);
  // Hard left at level 0.5 gives sqrt(2) * 0.5 = 0.707 on the left and 0 on the right; the gains
  // kept in the state are those at the end of the ramp.
  EXPECT_NEAR(st.gains[0], std::sqrt(2.0f) * 0.5f, 1e-6f);
  EXPECT_NEAR(st.gains[1], 0.0f, 1e-6f);
  EXPECT_NEAR(r[63], 0.0f, 1e-6f);  // the pan ramp ends hard left
}

// The sub's own pass against the oscillators' scalar twin playing one copy of the frame
// the sub reads: gliding, with level and pan that move and hold, over odd chunk lengths,
// and chunks where pitch, level and pan all hold (the sub's shortcuts: whole blocks of
// eight, and the rest).
TEST(ZarvOscillator, SubMatchesTheOneCopyScalarTwin) {
  const Table basic = shapes({kSine, kTriangle, kSaw, kSquare});
  ZarvSubState sub;
  ZarvOscState osc;
  // Both start at the same phase in mid-cycle, so the comparison does not depend on starting at 0.
  sub.phase = osc.phases[0] = 0x9E3779B9u;
  ZarvOscSettings s;  // one copy, warp off
  s.pos = 1.0f;       // frame 3, the square
  const std::vector<float> none(64, 0.0f);
  // In the second, third and last four chunks pitch, level and pan all hold. The last four have
  // lengths 9, 8, 64 and 64: one block of eight and a rest, one exact block, then eight blocks.
  const struct {
    std::size_t n;
    float level, pan;
    float glide;  // the next chunk's pitch ratio
  } chunks[] = {{16, 0.8f, -0.3f, 1.0f}, {7, 0.8f, -0.3f, 1.0f},  {16, 0.8f, -0.3f, 1.37f},
                {64, 0.5f, 0.6f, 1.37f},  {1, 0.5f, 0.6f, 1.0f},   {33, 1.0f, 0.0f, 1.0f},
                {33, 1.0f, 0.0f, 1.37f},  {9, 0.2f, 1.0f, 1.0f},   {9, 0.2f, 1.0f, 1.0f},
                {8, 0.2f, 1.0f, 1.0f},    {64, 0.2f, 1.0f, 1.0f},  {64, 0.2f, 1.0f, 1.0f}};
  float hz = 97.0f;
  // The sub is told by this argument that a note starts, while the oscillator keeps its own flag
  // in its state, so both jump on the first chunk and glide later.
  bool fresh = true;
  for (const auto& c : chunks) {
    s.level = c.level;
    s.pan = c.pan;
    std::vector<float> sl(c.n), sr(c.n), ol(c.n), orr(c.n);
    zarv_sub_render(sub, basic.view(), 3, hz, kRate, c.level, c.pan, fresh, sl, sr);
    zarv_osc_render_scalar(osc, s, basic.view(), hz, kRate, none, 0.0f, ol, orr);
    // Compares bits and not values: == would accept -0 for +0.
    EXPECT_EQ(std::memcmp(sl.data(), ol.data(), c.n * sizeof(float)), 0) << c.n;
    EXPECT_EQ(std::memcmp(sr.data(), orr.data(), c.n * sizeof(float)), 0) << c.n;
    EXPECT_EQ(sub.phase, osc.phases[0]) << c.n;
    // Applied after the render, so a ratio of 1.37 in one row makes the next row's chunk glide.
    hz *= c.glide;
    fresh = false;
  }
}

TEST(ZarvOscillator, LanePassMatchesItsScalarTwin) {
  // Every mode, stacks of 1, 5 and 16 copies, chunks of odd lengths, a gliding pitch, a
  // moving frame position and a loud modulator (fm wraps far below 0 and above 1).
  const Table t = shapes({kSaw, kSquare, kTriangle});
  std::vector<float> mod(64);
  // The amplitude of 3 drives fm hard: at the last amount, 0.85, it adds up to 4 * 0.85^2 * 3 =
  // 8.67 cycles either way.
  for (std::size_t i = 0; i < mod.size(); ++i) mod[i] = 3.0f * std::sin(0.37f * static_cast<float>(i));
  const std::size_t lengths[] = {16, 7, 64, 1, 33, 9};
  // The loop goes one value past kWarpQuantize, so the two passes have to agree on that mode
  // number too.
  for (std::uint64_t mode = kWarpOff; mode <= kWarpQuantize + 1; ++mode) {
    for (const std::uint64_t u : {1u, 5u, 16u}) {
      ZarvOscState lanes, scalar;
      // Every copy starts at another phase, so a mix-up between lanes shows in the output.
      for (std::size_t k = 0; k < 16; ++k) lanes.phases[k] = scalar.phases[k] = 0x9E3779B9u * static_cast<std::uint32_t>(k + 1);
      std::size_t call = 0;
      for (const std::size_t n : lengths) {
        // fc counts the chunks from 0 and moves the settings below; call is already one higher
        // when the failure messages print it.
        const float fc = static_cast<float>(call++);
        ZarvOscSettings s;
        s.unison = u;
        s.detune = 0.7f;
        s.blend = 0.6f;
        s.width = 1.3f;
        s.warp = mode;
        s.warp_amt = 0.15f * fc + 0.1f;
        // Over three frames this runs from 0.2 to 1.5: the first four chunks stay between frames 0
        // and 1 and glide, and the fifth, at 1.24, jumps to the next pair.
        s.pos = 0.1f + 0.13f * fc;
        s.level = 0.8f;
        s.pan = 0.2f * fc - 0.5f;
        const float hz = 180.0f * (1.0f + 0.9f * fc);
        std::vector<float> ll(n), lr(n), sl(n), sr(n);
        zarv_osc_render(lanes, s, t.view(), hz, kRate, std::span(mod).first(n), 97.0f, ll, lr);
        zarv_osc_render_scalar(scalar, s, t.view(), hz, kRate, std::span(mod).first(n), 97.0f, sl, sr);
        ASSERT_EQ(ll, sl) << "mode " << mode << " unison " << u << " call " << call;
        ASSERT_EQ(lr, sr) << "mode " << mode << " unison " << u << " call " << call;
        ASSERT_EQ(lanes.phases, scalar.phases) << "mode " << mode << " unison " << u << " call " << call;
      }
    }
  }
}

// Chunks whose inputs hold take the last chunk's frames and layout as they stand: runs of
// held chunks, each ended by one input changing alone, against the scalar twin, which
// works every chunk out afresh.
TEST(ZarvOscillator, HeldChunksMatchTheScalarTwinAsEachInputChanges) {
  const Table saws = shapes({kSaw, kSquare, kTriangle});
  // The same shapes in another order: the frame count is equal, so only the data tells the two
  // tables apart and the swap has to be noticed from that.
  const Table others = shapes({kSquare, kTriangle, kSaw});
  struct Inputs {
    ZarvOscSettings s;
    bool other_table;
    float hz, rate;
  };
  using Change = void (*)(Inputs&);
  // Each entry changes one input alone, so a failure names the input whose change was missed. The
  // first changes nothing and extends the run of held chunks.
  const struct {
    const char* name;
    Change change;
  } changes[] = {
      {"nothing", [](Inputs&) {}},
      {"unison", [](Inputs& in) { in.s.unison = in.s.unison == 1 ? 3 : 1; }},
      {"detune", [](Inputs& in) { in.s.detune += 0.2f; }},
      {"blend", [](Inputs& in) { in.s.blend += 0.2f; }},
      {"width", [](Inputs& in) { in.s.width += 0.4f; }},
      {"warp", [](Inputs& in) { in.s.warp = in.s.warp == kWarpOff ? kWarpPwm : kWarpOff; }},
      {"warp amount", [](Inputs& in) { in.s.warp_amt += 0.3f; }},
      {"position", [](Inputs& in) { in.s.pos += 0.3f; }},
      {"position to the last frame", [](Inputs& in) { in.s.pos = 1.0f; }},
      {"level", [](Inputs& in) { in.s.level *= 0.5f; }},
      {"pan", [](Inputs& in) { in.s.pan = -in.s.pan; }},
      {"table", [](Inputs& in) { in.other_table = true; }},
      {"frequency", [](Inputs& in) { in.hz *= 1.5f; }},
      {"rate", [](Inputs& in) { in.rate = 44100.0f; }},
  };
  // The first chunk sets the state up and the rest hold; the 7 checks that a held chunk of another
  // length may reuse the same frames and layout.
  const std::size_t lengths[] = {16, 16, 7, 16};
  for (const std::uint64_t u : {1u, 3u}) {
    for (const std::uint64_t mode : {kWarpOff, kWarpSync}) {
      for (const auto& c : changes) {
        // Rebuilt for each entry, so that changes do not pile up.
        Inputs in{{}, false, 220.0f, kRate};
        in.s.unison = u;
        in.s.detune = 0.3f;
        in.s.blend = 0.5f;
        in.s.width = 0.8f;
        in.s.warp = mode;
        in.s.warp_amt = 0.4f;
        in.s.pos = 0.3f;
        in.s.level = 0.7f;
        in.s.pan = 0.4f;
        ZarvOscState lanes, scalar;
        for (int half = 0; half < 2; ++half) {
          // The states live through both halves: the change meets whatever the first half left in
          // them, and the chunks after it hold again on the new values.
          if (half == 1) c.change(in);
          // Taken anew in each half, because the table entry switches the source between them.
          const ZarvTableView t = (in.other_table ? others : saws).view();
          for (const std::size_t n : lengths) {
            std::vector<float> ll(n), lr(n), sl(n), sr(n);
            zarv_osc_render(lanes, in.s, t, in.hz, in.rate, {}, 0.0f, ll, lr);
            zarv_osc_render_scalar(scalar, in.s, t, in.hz, in.rate, {}, 0.0f, sl, sr);
            ASSERT_EQ(ll, sl) << c.name << " unison " << u << " mode " << mode << " n " << n;
            ASSERT_EQ(lr, sr) << c.name << " unison " << u << " mode " << mode << " n " << n;
            ASSERT_EQ(lanes.phases, scalar.phases) << c.name << " unison " << u << " mode " << mode;
          }
        }
      }
    }
  }
}

// Straight into the route buses: one or two destinations, each written (0 + chunk, so a
// -0 of a silent level becomes +0) or added to, over chunks that end inside an octet of
// frames, against the scalar twin's chunk written out by the scalar bus passes.
TEST(ZarvOscillator, WritingToDestinationsGivesTheChunksBits) {
  const Table t = shapes({kSaw, kSquare});
  const Table basic = shapes({kSine, kTriangle, kSaw, kSquare});
  std::vector<float> mod(64);
  for (std::size_t i = 0; i < mod.size(); ++i) mod[i] = std::sin(0.37f * static_cast<float>(i));
  // The second chunk ramps from level 0.8 down to silence and the third stays silent; there a
  // negative sample times 0 gives -0, which tells the ways of writing apart.
  const struct {
    std::size_t n;
    float level, pan;
  } chunks[] = {{16, 0.8f, -0.3f}, {16, 0.0f, -0.3f}, {7, 0.0f, -0.3f}, {33, 0.5f, 0.6f}, {64, 0.5f, 0.6f}, {1, 1.0f, 0.0f}};
  const std::vector<std::vector<ZarvBusWrite>> outs = {
      {ZarvBusWrite::Set}, {ZarvBusWrite::Add}, {ZarvBusWrite::Set, ZarvBusWrite::Add}, {ZarvBusWrite::Store}};
  for (const std::uint64_t mode : {kWarpOff, kWarpRing, kWarpFm}) {
    for (const std::uint64_t u : {1u, 5u}) {
      for (const auto& writes : outs) {
        ZarvOscState lanes, scalar, sub_twin;
        ZarvSubState sub;
        bool fresh = true;
        for (const auto& c : chunks) {
          ZarvOscSettings s;
          s.unison = u;
          s.detune = 0.4f;
          s.warp = mode;
          s.warp_amt = 0.5f;
          s.pos = c.pan + 0.5f;  // the frame mix glides
          s.level = c.level;
          s.pan = c.pan;
          std::vector<float> own_l(c.n), own_r(c.n);
          // Destinations prefilled with signed values (to add to) and their twins.
          std::vector<std::vector<float>> got(4), want(4);
          ZarvSourceOut got_out, want_out;
          for (std::size_t d = 0; d < writes.size(); ++d) {
            for (std::size_t ch = 0; ch < 2; ++ch) {
              got[2 * d + ch].resize(c.n);
              // The prefill is shifted by one sample between channels, so swapping left and right
              // would be caught.
              for (std::size_t i = 0; i < c.n; ++i) got[2 * d + ch][i] = 0.1f * std::cos(static_cast<float>(i + ch));
              want[2 * d + ch] = got[2 * d + ch];
            }
            // The pointers are taken after the resize above, which could otherwise move the
            // buffers.
            got_out.left[d] = got[2 * d].data();
            got_out.right[d] = got[2 * d + 1].data();
            want_out.left[d] = want[2 * d].data();
            want_out.right[d] = want[2 * d + 1].data();
            got_out.write[d] = want_out.write[d] = writes[d];
          }
          got_out.count = want_out.count = writes.size();
          // A failed ASSERT inside a lambda returns from the lambda only, so the loop goes on to
          // the next check.
          const auto same = [&](const char* what) {
            for (std::size_t k = 0; k < 2 * writes.size(); ++k) {
              ASSERT_EQ(std::memcmp(got[k].data(), want[k].data(), c.n * sizeof(float)), 0)
                  << what << " mode " << mode << " unison " << u << " n " << c.n << " buffer " << k;
            }
          };
          const std::span<const float> m = std::span(mod).first(c.n);
          zarv_osc_render_to(lanes, s, t.view(), 330.0f, kRate, m, 97.0f, c.n, got_out);
          zarv_osc_render_scalar(scalar, s, t.view(), 330.0f, kRate, m, 97.0f, own_l, own_r);
          // The twin renders to its own buffers first and only then writes or adds to the
          // destinations; the direct path has to land on the same bits.
          zarv_source_out_scalar(want_out, own_l.data(), own_r.data(), c.n);
          same("oscillator");
          ASSERT_EQ(lanes.phases, scalar.phases);
          // The sub has no warp and no stack, so it is run for one combination only, with each way
          // of writing.
          if (mode != kWarpOff || u != 1) continue;
          // The destinations still hold the oscillator's output, in got and want alike, so an Add
          // here is laid on top of it as in a real mix.
          zarv_sub_render_to(sub, basic.view(), 3, 55.0f, kRate, c.level, c.pan, fresh, c.n, got_out);
          ZarvOscSettings one;  // the sub is one copy of the last frame
          one.pos = 1.0f;
          one.level = c.level;
          one.pan = c.pan;
          zarv_osc_render_scalar(sub_twin, one, basic.view(), 55.0f, kRate, {}, 0.0f, own_l, own_r);
          zarv_source_out_scalar(want_out, own_l.data(), own_r.data(), c.n);
          same("sub");
          fresh = false;
        }
      }
    }
  }
}

}  // namespace oscillator_test
}  // namespace brovane::zarv
