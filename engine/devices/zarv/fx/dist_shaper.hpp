#pragma once
// The drive unit's memoryless shapers, written once for one float and for vectors of four
// and eight in the synthesizer's lane arithmetic (the same operations in the same order,
// so every lane gives the float's bits), on the shared vector functions: tanh, exp and pow
// within a few ulp of the library's. dist_shape_value and the unit both shape through these.
#include <cstdint>

#include "engine/devices/zarv/wavetable/recipe_lanes.hpp"

namespace brovane::zarv {

// What a drive setting gives the shapers.
struct DistDrive {
  float gain = 1.0f;       // 10^(drive / 20)
  float comp = 1.0f;       // 1 / sqrt(gain)
  float fold_comp = 1.0f;  // max(comp, 0.35)
  float levels = 4096.0f;  // bitcrush steps: 2^(12 - 9.5 drive / 36)
};
DistDrive dist_drive(float drive_db);

// Shaping types; 5 (bitcrush) and 8 (downsample) hold samples and are not memoryless.
enum DistType : std::uint64_t {
  kDistSoft = 0,
  kDistTube = 1,
  kDistHard = 2,
  kDistFuzz = 3,
  kDistFold = 4,
  kDistCrush = 5,
  kDistDiode = 6,
  kDistSineFold = 7,
  kDistDownsample = 8,
  kDistAsym = 9,  // and every type above
};

namespace dist_math {

using namespace recipe_lanes;

#define ZARV_DIST_INLINE [[gnu::always_inline]] inline

template <class V>
ZARV_DIST_INLINE V fill(V, float v) {
  return recipe_lanes::fill<V>(v);
}
// Sign of s put on the magnitude m.
template <class V>
ZARV_DIST_INLINE V signed_v(V m, V s) {
  return sel(s < fill(s, 0.0f), -m, m);
}

// rational_tanh lane by lane.
template <class V>
ZARV_DIST_INLINE V rational_tanh_v(V y) {
  const V v = vmin(fill(y, 3.0f), vmax(y, fill(y, -3.0f)));
  const V v2 = v * v;
  return v * (27.0f + v2) / (27.0f + 9.0f * v2);
}

}  // namespace dist_math

// The shaped value of q = gain x sample for a memoryless type (neither 5 nor 8).
template <std::uint64_t Type, class V>
ZARV_DIST_INLINE V dist_shape_of(V q, const DistDrive& d) {
  using namespace dist_math;
  if constexpr (Type == kDistSoft) {
    return tanh(q) * d.comp;
  } else if constexpr (Type == kDistTube) {
    // 1 - e^-q above zero, (1 - e^0.7q) / -0.7 below: one exp of the side's argument.
    const auto up = q >= fill(q, 0.0f);
    const V e = exp(sel(up, -q, 0.7f * q));
    return sel(up, 1.0f - e, (1.0f - e) / -0.7f) * d.comp;
  } else if constexpr (Type == kDistHard) {
    const V one = fill(q, 1.0f), minus = fill(q, -1.0f);
    const V m = sel(q > minus, q, minus);
    return sel(m < one, m, one) * d.comp;
  } else if constexpr (Type == kDistFuzz) {
    const V t = tanh(3.0f * q);
    const V a = vabs(t);
    const V tiny = fill(q, 1e-37f);
    const V p = pow(sel(a > tiny, a, tiny), fill(q, 0.6f));
    return signed_v(sel(a > fill(q, 0.0f), p, fill(q, 0.0f)), t) * d.comp;
  } else if constexpr (Type == kDistFold) {
    const V a = q + 1.0f;
    V r = a - 4.0f * trunc(a * 0.25f);
    r = sel(r < fill(q, 0.0f), r + 4.0f, r);
    return sel(r < fill(q, 2.0f), r - 1.0f, 3.0f - r) * d.fold_comp;
  } else if constexpr (Type == kDistDiode) {
    const V pos = (1.0f - exp(-1.6f * q)) * d.comp;
    const V neg = rational_tanh_v(0.5f * q) * 1.2f * d.comp;
    return sel(q > fill(q, 0.0f), pos, neg);
  } else if constexpr (Type == kDistSineFold) {
    return sin_2pi(q * 0.25f) * d.fold_comp;
  } else {
    constexpr float kAsymOffset = 0.46581197f;  // rational_tanh(0.5): silence stays silent
    return (rational_tanh_v(q + 0.5f) - kAsymOffset) * 1.2f * d.comp;
  }
}

// Bitcrush of one sample: round half away from zero to 1 / levels.
float dist_crush(float x, float levels);

}  // namespace brovane::zarv
