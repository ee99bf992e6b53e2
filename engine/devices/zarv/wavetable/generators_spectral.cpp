// The spectral generators of the generated tables, in single-precision arithmetic.
#include <algorithm>
#include <cmath>

#include "engine/devices/zarv/wavetable/generator_kinds.hpp"
#include "engine/devices/zarv/wavetable/recipe_tables.hpp"

namespace brovane::zarv::generators {
namespace generators_spectral {

constexpr float kPi = 3.1415927f;
constexpr float kTwoPi = 6.2831855f;

using Bins = std::complex<float>*;

float clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }
float fk(std::size_t k) { return static_cast<float>(k); }

// Bins at or past count are dropped here, which lets generators with fixed harmonic lists or fixed
// loop bounds run on a short spectrum without their own checks. Values accumulate, so two calls
// for the same k sum.
void add(Bins b, std::size_t count, std::size_t k, float re, float im) {
  if (k >= count) return;
  b[k] = {b[k].real() + re, b[k].imag() + im};
}
// With a bin read as the real part of b e^(i k theta), the value -i a gives a sin(k theta).
void sine(Bins b, std::size_t count, std::size_t k, float a) { add(b, count, k, 0.0f, -a); }
// Gives a sin(k theta + phase) in the same convention; phase 0 reduces to sine().
void partial(Bins b, std::size_t count, std::size_t k, float a, float phase) {
  add(b, count, k, a * std::sin(phase), -a * std::cos(phase));
}
// Harmonics 1..1023 below the bin count.
std::size_t top(std::size_t count) { return std::min<std::size_t>(count, 1024); }

// Formant response of a harmonic at x Hz to a formant at f Hz of width w.
float formant(float x, float f, float w) {
  // A resonance curve that is 1 at the centre and 1/2 one width away. The width is a divisor, so
  // it must not be zero.
  const float d = (x - f) / w;
  return 1.0f / (d * d + 1.0f);
}

using Formants = std::array<float, 3>;
// Moves each formant linearly in Hz, from row `from` at f = 0 to row `to` at f = 1.
Formants blend(std::size_t from, std::size_t to, float f) {
  Formants out{};
  for (std::size_t i = 0; i < 3; ++i) {
    const float a = VOWEL_FORMANTS[from][i];
    out[i] = a + (VOWEL_FORMANTS[to][i] - a) * f;
  }
  return out;
}
// The "Vowels" walk through a, e, i, o, u.
Formants vowel_walk(float t) {
  // Four segments join the five rows. For t = 0.6, p = 2.4, so row 2 is blended 0.4 of the way to
  // row 3.
  const float p = 4.0f * clamp01(t);
  // The limit of 3 keeps row + 1 on the last row: t = 1 gives p = 4, hence row 3 with a blend of 1
  // rather than a read past the table.
  const float v = std::min(std::floor(p), 3.0f);
  const auto row = static_cast<std::size_t>(v);
  return blend(row, row + 1, p - v);
}
// Widths are proportional to the formant frequencies, so a larger width_div narrows all three
// peaks. The first formant has gain 1; second and third weight the others.
float voiced(const Formants& f, float x, float width_div, float second, float third) {
  return formant(x, f[0], f[0] / width_div) + second * formant(x, f[1], f[1] / width_div) +
         third * formant(x, f[2], f[2] / width_div);
}

}  // namespace generators_spectral

using namespace generators_spectral;

void basic_shapes(float t, Bins b, std::size_t count) {
  // Rounding makes this a switch, not a blend: the shape changes at t = 1/6, 1/2 and 5/6. At t =
  // 0.5, 1.5 rounds up to 2 and gives the saw.
  const float s = std::round(3.0f * t);
  if (s < 0.5f) {
    sine(b, count, 1, 1.0f);
  } else if (s < 1.5f) {
    // A triangle: odd harmonics at 1 / k^2 with alternating sign. The fixed 512 terms end at k =
    // 1023, and add() drops those past a shorter spectrum.
    for (std::size_t j = 0; j < 512; ++j) {
      const std::size_t k = 2 * j + 1;
      sine(b, count, k, ((j & 1u) == 0 ? 1.0f : -1.0f) / (fk(k) * fk(k)));
    }
  } else if (s < 2.5f) {
    for (std::size_t k = 1; k < top(count); ++k) sine(b, count, k, 1.0f / fk(k));
  } else {
    for (std::size_t k = 1; k < top(count); k += 2) sine(b, count, k, 1.0f / fk(k));
  }
}

