// The time-domain generators of the generated tables: one cycle each, on the recipes'
// vector loops (phases in cycles: sin theta is sin_2pi(u) for u = n / count).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/devices/zarv/wavetable/generator_kinds.hpp"
#include "engine/devices/zarv/wavetable/recipe_kinds.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"

namespace brovane::zarv::generators {

using namespace recipe_lanes;
using recipe_detail::kInvTwoPi;

namespace generators_time {

// out[n] = f(u lanes) with u = n / count.
template <class F>
[[gnu::always_inline]] inline void cycle_of(RecipePath path, float* out, std::size_t count, F&& f) {
  // u starts at 0 and stops one step short of 1, because sample count would be sample 0 of the
  // next cycle.
  const float step = 1.0f / static_cast<float>(count);
  // The loop passes sample numbers as lanes of a type the lambda leaves open, so f must be generic
  // and broadcast its constants with fill of that type.
  recipe_detail::run_fill(path, out, 0, count, [&f, step](auto n) RECIPE_INLINE { return f(n * fill<decltype(n)>(step)); });
}

// sin(carrier theta + depth sin(ratio theta)), depth in radians.
template <class V>
[[gnu::always_inline]] inline V fm_pair(V u, float carrier, float ratio, float depth) {
  // depth is divided by two pi because sin_2pi takes its phase in cycles, not radians.
  return sin_2pi(fill<V>(carrier) * u + fill<V>(depth * kInvTwoPi) * sin_2pi(fill<V>(ratio) * u));
}

// The sync sweeps' fade over the last 1/24 of the cycle.
template <class V>
[[gnu::always_inline]] inline V sync_edge(V u) {
  // Stays at 1 until u = 23/24, then falls in a line towards 0 at u = 1; u = 0.98 gives 0.48. It
  // brings the wave down wherever a fractional sync ratio has left it.
  return vmin((fill<V>(1.0f) - u) * fill<V>(24.0f), fill<V>(1.0f));
}

}  // namespace generators_time

using namespace generators_time;

namespace {
[[gnu::always_inline]] inline void triangle_fold_body(float t, float* out, std::size_t count, RecipePath path) {
  // The drive rises from 1, which leaves the triangle unfolded, to 6.
  const float g = 1.0f + 5.0f * t;
  cycle_of(path, out, count, [g](auto u) RECIPE_INLINE {
    using V = decltype(u);
    // The triangle runs from -1 at u = 0 to 1 at u = 0.5. The added 1 moves the range -1..1 to
    // 0..2, so that reflecting at +-1 becomes a remainder of 4.
    const V y = (fill<V>(1.0f) - fill<V>(4.0f) * vabs(u - fill<V>(0.5f))) * fill<V>(g) + fill<V>(1.0f);
    V m = y - fill<V>(4.0f) * trunc(y * fill<V>(0.25f));
    // trunc rounds towards zero, so a negative y leaves a negative remainder; adding 4 brings it
    // into the range the fold expects. With g = 3 and the triangle at -1, y = -2 becomes m = 2.
    m = sel(m < fill<V>(0.0f), m + fill<V>(4.0f), m);
    // The first half of the period rises from -1 to 1 and the second comes back down. With g = 3
    // at the triangle's top, y = 4, m = 0 and the result is -1, which is 3 reflected at 1.
    return sel(m < fill<V>(2.0f), m - fill<V>(1.0f), fill<V>(3.0f) - m);
  });
}
}  // namespace
// The dispatch takes the parameter list and the bare argument names separately, so a changed
// signature must be changed in both, as well as in the body and the header.
BROVANE_AVX2_DISPATCH(void, triangle_fold, (float t, float* out, std::size_t count, RecipePath path), (t, out, count, path))

namespace {
[[gnu::always_inline]] inline void saw_sync_sweep_body(float t, float* out, std::size_t count, RecipePath path) {
  const float r = 1.0f + 7.0f * t;
  cycle_of(path, out, count, [r](auto u) RECIPE_INLINE {
    using V = decltype(u);
    // The saw falls from 1 towards -1 and restarts r times per cycle. With r = 4.5 the last run is
    // cut off halfway, which is what sync_edge covers.
    return (fill<V>(1.0f) - fill<V>(2.0f) * frac(u * fill<V>(r))) * sync_edge(u);
  });
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, saw_sync_sweep, (float t, float* out, std::size_t count, RecipePath path), (t, out, count, path))

namespace {
[[gnu::always_inline]] inline void square_sync_sweep_body(float t, float* out, std::size_t count, RecipePath path) {
  const float r = 1.0f + 7.0f * t;
  cycle_of(path, out, count, [r](auto u) RECIPE_INLINE {
    using V = decltype(u);
    const V edge = sync_edge(u);
    // The edge multiplies both levels by being chosen with either sign, so the square shrinks
    // symmetrically to zero at the end of the cycle.
    return sel(frac(u * fill<V>(r)) < fill<V>(0.5f), edge, fill<V>(0.0f) - edge);
  });
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, square_sync_sweep, (float t, float* out, std::size_t count, RecipePath path), (t, out, count, path))

namespace {
[[gnu::always_inline]] inline void sine_sync_sweep_body(float t, float* out, std::size_t count, RecipePath path) {
  const float r = 1.0f + 11.0f * t;
  cycle_of(path, out, count, [r](auto u) RECIPE_INLINE {
    using V = decltype(u);
    // The raised cosine is 0 at both ends of the cycle and 1 in the middle, so the wave joins
    // itself for any r. It applies at t = 0 too, where the result is a windowed sine.
    return sin_2pi(u * fill<V>(r)) * (fill<V>(0.5f) - fill<V>(0.5f) * cos_2pi(u));
  });
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, sine_sync_sweep, (float t, float* out, std::size_t count, RecipePath path), (t, out, count, path))

namespace {
[[gnu::always_inline]] inline void rounded_analog_body(float t, float* out, std::size_t count, RecipePath path) {
  // The least curvature is 0.5, not 0, because c = 0 would make the divisor of scale zero.
  const float c = 0.5f + 6.0f * t;
  // Normalises the decay so that the wave runs from 1 at u = 0 to -1 at u = 1 for any c; only the
  // bend changes. Halfway through the cycle it is about -0.12 at t = 0 and -0.92 at t = 1.
  const float scale = 2.0f / (1.0f - kernels::exp_scalar(-c));
  cycle_of(path, out, count, [c, scale](auto u) RECIPE_INLINE {
    using V = decltype(u);
    return fill<V>(1.0f) - fill<V>(scale) * (fill<V>(1.0f) - exp(fill<V>(-c) * u));
  });
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, rounded_analog, (float t, float* out, std::size_t count, RecipePath path), (t, out, count, path))

namespace {
[[gnu::always_inline]] inline void bit_crush_body(float t, float* out, std::size_t count, RecipePath path) {
  // The steps per unit fall from 64 to 2; at t = 1 the sine can only take the values -1, -0.5, 0,
  // 0.5 and 1.
  const float levels = std::pow(2.0f, 6.0f - 5.0f * t);
  // Fades the quantiser in over the first eighth of the range, so that t = 0 is an unquantised
  // sine.
  const float mix = std::min(8.0f * t, 1.0f);
  cycle_of(path, out, count, [levels, mix](auto u) RECIPE_INLINE {
    using V = decltype(u);
    const V s = sin_2pi(u);
    return s + (round(fill<V>(levels) * s) / fill<V>(levels) - s) * fill<V>(mix);
  });
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, bit_crush, (float t, float* out, std::size_t count, RecipePath path), (t, out, count, path))

namespace {
[[gnu::always_inline]] inline void stairs_body(float t, float* out, std::size_t count, RecipePath path) {
  // The floor of 3 keeps steps - 1, a divisor below, well away from zero.
  const float steps = std::max(std::round(48.0f - 45.0f * t), 3.0f);
  cycle_of(path, out, count, [steps](auto u) RECIPE_INLINE {
    using V = decltype(u);
    // Dividing by steps - 1 lets the last stair reach -1: three steps give 1, 0 and -1. vmin
    // guards the end of the cycle, where rounding could lift u * steps to a whole extra stair.
    return fill<V>(1.0f) - fill<V>(2.0f) * vmin(floor(u * fill<V>(steps)) / fill<V>(steps - 1.0f), fill<V>(1.0f));
  });
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, stairs, (float t, float* out, std::size_t count, RecipePath path), (t, out, count, path))

namespace {
[[gnu::always_inline]] inline void digital_grit_body(float t, float* out, std::size_t count, RecipePath path) {
  // A multiplier from 1 to 63, which changes the bit pattern in jumps rather than smoothly.
  const auto m = static_cast<std::uint32_t>(std::trunc(62.0f * t)) + 1u;
  cycle_of(path, out, count, [m](auto u) RECIPE_INLINE {
    using V = decltype(u);
    const auto v = to_u32(trunc(fill<V>(256.0f) * u));
    // The mask brings the product back to 8 bits. With v = 100 and m = 1, 100 ^ 25 = 125, which
    // the scaling below maps to about -0.02.
    const auto bits = (v ^ ((v >> 2) * fill_u<V>(m))) & fill_u<V>(255u);
    // Dividing by 127.5 maps 0..255 onto -1..1, and the weights 0.4 and 0.6 sum to 1, so the mix
    // stays within +-1.
    return fill<V>(0.4f) * (fill<V>(1.0f) - fill<V>(2.0f) * u) +
           fill<V>(0.6f) * (to_float(bits) / fill<V>(127.5f) - fill<V>(1.0f));
  });
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, digital_grit, (float t, float* out, std::size_t count, RecipePath path), (t, out, count, path))

namespace {
[[gnu::always_inline]] inline void shaper_body(float t, float* out, std::size_t count, RecipePath path) {
  const float a = 1.0f + 15.0f * t;
  // Splitting a into a whole part and a fraction lets the sweep crossfade two neighbouring
  // harmonics instead of using a fractional one, which would not close the cycle. At t = 0.5, a =
  // 8.5 gives equal parts of harmonics 8 and 9.
  const float h = std::floor(a);
  const float f = a - h;
  cycle_of(path, out, count, [h, f](auto u) RECIPE_INLINE {
    using V = decltype(u);
    const V blend = fill<V>(1.0f - f) * sin_2pi(fill<V>(h) * u) + fill<V>(f) * sin_2pi(fill<V>(h + 1.0f) * u);
    return fill<V>(0.7f) * sin_2pi(u) + fill<V>(0.6f) * blend;
  });
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, shaper, (float t, float* out, std::size_t count, RecipePath path), (t, out, count, path))

namespace {
[[gnu::always_inline]] inline void wavefolder_body(float t, float* out, std::size_t count, RecipePath path) {
  // sin(sin theta d pi / 2): a quarter turn per unit of sin theta d.
  const float d = 1.0f + 11.0f * t;
  cycle_of(path, out, count, [d](auto u) RECIPE_INLINE {
    using V = decltype(u);
    // At t = 0 the inner sine spans a quarter turn each way, so the peaks just reach +-1 without
    // folding; at t = 1 it spans three whole turns each way.
    return sin_2pi(sin_2pi(u) * fill<V>(d * 0.25f));
  });
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, wavefolder, (float t, float* out, std::size_t count, RecipePath path), (t, out, count, path))

namespace {
[[gnu::always_inline]] inline void rectified_body(float t, float* out, std::size_t count, RecipePath path) {
  cycle_of(path, out, count, [t](auto u) RECIPE_INLINE {
    using V = decltype(u);
    const V s = sin_2pi(u);
    // 0.64 is close to 2 / pi, the mean of the doubled half wave, and so nearly removes its
    // offset; 1.27, near 4 / pi, does the same for the full wave below.
    const V half = fill<V>(2.0f) * vmax(s, fill<V>(0.0f)) - fill<V>(0.64f);
    // The branch is on the table position, not on u, so all lanes take the same side. At t = 0.5
    // both sides give the half wave, so the two blends meet.
    if (t < 0.5f) return s + (half - s) * fill<V>(2.0f * t);
    const V full = fill<V>(2.0f) * vabs(s) - fill<V>(1.27f);
    return half + (full - half) * fill<V>(2.0f * t - 1.0f);
  });
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, rectified, (float t, float* out, std::size_t count, RecipePath path), (t, out, count, path))

namespace generators_time {

// sin(carrier theta + depth sin(ratio theta)), depth in radians. With whole ratios the
// wave is odd in theta: the second half of the cycle is the first one mirrored.
namespace {
[[gnu::always_inline]] inline void fm_simple_body(float* out, std::size_t count, RecipePath path, float carrier, float ratio, float depth) {
  const std::size_t half = count / 2;
  const float step = 1.0f / static_cast<float>(count);
  // Fills up to and including sample half, because the mirror below never writes it.
  recipe_detail::run_fill(path, out, 0, half + 1, [=](auto n) RECIPE_INLINE {
    return fm_pair(n * fill<decltype(n)>(step), carrier, ratio, depth);
  });
  // Holds only for whole carrier and ratio. With count = 8, samples 0 to 4 are computed and 7, 6,
  // 5 become the negatives of 1, 2, 3; sample 0 has no partner.
  for (std::size_t n = 1; n < count - half; ++n) out[count - n] = -out[n];
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, fm_simple, (float* out, std::size_t count, RecipePath path, float carrier, float ratio, float depth), (out, count, path, carrier, ratio, depth))

}  // namespace generators_time

void fm_1_1(float t, float* out, std::size_t count, RecipePath path) { fm_simple(out, count, path, 1.0f, 1.0f, 8.0f * t); }
void fm_2_1(float t, float* out, std::size_t count, RecipePath path) { fm_simple(out, count, path, 1.0f, 2.0f, 8.0f * t); }
void fm_3_1(float t, float* out, std::size_t count, RecipePath path) { fm_simple(out, count, path, 1.0f, 3.0f, 7.0f * t); }
// The digits in these names give the modulator's ratio first and the carrier's second, so here the
// carrier is 2 and the modulator 1.
void fm_1_2(float t, float* out, std::size_t count, RecipePath path) { fm_simple(out, count, path, 2.0f, 1.0f, 7.0f * t); }
void fm_bell(float t, float* out, std::size_t count, RecipePath path) { fm_simple(out, count, path, 2.0f, 7.0f, 5.0f * t); }

void fm_feedback(float t, float* out, std::size_t count, RecipePath) {
  // Each sample hears the two before it: four passes one sample at a time, the history
  // carried from pass to pass, the fourth kept.
  const float depth = 0.725f * t * kInvTwoPi;
  const float step = 1.0f / static_cast<float>(count);
  // Set to rest once, outside the pass loop: each later pass must start from the previous pass's
  // last two samples, so that the kept cycle follows on from its own end.
  float y1 = 0.0f, y2 = 0.0f;
  for (int pass = 0; pass < 4; ++pass) {
    for (std::size_t n = 0; n < count; ++n) {
      // At full t the two samples together can shift the phase by at most 1.45 radians; at t = 0
      // this is a plain sine.
      const float y = kernels::sin_2pi_scalar(static_cast<float>(n) * step + depth * (y1 + y2));
      y2 = y1;
      y1 = y;
      if (pass == 3) out[n] = y;
    }
  }
}

namespace {
[[gnu::always_inline]] inline void fm_keys_body(float t, float* out, std::size_t count, RecipePath path) {
  const float d1 = 2.2f * t * kInvTwoPi;
  const float d14 = 0.25f * t * kInvTwoPi;
  // The second harmonic is strongest at t = 0 and gone at t = 1, as the modulation takes over the
  // brightness.
  const float body = 0.12f * (1.0f - t);
  cycle_of(path, out, count, [=](auto u) RECIPE_INLINE {
    using V = decltype(u);
    // Both modulators run at whole multiples of the cycle, 1 and 14, so the phase still advances
    // by exactly one turn and the ends meet.
    const V phase = u + fill<V>(d1) * sin_2pi(u) + fill<V>(d14) * sin_2pi(fill<V>(14.0f) * u);
    return sin_2pi(phase) + fill<V>(body) * sin_2pi(fill<V>(2.0f) * u);
  });
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, fm_keys, (float t, float* out, std::size_t count, RecipePath path), (t, out, count, path))

namespace {
[[gnu::always_inline]] inline void fm_growl_body(float t, float* out, std::size_t count, RecipePath path) {
  const float outer = (1.0f + 4.0f * t) * kInvTwoPi;
  const float inner = (0.5f + 2.5f * t) * kInvTwoPi;
  cycle_of(path, out, count, [=](auto u) RECIPE_INLINE {
    using V = decltype(u);
    // Modulation in two stages: an oscillator at three times the pitch bends the modulator, which
    // then bends the carrier. Neither depth reaches 0, so t = 0 is already more than a sine.
    const V modulator = sin_2pi(u + fill<V>(inner) * sin_2pi(fill<V>(3.0f) * u));
    return sin_2pi(u + fill<V>(outer) * modulator);
  });
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, fm_growl, (float t, float* out, std::size_t count, RecipePath path), (t, out, count, path))

}  // namespace brovane::zarv::generators
