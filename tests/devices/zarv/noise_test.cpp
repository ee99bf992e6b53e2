// The noise source measured on rendered chunks: the pink and brown filters and the tone
// control against their transfer functions on the white generator's own values, width,
// the note-clocked digital noise, pan gains and type switches.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <numbers>
#include <vector>

#include "engine/devices/zarv/voice/noise.hpp"
#include "tests/support/simd_paths.hpp"

namespace brovane::zarv {
namespace noise_test {

// Shared by the renders and the reference formulas, which must agree on it for the frequencies to
// match.
constexpr float kRate = 48000.0f;

struct Stereo {
  std::vector<float> l, r;
};

// The state carries on from chunk to chunk, and the last chunk is cut to what is left. The
// first-chunk flag is set at the start of each call, so a second call on the same state takes its
// gains at once instead of ramping, while the noise itself continues.
Stereo render(ZarvNoiseState& st, const ZarvNoiseSettings& s, std::size_t frames, float note_hz = 440.0f,
              std::size_t chunk = 64) {
  Stereo out{std::vector<float>(frames), std::vector<float>(frames)};
  for (std::size_t at = 0; at < frames; at += chunk) {
    const std::size_t n = std::min(chunk, frames - at);
    zarv_noise_render(st, s, note_hz, kRate, at == 0, std::span(out.l).subspan(at, n),
                      std::span(out.r).subspan(at, n));
  }
  return out;
}

// The seeds are fixed, so renders that differ in type or tone are built on the same random values.
// Dividing one render by another, as transfer() does, depends on that.
Stereo render_fresh(const ZarvNoiseSettings& s, std::size_t frames, float note_hz = 440.0f) {
  ZarvNoiseState st;
  zarv_noise_start(st, 0xA5A5F00Du, 0x1234ABCDu);
  return render(st, s, frames, note_hz);
}

// Transfer function y/x at f by the averaged cross-spectrum of Hann-windowed blocks.
std::complex<double> transfer(const std::vector<float>& x, const std::vector<float>& y, double f) {
  // Blocks do not overlap and a partial one at the end is dropped, so x needs at least one full
  // block, or the result is 0 / 0, and y must be no shorter than x.
  constexpr std::size_t kBlock = 65536;
  std::complex<double> sxy = 0.0;
  double sxx = 0.0;
  for (std::size_t b = 0; b + kBlock <= x.size(); b += kBlock) {
    std::complex<double> X = 0.0, Y = 0.0;
    for (std::size_t i = 0; i < kBlock; ++i) {
      const double w = 0.5 - 0.5 * std::cos(2.0 * std::numbers::pi * static_cast<double>(i) / kBlock);
      // The phase counts from the start of the block for both signals, so the block's position
      // cancels out in the product below.
      const std::complex<double> e = std::polar(w, -2.0 * std::numbers::pi * f * static_cast<double>(i) / kRate);
      X += static_cast<double>(x[b + i]) * e;
      Y += static_cast<double>(y[b + i]) * e;
    }
    // Sums are collected first and divided once at the end. That weights each block by its input
    // power, so a block with little energy at f cannot upset the result.
    sxy += Y * std::conj(X);
    sxx += std::norm(X);
  }
  return sxy / sxx;
}

double db(std::complex<double> h) { return 20.0 * std::log10(std::abs(h)); }

// Response at f of y[n] = b x[n] + a y[n-1]. At 0 Hz it is b / (1 - a).
std::complex<double> one_pole(double b, double a, double f) {
  return b / (1.0 - a * std::polar(1.0, -2.0 * std::numbers::pi * f / kRate));
}

// All three renders share their seeds, so white serves as the measured input of both filters. Pink
// is three one-poles in parallel plus a direct share of the input.
TEST(ZarvNoise, PinkAndBrownFollowTheirFiltersOnTheWhiteValues) {
  constexpr std::size_t kFrames = 8 * 65536;
  ZarvNoiseSettings s;
  const Stereo white = render_fresh(s, kFrames);
  s.type = kNoisePink;
  const Stereo pink = render_fresh(s, kFrames);
  s.type = kNoiseBrown;
  const Stereo brown = render_fresh(s, kFrames);
  // Relative to r itself, the white output being 0.7 r.
  for (const double f : {20.0, 63.0, 200.0, 1000.0, 5000.0, 20000.0}) {
    const std::complex<double> want_pink =
        0.22 / 0.7 *
        (one_pole(0.099046, 0.99765, f) + one_pole(0.2965164, 0.963, f) + one_pole(1.0526913, 0.57, f) + 0.1848);
    // The factor 0.997 appears in b as well because the recurrence is y = 0.997 (y + 0.045 r): the
    // leak applies to the new input too.
    const std::complex<double> want_brown = 2.6 / 0.7 * one_pole(0.045 * 0.997, 0.997, f);
    EXPECT_NEAR(db(transfer(white.l, pink.l, f)), db(want_pink), 0.05) << "pink at " << f;
    EXPECT_NEAR(db(transfer(white.r, pink.r, f)), db(want_pink), 0.05) << "pink right at " << f;
    EXPECT_NEAR(db(transfer(white.l, brown.l, f)), db(want_brown), 0.05) << "brown at " << f;
  }
  // Pink falls about 3 dB per octave through the audible range.
  const double slope = (db(transfer(white.l, pink.l, 8000.0)) - db(transfer(white.l, pink.l, 125.0))) / 6.0;
  // From 125 Hz to 8000 Hz is a factor of 64, six octaves, hence the division by 6 above.
  EXPECT_NEAR(slope, -3.0, 0.5);
}

TEST(ZarvNoise, ToneControlIsAOnePoleAtItsEnds) {
  constexpr std::size_t kFrames = 4 * 65536;
  ZarvNoiseSettings s;
  const Stereo plain = render_fresh(s, kFrames);
  // Colours this close to 0 must skip the filter entirely, so the samples are compared exactly and
  // not within a tolerance.
  for (const float c : {0.01f, -0.01f}) {
    s.color = c;
    const Stereo same = render_fresh(s, kFrames);
    EXPECT_EQ(same.l, plain.l) << "colour " << c;
  }
  s.color = -1.0f;
  const Stereo dark = render_fresh(s, kFrames);
  // Fully dark puts the low-pass corner at 200 Hz. A decade below, a one-pole has lost about 0.04
  // dB, which just fits the tolerance around 0.
  EXPECT_NEAR(db(transfer(plain.l, dark.l, 200.0)), -3.0, 0.05);
  EXPECT_NEAR(db(transfer(plain.l, dark.l, 20.0)), 0.0, 0.05);
  s.color = 1.0f;
  const Stereo thin = render_fresh(s, kFrames);
  // The high-pass is the input minus a one-pole low-pass at 9 kHz. That corner is high for a 48
  // kHz rate, where a one-pole no longer gives exactly -3 dB, so the expected level is computed
  // from a, about 0.69, instead of being written down.
  const double a = 1.0 - std::exp(-2.0 * std::numbers::pi * 9000.0 / kRate);
  const std::complex<double> want_hp = 1.0 - one_pole(a, 1.0 - a, 9000.0);
  EXPECT_NEAR(db(transfer(plain.r, thin.r, 9000.0)), db(want_hp), 0.05);
  EXPECT_LT(db(transfer(plain.r, thin.r, 500.0)), -20.0);
}

// White's and pink's tone filter runs a chunk's frames in blocks; whatever the chunk
// lengths, every frame must still be the one-pole recurrence y += a (x - y) on the
// untouched noise (the gains are the same on both renders, and the filter is linear). A
// narrowed width takes the other pass.
TEST(ZarvNoise, ToneFilterKeepsItsRecurrenceWhateverTheChunks) {
  using Render = void (*)(ZarvNoiseState&, const ZarvNoiseSettings&, float, float, bool, std::span<float>,
                          std::span<float>);
  constexpr std::size_t kFrames = 640;
  // Both the dispatched and the scalar renderer are held to the recurrence itself, since comparing
  // them with each other would miss an error they share.
  for (const Render draw : {Render{zarv_noise_render}, Render{zarv_noise_render_scalar}}) {
    for (const auto& [type, width] : {std::pair{kNoiseWhite, 1.0f}, std::pair{kNoiseWhite, 0.9f},
                                      std::pair{kNoisePink, 1.0f}, std::pair{kNoisePink, 0.9f}}) {
      for (const float color : {-0.6f, 0.5f}) {
        // 640 frames do not divide evenly by 7 or 33, so those runs also end on a shorter chunk,
        // of 3 and 13 frames.
        for (const std::size_t chunk : {1u, 7u, 16u, 33u, 64u}) {
          // Equal seeds give both states the same noise, so the plain render is exactly what the
          // toned render's filter was fed.
          ZarvNoiseState toned, plain;
          zarv_noise_start(toned, 0xA5A5F00Du, 0x1234ABCDu);
          zarv_noise_start(plain, 0xA5A5F00Du, 0x1234ABCDu);
          ZarvNoiseSettings s;
          s.type = type;
          s.width = width;
          std::vector<float> xl(kFrames), xr(kFrames), yl(kFrames), yr(kFrames);
          for (std::size_t at = 0; at < kFrames; at += chunk) {
            const std::size_t n = std::min(chunk, kFrames - at);
            s.color = 0.0f;
            draw(plain, s, 440.0f, kRate, at == 0, std::span(xl).subspan(at, n), std::span(xr).subspan(at, n));
            s.color = color;
            draw(toned, s, 440.0f, kRate, at == 0, std::span(yl).subspan(at, n), std::span(yr).subspan(at, n));
          }
          // The coefficient is read back from the state, so this test covers the recurrence and
          // leaves the mapping from colour to corner to the test above. Negative colours use the
          // low-pass, positive ones the high-pass.
          const double a = color < 0.0f ? toned.lp.a[0] : toned.hp.a[0];
          // The reference starts from zero and runs over the whole render without regard to
          // chunks, so filter state lost at a chunk boundary shows up as a difference.
          double ml = 0.0, mr = 0.0;
          for (std::size_t i = 0; i < kFrames; ++i) {
            // The low-pass is updated before it is used, so the output of a frame already includes
            // that frame's input. The high-pass is what the same update leaves over.
            ml += (xl[i] - ml) * a;
            mr += (xr[i] - mr) * a;
            const double wl = color < 0.0f ? ml : xl[i] - ml, wr = color < 0.0f ? mr : xr[i] - mr;
            const auto where = ::testing::Message() << "type " << type << " width " << width << " color " << color
                                                    << " chunk " << chunk << " frame " << i;
            ASSERT_NEAR(yl[i], wl, 2e-6) << where;
            ASSERT_NEAR(yr[i], wr, 2e-6) << where;
          }
        }
      }
    }
  }
}

// The means are not subtracted, which is fine for noise centred on zero. A silent channel gives 0
// / 0, and the resulting NaN fails the range checks.
double correlation(const std::vector<float>& a, const std::vector<float>& b) {
  double ab = 0.0, aa = 0.0, bb = 0.0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    ab += static_cast<double>(a[i]) * b[i];
    aa += static_cast<double>(a[i]) * a[i];
    bb += static_cast<double>(b[i]) * b[i];
  }
  return ab / std::sqrt(aa * bb);
}

TEST(ZarvNoise, WidthBlendsTheChannels) {
  ZarvNoiseSettings s;
  struct Case {
    float width;
    double lo, hi;
  } cases[] = {{0.0f, 1.0, 1.0}, {0.5f, 0.69, 0.72}, {0.999f, -0.02, 0.02}, {1.0f, -0.02, 0.02}};
  for (const Case& c : cases) {
    s.width = c.width;
    const Stereo out = render_fresh(s, 48000);
    if (c.width == 0.0f) {
      // With no width both channels must carry the same samples, which is stricter than a
      // correlation of 1.
      EXPECT_EQ(out.l, out.r);
    } else {
      // Mixing a share w of an independent signal: correlation (1 - w) / sqrt((1 - w)^2 + w^2).
      const double rho = correlation(out.l, out.r);
      EXPECT_GE(rho, c.lo) << c.width;
      EXPECT_LE(rho, c.hi) << c.width;
    }
  }
}

// Two equal draws in a row count as no change, so the result can fall slightly short of the number
// of values drawn.
std::size_t changes(const std::vector<float>& v) {
  std::size_t n = 0;
  for (std::size_t i = 1; i < v.size(); ++i) n += v[i] != v[i - 1];
  return n;
}

TEST(ZarvNoise, DigitalNoiseIsClockedByTheNote) {
  ZarvNoiseSettings s;
  s.type = kNoiseDigital;
  const Stereo a440 = render_fresh(s, 48000, 440.0f);
  // One second at 440 Hz clocks 7040 values. The margin covers the partial step at the ends and
  // chance repeats.
  EXPECT_NEAR(static_cast<double>(changes(a440.l)), 16.0 * 440.0, 4.0);  // 16 values per cycle
  for (std::size_t i = 1; i < a440.l.size(); ++i) {
    ASSERT_EQ(a440.l[i] != a440.l[i - 1], a440.r[i] != a440.r[i - 1]) << "both channels step together, frame " << i;
  }
  EXPECT_NE(a440.l, a440.r);
  for (const float hz : {3000.0f, 12000.0f}) {  // from fs / 16 up: a value every frame
    const Stereo fast = render_fresh(s, 4800, hz);
    // 4800 frames have 4799 transitions, and two may be lost to equal neighbours. At 12 kHz the
    // clock asks for four values a frame, but the output can still change just once per frame.
    EXPECT_GE(changes(fast.l), 4799u - 2u) << hz;
  }
}

TEST(ZarvNoise, PanGainsRampFromThePreviousChunk) {
  ZarvNoiseSettings s;
  s.type = kNoiseDigital;  // 12 kHz: a held value per frame, easy to undo
  ZarvNoiseState st;
  zarv_noise_start(st, 7u, 9u);
  std::vector<float> l(16), r(16);
  s.pan = -1.0f;
  s.level = 0.5f;
  zarv_noise_render(st, s, 12000.0f, kRate, true, l, r);
  // Pan keeps the power constant and is scaled to give 1 in the centre, so a hard side gets
  // sqrt(2) times the level: 0.5 * 1.414 = 0.707.
  EXPECT_NEAR(st.gains[0], 0.5f * std::sqrt(2.0f), 1e-6f);
  EXPECT_NEAR(st.gains[1], 0.0f, 1e-6f);
  for (float v : r) EXPECT_NEAR(v, 0.0f, 1e-6f);  // the first chunk takes its gains at once

  // The copy must be taken before the next render: from here both states draw the same values, and
  // the twin supplies the bare noise that the ramped output is measured against.
  ZarvNoiseState twin = st;
  s.pan = 1.0f;
  zarv_noise_render(st, s, 12000.0f, kRate, false, l, r);
  ZarvNoiseSettings unit = s;
  unit.pan = 0.0f;
  unit.level = 1.0f;  // centred at level 1: gains 1 and 1, the bare noise
  std::vector<float> bl(16), br(16);
  // The first-chunk flag makes the twin jump to gains of 1. Without it they would ramp from the
  // hard-left gains it was copied with.
  zarv_noise_render(twin, unit, 12000.0f, kRate, true, bl, br);
  for (std::size_t i = 0; i < 16; ++i) {
    // The ramp reaches its end gain on the last frame, and frame 0 has already moved by 1/16. At i
    // = 7 both sides are at half of 0.707.
    const float t = static_cast<float>(i + 1) / 16.0f;
    EXPECT_NEAR(l[i], bl[i] * (1.0f - t) * 0.5f * std::sqrt(2.0f), 1e-5f) << i;
    EXPECT_NEAR(r[i], br[i] * t * 0.5f * std::sqrt(2.0f), 1e-5f) << i;
  }

  // Held settings: the end gains stand on every frame of the next chunk.
  zarv_noise_render(st, s, 12000.0f, kRate, false, l, r);
  // The twin's gains already stand at 1, so it needs no jump here and simply keeps pace with the
  // draws.
  zarv_noise_render(twin, unit, 12000.0f, kRate, false, bl, br);
  for (std::size_t i = 0; i < 16; ++i) {
    EXPECT_NEAR(l[i], 0.0f, 1e-6f) << i;
    EXPECT_NEAR(r[i], br[i] * 0.5f * std::sqrt(2.0f), 1e-5f) << i;
  }
}

// Pink and brown each keep their own filter memory in the state, and rendering white or digital
// noise must leave both exactly as they were.
TEST(ZarvNoise, ASwitchOfTypeKeepsTheOtherStates) {
  ZarvNoiseState st;
  zarv_noise_start(st, 11u, 13u);
  ZarvNoiseSettings s;
  s.type = kNoisePink;
  render(st, s, 640);
  s.type = kNoiseBrown;
  render(st, s, 640);
  const auto pink = st.pink;
  const auto brown = st.brown;
  for (const std::uint64_t type : {kNoiseWhite, kNoiseDigital}) {
    s.type = type;
    render(st, s, 640);
  }
  EXPECT_EQ(st.pink, pink);
  EXPECT_EQ(st.brown, brown);
  // Guards against an empty pass: had the filters never run, untouched zeros would satisfy the two
  // comparisons above.
  EXPECT_NE(pink[0][0], 0.0f);
  EXPECT_NE(brown[1], 0.0f);
}

// Both renderers keep one state over the whole run of chunks, so a small difference in one chunk
// also shows in the chunks after it.
TEST(ZarvNoise, LanesMatchTheScalarTwin) {
  // Chunk lengths around the eight-frame blocks, each type alone and switching every
  // chunk (kinds 0..3 and 4), each tone, a narrowed width and a moving pan.
  const std::size_t lengths[] = {16, 7, 64, 1, 33, 8, 9, 57, 24, 63, 15};
  for (const SimdPath path : testing::simd_paths(SimdPath::Sse2)) {
    const testing::SimdPathScope scope(path);
    for (const float color : {-0.5f, 0.0f, 0.6f}) {
      for (std::uint64_t kind = 0; kind <= 4; ++kind) {
        ZarvNoiseState lanes, twin;
        zarv_noise_start(lanes, 0xA5A5F00Du, 0x1234ABCDu);
        zarv_noise_start(twin, 0xA5A5F00Du, 0x1234ABCDu);
        ZarvNoiseSettings s;
        s.color = color;
        // Eleven lengths over three passes shift against the width's cycle of three, so each
        // length is rendered once with the narrow width and twice with the full one.
        for (std::size_t c = 0; c < 3 * std::size(lengths); ++c) {
          const std::size_t n = lengths[c % std::size(lengths)];
          s.type = kind < 4 ? kind : c % 4;
          s.width = c % 3 == 0 ? 0.4f : 1.0f;
          // The pan steps through -0.2 to 0.2 and differs between neighbouring chunks, so each
          // chunk after the first has a gain ramp to get right.
          s.pan = 0.1f * static_cast<float>(c % 5) - 0.2f;
          std::vector<float> l(n), r(n), tl(n), tr(n);
          zarv_noise_render(lanes, s, 3000.0f, kRate, c == 0, l, r);
          zarv_noise_render_scalar(twin, s, 3000.0f, kRate, c == 0, tl, tr);
          const auto where = ::testing::Message() << simd_path_name(path) << " color " << color << " kind " << kind
                                                  << " chunk " << c;
          // Comparing bytes is stricter than comparing values: 0 and -0 count as different.
          ASSERT_EQ(std::memcmp(l.data(), tl.data(), n * sizeof(float)), 0) << where;
          ASSERT_EQ(std::memcmp(r.data(), tr.data(), n * sizeof(float)), 0) << where;
          // The generator and filter states are compared as well, because they can drift apart
          // before the samples show it, for instance when a block draws one value too many at its
          // end.
          ASSERT_EQ(lanes.rng, twin.rng) << where;
          ASSERT_EQ(std::memcmp(&lanes.pink, &twin.pink, sizeof lanes.pink), 0) << where;
          ASSERT_EQ(std::memcmp(&lanes.brown, &twin.brown, sizeof lanes.brown), 0) << where;
          ASSERT_EQ(std::memcmp(&lanes.colour, &twin.colour, sizeof lanes.colour), 0) << where;
        }
      }
    }
  }
}

}  // namespace noise_test
}  // namespace brovane::zarv
