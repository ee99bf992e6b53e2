#pragma once
// The synthesizer's per-frame mixing: route-bus sums, the voice amplifier's ramp, the
// output gain ramp with the safety clip, peaks and the tap's mono signal. Four frames at
// a time, each beside its `_scalar` twin (the same operations in the same order, so the
// same bits); frame i (0-based) of a ramp from `start` by `step` stands at
// start + (i + 1) x step.
#include <bit>
#include <cstddef>
#include <cstdint>

#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"
#include "engine/dsp/simd/simd_path.hpp"

namespace brovane::zarv {

namespace zarv_mix_detail {
inline simd::f32x4 frame_numbers4(std::size_t i) {
  const float f = static_cast<float>(i + 1);
  return simd::f32x4{f, f + 1.0f, f + 2.0f, f + 3.0f};
}
inline float mix_max(float a, float b) { return a < b ? b : a; }
inline simd::f32x4 mix_max4(simd::f32x4 a, simd::f32x4 b) { return a < b ? b : a; }
inline float mix_fold(simd::f32x4 v) { return mix_max(mix_max(v[0], v[1]), mix_max(v[2], v[3])); }
}  // namespace zarv_mix_detail

// The first n (at most 64) values to 0, four at a time: short runs, where a string store
// costs more than the stores themselves (the zeros are hidden from the compiler, which
// would otherwise make the loop a call to memset or a rep stos).
inline void zarv_clear_short(float* p, std::size_t n) {
  simd::f32x4 zero = simd::splat(0.0f);
#if defined(__x86_64__)
  asm("" : "+x"(zero));
#endif
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) simd::store4(p + i, zero);
  for (; i < n; ++i) p[i] = zero[0];
}

// The curve above -3 dBFS: sign(y)(0.708 + 0.292 f(t)), t = min((|y| - 0.708) / 0.292, 3),
// f(t) = t(27 + t^2) / (27 + 9t^2); f(3) = 1, so the output never exceeds 1.
inline float zarv_clip_scalar(float y) {
  const float a = simd::sabs(y);
  if (!(a > 0.708f)) return y;
  const float u = (a - 0.708f) / 0.292f;
  const float t = 3.0f < u ? 3.0f : u;
  const float f = t * (27.0f + t * t) / (27.0f + 9.0f * t * t);
  const std::uint32_t sign = std::bit_cast<std::uint32_t>(y) & 0x80000000u;
  return std::bit_cast<float>(std::bit_cast<std::uint32_t>(0.708f + 0.292f * f) | sign);
}
[[gnu::always_inline]] inline simd::f32x8 zarv_clip8(simd::f32x8 y) {
  using simd::f32x8;
  const f32x8 a = simd::vabs8(y);
  const f32x8 u = (a - 0.708f) / 0.292f;
  const f32x8 three = simd::splat8(3.0f);
  const f32x8 t = three < u ? three : u;
  const f32x8 f = t * (27.0f + t * t) / (27.0f + 9.0f * t * t);
  const simd::i32x8 sign = (simd::i32x8)y & simd::splat8_i(static_cast<std::int32_t>(0x80000000u));
  const f32x8 clipped = (f32x8)((simd::i32x8)(0.708f + 0.292f * f) | sign);
  return a > 0.708f ? clipped : y;
}

// dst[i] = 0 + src[i] (the sum into a cleared bus, bit for bit), both channels.
inline void zarv_bus_set_scalar(float* dst_l, float* dst_r, const float* l, const float* r, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    dst_l[i] = 0.0f + l[i];
    dst_r[i] = 0.0f + r[i];
  }
}
inline void zarv_bus_set(float* dst_l, float* dst_r, const float* l, const float* r, std::size_t n) {
  std::size_t i = 0;
  const simd::f32x4 zero = simd::splat(0.0f);
  for (; i + 4 <= n; i += 4) {
    simd::store4(dst_l + i, zero + simd::load4(l + i));
    simd::store4(dst_r + i, zero + simd::load4(r + i));
  }
  zarv_bus_set_scalar(dst_l + i, dst_r + i, l + i, r + i, n - i);
}

// dst[i] += src[i], both channels.
inline void zarv_bus_add_scalar(float* dst_l, float* dst_r, const float* l, const float* r, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    dst_l[i] += l[i];
    dst_r[i] += r[i];
  }
}
inline void zarv_bus_add(float* dst_l, float* dst_r, const float* l, const float* r, std::size_t n) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    simd::store4(dst_l + i, simd::load4(dst_l + i) + simd::load4(l + i));
    simd::store4(dst_r + i, simd::load4(dst_r + i) + simd::load4(r + i));
  }
  zarv_bus_add_scalar(dst_l + i, dst_r + i, l + i, r + i, n - i);
}

// Where a source's chunk goes: up to two pairs of buses, each taking the chunk as it is
// (Store), 0 + the chunk (the sum into a cleared bus, bit for bit: Set) or bus + chunk
// (Add).
enum class ZarvBusWrite : std::uint8_t { Store, Set, Add };
struct ZarvSourceOut {
  float* left[2] = {};
  float* right[2] = {};
  ZarvBusWrite write[2] = {};
  std::size_t count = 0;
};

