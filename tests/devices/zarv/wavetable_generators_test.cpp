// The generated tables: their rows, their vector paths against the scalar one, spectra
// against 64-bit references written from the formulas (FM against its Bessel series),
// and the properties their names promise, measured on the built tables.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <functional>
#include <numbers>
#include <set>
#include <vector>

#include "engine/devices/zarv/wavetable/wavetable_generators.hpp"
#include "engine/devices/zarv/wavetable/wavetable_recipes.hpp"
#include "engine/devices/zarv/wavetable/wavetable_store.hpp"
#include "tests/devices/zarv/wavetable_reference.hpp"

namespace brovane::zarv {
namespace wavetable_generators_test {

using namespace wavetable_reference;
using recipe_reference::Bins;
constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// A missing name records a failure without stopping the test, and row 0 comes back, so the caller
// carries on with the wrong table and may report further failures of its own.
std::size_t row_named(std::string_view name) {
  for (std::size_t i = 0; i < WAVETABLE_DEFS.size(); ++i) {
    if (WAVETABLE_DEFS[i].name == name) return i;
  }
  ADD_FAILURE() << name;
  return 0;
}

// Only for time-domain rows: spectral rows have a null cycle function, so check time_domain before
// passing in a row found by looping.
std::vector<float> cycle_of(std::size_t row, float t, RecipePath path = RecipePath::lanes8) {
  std::vector<float> cycle(kCycleLength, 0.0f);
  WAVETABLE_DEFS[row].cycle(t, cycle.data(), cycle.size(), path);
  return cycle;
}

// Bins 1..1023 of a generator's own cycle, as the builder takes them.
std::vector<std::complex<float>> raw_cycle_bins(std::size_t row, float t) {
  // The workspace belongs to the thread and cycle_spectrum reads its input from ws.cycle, so the
  // samples are copied there first. No loudness scaling happens on this path, so callers can
  // compare absolute amplitudes.
  RecipeWorkspace& ws = recipe_thread_workspace();
  const std::vector<float> cycle = cycle_of(row, t);
  std::copy(cycle.begin(), cycle.end(), ws.cycle);
  std::vector<std::complex<float>> bins(kRecipeBins);
  EXPECT_TRUE(cycle_spectrum(ws, bins));
  return bins;
}

// s equals c ref for one c (the normalisation's), to `tolerance` of the largest entry.
void expect_proportional(const HarmonicSpectrum& s, const Bins& ref, double tolerance, const std::string& label) {
  // Least squares fit of the scale: c = Re<ref, s> / |ref|^2, so s = 2 ref gives dot = 2 norm and
  // c = 2. Because c is real, it absorbs a change of loudness but not a phase shift, which still
  // shows up as error.
  double dot = 0.0, norm = 0.0, peak = 0.0;
  for (std::size_t k = 1; k < kSpectrumBins; ++k) {
    dot += std::real(std::conj(ref[k]) * std::complex<double>(s[k]));
    norm += std::norm(ref[k]);
    peak = std::max(peak, std::abs(std::complex<double>(s[k])));
  }
  // An empty reference would make c a division by zero. The assertion leaves only this helper; the
  // calling test goes on to its next case.
  ASSERT_GT(norm, 0.0) << label;
  const double c = dot / norm;
  double worst = 0.0;
  std::size_t at = 0;
  for (std::size_t k = 1; k < kSpectrumBins; ++k) {
    const double e = std::abs(std::complex<double>(s[k]) - c * ref[k]);
    if (e > worst) {
      worst = e;
      at = k;
    }
  }
  EXPECT_LE(worst, tolerance * peak) << label << " at harmonic " << at;
}

void sine(Bins& b, std::size_t k, double a) { recipe_reference::partial(b, k, a, 0.0); }
double clamp01(double x) { return std::clamp(x, 0.0, 1.0); }
double hash(std::uint32_t x) { return recipe_reference::hash(x); }
// A resonance bell of height 1 at x = f that falls to one half at a distance w: formant(700, 480,
// 220) is 1 / (1 + 1) = 0.5.
double formant(double x, double f, double w) { return 1.0 / (std::pow((x - f) / w, 2) + 1.0); }

TEST(GeneratedTables, RowsFollowTheNameList) {
  std::set<std::string_view> categories;
  for (std::size_t i = 0; i < WAVETABLE_DEFS.size(); ++i) {
    const WavetableDef& d = WAVETABLE_DEFS[i];
    EXPECT_EQ(d.name, wavetable_names()[i]);
    EXPECT_GE(d.frames, 4u) << d.name;
    EXPECT_LE(d.frames, 64u) << d.name;
    // Together with the next check this makes the flag decide which function is set: a row has
    // exactly one of cycle and spectral, never both or neither.
    EXPECT_EQ(d.time_domain, d.cycle != nullptr) << d.name;
    EXPECT_EQ(!d.time_domain, d.spectral != nullptr) << d.name;
    EXPECT_FALSE(d.description.empty()) << d.name;
    categories.insert(d.category);
  }
  EXPECT_EQ(categories.size(), 11u);
  EXPECT_EQ(builtin_table_frames(12), 64u);
  // Indices run on from the generated tables into the recipes, and the first recipe answers at 52.
  EXPECT_EQ(builtin_table_frames(52), WAVETABLE_RECIPES[0].frames);
}

TEST(GeneratedTables, VectorPathsGiveTheScalarBits) {
  for (const WavetableDef& d : WAVETABLE_DEFS) {
    if (!d.time_domain) continue;
    for (float t : {0.0f, 0.37f, 1.0f}) {
      const std::vector<float> scalar = cycle_of(row_named(d.name), t, RecipePath::scalar);
      for (RecipePath path : {RecipePath::lanes8, RecipePath::lanes4}) {
        const std::vector<float> lanes = cycle_of(row_named(d.name), t, path);
        // Compares bits, not values, so even 0.0 against -0.0 counts as a difference between the
        // paths.
        EXPECT_EQ(std::memcmp(lanes.data(), scalar.data(), scalar.size() * sizeof(float)), 0) << d.name << " " << t;
      }
    }
  }
}

// Every built-in table, generated or from a recipe, gives finite frames within the
// loudness rule at its ends and middle.
TEST(GeneratedTables, EveryBuiltInFrameIsFiniteAndWithinTheLoudnessRule) {
  std::vector<float> cycle(kTableCycle);
  for (std::size_t i = 0; i < kBuiltinTableCount; ++i) {
    for (float t : {0.0f, 0.5f, 1.0f}) {
      const HarmonicSpectrum s = table_spectrum(i, t);
      ASSERT_EQ(s[0], std::complex<float>()) << i;
      ASSERT_TRUE(render_frame(s, kSpectrumBins - 1, std::span<float, kTableCycle>(cycle.data(), kTableCycle)));
      // Finiteness is checked before the peak because peak_sample uses std::max, which keeps the
      // old peak when the sample is NaN and would hide it.
      bool finite = true;
      for (float v : cycle) finite = finite && std::isfinite(v);
      ASSERT_TRUE(finite) << i << " at " << t;
      const double peak = peak_sample(cycle.data(), kTableCycle);
      // The loudness rule allows peaks above full scale: a frame must reach 1 and may go up to
      // 3.5, each with a small margin for rounding.
      EXPECT_GE(peak, 1.0 - 1e-4) << i << " at " << t;
      EXPECT_LE(peak, 3.5 + 1e-3) << i << " at " << t;
    }
  }
}

// Spectral generators against their formulas in 64-bit arithmetic (proportions only: the
// builder rescales every frame).
TEST(GeneratedTables, SpectraFollowTheirFormulas) {
  struct Case {
    const char* name;
    std::function<void(double t, Bins& b)> reference;
  } cases[] = {
      {"Saw", [](double t, Bins& b) { for (std::size_t k = 1; k < 1024; ++k) sine(b, k, 1.0 / std::pow(k, 1 + 1.2 * t)); }},
      {"Square PWM", [](double t, Bins& b) {
         // The pulse narrows from half the cycle at t = 0 to 0.04 of it at t = 1. At width 0.5 the
         // angle c is k pi / 2, so every even harmonic vanishes and a square remains.
         const double w = 0.5 - 0.46 * t;
         for (std::size_t k = 1; k < 1024; ++k) {
           const double c = k * kPi * w;
           // The Fourier series of a pulse that is high for the first w of the cycle, times pi,
           // which the fitted scale removes. The phase -c puts the pulse's centre at w / 2, so its
           // rising edge stays at 0.
           b[k] += 2 * std::sin(c) / k * std::complex<double>(std::cos(c), -std::sin(c));
         }
       }},
      {"Double Saw", [](double t, Bins& b) {
         // Two saws at half level, the second advanced by k pi t. At t = 1 that is half a cycle:
         // odd harmonics cancel, even ones add up to 1 / k, and the result is a saw an octave
         // higher.
         for (std::size_t k = 1; k < 1024; ++k) b[k] += 0.5 / k * std::complex<double>(std::sin(k * kPi * t), -1 - std::cos(k * kPi * t));
       }},
      {"Resonant Sweep", [](double t, Bins& b) {
         const double f = 1 + 80 * t * t;
         for (std::size_t k = 1; k < 1024; ++k) {
           // r is the distance from the peak in widths, and the width grows with f, from 0.66 at t
           // = 0 to 5.46 at t = 1. q feeds a low-pass that is down to one half at k = f.
           const double r = (k - f) / (0.06 * f + 0.6), q = std::pow(k / f, 2);
           sine(b, k, (1.6 / (r * r + 1) + 1 / (q * q + 1)) / k);
         }
       }},
      {"Vowels", [](double t, Bins& b) {
         const double p = 4 * clamp01(t);
         // Five vowels leave four gaps. At t = 0.3, p = 1.2 blends vowel 1 with 20% of vowel 2.
         // The cap at 3 makes t = 1 read as gap 3 with f = 1, so the row after the last vowel is
         // never read.
         const double v = std::min(std::floor(p), 3.0), f = p - v;
         double F[3];
         for (int i = 0; i < 3; ++i) {
           F[i] = VOWEL_FORMANTS[std::size_t(v)][i] + f * (VOWEL_FORMANTS[std::size_t(v) + 1][i] - VOWEL_FORMANTS[std::size_t(v)][i]);
         }
         for (std::size_t k = 1; k < 1024; ++k) {
           const double x = 110.0 * k;
           sine(b, k, (formant(x, F[0], F[0] / 9) + 0.6 * formant(x, F[1], F[1] / 9) + 0.35 * formant(x, F[2], F[2] / 9)) / std::pow(k, 0.6));
         }
       }},
      {"Strings", [](double t, Bins& b) {
         for (std::size_t k = 1; k < 1024; ++k) {
           const double x = 196.0 * k;
           const double body = formant(x, 480, 220) + 0.55 + 0.8 * (0.4 + t) * formant(x, 2600, 900);
           // The hash argument counts harmonics from k - 1 and wraps modulo 2^32, which unsigned
           // arithmetic defines. A signed or wider type would give other phases.
           recipe_reference::partial(b, k, body / std::pow(k, 1.25 - 0.3 * t), 0.9 * hash(0x34E7165Eu + std::uint32_t(k - 1) * 0x9E3779B9u));
         }
       }},
      {"Pipe Organ", [](double t, Bins& b) {
         for (std::size_t k = 1; k <= 39; ++k) {
           // Multiples of 3 or 4 come in strongly as t rises, for example 0.5 / 3 = 0.167 at k =
           // 9, while the others gain only 0.08 / k. At t = 0 just the k^-1.6 slope is left.
           const double m = (k % 3 == 0 || k % 4 == 0) ? 0.5 / std::sqrt(k) : 0.08 / k;
           recipe_reference::partial(b, k, std::pow(k, -1.6) + t * m, 0.3 * k);
         }
       }},
      {"Spectral Noise", [](double t, Bins& b) {
         for (std::size_t k = 1; k < 1024; ++k) {
           const double a = (0.4 + 0.6 * hash(0x78DDE6E4u + std::uint32_t(k - 1) * 0xDAA66D2Bu)) / std::pow(k, 1.4 * (1 - t));
           // The phase hash counts from k and has no seed added, unlike the amplitude hash above,
           // which counts from k - 1.
           recipe_reference::partial(b, k, a, kTwoPi * hash(std::uint32_t(k) * 0x9E3779B9u));
         }
       }},
      {"Metal Clusters", [](double t, Bins& b) {
         for (std::size_t k = 1; k < 1024; ++k) {
           // Low harmonics are faded by g squared up to a knee that moves from 12 to 72: at t = 0,
           // harmonic 6 has g = 0.5 and keeps a quarter of its level.
           const double g = std::min(k / (12 + 60 * t), 1.0);
           const double w = hash(0x6A99B4ACu + std::uint32_t(k - 1) * 0x5384540Fu) > 0.72 ? 1.0 : 0.06;
           recipe_reference::partial(b, k, g * g * w / std::pow(k, 0.35), kTwoPi * hash(0xD93F681Du + std::uint32_t(k - 1) * 0x9E3779B9u));
         }
       }},
  };
  for (const Case& c : cases) {
    // The positions stay floats and are widened for the reference, so both sides work from the
    // same rounded value of 0.3 or 0.8.
    for (float t : {0.0f, 0.3f, 0.8f, 1.0f}) {
      Bins ref(kSpectrumBins);
      c.reference(t, ref);
      expect_proportional(table_spectrum(row_named(c.name), t), ref, 2e-5, std::string(c.name) + " at " + std::to_string(t));
    }
  }
}

TEST(GeneratedTables, BasicShapesHoldFourShapesAndSnapToTheNearest) {
  Bins sine_ref(kSpectrumBins), triangle(kSpectrumBins), saw(kSpectrumBins), square(kSpectrumBins);
  sine(sine_ref, 1, 1.0);
  for (std::size_t k = 1; k < 1024; ++k) {
    // Odd harmonics with alternating signs: 1, -1/9, 1/25. With the signs all equal the magnitudes
    // would match but the wave would not be a triangle.
    if (k % 2 == 1) sine(triangle, k, (k % 4 == 1 ? 1.0 : -1.0) / double(k * k));
    sine(saw, k, 1.0 / k);
    if (k % 2 == 1) sine(square, k, 1.0 / k);
  }
  const std::size_t row = row_named("Basic Shapes");
  ASSERT_EQ(WAVETABLE_DEFS[row].frames, 4u);
  // The last two cases lie between shapes: 0.1 is 0.3 of a step and snaps back to the sine, while
  // 0.5 is 1.5 steps, a tie that goes up to the saw.
  const struct {
    float t;
    const Bins* shape;
  } cases[] = {{0.0f, &sine_ref}, {1.0f / 3.0f, &triangle}, {2.0f / 3.0f, &saw}, {1.0f, &square}, {0.5f, &saw}, {0.1f, &sine_ref}};
  for (const auto& c : cases) expect_proportional(table_spectrum(row, c.t), *c.shape, 1e-6, "at " + std::to_string(c.t));
  // The built table's frames are the four shapes at positions 0, 1/3, 2/3 and 1.
  const WavetablePtr table = build_builtin_table(row);
  ASSERT_NE(table, nullptr);
  const Bins* shapes[] = {&sine_ref, &triangle, &saw, &square};
  for (std::size_t f = 0; f < 4; ++f) {
    const Amplitudes a = harmonics_of(table->cycle(0, f), kTableCycle);
    HarmonicSpectrum measured{};
    // Copied into a HarmonicSpectrum so that the same helper can fit the scale. The tolerance is
    // wider than above because these values come back from stored float samples.
    for (std::size_t k = 1; k < kSpectrumBins; ++k) measured[k] = std::complex<float>(a[k]);
    expect_proportional(measured, *shapes[f], 1e-5, "frame " + std::to_string(f));
  }
}

TEST(GeneratedTables, GlassEntersPartialByPartial) {
  const std::size_t row = row_named("Glass");
  constexpr std::size_t kHarmonics[] = {1, 4, 9, 13, 22, 31, 47, 62};
  const HarmonicSpectrum start = table_spectrum(row, 0.0f);
  for (std::size_t k = 1; k < kSpectrumBins; ++k) {
    if (k == 1 || k == 4) {
      EXPECT_GT(std::abs(start[k]), 0.1f) << k;
    } else {
      // Exactly zero, not merely small: a partial that has not entered yet must leave no trace.
      EXPECT_EQ(start[k], std::complex<float>()) << k;
    }
  }
  for (float t : {6.0f / 7.0f, 1.0f}) {
    const HarmonicSpectrum s = table_spectrum(row, t);
    for (std::size_t n = 0; n < 8; ++n) {
      // Dividing by the fundamental cancels the frame's loudness scaling. The last partial, n = 7,
      // ends at 1 / 3.45 = 0.29, and all eight are already at full level by 6/7.
      EXPECT_NEAR(std::abs(s[kHarmonics[n]]) / std::abs(s[1]), 1.0 / (1.0 + 0.35 * n), 1e-5) << n << " at " << t;
    }
  }
}

// Measured on every stored cycle of the built tables.
TEST(GeneratedTables, HarmonicBuildAndSweepStayBelowTheirTop) {
  // top is the highest harmonic allowed in any frame; loud_at_end must sound in the last frame, so
  // a table that stays too dull fails as well.
  const struct {
    const char* name;
    std::size_t top;
    std::size_t loud_at_end;
  } cases[] = {{"Harmonic Build", 64, 64}, {"Harmonic Sweep", 63, 40}};
  for (const auto& c : cases) {
    const WavetablePtr table = build_builtin_table(row_named(c.name));
    ASSERT_NE(table, nullptr);
    for (std::size_t f = 0; f < table->frames; ++f) {
      const Amplitudes a = harmonics_of(table->cycle(0, f), kTableCycle);
      EXPECT_LE(largest_from(a, c.top + 1), 1e-6 * peak_of(a)) << c.name << " frame " << f;
    }
    const Amplitudes last = harmonics_of(table->cycle(0, table->frames - 1), kTableCycle);
    EXPECT_GT(std::abs(last[c.loud_at_end]), 0.01) << c.name;
  }
}

TEST(GeneratedTables, StairsNeverHaveFewerThanThreeSteps) {
  const std::size_t row = row_named("Stairs");
  auto steps = [&](float t) {
    const std::vector<float> cycle = cycle_of(row, t);
    // Counts distinct sample values, so each step has to repeat exactly the same float throughout;
    // the smallest rounding difference would count as another step.
    return std::set<float>(cycle.begin(), cycle.end()).size();
  };
  EXPECT_EQ(steps(0.0f), 48u);
  EXPECT_EQ(steps(1.0f), 3u);
  for (int i = 0; i <= 64; ++i) EXPECT_GE(steps(static_cast<float>(i) / 64.0f), 3u) << i;
}

// sin(theta + I sin(m theta)) = sum over n of J_n(I) sin((1 + n m) theta).
TEST(GeneratedTables, FmTablesEqualTheirBesselSeries) {
  const struct {
    const char* name;
    int ratio;
  } cases[] = {{"FM 1:1", 1}, {"FM 2:1", 2}};
  for (const auto& c : cases) {
    for (float t : {0.0f, 0.3f, 0.7f, 1.0f}) {
      const double index = 8.0 * t;
      Bins ref(kSpectrumBins);
      // Eighty orders each way are ample for an index of at most 8, where J_n is already
      // negligible.
      for (int n = -80; n <= 80; ++n) {
        const int k = 1 + n * c.ratio;
        // The library function takes no negative order, so J_-n = (-1)^n J_n is used instead.
        const double j = n >= 0 ? std::cyl_bessel_j(double(n), index) : ((-n) % 2 ? -1.0 : 1.0) * std::cyl_bessel_j(double(-n), index);
        if (k > 0 && k < 1024) ref[std::size_t(k)] += std::complex<double>(0, -j);
        // A negative frequency folds back with its sign turned, as sin(-k theta) = -sin(k theta).
        // At ratio 1, n = -3 gives k = -2 and adds J_3 to the J_1 already in bin 2. k = 0 is sin 0
        // and contributes nothing.
        if (k < 0 && -k < 1024) ref[std::size_t(-k)] += std::complex<double>(0, j);
      }
      const std::vector<std::complex<float>> bins = raw_cycle_bins(row_named(c.name), t);
      double peak = 0.0, worst = 0.0;
      for (std::size_t k = 1; k < kSpectrumBins; ++k) {
        peak = std::max(peak, std::abs(ref[k]));
        worst = std::max(worst, std::abs(std::complex<double>(bins[k]) - ref[k]));
      }
      EXPECT_LE(worst, 1e-4 * peak) << c.name << " at " << t;
    }
  }
}

TEST(GeneratedTables, FmFeedbackWritesItsFourthPass) {
  const std::size_t row = row_named("FM Feedback");
  const std::vector<std::complex<float>> pure = raw_cycle_bins(row, 0.0f);
  EXPECT_NEAR(std::abs(pure[1]), 1.0, 1e-5);
  for (std::size_t k = 2; k < kRecipeBins; ++k) ASSERT_LE(std::abs(pure[k]), 1e-5) << k;

  const double beta = 0.725;
  auto passes = [&](int count) {
    std::vector<double> y(kCycleLength);
    // y1 and y2 carry over from one pass to the next, so each later pass starts from the end of
    // the cycle before it. Resetting them would make all passes equal.
    double y1 = 0, y2 = 0;
    for (int p = 0; p < count; ++p) {
      for (std::size_t n = 0; n < kCycleLength; ++n) {
        y[n] = std::sin(kTwoPi * double(n) / kCycleLength + beta * (y1 + y2));
        y2 = y1;
        y1 = y[n];
      }
    }
    return y;
  };
  const std::vector<double> four = passes(4), one = passes(1);
  const std::vector<float> written = cycle_of(row, 1.0f);
  double off_four = 0, off_one = 0;
  for (std::size_t n = 0; n < kCycleLength; ++n) {
    off_four = std::max(off_four, std::abs(written[n] - four[n]));
    // The distance from a single pass must be large, which shows that the close match with four
    // passes can tell the pass count.
    off_one = std::max(off_one, std::abs(written[n] - one[n]));
  }
  EXPECT_LE(off_four, 1e-4);
  EXPECT_GT(off_one, 1e-2);
}

TEST(GeneratedTables, SeededTablesRebuildBitForBit) {
  for (const char* name : {"Strings", "Whisper", "Spectral Noise", "Metal Clusters"}) {
    const WavetablePtr a = build_builtin_table(row_named(name));
    const WavetablePtr b = build_builtin_table(row_named(name));
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    // Must hold before the comparison, which reads a's sample count from both buffers.
    ASSERT_EQ(a->frames, b->frames);
    EXPECT_EQ(std::memcmp(a->samples.get(), b->samples.get(), a->sample_count() * sizeof(float)), 0) << name;
  }
}

// Frame f of a built table of F frames is the table's spectrum at f / (F - 1).
TEST(GeneratedTables, BuiltFramesAreTheSpectraAtTheirPositions) {
  for (std::size_t index : {std::size_t{12}, std::size_t{27}, std::size_t{60}}) {
    const WavetablePtr table = build_builtin_table(index);
    ASSERT_NE(table, nullptr);
    ASSERT_EQ(table->frames, builtin_table_frames(index));
    for (std::size_t f : {std::size_t{0}, std::size_t{5}, table->frames - 1}) {
      const HarmonicSpectrum want = table_spectrum(index, float(f) / float(table->frames - 1));
      const Amplitudes got = harmonics_of(table->cycle(0, f), kTableCycle);
      double worst = 0.0;
      // No scale is fitted here: table_spectrum is already at the built table's level, so a wrong
      // loudness fails too.
      for (std::size_t k = 1; k < kSpectrumBins; ++k) worst = std::max(worst, std::abs(got[k] - std::complex<double>(want[k])));
      EXPECT_LE(worst, 1e-6) << index << " frame " << f;
    }
  }
}

}  // namespace wavetable_generators_test
}  // namespace brovane::zarv