void saw(float t, Bins b, std::size_t count) {
  // The slope steepens from 1 / k at t = 0 to 1 / k^2.2 at t = 1, so the saw gets darker.
  const float p = 1.0f + 1.2f * t;
  for (std::size_t k = 1; k < top(count); ++k) sine(b, count, k, 1.0f / std::pow(fk(k), p));
}

void square_pwm(float t, Bins b, std::size_t count) {
  // The pulse width falls from 0.5 to 0.04 of the cycle; stopping short of 0 keeps the pulse from
  // vanishing.
  const float w = 0.5f - 0.46f * t;
  for (std::size_t k = 1; k < top(count); ++k) {
    const float c = fk(k) * kPi * w;
    const float a = 2.0f * std::sin(c) / fk(k);
    // The series of a pulse that is high from 0 to w: size 2 sin(pi k w) / k, turned back by pi k
    // w. At w = 0.5 the even harmonics cancel, leaving a square.
    add(b, count, k, a * std::cos(c), -a * std::sin(c));
  }
}

void sine_to_saw(float t, Bins b, std::size_t count) {
  const float u = 1.0f - t;
  // The 0.02 keeps t = 0 from dividing by zero: spread is then 45, which leaves practically a
  // sine. At t = 1 spread is 0 and the plain 1 / k saw remains.
  const float spread = 0.9f * u * u / (t + 0.02f);
  for (std::size_t k = 1; k < top(count); ++k) sine(b, count, k, std::exp(-(fk(k) - 1.0f) * spread) / fk(k));
}

void saw_to_square(float t, Bins b, std::size_t count) {
  for (std::size_t k = 1; k < top(count); ++k) sine(b, count, k, ((k & 1u) != 0 ? 1.0f : 1.0f - t) / fk(k));
}

void double_saw(float t, Bins b, std::size_t count) {
  const float a = kPi * t;
  for (std::size_t k = 1; k < top(count); ++k) {
    const float g = 0.5f / fk(k);
    // The sum of two half-level saws, one advanced by pi t. At t = 1 they are half a cycle apart,
    // so odd harmonics cancel and even ones add, giving a saw an octave up.
    add(b, count, k, g * std::sin(fk(k) * a), g * (-1.0f - std::cos(fk(k) * a)));
  }
}

void acid_blend(float t, Bins b, std::size_t count) {
  for (std::size_t k = 1; k < top(count); ++k) {
    const float c = 0.42f * fk(k) * kPi;
    const float a = 2.0f * t * std::sin(c) / fk(k);
    // A crossfade in one bin: the saw is weighted by 1 - t, and a pulse 0.42 of a cycle wide
    // carries its weight t inside a.
    add(b, count, k, a * std::cos(c), -(1.0f - t) / fk(k) - a * std::sin(c));
  }
}

void brass(float t, Bins b, std::size_t count) {
  for (std::size_t k = 1; k < top(count); ++k) {
    const float a = fk(k) / (2.0f + 22.0f * t);
    // The cubic term makes a soft low-pass whose half-level point moves from harmonic 2 to
    // harmonic 24.
    sine(b, count, k, 1.0f / ((a * a * a + 1.0f) * fk(k)));
  }
}

void strings(float t, Bins b, std::size_t count) {
  const float p = 1.25f - 0.3f * t;
  const float c = 0.4f + t;
  for (std::size_t k = 1; k < top(count); ++k) {
    // The resonances are placed in Hz as if the fundamental were 196 Hz, so once in the table they
    // move with the note played.
    const float x = 196.0f * fk(k);
    const float body = formant(x, 480.0f, 220.0f) + 0.55f + 0.8f * c * formant(x, 2600.0f, 900.0f);
    // The seed depends on k but not on t, so the phases hold still while t reshapes the levels.
    // The unsigned product wraps by definition.
    const std::uint32_t seed = 0x34E7165Eu + static_cast<std::uint32_t>(k - 1) * 0x9E3779B9u;
    partial(b, count, k, body / std::pow(fk(k), p), 0.9f * hash_unit(seed));
  }
}