// A rendered chunk (l, r) written to every destination of `out`.
inline void zarv_source_out_scalar(const ZarvSourceOut& out, const float* l, const float* r, std::size_t n) {
  for (std::size_t d = 0; d < out.count; ++d) {
    switch (out.write[d]) {
      case ZarvBusWrite::Store:
        for (std::size_t i = 0; i < n; ++i) {
          out.left[d][i] = l[i];
          out.right[d][i] = r[i];
        }
        break;
      case ZarvBusWrite::Set: zarv_bus_set_scalar(out.left[d], out.right[d], l, r, n); break;
      case ZarvBusWrite::Add: zarv_bus_add_scalar(out.left[d], out.right[d], l, r, n); break;
    }
  }
}
inline void zarv_source_out(const ZarvSourceOut& out, const float* l, const float* r, std::size_t n) {
  for (std::size_t d = 0; d < out.count; ++d) {
    switch (out.write[d]) {
      case ZarvBusWrite::Store: zarv_source_out_scalar({{out.left[d]}, {out.right[d]}, {}, 1}, l, r, n); break;
      case ZarvBusWrite::Set: zarv_bus_set(out.left[d], out.right[d], l, r, n); break;
      case ZarvBusWrite::Add: zarv_bus_add(out.left[d], out.right[d], l, r, n); break;
    }
  }
}

// The amplifier's inputs, per channel (0 left, 1 right): filter 2's pair a, filter 1's
// pair b and the direct pair c. With `serial` the amplifier reads a + b for a (the serial
// sum into filter 2's pair, left to it while filter 2 is off).
struct ZarvAmpInputs {
  const float* a[2] = {};
  const float* b[2] = {};
  const float* c[2] = {};
  bool serial = false;
};

// out[ch][i] += (A[i] wa + b[i] wb + c[i]) x ramp, both channels.
inline void zarv_amp_mix_scalar(float* const (&out)[2], const ZarvAmpInputs& in, float wa, float wb, float start,
                                float step, std::size_t n, std::size_t first = 0) {
  for (std::size_t ch = 0; ch < 2; ++ch) {
    const float *a = in.a[ch], *b = in.b[ch], *c = in.c[ch];
    float* o = out[ch];
    for (std::size_t i = first; i < n; ++i) {
      const float g = start + static_cast<float>(i + 1) * step;
      const float x = in.serial ? a[i] + b[i] : a[i];
      o[i] += (x * wa + b[i] * wb + c[i]) * g;
    }
  }
}
// Eight frames at a time (the AVX2 build where the path allows), the rest as the twin.
void zarv_amp_mix(float* const (&out)[2], const ZarvAmpInputs& in, float wa, float wb, float start, float step,
                  std::size_t n);

// Both channels times the ramp, clipped when `clip`; answers the largest |sample| after.
inline float zarv_output_stage_scalar(float* l, float* r, std::size_t n, float start, float step, bool clip,
                                      std::size_t first = 0, float peak = 0.0f) {
  for (std::size_t i = first; i < n; ++i) {
    const float g = start + static_cast<float>(i + 1) * step;
    float x = l[i] * g, y = r[i] * g;
    if (clip) {
      x = zarv_clip_scalar(x);
      y = zarv_clip_scalar(y);
    }
    l[i] = x;
    r[i] = y;
    peak = zarv_mix_detail::mix_max(peak, zarv_mix_detail::mix_max(simd::sabs(x), simd::sabs(y)));
  }
  return peak;
}
// Eight frames at a time (the AVX2 build where the path allows), the rest as the twin.
float zarv_output_stage(float* l, float* r, std::size_t n, float start, float step, bool clip);

// The largest |sample| of both channels, and of each alone, with the mono signal
// (l + r) / 2 written to `mono` when it is not null.
struct ZarvPeaks {
  float left = 0.0f, right = 0.0f;
  float both() const { return zarv_mix_detail::mix_max(left, right); }
};
inline ZarvPeaks zarv_peaks_scalar(const float* l, const float* r, float* mono, std::size_t n, std::size_t first = 0,
                                   ZarvPeaks p = {}) {
  for (std::size_t i = first; i < n; ++i) {
    p.left = zarv_mix_detail::mix_max(p.left, simd::sabs(l[i]));
    p.right = zarv_mix_detail::mix_max(p.right, simd::sabs(r[i]));
    if (mono) mono[i] = (l[i] + r[i]) * 0.5f;
  }
  return p;
}
inline ZarvPeaks zarv_peaks(const float* l, const float* r, float* mono, std::size_t n) {
  simd::f32x4 pl = simd::splat(0.0f), pr = simd::splat(0.0f);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    const simd::f32x4 x = simd::load4(l + i), y = simd::load4(r + i);
    pl = zarv_mix_detail::mix_max4(pl, simd::vabs(x));
    pr = zarv_mix_detail::mix_max4(pr, simd::vabs(y));
    if (mono) simd::store4(mono + i, (x + y) * 0.5f);
  }
  return zarv_peaks_scalar(l, r, mono, n, i, {zarv_mix_detail::mix_fold(pl), zarv_mix_detail::mix_fold(pr)});
}

// Whether the scalar twins run (the scalar path, for tests).
inline bool zarv_scalar_path() { return simd_path() == SimdPath::Scalar; }

}  // namespace brovane::zarv
