// The kinds that compute a waveform and take its spectrum: fm, pd, sync, fold, crush and
// chip compute one cycle of kCycleLength samples; growl folds the wave of its formant
// partials through a kFoldLength round trip.
#include <algorithm>
#include <cmath>

#include "engine/devices/zarv/wavetable/recipe_feedback.hpp"
#include "engine/devices/zarv/wavetable/recipe_kinds.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"

namespace brovane::zarv::recipe_detail {

using namespace recipe_lanes;

namespace {

constexpr float kStep = 1.0f / static_cast<float>(kCycleLength);

// ws.cycle[n] = f(t lanes), t = n / kCycleLength, then the cycle's spectrum.
template <class F>
[[gnu::always_inline]] inline void cycle_from(const KindArgs& a, F&& f) {
  run_fill(a.path, a.ws.cycle, 0, kCycleLength, [&f](auto n) RECIPE_INLINE { return f(n * fill<decltype(n)>(kStep)); });
  cycle_spectrum(a.ws, a.span());
}

// out[i] = f(i, t lanes) over the cycle, i the point of lane 0, two vectors a step.
template <class V, class F>
[[gnu::always_inline]] inline void points_run(float* out, F& f) {
  constexpr std::size_t w = width<V>;
  static_assert(kCycleLength % (2 * w) == 0);
  for (std::size_t i = 0; i < kCycleLength; i += 2 * w) {
    const V v0 = f(i, ramp<V>(i) * fill<V>(kStep));
    const V v1 = f(i + w, ramp<V>(i + w) * fill<V>(kStep));
    store(out + i, v0);
    store(out + i + w, v1);
  }
}

// cycle_from with f(i, t lanes), for loops that read the point tables at i.
template <class F>
[[gnu::always_inline]] inline void cycle_from_points(const KindArgs& a, F&& f) {
  if (a.path == RecipePath::lanes8) {
    points_run<f32x8>(a.ws.cycle, f);
  } else if (a.path == RecipePath::lanes4) {
    points_run<f32x4>(a.ws.cycle, f);
  } else {
    points_run<float>(a.ws.cycle, f);
  }
  cycle_spectrum(a.ws, a.span());
}

// g.template operator()<V>() for the lane type of the path.
template <class G>
[[gnu::always_inline]] inline void on_path(RecipePath path, G&& g) {
  if (path == RecipePath::lanes8) {
    g.template operator()<f32x8>();
  } else if (path == RecipePath::lanes4) {
    g.template operator()<f32x4>();
  } else {
    g.template operator()<float>();
  }
}

// Points of the cycle a pass takes at a time: a block's scratch stays in the first cache.
constexpr std::size_t kPointBlock = 512;

// out[j] = f(i, j, t lanes) for the points i = first + j of one block, two vectors a step;
// both are computed before either is stored, so f may read out at j. The points t are
// multiples of kStep below 2, so stepping them by adding is exact: the bits of i kStep.
template <class V, class F>
[[gnu::always_inline]] inline void points_block(float* out, std::size_t first, F&& f) {
  constexpr std::size_t w = width<V>;
  static_assert(kPointBlock % (2 * w) == 0 && kCycleLength % kPointBlock == 0);
  const V step = fill<V>(static_cast<float>(w) * kStep);
  V t = ramp<V>(first) * fill<V>(kStep);
  for (std::size_t j = 0; j < kPointBlock; j += 2 * w) {
    const std::size_t i = first + j;
    const V t1 = t + step;
    const V v0 = f(i, j, t);
    const V v1 = f(i + w, j + w, t1);
    store(out + j, v0);
    store(out + j + w, v1);
    t = t1 + step;
  }
}

// Below this a phase r t (t < 1, r >= 0) is short of 2^23, where whole floats start.
constexpr float kSmallPhase = 8388608.0f;

// What the cycle kinds compute at each point t = n / kCycleLength whatever their numbers,
// worked out once per process by the scalar twins of the functions the loops call (the
// same bits as their lanes).
struct CyclePoints {
  alignas(64) float sine[kCycleLength];       // sin_2pi(t)
  alignas(64) float hann[kCycleLength];       // 0.5 - 0.5 cos_2pi(t)
  alignas(64) float log2_fall[kCycleLength];  // log2(1 - t), as pow takes it
};

const CyclePoints& cycle_points() {
  static CyclePoints points;
  static const bool made = [] {
    for (std::size_t n = 0; n < kCycleLength; ++n) {
      const float t = static_cast<float>(n) * kStep;
      points.sine[n] = kernels::sin_2pi_scalar(t);
      points.hann[n] = 0.5f - 0.5f * kernels::cos_2pi_scalar(t);
      points.log2_fall[n] = kernels::log2_scalar(1.0f - t);
    }
    return true;
  }();
  (void)made;
  return points;
}

// x wrapped into [0, period) for a power-of-two period (x - period trunc(x / period) is exact).
template <class V>
[[gnu::always_inline]] inline V wrap(V x, float period) {
  const V r = x - fill<V>(period) * trunc(x * fill<V>(1.0f / period));
  return sel(r < fill<V>(0.0f), r + fill<V>(period), r);
}

// The feedback turns (in cycles) the short series below serve.
constexpr float kSmallTurn = 0.26f;

template <class V>
struct SinCos {
  V sin;
  V cos;
};

// sin(2 pi b) and cos(2 pi b) for |b| <= kSmallTurn by their Taylor series (to b^15 and
// b^16, truncation below 1e-11), each evaluated as a tree of products in b^2 rather than
// Horner's chain, so that little of it waits on the one before. Lane by lane the same
// operations for any lane type.
template <class V>
[[gnu::always_inline]] inline SinCos<V> small_turn(V b) {
  const V z = b * b;
  const V z2 = z * z;
  const V z4 = z2 * z2;
  const V s0 = (6.283185307179586f + -41.341702240399755f * z) + (81.60524927607504f + -76.70585975306136f * z) * z2;
  const V s1 = (42.058693944897634f + -15.094642576822984f * z) + (3.8199525848482803f + -0.7181223017785001f * z) * z2;
  const V c0 = (1.0f + -19.739208802178716f * z) + (64.93939402266829f + -85.45681720669372f * z) * z2;
  const V c1 = (60.24464137187666f + -26.42625678337438f * z) + (7.903536371318467f + -1.714390711088671f * z) * z2;
  const V c2 = fill<V>(0.282005968455791f);
  return {b * (s0 + s1 * z4), c0 + (c1 + c2 * z4) * z4};
}

// One fm frame's numbers at its position.
struct FmFrame {
  float depth1, depth2;  // the modulators' depths in cycles
  float feedback;
  float fb;              // feedback turn per sample of history
  bool three;            // a second modulator
};

FmFrame fm_frame(const std::array<float, 6>& p, float pos) {
  const float p2 = p[2], p4 = p[4];
  const float index1 = p2 < 0.0f ? -p2 : p2 * pos;
  const float index2 = p2 < 0.0f ? p4 * pos : p4;
  const float feedback = p[5] * pos;
  return {index1 * kInvTwoPi, index2 * kInvTwoPi, feedback, 0.5f * feedback * kInvTwoPi, p[3] > 0.0f};
}

bool fm_feedback_is_small(const FmFrame& f) { return f.feedback > 0.0f && 2.0f * f.fb <= kSmallTurn; }

// Whether every phase fm_phase takes a sine of stays short of 2^23 in magnitude, t in
// [0, 1) and the depths those of its lanes at most (what sin_2pi_small asks).
inline bool fm_phases_small(const std::array<float, 6>& p, float depth1, float depth2) {
  constexpr float kBound = 4194304.0f;  // 2^22, a margin for rounding
  return std::fabs(p[0]) + std::fabs(depth1) < kBound && std::fabs(p[1]) + std::fabs(depth2) < kBound &&
         std::fabs(p[3]) < kBound;
}

// sin_2pi (cos_2pi with Cos), or its form for short phases with Small.
template <bool Small, bool Cos = false, class V>
[[gnu::always_inline]] inline V sine_of(V x) {
  if constexpr (Small) {
    return Cos ? cos_2pi_small(x) : sin_2pi_small(x);
  } else {
    return Cos ? cos_2pi(x) : sin_2pi(x);
  }
}

// The carrier's phase in cycles at t, and what its modulators add to it (Small: the
// numbers pass fm_phases_small).
template <bool Small, class V>
[[gnu::always_inline]] inline V fm_phase(const std::array<float, 6>& p, bool three, V depth1, V depth2, V t) {
  V inner = fill<V>(p[1]) * t;
  if (three) inner = inner + depth2 * sine_of<Small>(fill<V>(p[3]) * t);
  return fill<V>(p[0]) * t + depth1 * sine_of<Small>(inner);
}

}  // namespace

namespace {

// The workspace's lanes hold 24 cycles: the passes take two, the stretched lanes' samples
// follow.
static_assert(2 * kCycleLength + 8 * kLaneSteps <= 24 * kCycleLength);

template <class V, bool Small>
[[gnu::always_inline]] inline const float* fm_feedback_cycle(const KindArgs& a, const FmFrame& fr) {
  auto phase = [&a, fr](std::size_t i) RECIPE_INLINE {
    return fm_phase<Small>(a.p, fr.three, fill<V>(fr.depth1), fill<V>(fr.depth2), ramp<V>(i) * fill<V>(kStep));
  };
  const float fb = fr.fb;
  float* cycle = a.ws.cycle;
  float* first = a.ws.lanes;
  float* second = a.ws.lanes + kCycleLength;
  if (fm_feedback_is_small(fr)) {
    // sin(c + b) = sin c cos b + cos c sin b: sin c and cos c of the modulated phase c
    // come from vector lanes, and only the short series of the feedback turn b stays
    // on the chain from one sample to the next.
    float* cosines = reinterpret_cast<float*>(a.ws.cycle_bins);
    auto ready = [&phase, cycle, cosines](std::size_t i) RECIPE_INLINE {
      const V c = phase(i);
      store(cycle + i, sine_of<Small>(c));
      store(cosines + i, sine_of<Small, true>(c));
    };
    auto step = [fb, cycle, cosines](std::size_t n, float y1, float y2) RECIPE_INLINE {
      const SinCos<float> turn = small_turn(fb * (y1 + y2));
      return cycle[n] * turn.cos + cosines[n] * turn.sin;
    };
    if constexpr (width<V> == 8) {
      const f32x8 depth1 = fill<f32x8>(fr.depth1), depth2 = fill<f32x8>(fr.depth2), feedback = fill<f32x8>(fb);
      auto lane_step = [&a, fr, depth1, depth2, feedback](f32x8 n, f32x8 y1, f32x8 y2) RECIPE_INLINE {
        const f32x8 c = fm_phase<Small>(a.p, fr.three, depth1, depth2, n * fill<f32x8>(kStep));
        const SinCos<f32x8> turn = small_turn(feedback * (y1 + y2));
        return sine_of<Small>(c) * turn.cos + sine_of<Small, true>(c) * turn.sin;
      };
      const std::size_t readied = stretched_first_pass(lane_step, ready, step, first, second + kCycleLength);
      return later_feedback_passes<V>(ready, step, first, second, first[kCycleLength - 1], first[kCycleLength - 2],
                                      readied);
    }
    return feedback_passes<V>(ready, step, first, second);
  }
  auto ready = [&phase, cycle](std::size_t i) RECIPE_INLINE { store(cycle + i, phase(i)); };
  auto step = [fb, cycle](std::size_t n, float y1, float y2) RECIPE_INLINE {
    return kernels::sin_2pi_scalar(cycle[n] + fb * (y1 + y2));
  };
  return feedback_passes<V>(ready, step, first, second);
}

[[gnu::always_inline]] inline void render_fm_body(const KindArgs& a) {
  const FmFrame fr = fm_frame(a.p, a.pos);
  if (fr.feedback <= 0.0f) {
    // fm_phase's steps, its innermost sine read from the table where the ratio r is whole:
    // r t is then exactly (r n mod kCycleLength) / kCycleLength plus whole cycles. Each
    // operator is a pass of its own over a block, so the vectors of a pass do not wait on
    // the sines of the one before.
    const float r = fr.three ? a.p[3] : a.p[1];
    const bool whole = !std::signbit(r) && r < 1024.0f && r == std::trunc(r);
    const std::uint32_t whole_r = whole ? static_cast<std::uint32_t>(r) : 0u;
    const float* sine = cycle_points().sine;
    const float p0 = a.p[0], p1 = a.p[1], p3 = a.p[3], depth1 = fr.depth1, depth2 = fr.depth2;
    const bool three = fr.three;
    float* out = a.ws.cycle;
    auto cycle = [&]<bool Whole, bool Small>() RECIPE_INLINE {
      on_path(a.path, [=]<class V>() RECIPE_INLINE {
        alignas(64) float mod[kPointBlock];
        const float* m = mod;
        auto innermost = [=](std::size_t i, V x) RECIPE_INLINE {
          if constexpr (Whole) {
            return gather<V>(sine, (ramp_u<V>(i) * whole_r) & fill_u<V>(kCycleLength - 1));
          } else {
            return sine_of<Small>(x);
          }
        };
        for (std::size_t first = 0; first < kCycleLength; first += kPointBlock) {
          if (three) {
            points_block<V>(mod, first, [=](std::size_t i, std::size_t, V t) RECIPE_INLINE {
              return fill<V>(p1) * t + fill<V>(depth2) * innermost(i, fill<V>(p3) * t);
            });
            points_block<V>(mod, first, [=](std::size_t, std::size_t j, V) RECIPE_INLINE {
              return sine_of<Small>(load<V>(m + j));
            });
          } else {
            points_block<V>(mod, first, [=](std::size_t i, std::size_t, V t) RECIPE_INLINE {
              return innermost(i, fill<V>(p1) * t);
            });
          }
          points_block<V>(out + first, first, [=](std::size_t, std::size_t j, V t) RECIPE_INLINE {
            return sine_of<Small>(fill<V>(p0) * t + fill<V>(depth1) * load<V>(m + j));
          });
        }
      });
      cycle_spectrum(a.ws, a.span());
    };
    if (whole) {
      if (fm_phases_small(a.p, fr.depth1, fr.depth2)) {
        cycle.template operator()<true, true>();
      } else {
        cycle.template operator()<true, false>();
      }
    } else if (fm_phases_small(a.p, fr.depth1, fr.depth2)) {
      cycle.template operator()<false, true>();
    } else {
      cycle.template operator()<false, false>();
    }
    return;
  }
  const bool small = fm_phases_small(a.p, fr.depth1, fr.depth2);
  const float* kept = a.path == RecipePath::lanes8
                          ? (small ? fm_feedback_cycle<f32x8, true>(a, fr) : fm_feedback_cycle<f32x8, false>(a, fr))
                      : a.path == RecipePath::lanes4
                          ? (small ? fm_feedback_cycle<f32x4, true>(a, fr) : fm_feedback_cycle<f32x4, false>(a, fr))
                          : (small ? fm_feedback_cycle<float, true>(a, fr) : fm_feedback_cycle<float, false>(a, fr));
  samples_spectrum(a.ws, kept, a.span());
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, render_fm, (const KindArgs& a), (a))

// The marks of the feedback passes of eight frames fit the workspace's work floats.
static_assert(kFeedbackMarkFloats <= kCycleLength / 4);

namespace {
// The small-feedback passes of up to eight frames, frame l in lane l, each lane the
// operations render_fm does for its frame; sample n of lane l at n * 8 + l. sin c and cos c
// go to cycles and cosines first, in passes of their own (none of it waits on the feedback
// chain); the kept pass ends in kept. marks holds kFeedbackMarkFloats.
[[gnu::always_inline]] inline void fm_feedback_lanes_body(const std::array<float, 6>& p, const float* positions,
                                                          std::size_t count, float* cycles, float* cosines,
                                                          float* kept, float* marks) {
  f32x8 depth1{}, depth2{}, fb{};
  bool three = false, small = true;
  for (std::size_t l = 0; l < 8; ++l) {
    const FmFrame fr = fm_frame(p, positions[l < count ? l : 0]);
    depth1[l] = fr.depth1;
    depth2[l] = fr.depth2;
    fb[l] = fr.fb;
    three = fr.three;
    small = small && fm_phases_small(p, fr.depth1, fr.depth2);
  }
  // fm_phase's steps a pass each over a block, two samples a step: the inner phase to
  // cycles, the carrier's phase to cosines, then its sine and cosine in their places.
  constexpr std::size_t kBlock = 256;
  static_assert(kCycleLength % kBlock == 0);
  auto run = [](std::size_t first, auto&& f) RECIPE_INLINE {
    for (std::size_t n = first; n < first + kBlock; n += 2) {
      f(n, fill<f32x8>(static_cast<float>(n) * kStep));
      f(n + 1, fill<f32x8>(static_cast<float>(n + 1) * kStep));
    }
  };
  const float p0 = p[0], p1 = p[1], p3 = p[3];
  auto phases = [&]<bool Small>() RECIPE_INLINE {
    for (std::size_t first = 0; first < kCycleLength; first += kBlock) {
      run(first, [=](std::size_t n, f32x8 t) RECIPE_INLINE {
        f32x8 inner = fill<f32x8>(p1) * t;
        if (three) inner = inner + depth2 * sine_of<Small>(fill<f32x8>(p3) * t);
        store(cycles + n * 8, inner);
      });
      run(first, [=](std::size_t n, f32x8 t) RECIPE_INLINE {
        store(cosines + n * 8, fill<f32x8>(p0) * t + depth1 * sine_of<Small>(simd::load8(cycles + n * 8)));
      });
      run(first, [=](std::size_t n, f32x8) RECIPE_INLINE {
        const f32x8 c = simd::load8(cosines + n * 8);
        store(cycles + n * 8, sine_of<Small>(c));
        store(cosines + n * 8, sine_of<Small, true>(c));
      });
    }
  };
  if (small) {
    phases.template operator()<true>();
  } else {
    phases.template operator()<false>();
  }
  feedback_lane_passes(
      [&](std::size_t n, f32x8 y1, f32x8 y2) RECIPE_INLINE {
        const SinCos<f32x8> turn = small_turn(fb * (y1 + y2));
        return simd::load8(cycles + n * 8) * turn.cos + simd::load8(cosines + n * 8) * turn.sin;
      },
      kept, marks);
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, fm_feedback_lanes,
                      (const std::array<float, 6>& p, const float* positions, std::size_t count, float* cycles,
                       float* cosines, float* kept, float* marks),
                      (p, positions, count, cycles, cosines, kept, marks))

bool fm_frame_takes_lanes(const std::array<float, 6>& numbers, float position) {
  return fm_feedback_is_small(fm_frame(numbers, position));
}

void render_fm_lanes(RecipeWorkspace& ws, const std::array<float, 6>& numbers, const float* positions,
                     const RecipeBins* bins, std::size_t count) {
  float* kept = ws.lanes + 16 * kCycleLength;
  fm_feedback_lanes(numbers, positions, count, ws.lanes, ws.lanes + 8 * kCycleLength, kept, ws.work);
  for (std::size_t l = 0; l < count; ++l) {
    for (std::size_t n = 0; n < kCycleLength; ++n) ws.cycle[n] = kept[n * 8 + l];
    cycle_spectrum(ws, bins[l]);
  }
}

namespace {
[[gnu::always_inline]] inline void render_pd_body(const KindArgs& a) {
  const std::uint64_t variant = index_of(a.p[0]);
  const float depth = a.pos * clampf(a.p[1], 0.0f, 1.0f);
  if (variant == 1) {
    const float ratio = std::max(a.p[2], 1.0f) * depth + 1.0f;
    const float exponent = 2.0f * depth + 1.0f;
    // pow(1 - t, e) = exp2(e log2(1 - t)), the logarithm from the table.
    const CyclePoints& points = cycle_points();
    const float* log2_fall = points.log2_fall;
    const float* sine = points.sine;
    auto cycle = [&]<bool Bounded>() RECIPE_INLINE {
      cycle_from_points(a, [=](std::size_t i, auto t) RECIPE_INLINE {
        using V = decltype(t);
        const V window = exp2(fill<V>(exponent) * load<V>(log2_fall + i));
        const V x = fill<V>(ratio) * t;
        const V resonance = Bounded ? sin_2pi_unit(frac_small(x)) : sin_2pi(x);
        return window * resonance + fill<V>((1.0f - depth) * 0.3f) * load<V>(sine + i);
      });
    };
    if (ratio >= 0.0f && ratio < kSmallPhase) {
      cycle.template operator()<true>();
    } else {
      cycle.template operator()<false>();
    }
  } else if (variant == 2) {
    const float k = 0.5f - 0.46f * depth;
    const float rise = 0.5f / k, fall = 0.5f / (1.0f - k);
    cycle_from(a, [=](auto t) RECIPE_INLINE {
      using V = decltype(t);
      const V u = fill<V>(2.0f) * t;
      const V f = frac(u);
      const V w = sel(f < fill<V>(k), f * fill<V>(rise), fill<V>(0.5f) + (f - fill<V>(k)) * fill<V>(fall));
      return cos_2pi(fill<V>(0.5f) * (floor(u) + w));
    });
  } else {
    const float k = 0.5f - 0.48f * depth;
    const float rise = 0.5f / k, fall = 0.5f / (1.0f - k);
    cycle_from(a, [=](auto t) RECIPE_INLINE {
      using V = decltype(t);
      const V w = sel(t < fill<V>(k), t * fill<V>(rise), fill<V>(0.5f) + (t - fill<V>(k)) * fill<V>(fall));
      return fill<V>(0.0f) - cos_2pi(w);
    });
  }
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, render_pd, (const KindArgs& a), (a))

namespace {

// The four basic cycles of sync, fold and crush, by their own numbering.
enum class Shape : std::uint8_t { saw, square, sine, triangle };

// Unit: the phase is known to lie in [0, 1).
template <bool Unit = false, class V>
[[gnu::always_inline]] inline V shape_at(Shape shape, V phase) {
  const V one = fill<V>(1.0f);
  switch (shape) {
    case Shape::square: return sel(phase < fill<V>(0.5f), one, fill<V>(-1.0f));
    case Shape::sine: return Unit ? sin_2pi_unit(phase) : sin_2pi(phase);
    case Shape::triangle: return one - fill<V>(4.0f) * vabs(phase - fill<V>(0.5f));
    default: return one - fill<V>(2.0f) * phase;
  }
}

}  // namespace

namespace {
[[gnu::always_inline]] inline void render_sync_body(const KindArgs& a) {
  constexpr Shape kShapes[] = {Shape::saw, Shape::square, Shape::sine, Shape::triangle};
  const std::uint64_t which = index_of(a.p[0]);
  const Shape shape = which < 4 ? kShapes[which] : Shape::saw;
  const float ratio = lerp(std::max(a.p[1], 1.0f), std::max(a.p[2], 1.0f), a.pos);
  const float soft = clampf(a.p[3], 0.0f, 1.0f);
  const float* hann = cycle_points().hann;
  auto cycle = [&]<bool Bounded>() RECIPE_INLINE {
    cycle_from_points(a, [=](std::size_t i, auto t) RECIPE_INLINE {
      using V = decltype(t);
      const V x = fill<V>(ratio) * t;
      const V wave = Bounded ? shape_at<true>(shape, frac_small(x)) : shape_at(shape, frac(x));
      const V edge = vmin((fill<V>(1.0f) - t) * fill<V>(24.0f), fill<V>(1.0f));
      return (edge + (load<V>(hann + i) - edge) * fill<V>(soft)) * wave;
    });
  };
  if (ratio >= 0.0f && ratio < kSmallPhase) {
    cycle.template operator()<true>();
  } else {
    cycle.template operator()<false>();
  }
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, render_sync, (const KindArgs& a), (a))

namespace {
[[gnu::always_inline]] inline void render_fold_body(const KindArgs& a) {
  const std::uint64_t which = index_of(a.p[0]);
  const Shape shape = which == 1 ? Shape::triangle : (which == 2 ? Shape::saw : Shape::sine);
  const float drive = std::max(lerp(a.p[1], a.p[2], a.pos), 0.05f);
  const float offset = a.p[3] * a.pos;
  const std::uint64_t folder = index_of(a.p[4]);
  const float* sine = cycle_points().sine;
  cycle_from_points(a, [=](std::size_t i, auto t) RECIPE_INLINE {
    using V = decltype(t);
    const V wave = shape == Shape::sine ? load<V>(sine + i) : shape_at(shape, t);
    const V x = wave * fill<V>(drive) + fill<V>(offset);
    switch (folder) {
      case 1: return sin_2pi(x * fill<V>(0.25f));
      case 2: return tanh(x);
      case 3: return fill<V>(2.0f) * wrap(x * fill<V>(0.5f) + fill<V>(0.5f), 1.0f) - fill<V>(1.0f);
      default: {
        const V v = wrap(x + fill<V>(1.0f), 4.0f);
        return sel(v < fill<V>(2.0f), v - fill<V>(1.0f), fill<V>(3.0f) - v);
      }
    }
  });
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, render_fold, (const KindArgs& a), (a))

namespace {
[[gnu::always_inline]] inline void render_crush_body(const KindArgs& a) {
  constexpr Shape kShapes[] = {Shape::saw, Shape::square, Shape::triangle, Shape::sine};
  const std::uint64_t which = index_of(a.p[0]);
  const Shape shape = which < 4 ? kShapes[which] : Shape::sine;
  const float bits = clampf(lerp(a.p[1], a.p[2], a.pos), 1.0f, 12.0f);
  const float levels = kernels::exp2_scalar(bits) / 2.0f;
  const float steps = std::max(lerp(a.p[3], a.p[4], a.pos), 2.0f);
  const float per_step = 1.0f / steps;
  const float per_level = 1.0f / levels;
  auto level_at = [=](auto k) RECIPE_INLINE {
    using V = decltype(k);
    const V held = k * fill<V>(per_step) + fill<V>(0.5f * per_step);
    return round(shape_at(shape, held) * fill<V>(levels)) * fill<V>(per_level);
  };
  // A point's value depends only on its step k = floor(t steps), k <= steps: with few
  // steps each is worked out once and the points read theirs.
  if (steps <= static_cast<float>(kCycleLength / 4 - 1)) {
    float* levels_of = a.ws.work;
    run_fill(a.path, levels_of, 0, index_of(steps) + 1, level_at);
    cycle_from(a, [=](auto t) RECIPE_INLINE {
      using V = decltype(t);
      return gather<V>(levels_of, to_u32(floor(t * fill<V>(steps))));
    });
    return;
  }
  cycle_from(a, [=](auto t) RECIPE_INLINE {
    using V = decltype(t);
    return level_at(floor(t * fill<V>(steps)));
  });
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, render_crush, (const KindArgs& a), (a))

namespace {
[[gnu::always_inline]] inline void render_chip_body(const KindArgs& a) {
  const std::uint64_t variant = index_of(a.p[0]);
  const float pos = a.pos;
  if (variant == 3) {
    // Shift register: the value depends only on the step (64 per cycle), so the 64 steps
    // are worked out once and each sample reads its step.
    const std::uint32_t d = saturating_cast<std::uint32_t>(5.0f * pos) + 3u;
    const std::uint32_t length = 1u << std::min<std::uint32_t>(d, 6u);
    std::array<float, 64> steps{};
    std::uint32_t s = (0xace1u + 977u * d) & 0xffffu;
    for (std::size_t e = 0; e < steps.size(); ++e) {
      steps[e] = (s & 2u) != 0 ? 0.8f : -0.8f;
      s = (s >> 1) ^ ((s & 1u) != 0 ? 0xb400u : 0u);
    }
    for (std::size_t n = 0; n < kCycleLength; ++n) {
      a.ws.cycle[n] = steps[(n / (kCycleLength / 64)) & (length - 1u)];
    }
    cycle_spectrum(a.ws, a.span());
    return;
  }
  if (variant == 1) {
    const float half = std::round(16.0f - 12.0f * pos) / 2.0f;
    cycle_from(a, [=](auto t) RECIPE_INLINE {
      using V = decltype(t);
      const V v = fill<V>(1.0f) - fill<V>(4.0f) * vabs(frac(t + fill<V>(0.25f)) - fill<V>(0.5f));
      return round(v * fill<V>(half)) / fill<V>(half);
    });
  } else if (variant == 2) {
    cycle_from(a, [=](auto t) RECIPE_INLINE {
      using V = decltype(t);
      const V first = sel(frac(t) < fill<V>(0.5f), fill<V>(1.0f), fill<V>(-1.0f)) * fill<V>(1.0f - 0.6f * pos);
      const V second = sel(frac(fill<V>(2.0f) * t) < fill<V>(0.5f - 0.25f * pos), fill<V>(0.6f), fill<V>(-0.6f)) *
                       fill<V>(pos);
      const V third = sel(frac(fill<V>(4.0f) * t) < fill<V>(0.5f), fill<V>(0.25f), fill<V>(-0.25f)) *
                      fill<V>(std::max(pos - 0.5f, 0.0f));
      return first + second + third;
    });
  } else if (variant == 4) {
    const float levels = 4.0f - 2.0f * pos;
    cycle_from(a, [=](auto t) RECIPE_INLINE {
      using V = decltype(t);
      return round((fill<V>(1.0f) - fill<V>(2.0f) * t) * fill<V>(levels)) / fill<V>(levels);
    });
  } else {
    constexpr float kDuty[] = {0.5f, 0.25f, 0.125f, 0.0625f};
    const float x = 3.0f * pos;
    const std::size_t j = std::min<std::size_t>(index_of(std::floor(x)), 2);
    const float r = x - static_cast<float>(j);
    const float duty = kDuty[j] + (kDuty[j + 1] - kDuty[j]) * (r * r * r);
    cycle_from(a, [=](auto t) RECIPE_INLINE {
      using V = decltype(t);
      return sel(t < fill<V>(duty), fill<V>(1.0f), fill<V>(-1.0f));
    });
  }
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, render_chip, (const KindArgs& a), (a))

namespace {

struct Formants {
  float a;
  float b;
};

Formants growl_formants(std::uint64_t variant, float w) {
  using kernels::cos_2pi_scalar;
  using kernels::sin_2pi_scalar;
  switch (variant) {
    case 1: return {4.0f + 10.0f * sin_2pi_scalar(0.5f * w), 14.0f + 30.0f * w};
    case 2: return {6.0f + 18.0f * w * w, 9.0f + 4.0f * sin_2pi_scalar(w)};
    case 3: return {2.0f + 6.0f * w, 40.0f - 30.0f * std::sqrt(w)};
    case 4: return {5.0f + 3.0f * sin_2pi_scalar(2.0f * w), 20.0f + 18.0f * cos_2pi_scalar(w)};
    case 5: return {3.0f + 30.0f * w, 3.5f + 31.0f * w};
    case 6: return {12.0f - 9.0f * w, 16.0f + 26.0f * w};
    case 7: {
      const float s = sin_2pi_scalar(0.5f * w);
      return {2.5f + 14.0f * s * s, 6.0f + 30.0f * (1.0f - w)};
    }
    default: return {3.0f + 22.0f * w, 28.0f - 20.0f * w};
  }
}

}  // namespace

// The wave of the spectrum's partials through a triangle folder, and its spectrum back
// (harmonics 700 and up dropped).
namespace {
[[gnu::always_inline]] inline void growl_fold_body(const KindArgs& a, float drive, float offset) {
  RecipeWorkspace& ws = a.ws;
  constexpr std::size_t half = kFoldLength / 2;
  ws.fold_bins[0] = {0.0f, 0.0f};
  for (std::size_t k = 1; k < half; ++k) ws.fold_bins[k] = a.bins[k] * 0.5f;
  ws.fold_bins[half] = {0.0f, 0.0f};
  if (!fold_inverse(ws)) return;
  float peak = 0.0f;
  for (std::size_t n = 0; n < kFoldLength; ++n) peak = std::max(peak, std::fabs(ws.fold[n]));
  peak = std::max(peak, 1e-9f);
  const float* x = ws.fold;
  run_fill(a.path, ws.fold, 0, kFoldLength, [=](auto n) RECIPE_INLINE {
    using V = decltype(n);
    const V v = wrap(load_lanes(x, n) / fill<V>(peak) * fill<V>(drive) + fill<V>(offset) + fill<V>(1.0f), 4.0f);
    return sel(v < fill<V>(2.0f), v - fill<V>(1.0f), fill<V>(3.0f) - v);
  });
  if (!fold_forward(ws)) return;
  constexpr float kScale = 1.0f / 1024.0f;
  for (std::size_t k = 1; k < 700; ++k) a.bins[k] = ws.fold_bins[k] * kScale;
  for (std::size_t k = 700; k < kRecipeBins; ++k) a.bins[k] = {0.0f, 0.0f};
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, growl_fold, (const KindArgs& a, float drive, float offset), (a, drive, offset))

namespace {
[[gnu::always_inline]] inline void render_growl_body(const KindArgs& a) {
  const Formants f = growl_formants(index_of(a.p[0]) % 8, a.pos);
  const float wa = 0.07f * f.a + 0.9f;
  const float wb = 0.06f * f.b + 1.2f;
  add_partials<true>(a.path, a.bins, 1, std::min(a.count, kRecipeBins), [=](auto m, auto&) RECIPE_INLINE {
    using V = decltype(m);
    const V one = fill<V>(1.0f);
    const V da = (m - fill<V>(f.a)) / fill<V>(wa);
    const V db = (m - fill<V>(f.b)) / fill<V>(wb);
    return (fill<V>(2.2f) / (one + da * da) + fill<V>(0.2f) + fill<V>(1.7f) / (one + db * db)) / m;
  });
  growl_fold(a, 1.0f + (a.pos + 0.4f) * a.p[1], 0.15f * a.p[1]);
  if (a.count >= 2) a.bins[1] = {a.bins[1].real(), a.bins[1].imag() - a.p[2]};
}
}  // namespace
BROVANE_AVX2_DISPATCH(void, render_growl, (const KindArgs& a), (a))

}  // namespace brovane::zarv::recipe_detail