void harmonic_sweep(float t, Bins b, std::size_t count) {
  sine(b, count, 1, 1.0f);
  const float centre = 2.0f + 38.0f * t;
  for (std::size_t k = 2; k <= 63; ++k) {
    // The peak is narrow: one harmonic off centre, the gain has dropped from 0.9 to about 0.3. The
    // centre travels from harmonic 2 to 40.
    const float d = (fk(k) - centre) / 0.7f;
    sine(b, count, k, 0.9f / (d * d + 1.0f));
  }
}

void resonant_sweep(float t, Bins b, std::size_t count) {
  const float f = 1.0f + 80.0f * t * t;
  for (std::size_t k = 1; k < top(count); ++k) {
    const float r = (fk(k) - f) / (0.06f * f + 0.6f);
    const float q0 = fk(k) / f;
    const float q = q0 * q0;
    // A resonant peak at f on top of a low-pass 1 / (1 + (k / f)^4), all over a saw's 1 / k. At k
    // = f the two terms give 1.6 + 0.5.
    sine(b, count, k, (1.6f / (r * r + 1.0f) + 1.0f / (q * q + 1.0f)) / fk(k));
  }
}

void odd_build(float t, Bins b, std::size_t count) {
  // Each odd harmonic fades in over 0.05 of t and is full once 1 + 40 t reaches k. At t = 0 only k
  // = 1 sounds; at t = 1, 41 is full and 43 still silent.
  for (std::size_t k = 1; k <= 95; k += 2) sine(b, count, k, clamp01((1.0f + 40.0f * t - fk(k)) * 0.5f + 1.0f) / fk(k));
}

void even_build(float t, Bins b, std::size_t count) {
  sine(b, count, 1, 1.0f);
  for (std::size_t k = 2; k <= 94; k += 2) {
    sine(b, count, k, 0.8f * clamp01((40.0f * t - fk(k)) * 0.5f + 1.0f) / fk(k));
  }
}

void octaves(float t, Bins b, std::size_t count) {
  for (std::size_t n = 0; n <= 6; ++n) {
    // Octave n fades in while t goes from (n - 1) / 6 to n / 6; the fundamental is present from
    // the start.
    sine(b, count, std::size_t{1} << n, clamp01(6.0f * t - fk(n) + 1.0f) / (1.0f + 0.5f * fk(n)));
  }
}

void fifths_stack(float t, Bins b, std::size_t count) {
  constexpr std::size_t kHarmonics[] = {1, 2, 3, 4, 6, 8, 12, 16, 24};
  for (std::size_t n = 0; n < 9; ++n) {
    sine(b, count, kHarmonics[n], clamp01(8.0f * t - fk(n) + 1.0f) / (1.0f + 0.4f * fk(n)));
  }
}

void spectral_comb(float t, Bins b, std::size_t count) {
  for (std::size_t k = 1; k < top(count); ++k) {
    // The comb is even in log k, so its teeth are a constant ratio of about 4.8 apart. t shifts
    // the phase by two whole turns, so t = 0 and t = 1 give the same comb.
    const float c = 0.5f + 0.5f * std::cos(4.0f * std::log(fk(k)) + 4.0f * kPi * t);
    sine(b, count, k, c * c / fk(k));
  }
}

void harmonic_build(float t, Bins b, std::size_t count) {
  // At t = 0 only the fundamental passes; at t = 1 harmonics up to 64 are full and the rest of the
  // loop adds zeros.
  for (std::size_t k = 1; k <= 79; ++k) sine(b, count, k, clamp01(63.0f * t + 2.0f - fk(k)) / std::sqrt(fk(k)));
}

void bright_tilt(float t, Bins b, std::size_t count) {
  const float p = 2.2f - 1.7f * t;
  for (std::size_t k = 1; k < top(count); ++k) partial(b, count, k, 1.0f / std::pow(fk(k), p), k % 3 == 0 ? 0.4f : 0.0f);
}

