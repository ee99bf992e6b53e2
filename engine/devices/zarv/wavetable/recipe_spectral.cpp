// The kinds that place partials straight into the spectrum: additive, morph, comb, walk,
// band, vocal, metal and organ.
#include <algorithm>
#include <cmath>

#include "engine/devices/zarv/wavetable/recipe_kinds.hpp"
#include "engine/devices/zarv/wavetable/recipe_tables.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"

namespace brovane::zarv::recipe_detail {

using namespace recipe_lanes;

namespace {

// Builds a frame's harmonics directly in the bins, with no waveform or transform in between.
// Additive, walk, band and vocal give add_partials a function from harmonic number to amplitude
// and phase; morph and comb start from base spectra and reshape them; metal and organ add partials
// one by one. Scattered values come from hashing a harmonic or partial number, with the recipe's
// seed where it has one, so the same numbers and position give the same frame. Workspace buffers
// are shared between the renderers, so each fills what it reads.
constexpr std::uint32_t kGolden = 0x9e3779b9u;

std::size_t floor_count(float v) { return index_of(std::floor(v)); }

// Trial division up to the square root; the bound must include equality, or squares such as 9
// would pass as prime. It also answers true for 1.
bool is_prime_from_3(std::size_t m) {
  for (std::size_t d = 2; d * d <= m; ++d) {
    if (m % d == 0) return false;
  }
  return true;
}

// Every selection keeps m = 1, so the fundamental is never masked out; m must be at least 1.
bool additive_selects(std::uint64_t selection, std::size_t m) {
  switch (selection) {
    case 1: return m % 2 == 1;
    // A power of two has a single bit set: 8 & 7 is 0 and is kept, 6 & 5 is 4 and is dropped.
    case 2: return (m & (m - 1)) == 0;
    case 3: return m <= 2 || is_prime_from_3(m);
    case 4: return m == 1 || m % 4 == 0 || m % 3 == 0;
    default: return true;
  }
}

// Adds the partials whose amplitudes and phases (in cycles) sit in ws.amp and ws.phase.
[[gnu::always_inline]] inline void add_partials_from_runs(const KindArgs& a, std::size_t end) {
  const float* amp = a.ws.amp;
  const float* phase = a.ws.phase;
  add_partials<false>(a.path, a.bins, 1, end, [amp, phase](auto m, auto& ph) RECIPE_INLINE {
    ph = load_lanes(phase, m);
    return load_lanes(amp, m);
  });
}

float magnitude(std::complex<float> c) { return std::sqrt(c.real() * c.real() + c.imag() * c.imag()); }

}  // namespace

namespace {
[[gnu::always_inline]] inline void render_additive_body(const KindArgs& a) {
  const float n = clampf(a.p[0], 2.0f, 400.0f);
  const std::size_t count = floor_count(n);
  const float tilt = a.p[1];
  const std::uint64_t selection = index_of(a.p[2]);
  const std::uint64_t motion = index_of(a.p[3]);
  const std::uint32_t seed = seed_of(a.p[4]);
  const float pos = a.pos;
  // One past the last harmonic: 400 partials give 401, cut to the bins there are.
  const std::size_t end = std::min({count + 1, a.count, kRecipeBins});
  float* selected = a.ws.work;
  // The modulus and prime tests run one harmonic at a time; their answers are kept as 1 or 0 so
  // that the vector loop can mask by comparing with 0.5.
  for (std::size_t m = 1; m < end; ++m) selected[m] = additive_selects(selection, m) ? 1.0f : 0.0f;
  auto level = [=](auto m, auto& phase) RECIPE_INLINE {
    using V = decltype(m);
    V o;
    if (motion == 0) {
      // Harmonics open from the bottom up with a soft edge: n = 8 at position 0.5 gives 5.5 - m,
      // so harmonic 4 is full, 5 is at 0.5 and 6 is silent.
      o = vmin(vmax(fill<V>(pos * n) - m + fill<V>(1.5f), fill<V>(0.0f)), fill<V>(1.0f));
    } else if (motion == 1) {
      // A bell whose centre travels from harmonic 1 to n. With n = 21 the width is 4, and at
      // position 0.5 the centre is 11, so harmonic 15 gets exp(-1). The extra 0.6 keeps the
      // fundamental sounding once the bell has left it.
      const float c = 1.0f + (n - 1.0f) * pos;
      const float w = n / 7.0f + 1.0f;
      const V d = (m - fill<V>(c)) / fill<V>(w);
      o = exp(fill<V>(0.0f) - d * d) + sel(m == fill<V>(1.0f), fill<V>(0.6f), fill<V>(0.0f));
    } else if (motion == 2) {
      // Three ripples across the n harmonics, moving by one whole turn over the sweep, so the last
      // frame comes back to the shape of the first. Levels stay between 0.15 and 1.
      const V c = fill<V>(0.5f) + fill<V>(0.5f) * cos_2pi(fill<V>(3.0f) * m / fill<V>(n) - fill<V>(pos));
      o = c * c * fill<V>(0.85f) + fill<V>(0.15f);
    } else if (motion == 3) {
      // m modulo 2 in lane arithmetic: 5 - 2 * trunc(2.5) = 1. The sweep trades odd harmonics for
      // even ones, the weaker set never below 0.1.
      const V odd = m - fill<V>(2.0f) * trunc(m * fill<V>(0.5f));
      o = sel(odd == fill<V>(1.0f), fill<V>(1.0f - 0.9f * pos), fill<V>(0.1f + 0.9f * pos));
    } else {
      const U<V> mu = to_u32(m);
      // ha sets where a harmonic starts in its swell and hb how fast it moves: the square of the
      // sine repeats every half turn, so it passes 3 hb + 1 swells over the sweep, 2.5 for hb =
      // 0.5.
      const V ha = hash_unit_lanes((mu * 29u + seed) * kGolden);
      const V hb = hash_unit_lanes((mu * 13u + seed) * kGolden);
      const V s = sin_2pi(fill<V>(0.5f) * (ha + (fill<V>(3.0f) * hb + fill<V>(1.0f)) * fill<V>(pos)));
      o = s * s + sel(m == fill<V>(1.0f), fill<V>(0.5f), fill<V>(0.0f));
      // Only motion 4 scatters the phases; higher numbers share the swells but leave the phase as
      // it was passed in.
      if (motion == 4) phase = hash_unit_lanes((mu * 5u + seed) * kGolden);
    }
    const V amp = o / pow(m, fill<V>(tilt));
    return sel(load_lanes(selected, m) > fill<V>(0.5f), amp, fill<V>(0.0f));
  };
  add_partials<false>(a.path, a.bins, 1, end, level);
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, render_additive, (const KindArgs& a), (a))

namespace {
[[gnu::always_inline]] inline void render_morph_body(const KindArgs& a) {
  std::complex<float>* sa = a.ws.a;
  std::complex<float>* sb = a.ws.b;
  // base_spectrum_on adds to what is there, and these buffers still hold an earlier render's
  // spectra, so they must be cleared first.
  std::fill(sa, sa + kRecipeBins, std::complex<float>(0.0f, 0.0f));
  std::fill(sb, sb + kRecipeBins, std::complex<float>(0.0f, 0.0f));
  base_spectrum_on(a.path, index_of(a.p[0]), sa, kRecipeBins);
  base_spectrum_on(a.path, index_of(a.p[1]), sb, kRecipeBins);
  const float pos = a.pos;
  // A p3 of 0 stands for full strength, 1; the effect then grows with position.
  const float amount = (a.p[3] != 0.0f ? a.p[3] : 1.0f) * pos;
  const std::uint64_t mode = index_of(a.p[2]);
  std::complex<float>* out = a.bins;
  constexpr std::size_t last = kRecipeBins - 1;
  if (mode == 1) {
    // Harmonics shifted in from outside 1..1023 read as silence. The range is tested on the float,
    // before the cast, because casting a negative float to an unsigned type is undefined.
    auto at = [sa](float i) {
      return i >= 1.0f && i <= static_cast<float>(last) ? sa[static_cast<std::size_t>(i)]
                                                         : std::complex<float>(0.0f, 0.0f);
    };
    for (std::size_t m = 1; m <= last; ++m) {
      // Moves the first spectrum up by 24 * amount harmonics, splitting between neighbours: for
      // amount 0.1, m = 10 reads x = 7.6, that is 0.4 of bin 7 plus 0.6 of bin 8. The second
      // spectrum fades in unshifted, to half level.
      const float x = static_cast<float>(m) - 24.0f * amount;
      const float p = std::floor(x);
      const float f = x - p;
      out[m] = sb[m] * (0.5f * pos) + at(p) * (1.0f - f) + at(p + 1.0f) * f;
    }
  } else if (mode == 2) {
    // Smear: the window's weights depend only on the distance d = k - m, so they are made
    // once; the magnitudes sit between zero pads so that every harmonic sums the same d.
    const float u = 12.0f * amount + 1.0f;
    // Both ends are floored, so the two reaches can differ: u = 1.3 gives d = -3..2, six taps. The
    // limit of 1023 each way also bounds the scratch used below.
    const float dlo = std::max(std::floor(-2.0f * u), -static_cast<float>(last));
    const float dhi = std::min(std::floor(2.0f * u), static_cast<float>(last));
    // A negative p3 can bring u to zero or below: amount -0.5 gives -5. The negated test catches
    // NaN too, and returning here keeps the division by u away from such values.
    if (!(u > 0.0f)) {
      // The window is empty for every harmonic.
      for (std::size_t m = 1; m <= last; ++m) out[m] = {0.0f, 0.0f};
      return;
    }
    const auto reach_lo = saturating_cast<std::size_t>(-dlo);
    const auto reach_hi = saturating_cast<std::size_t>(dhi);
    // Three arrays share the cycle buffer. At the widest window they take 2047 + 2048 + 3074 =
    // 7169 floats, well within its 16384; a longer reach would need this sum checked again.
    float* weights = a.ws.cycle;                    // d = dlo .. dhi
    const std::size_t taps = reach_lo + reach_hi + 1;
    float* prefix = weights + taps;                 // prefix[j] = sum of weights[0 .. j - 1]
    float* mags = prefix + taps + 1;                // mags[reach_lo + k], k = 0 .. 1023 + reach_hi
    run_fill(a.path, weights, 0, taps, [dlo, u](auto i) RECIPE_INLINE {
      using V = decltype(i);
      const V d = (i + fill<V>(dlo)) / fill<V>(u);
      return exp(fill<V>(0.0f) - d * d);
    });
    prefix[0] = 0.0f;
    for (std::size_t j = 0; j < taps; ++j) prefix[j + 1] = prefix[j] + weights[j];
    // The four extra zeros leave room for a last vector that rounds the 1023 harmonics up to 1024.
    const std::size_t padded = reach_lo + kRecipeBins + reach_hi + 4;
    std::fill(mags, mags + padded, 0.0f);
    for (std::size_t k = 1; k <= last; ++k) {
      mags[reach_lo + k] = magnitude(sa[k]) + pos * (magnitude(sb[k]) - magnitude(sa[k]));
    }
    float* sums = a.ws.work;
    run_fill(a.path, sums, 1, last, [&](auto m) RECIPE_INLINE {
      using V = decltype(m);
      const std::size_t first = static_cast<std::size_t>(lane(m, 0));
      V acc = fill<V>(0.0f);
      for (std::size_t j = 0; j < taps; ++j) {
        // Tap j stands for d = j - reach_lo, so index m + j is harmonic m + d. Neighbouring lanes
        // read neighbouring floats, and the zero pads answer for harmonics outside 1..1023.
        acc = acc + fill<V>(weights[j]) * load_lanes(mags + first + j, fill<V>(0.0f));
      }
      return acc;
    });
    for (std::size_t m = 1; m <= last; ++m) {
      // Divides by the weights of the real harmonics alone, so the ends of the spectrum are not
      // dimmed by the pads. For u = 1 and m = 1, lo = 1 and hi = 3, and prefix[5] - prefix[2] sums
      // the weights of d = 0, 1 and 2.
      const std::size_t lo = std::max<std::size_t>(m > reach_lo ? m - reach_lo : 1, 1);
      const std::size_t hi = std::min(m + reach_hi, last);
      float mag = 0.0f;
      if (lo <= hi) {
        const float wsum = prefix[hi - m + reach_lo + 1] - prefix[lo + reach_lo - m];
        mag = sums[m - 1] / std::max(wsum, 1e-6f);
      }
      a.ws.amp[m] = mag;
    }
    const float* mag = a.ws.amp;
    const std::uint32_t key = 0x81af1549u;
    if (a.path != RecipePath::scalar) {
      for (std::size_t m = 1; m <= last; m += 4) {
        const f32x4 mm = ramp<f32x4>(m);
        // The sources' phases were dropped with the magnitudes; each harmonic gets a hashed one
        // scaled by position, so the first frame has all phases at 0.
        const f32x4 ph = simd::splat(pos) * hash_unit_lanes(to_u32(mm) * key);
        const f32x4 g = simd::load4(mag + m);
        const f32x4 c = g * cos_2pi(ph);
        const f32x4 s = g * sin_2pi(ph);
        // The last step starts at 1021 and its fourth lane would be bin 1024, so the store is
        // bounded; the load before it may read that far because amp has spare floats.
        for (std::size_t k = 0; k < 4 && m + k <= last; ++k) out[m + k] = {c[k], s[k]};
      }
    } else {
      for (std::size_t m = 1; m <= last; ++m) {
        const float ph = pos * hash_unit_lanes(static_cast<std::uint32_t>(m) * key);
        out[m] = {mag[m] * cos_2pi(ph), mag[m] * sin_2pi(ph)};
      }
    }
  } else if (mode == 3) {
    // Harmonic m reads the source at m^e, which spreads the spectrum upwards. For amount 1, e =
    // 0.625 and m = 32 reads about 8.72, between harmonics 8 and 9.
    const float e = 1.0f / (0.6f * amount + 1.0f);
    float* stretched = a.ws.work;
    run_fill(a.path, stretched, 1, last, [e](auto m) RECIPE_INLINE { return pow(m, fill<decltype(m)>(e)); });
    for (std::size_t m = 1; m <= last; ++m) {
      const float s = stretched[m - 1];
      const float i = std::floor(s);
      const float f = s - i;
      auto level = [&](float k) {
        if (!(k >= 1.0f && k <= static_cast<float>(last))) return 0.0f;
        const auto at = static_cast<std::size_t>(k);
        return magnitude(sa[at]) + pos * (magnitude(sb[at]) - magnitude(sa[at]));
      };
      // A negative imaginary part alone is a sine partial, so the phases of both sources are
      // discarded here.
      out[m] = {0.0f, -((1.0f - f) * level(i) + f * level(i + 1.0f))};
    }
  } else {
    // Here the bins are blended as complex numbers, so harmonics of opposite phase cancel on the
    // way.
    for (std::size_t m = 1; m <= last; ++m) out[m] = sa[m] * (1.0f - pos) + sb[m] * pos;
  }
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, render_morph, (const KindArgs& a), (a))

namespace {
[[gnu::always_inline]] inline void render_comb_body(const KindArgs& a) {
  base_spectrum_on(a.path, index_of(a.p[0]), a.bins, a.count);
  const float period = lerp(std::max(a.p[1], 1.5f), std::max(a.p[2], 1.5f), a.pos);
  const float q = std::max(a.p[3], 0.2f);
  float* gain = a.ws.work;
  constexpr std::size_t last = kRecipeBins - 1;
  run_fill(a.path, gain, 1, last, [period, q](auto m) RECIPE_INLINE {
    using V = decltype(m);
    // Teeth stand at multiples of the period. With period 4 and q = 2, harmonic 4 gets 1.08,
    // harmonic 1 gets 0.25 + 0.08 = 0.33 and harmonic 2 only the 0.08 that keeps it from
    // vanishing.
    const V base = fill<V>(0.5f) * cos_2pi(m / fill<V>(period)) + fill<V>(0.5f);
    // A tooth's floor: 0^q is 0 (and pow wants a positive normal argument).
    const V lifted = sel(base > fill<V>(1e-30f), pow(vmax(base, fill<V>(1e-30f)), fill<V>(q)), fill<V>(0.0f));
    return lifted + fill<V>(0.08f);
  });
  // gain[0] belongs to harmonic 1. All 1023 bins are scaled whatever a.count is, so a.bins must
  // have room for them.
  for (std::size_t m = 1; m <= last; ++m) a.bins[m] *= gain[m - 1];
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, render_comb, (const KindArgs& a), (a))

namespace {
[[gnu::always_inline]] inline void render_walk_body(const KindArgs& a) {
  const std::uint32_t s = seed_of(a.p[0]);
  const std::size_t n = floor_count(clampf(a.p[1], 4.0f, 300.0f));
  const float speed = std::max(a.p[3], 0.2f);
  const float t0 = 4.0f * speed * a.pos;
  const std::size_t end = std::min({n + 1, a.count, kRecipeBins});
  float* amp = a.ws.amp;
  float* phase = a.ws.phase;
  const float tilt = a.p[2];
  // Starts at amp + 1 so that amp[m] is harmonic m. The test on end stops end - 1 from wrapping
  // round when there are no bins.
  run_fill(a.path, amp + 1, 1, end > 1 ? end - 1 : 0,
       [tilt](auto m) RECIPE_INLINE { return fill<decltype(m)>(1.0f) / pow(m, fill<decltype(m)>(tilt)); });
  for (std::size_t m = 1; m < end; ++m) {
    const auto mu = static_cast<std::uint32_t>(m);
    // Gives each harmonic its own row of random values; the unsigned arithmetic wraps by design.
    const std::uint32_t base = s * kGolden + 0x4a3314cau + (mu - 1u) * 0x6be305fdu;
    const float x = 3.7f * static_cast<float>(m) + t0;
    // Smooth noise along x: m = 2 with t0 = 0.5 gives x = 7.9, so the value lies 0.972 of the way
    // from low to high. When x passes a whole number the old high becomes the new low, so the
    // level does not jump between frames.
    const float fl = std::floor(x);
    const auto i = static_cast<std::uint32_t>(saturating_cast<std::int32_t>(fl));
    const float f = x - fl;
    const float smooth = (3.0f - 2.0f * f) * f * f;
    const float low = hash_unit_lanes(base + (i - 1u) * 0xde500ecdu);
    const float high = hash_unit_lanes(base + i * 0xde500ecdu);
    const float value = low + (high - low) * smooth;
    amp[m] *= value * value;
    // Does not depend on position, so only the levels move from frame to frame.
    phase[m] = hash_unit_lanes(s * 0x5384540fu + mu * kGolden);
  }
  add_partials_from_runs(a, end);
  // Adds a sine of amplitude 0.5 to the fundamental, whatever level the walk gave it.
  if (a.count >= 2) a.bins[1] = {a.bins[1].real(), a.bins[1].imag() - 0.5f};
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, render_walk, (const KindArgs& a), (a))

namespace {
[[gnu::always_inline]] inline void render_band_body(const KindArgs& a) {
  const float centre = lerp(std::max(a.p[0], 1.0f), std::max(a.p[1], 1.0f), a.pos);
  const float width = std::max(a.p[2], 0.5f);
  const std::uint32_t s = seed_of(a.p[3]);
  const float tilt = a.p[4];
  const std::size_t end = std::min(a.count, kRecipeBins);
  add_partials<false>(a.path, a.bins, 1, end, [=](auto m, auto& phase) RECIPE_INLINE {
    using V = decltype(m);
    const V d = (m - fill<V>(centre)) / fill<V>(width);
    const V g = exp(fill<V>(0.0f) - d * d);
    const U<V> mu = to_u32(m);
    // Level and phase are tied to the harmonic, not to the position, so the band glides over a
    // fixed pattern.
    const V level = fill<V>(0.4f) + fill<V>(0.6f) * hash_unit_lanes(mu * 0xdaa66d2bu + s * kGolden);
    phase = hash_unit_lanes(mu * kGolden + s * 0xd1b78b09u);
    // The cut falls about 3.03 widths from the centre: with width 10, harmonics more than some 30
    // away are silent.
    return sel(g > fill<V>(1e-4f), g * level / pow(m, fill<V>(tilt)), fill<V>(0.0f));
  });
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, render_band, (const KindArgs& a), (a))

namespace {
[[gnu::always_inline]] inline void render_vocal_body(const KindArgs& a) {
  const VowelSequence& seq = VOWEL_SEQUENCES[index_of(a.p[0]) % VOWEL_SEQUENCES.size()];
  const float x = clampf(a.pos, 0.0f, 1.0f) * static_cast<float>(seq.length - 1);
  // At position 1, x equals length - 1; holding i at length - 2 makes f = 1 and keeps vowels[i +
  // 1] inside the sequence. For the five-vowel sequence 0 at 0.6, x = 2.4: i = 2, and smooth =
  // 0.352 of the way from i to o.
  const std::size_t i = std::min(floor_count(x), seq.length - 2);
  const float f = x - static_cast<float>(i);
  const float smooth = (3.0f - 2.0f * f) * f * f;
  const auto& va = VOWEL_FORMANTS[seq.vowels[i]];
  const auto& vb = VOWEL_FORMANTS[seq.vowels[i + 1]];
  const float f1 = lerp(va[0], vb[0], smooth);
  const float f2 = lerp(va[1], vb[1], smooth);
  const float f3 = lerp(va[2], vb[2], smooth);
  const float f0 = clampf(a.p[1], 40.0f, 600.0f);
  const float q = clampf(a.p[2], 2.0f, 30.0f);
  const float b1 = f1 / q, b2 = f2 / q, b3 = f3 / q;
  const float tilt = a.p[3];
  const float scatter = a.p[4];
  // Counts the harmonics up to 12 kHz: 120 of them for f0 = 100.
  std::size_t harmonics = 0;
  while (harmonics + 1 < kRecipeBins && f0 * static_cast<float>(harmonics + 1) <= 12000.0f) ++harmonics;
  const std::size_t end = std::min(harmonics + 1, a.count);
  add_partials<false>(a.path, a.bins, 1, end, [=](auto m, auto& phase) RECIPE_INLINE {
    using V = decltype(m);
    const V h = fill<V>(f0) * m;
    const V d1 = (h - fill<V>(f1)) / fill<V>(b1);
    const V d2 = (h - fill<V>(f2)) / fill<V>(b2);
    const V d3 = (h - fill<V>(f3)) / fill<V>(b3);
    const V one = fill<V>(1.0f);
    // Three resonances, each down to half its peak one b away from its formant, so a higher q
    // makes them narrower.
    const V level = one / (one + d1 * d1) + fill<V>(0.6f) / (one + d2 * d2) + fill<V>(0.35f) / (one + d3 * d3);
    phase = fill<V>(scatter) * hash_unit_lanes(to_u32(m) * 0xdaa66d2bu + 11u * kGolden);
    return level / pow(m, fill<V>(tilt));
  });
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, render_vocal, (const KindArgs& a), (a))

void render_metal(const KindArgs& a) {
  const RecipeBins bins = a.span();
  if (a.count >= 2) add_partial(bins, 1, 0.8f, 0.0f);
  const std::size_t n = floor_count(clampf(a.p[1], 2.0f, 60.0f));
  const float lowest = std::max(a.p[2], 1.0f);
  const float highest = std::min(std::max(a.p[3], a.p[2] + 2.0f), 900.0f);
  const std::uint32_t s = seed_of(a.p[0]);
  const float spread = a.p[4];
  const float bright = a.pos * (1.0f + spread);
  for (std::size_t i = 0; i < n; ++i) {
    const auto iu = static_cast<std::uint32_t>(i);
    // The hash leaves position out, so a partial keeps its harmonic through the whole sweep.
    const float pick = hash_unit_lanes(s * 0xf66349abu + iu * 0xc17c334du);
    // Spaced evenly by ratio: between 2 and 200 a pick of 0.5 lands on 20. Two partials may land
    // on the same harmonic, where they add up.
    const std::uint64_t h = index_of(std::round(lowest * std::pow(highest / lowest, pick)));
    if (h == 0 || h >= a.count) continue;
    const float x = static_cast<float>(i) / static_cast<float>(n);
    // Partials open in order of i. With spread 1 at position 0.5, bright is 1, so the first is
    // fully open and one halfway through the list is at 0.5; at position 1 all are open.
    const float open = clampf(bright - spread * x, 0.0f, 1.0f);
    const float g = open > 0.0f ? pow(open, 0.7f) : 0.0f;
    const float amp = (0.3f + 0.7f * hash_unit_lanes(s * kGolden + iu * 0x5384540fu)) * g / (1.5f * x + 1.0f);
    add_partial(bins, h, amp, hash_unit_lanes(0xdaa66d2bu + iu * 0xcc623af3u));
  }
}

void render_organ(const KindArgs& a) {
  if (a.count <= 1) return;
  const RecipeBins bins = a.span();
  // Numbers past the table take its last row.
  const auto& ra = ORGAN_REGISTRATIONS[std::min<std::uint64_t>(index_of(a.p[0]), 7)];
  const auto& rb = ORGAN_REGISTRATIONS[std::min<std::uint64_t>(index_of(a.p[1]), 7)];
  for (std::size_t d = 0; d < DRAWBAR_HARMONICS.size(); ++d) {
    // Drawbar levels run from 0 to 8, so a full one has amplitude 1.
    const float level = lerp(ra[d], rb[d], a.pos) / 8.0f;
    // Each drawbar starts 0.4 radians after the one before; the factor turns radians into the
    // cycles add_partial expects.
    add_partial(bins, DRAWBAR_HARMONICS[d], level, 0.4f * static_cast<float>(d) * kInvTwoPi);
  }
  const float click = 0.03f * a.p[2];
  // Fourteen faint partials, 20, 23 and on to 59, the same at every position. No bound is needed,
  // since add_partial ignores bins past the end.
  for (std::size_t h = 20; h < 60; h += 3) {
    add_partial(bins, h, click, static_cast<float>(h) * kInvTwoPi);
  }
}

}  // namespace brovane::zarv::recipe_detail
