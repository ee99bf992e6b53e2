// The recipe kinds at their edges, as one table: each case renders a recipe and says what
// its spectrum (or, for the waveform kinds, its cycle) must show.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <complex>
#include <functional>
#include <set>
#include <string_view>
#include <vector>

#include "engine/devices/zarv/wavetable/recipe_render.hpp"

namespace brovane::zarv {
namespace recipe_edges_test {

using Spectrum = std::vector<std::complex<float>>;
using Numbers = std::array<float, 6>;

struct Frame {
  Spectrum bins;
  std::vector<float> cycle;  // the computed cycle, for the waveform kinds
};

Frame render(std::string_view kind, const Numbers& p, float pos) {
  // The workspace is reused between calls on a thread. Its cycle is copied into the Frame below,
  // so a check may call render again without disturbing the Frame it was given.
  static thread_local RecipeWorkspace ws = recipe_workspace_new();
  Frame f{Spectrum(kRecipeBins), {}};
  EXPECT_TRUE(render_recipe_with(ws, RecipePath::lanes8, kind, p, pos, f.bins));
  f.cycle.assign(ws.cycle, ws.cycle + kCycleLength);
  return f;
}

bool same_bits(const Spectrum& a, const Spectrum& b) {
  for (std::size_t k = 0; k < a.size(); ++k) {
    // Each complex bin is compared as one 64-bit pattern, so a zero with the other sign counts as
    // a difference.
    if (std::bit_cast<std::uint64_t>(a[k]) != std::bit_cast<std::uint64_t>(b[k])) return false;
  }
  return a.size() == b.size();
}

// The harmonics whose bins are above a floor.
std::vector<std::size_t> lit(const Spectrum& s, float floor = 1e-6f) {
  std::vector<std::size_t> out;
  for (std::size_t k = 0; k < s.size(); ++k) {
    // The comparison is strict, so a floor of 0 lists each bin that is not zero. Bin 0 is scanned
    // too, and an expected list that starts at 1 therefore also demands an empty bin 0.
    if (std::abs(s[k]) > floor) out.push_back(k);
  }
  return out;
}

std::vector<std::size_t> up_to(std::size_t last) {
  std::vector<std::size_t> v;
  for (std::size_t k = 1; k <= last; ++k) v.push_back(k);
  return v;
}

struct Case {
  const char* what;
  std::string_view kind;
  Numbers p;
  float pos;
  std::function<void(const Frame&)> check;
};

// A case whose spectrum must equal, bit for bit, that of the same kind with other numbers.
Case same_as(const char* what, std::string_view kind, Numbers p, Numbers q, float pos) {
  // The second render happens when the check runs, not when the table is built, so the lambda
  // holds its own copies. Several uses pin how selectors out of range are treated: organ clamps 9
  // to 7, vocal wraps 14 modulo 10 to 4, growl wraps 9 modulo 8 to 1, and chip sends 7 to the duty
  // steps.
  return {what, kind, p, pos, [kind, q, pos](const Frame& f) { EXPECT_TRUE(same_bits(f.bins, render(kind, q, pos).bins)); }};
}

TEST(RecipeEdges, KindsAtTheirEdges) {
  // Most expectations follow from the numbers in the row. The vocal case, for example, stops at
  // harmonic 20 because 20 * 600 Hz reaches the 12000 Hz limit.
  const Case cases[] = {
      {"fm without index is a pure sine on the carrier", "fm", {3, 2, 0, 0, 0, 0}, 0.7f,
       [](const Frame& f) {
         // A sine of amplitude 1 is stored as -i in its bin, and a cosine as +1. The same
         // convention makes -cos a real -1 in the next case.
         EXPECT_NEAR(f.bins[3].real(), 0.0f, 1e-5f);
         EXPECT_NEAR(f.bins[3].imag(), -1.0f, 1e-5f);
         EXPECT_EQ(lit(f.bins, 1e-5f), std::vector<std::size_t>{3});
       }},
      {"pd knee at 0 is -cos", "pd", {0, 1, 0, 0, 0, 0}, 0.0f,
       [](const Frame& f) {
         EXPECT_NEAR(f.bins[1].real(), -1.0f, 1e-5f);
         EXPECT_NEAR(f.bins[1].imag(), 0.0f, 1e-5f);
         EXPECT_EQ(lit(f.bins, 1e-5f), std::vector<std::size_t>{1});
       }},
      {"organ registration 4: nine partials of amplitude 1 on the drawbar harmonics", "organ", {4, 4, 0, 0, 0, 0}, 0.0f,
       [](const Frame& f) {
         EXPECT_EQ(lit(f.bins), (std::vector<std::size_t>{1, 2, 3, 4, 6, 8, 10, 12, 16}));
         for (std::size_t h : {1, 3, 2, 4, 6, 8, 10, 12, 16}) EXPECT_NEAR(std::abs(f.bins[h]), 1.0f, 1e-5f) << h;
       }},
      same_as("organ p0 9 uses registration 7", "organ", {9, 2, 0.5f, 0, 0, 0}, {7, 2, 0.5f, 0, 0, 0}, 0.3f),
      {"comb with period 2 and sharpness 1: odd harmonics keep 0.08, even 1.08", "comb", {0, 2, 2, 1, 0, 0}, 0.5f,
       [](const Frame& f) {
         for (std::size_t m = 1; m < kRecipeBins; ++m) {
           // At period 2 the comb's raised cosine is 0 on odd harmonics and 1 on even ones; a
           // constant 0.08 is added and the saw's 1 / m multiplies it. Harmonic 2 gets 1.08 / 2 =
           // 0.54 and harmonic 3 gets 0.08 / 3.
           const float want = (m % 2 == 1 ? 0.08f : 1.08f) / static_cast<float>(m);
           ASSERT_NEAR(f.bins[m].imag(), -want, 1e-6f * want + 1e-9f) << m;
           ASSERT_EQ(f.bins[m].real(), 0.0f) << m;
         }
       }},
      {"vocal at 600 Hz places harmonics 1 to 20 only", "vocal", {0, 600, 10, 0.5f, 0, 0}, 0.5f,
       [](const Frame& f) { EXPECT_EQ(lit(f.bins, 0.0f), up_to(20)); }},
      same_as("vocal p0 14 is sequence 4", "vocal", {14, 150, 9, 0.6f, 0.2f, 0}, {4, 150, 9, 0.6f, 0.2f, 0}, 0.6f),
      {"chip shift register at 0: 8-step patterns, only multiples of 8", "chip", {3, 0, 0, 0, 0, 0}, 0.0f,
       [](const Frame& f) {
         // Eight steps of 256 samples fill 2048 of the cycle's 16384 samples, so the pattern
         // repeats eight times and only every eighth harmonic can sound.
         const auto on = lit(f.bins, 1e-5f);
         ASSERT_FALSE(on.empty());
         for (std::size_t k : on) EXPECT_EQ(k % 8, 0u) << k;
       }},
      {"chip shift register at 1: 64-step patterns from seed 0xace1 + 7816", "chip", {3, 0, 0, 0, 0, 0}, 1.0f,
       [](const Frame& f) {
         EXPECT_GT(std::abs(f.bins[1]), 1e-3f);
         std::uint32_t s = 0xace1u + 7816u;
         for (std::size_t e = 0; e < 64; ++e) {
           // Offset 100 reads well inside each 256-sample step, away from its edges. The register
           // moves on after the read, so step 0 shows the seed itself: 0xcb69 has bit 1 clear and
           // gives -0.8, and so does its successor 0xd1b4.
           ASSERT_EQ(f.cycle[e * 256 + 100], (s & 2u) ? 0.8f : -0.8f) << e;
           s = (s >> 1) ^ ((s & 1u) ? 0xb400u : 0u);
         }
       }},
      same_as("chip p0 7 is the duty steps", "chip", {7, 0, 0, 0, 0, 0}, {0, 0, 0, 0, 0, 0}, 0.45f),
      {"growl leaves 700 and up at zero", "growl", {2, 2.5f, 0.3f, 0, 0, 0}, 0.6f,
       [](const Frame& f) {
         for (std::size_t k = 700; k < kRecipeBins; ++k) ASSERT_EQ(f.bins[k], std::complex<float>()) << k;
         EXPECT_GT(lit(f.bins, 1e-4f).size(), 100u);
       }},
      {"growl adds its fundamental after the fold", "growl", {0, 1.5f, 0.9f, 0, 0, 0}, 0.4f,
       [](const Frame& f) {
         // The same recipe with its third number at 0 gives the folded spectrum alone. If the
         // fundamental were added before the fold, it would change the higher harmonics as well,
         // which must match exactly.
         const Spectrum bare = render("growl", {0, 1.5f, 0, 0, 0, 0}, 0.4f).bins;
         EXPECT_EQ(f.bins[1], bare[1] + std::complex<float>(0.0f, -0.9f));
         for (std::size_t k = 2; k < kRecipeBins; ++k) ASSERT_EQ(f.bins[k], bare[k]) << k;
       }},
      same_as("growl p0 9 is variant 1", "growl", {9, 2, 0.3f, 0, 0, 0}, {1, 2, 0.3f, 0, 0, 0}, 0.8f),
      {"crush at 1 bit makes the sine three levels", "crush", {3, 1, 1, 64, 64, 0}, 0.5f,
       [](const Frame& f) {
         // One bit gives a rounding scale of 1, so the sine can only round to -1, 0 or 1. The set
         // treats -0 and +0 as one value.
         EXPECT_EQ(std::set<float>(f.cycle.begin(), f.cycle.end()), (std::set<float>{-1.0f, 0.0f, 1.0f}));
       }},
      same_as("fold raises a drive under 0.05 to 0.05", "fold", {1, -3, -1, 0.4f, 2, 0}, {1, 0.05f, 0.05f, 0.4f, 2, 0},
              0.5f),
      {"fold with the soft clip at drive 0.05 is nearly the plain shape times 0.05", "fold", {0, 0.05f, 0.05f, 0, 2, 0}, 0.5f,
       [](const Frame& f) {
         // tanh(x) = x - x^3 / 3 + ...: the fundamental loses 0.05^3 / 4, the third harmonic
         // gains 0.05^3 / 12.
         EXPECT_NEAR(f.bins[1].imag(), -0.05f, 4e-5f);
         // In numbers, the third harmonic is about 1.04e-5 and the loss of the fundamental about
         // 3.1e-5, each just inside its limit.
         EXPECT_LT(std::abs(f.bins[3]), 2e-5f);
       }},
      {"additive with 400 partials places 400", "additive", {400, 0, 0, 3, 0, 0}, 0.5f,
       [](const Frame& f) { EXPECT_EQ(lit(f.bins, 0.0f), up_to(400)); }},
      {"additive with 1 partial still places harmonics 1 and 2", "additive", {1, 0, 0, 3, 0, 0}, 0.5f,
       [](const Frame& f) { EXPECT_EQ(lit(f.bins, 0.0f), up_to(2)); }},
      {"additive selection 3: 1, 2 and the primes", "additive", {20, 0, 3, 3, 0, 0}, 0.5f,
       [](const Frame& f) { EXPECT_EQ(lit(f.bins, 0.0f), (std::vector<std::size_t>{1, 2, 3, 5, 7, 11, 13, 17, 19})); }},
      {"additive selection 4: 1 and the multiples of 3 or 4", "additive", {20, 0, 4, 3, 0, 0}, 0.5f,
       [](const Frame& f) {
         EXPECT_EQ(lit(f.bins, 0.0f), (std::vector<std::size_t>{1, 3, 4, 6, 8, 9, 12, 15, 16, 18, 20}));
       }},
      {"additive motion 4 scatters phases, motion 5 keeps its levels at phase 0", "additive", {32, 0.9f, 0, 4, 3, 0},
       0.5f,
       [](const Frame& f) {
         // Motion 5 shares the level formula of motion 4 but leaves the phases alone, so it serves
         // as the reference for the magnitudes.
         const Spectrum still = render("additive", {32, 0.9f, 0, 5, 3, 0}, 0.5f).bins;
         int scattered = 0;
         for (std::size_t m = 1; m <= 32; ++m) {
           EXPECT_NEAR(std::abs(f.bins[m]), std::abs(still[m]), 1e-6f) << m;
           EXPECT_EQ(still[m].real(), 0.0f) << m;
           // A partial counts as scattered when its real part exceeds a thousandth of its
           // magnitude. A hashed phase may still fall close to a pure sine, so the test asks for
           // more than 24 of 32 instead of all.
           if (std::abs(f.bins[m].real()) > 1e-3f * std::abs(f.bins[m])) ++scattered;
         }
         EXPECT_GT(scattered, 24);
       }},
      {"morph blending returns shape A at 0 exactly", "morph", {4, 6, 0, 0, 0, 0}, 0.0f,
       [](const Frame& f) {
         Spectrum a(kRecipeBins);
         base_spectrum(4, a);
         EXPECT_TRUE(same_bits(f.bins, a));
       }},
      {"morph blending returns shape B at 1 exactly", "morph", {4, 6, 0, 0, 0, 0}, 1.0f,
       [](const Frame& f) {
         Spectrum b(kRecipeBins);
         base_spectrum(6, b);
         EXPECT_TRUE(same_bits(f.bins, b));
       }},
      {"morph smear at 0: cosine partials of the neighbours' weighted average", "morph", {0, 7, 2, 1, 0, 0}, 0.0f,
       [](const Frame& f) {
         // The harmonics at both ends are included because the five-wide window is cut there. For
         // harmonic 1 the weights 1, 0.368 and 0.018 fall on levels 1, 1/2 and 1/3, giving about
         // 0.8585.
         for (std::size_t m : {1, 2, 3, 10, 500, 1022, 1023}) {
           double num = 0, den = 0;
           for (int d = -2; d <= 2; ++d) {
             const int k = static_cast<int>(m) + d;
             // A neighbour outside 1 to 1023 is left out of both sums; counting its weight alone
             // would pull the average down at the ends.
             if (k < 1 || k > 1023) continue;
             num += std::exp(-d * d) / k;
             den += std::exp(-d * d);
           }
           EXPECT_NEAR(f.bins[m].real(), num / den, 1e-6 * num / den) << m;
           EXPECT_EQ(f.bins[m].imag(), 0.0f) << m;
         }
       }},
      {"base sine with a single bin adds nothing", "comb", {3, 2, 2, 1, 0, 0}, 0.5f,
       [](const Frame&) {
         // The sine shape wants harmonic 1, which a spectrum of one bin does not have. The
         // rendered frame is not used by this check.
         Spectrum one(1);
         base_spectrum(3, one);
         EXPECT_EQ(one[0], std::complex<float>());
       }},
  };
  for (const Case& c : cases) {
    // The trace names the case in a failure message. A failing ASSERT returns only from the
    // check's lambda, so the remaining cases still run.
    SCOPED_TRACE(c.what);
    c.check(render(c.kind, c.p, c.pos));
  }
}

}  // namespace recipe_edges_test
}  // namespace brovane::zarv