void soft_pad(float t, Bins b, std::size_t count) {
  for (std::size_t k = 1; k <= 23; ++k) {
    const float a = (0.5f + 0.5f * std::sin(1.9f * fk(k) + kTwoPi * t)) / std::pow(fk(k), 1.5f);
    partial(b, count, k, a, 0.6f * fk(k));
  }
}

void vowels(float t, Bins b, std::size_t count) {
  const Formants f = vowel_walk(t);
  for (std::size_t k = 1; k < top(count); ++k) {
    sine(b, count, k, voiced(f, 110.0f * fk(k), 9.0f, 0.6f, 0.35f) / std::pow(fk(k), 0.6f));
  }
}

void formant_sweep(float t, Bins b, std::size_t count) {
  const float c = 2.0f + 44.0f * t;
  // The two peaks travel in opposite directions, from harmonic 26 to 8 and from 3 to 23, and cross
  // near t = 0.6.
  for (std::size_t k = 1; k < top(count); ++k) {
    const float d = (fk(k) - c) / (0.08f * c + 1.0f);
    sine(b, count, k, (2.5f / (d * d + 1.0f) + 0.25f) / fk(k));
  }
}

void choir(float t, Bins b, std::size_t count) {
  const Formants f = {730.0f - 430.0f * t, 1090.0f - 220.0f * t, 2440.0f - 200.0f * t};
  for (std::size_t k = 1; k < top(count); ++k) {
    sine(b, count, k, voiced(f, 180.0f * fk(k), 6.0f, 0.6f, 0.35f) / std::pow(fk(k), 1.1f));
  }
}

void throat(float t, Bins b, std::size_t count) {
  for (std::size_t k = 1; k < top(count); ++k) {
    const float a = (fk(k) - (26.0f - 18.0f * t)) / 1.6f;
    const float c = (fk(k) - (3.0f + 20.0f * t)) / 1.2f;
    sine(b, count, k, (1.6f / (a * a + 1.0f) + 2.0f / (c * c + 1.0f) + 0.3f) / fk(k));
  }
}

void talk(float t, Bins b, std::size_t count) {
  constexpr std::size_t kSequence[] = {0, 3, 1, 2};  // a, o, e, i
  // Capping at segment 2 keeps at + 1 on the last entry of kSequence when t = 1. Unlike
  // vowel_walk, t is not clamped here, so it must already lie in 0 to 1.
  const float s = std::min(std::floor(3.0f * t), 2.0f);
  const float f = 3.0f * t - s;
  // Smoothstep: the movement starts and stops with zero slope, so the sweep rests at each vowel.
  // For t = 0.5, s = 1 and f = 0.5, halfway from o to e.
  const float e = (3.0f - 2.0f * f) * f * f;
  const auto at = static_cast<std::size_t>(s);
  const Formants fs = blend(kSequence[at], kSequence[at + 1], e);
  for (std::size_t k = 1; k < top(count); ++k) {
    sine(b, count, k, voiced(fs, 82.0f * fk(k), 16.0f, 0.6f, 0.35f) / std::sqrt(fk(k)));
  }
}

void whisper(float t, Bins b, std::size_t count) {
  const Formants f = vowel_walk(t);
  for (std::size_t k = 1; k <= 399; ++k) {
    const float a = voiced(f, 140.0f * fk(k), 5.0f, 0.7f, 0.5f) / std::pow(fk(k), 0.3f);
    partial(b, count, k, a, kTwoPi * hash_unit(static_cast<std::uint32_t>(k) * 0x9E3779B9u));
  }
}

void drawbar_organ(float t, Bins b, std::size_t count) {
  sine(b, count, 1, 1.0f);
  sine(b, count, 2, 0.9f);
  constexpr struct {
    std::size_t k;
    float start, gain;
  } kBars[] = {{3, 0.15f, 0.8f}, {4, 0.3f, 0.7f}, {6, 0.45f, 0.6f}, {8, 0.55f, 0.6f},
               {10, 0.7f, 0.5f}, {12, 0.8f, 0.5f}, {16, 0.9f, 0.5f}};
  // start is where a bar is already full; its fade begins 0.125 earlier. The bar for k = 3 opens
  // at t = 0.025 and is full at 0.15.
  for (const auto& bar : kBars) sine(b, count, bar.k, clamp01((t - bar.start) * 8.0f + 1.0f) * bar.gain);
}

void pipe_organ(float t, Bins b, std::size_t count) {
  for (std::size_t k = 1; k <= 39; ++k) {
    const float m = (k % 3 == 0 || k % 4 == 0) ? 0.5f / std::sqrt(fk(k)) : 0.08f / fk(k);
    partial(b, count, k, std::pow(fk(k), -1.6f) + t * m, 0.3f * fk(k));
  }
}

void bell_partials(float t, Bins b, std::size_t count) {
  const float base = 0.12f + 0.88f * t;
  sine(b, count, 1, 1.0f);
  constexpr std::size_t kHarmonics[] = {2, 3, 5, 7, 11, 14, 19, 27, 38};
  constexpr float kGains[] = {0.6f, 0.35f, 0.5f, 0.3f, 0.4f, 0.22f, 0.25f, 0.15f, 0.1f};
  for (std::size_t i = 0; i < 9; ++i) {
    const float n = fk(i + 1);
    // The exponent grows with n, so a small base holds back the later partials most: at t = 0 the
    // first keeps about 0.39 of its gain and the last about 0.0002. At t = 1 base is 1 and kGains
    // apply as listed.
    partial(b, count, kHarmonics[i], kGains[i] * std::pow(base, 0.45f * n), 1.3f * n);
  }
}

void glass(float t, Bins b, std::size_t count) {
  constexpr std::size_t kHarmonics[] = {1, 4, 9, 13, 22, 31, 47, 62};
  for (std::size_t n = 0; n < 8; ++n) {
    // The + 2 lets the first two partials sound in full at t = 0; the last is full from t = 6/7.
    partial(b, count, kHarmonics[n], clamp01(7.0f * t - fk(n) + 2.0f) / (1.0f + 0.35f * fk(n)), 0.7f * fk(n));
  }
}

void tine(float t, Bins b, std::size_t count) {
  sine(b, count, 1, 1.0f);
  sine(b, count, 2, 0.12f + 0.2f * t);
  sine(b, count, 3, 0.05f + 0.1f * t);
  partial(b, count, 15, 0.1f + 0.25f * t, 0.5f);
  partial(b, count, 21, 0.2f * t, 1.0f);
}

void mallet(float t, Bins b, std::size_t count) {
  sine(b, count, 1, 1.0f);
  sine(b, count, 4, 0.25f + 0.4f * t);
  sine(b, count, 10, 0.08f + 0.3f * t);
  sine(b, count, 20, 0.15f * t);
}

void spectral_noise(float t, Bins b, std::size_t count) {
  const float p = 1.4f * (1.0f - t);
  for (std::size_t k = 1; k < top(count); ++k) {
    const auto k1 = static_cast<std::uint32_t>(k - 1);
    const float a = (0.4f + 0.6f * hash_unit(0x78DDE6E4u + k1 * 0xDAA66D2Bu)) / std::pow(fk(k), p);
    partial(b, count, k, a, kTwoPi * hash_unit(static_cast<std::uint32_t>(k) * 0x9E3779B9u));
  }
}

void metal_clusters(float t, Bins b, std::size_t count) {
  const float c = 12.0f + 60.0f * t;
  for (std::size_t k = 1; k < top(count); ++k) {
    const auto k1 = static_cast<std::uint32_t>(k - 1);
    const float g = std::min(fk(k) / c, 1.0f);
    // The hash picks, per harmonic, full level or 0.06. It does not involve t, so the same
    // harmonics stand out throughout while g * g moves a high-pass knee from harmonic 12 to 72.
    const float w = hash_unit(0x6A99B4ACu + k1 * 0x5384540Fu) > 0.72f ? 1.0f : 0.06f;
    partial(b, count, k, g * g * w / std::pow(fk(k), 0.35f), kTwoPi * hash_unit(0xD93F681Du + k1 * 0x9E3779B9u));
  }
}

}  // namespace brovane::zarv::generators
