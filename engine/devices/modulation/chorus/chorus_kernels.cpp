#include "engine/devices/modulation/chorus/chorus_kernels.hpp"

#include <cstring>

#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {
namespace {

using simd::f32x4;
using simd::i32x4;

inline float read_delay_scalar(float phase, const ChorusDelay& d) {
  const float lfo = kernels::sin_2pi_scalar(phase + d.phase_offset);
  const float ms = simd::smax(d.delay_ms + d.depth_ms * lfo, 0.5f);
  return simd::smin(ms * 0.001f * d.sample_rate, static_cast<float>(d.length - 2));
}

}  // namespace

void chorus_read_positions(const float* phase, const ChorusDelay& d, ChorusReads& out,
                           std::size_t n) {
  using namespace simd;
  const f32x4 max_delay = splat(static_cast<float>(d.length - 2));
  const f32x4 len = splat(static_cast<float>(d.length));
  const i32x4 len_i = splat_i(d.length);
  i32x4 pos = splat_i(d.write_pos) + i32x4{0, 1, 2, 3};
  for (std::size_t i = 0; i < n; i += 4) {
    pos = pos >= len_i ? pos - len_i : pos;
    const f32x4 lfo = kernels::sin_2pi4(load_at(phase, i, n) + splat(d.phase_offset));
    const f32x4 ms = vmax(splat(d.delay_ms) + splat(d.depth_ms) * lfo, splat(0.5f));
    const f32x4 delay = vmin(ms * splat(0.001f) * splat(d.sample_rate), max_delay);
    const f32x4 x = __builtin_convertvector(pos + len_i, f32x4) - delay;
    const f32x4 r = x >= len ? x - len : x;
    const i32x4 index = __builtin_convertvector(r, i32x4);
    const i32x4 up = index + splat_i(1);
    const i32x4 next = up == len_i ? splat_i(0) : up;
    const f32x4 frac = r - __builtin_convertvector(index, f32x4);
    const std::size_t k = n - i >= 4 ? 4 : n - i;
    std::memcpy(out.index.data() + i, &index, k * sizeof(std::int32_t));
    std::memcpy(out.next.data() + i, &next, k * sizeof(std::int32_t));
    store_part(out.frac.data() + i, frac, k);
    pos += splat_i(4);
  }
}

void chorus_read_positions_scalar(const float* phase, const ChorusDelay& d, ChorusReads& out,
                                  std::size_t n) {
  const float len = static_cast<float>(d.length);
  std::int32_t pos = d.write_pos;
  for (std::size_t i = 0; i < n; ++i) {
    if (pos >= d.length) pos -= d.length;
    const float x = static_cast<float>(pos + d.length) - read_delay_scalar(phase[i], d);
    const float r = x >= len ? x - len : x;
    const auto index = static_cast<std::int32_t>(r);
    out.index[i] = index;
    out.next[i] = index + 1 == d.length ? 0 : index + 1;
    out.frac[i] = r - static_cast<float>(index);
    ++pos;
  }
}

ChorusMixResult chorus_mix_block(float* left, float* right, const float* wet_left,
                                 const float* wet_right, float dry, float mix, float peak,
                                 std::size_t n) {
  using namespace simd;
  f32x4 best = splat(peak);
  f32x4 check = splat(0.0f);  // x - x: 0 for finite x, NaN otherwise
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 l = load_at(left, i, n) * splat(dry) + load_at(wet_left, i, n) * splat(mix);
    const f32x4 r = load_at(right, i, n) * splat(dry) + load_at(wet_right, i, n) * splat(mix);
    store_at(left, i, n, l);
    store_at(right, i, n, r);
    best = vmax(vmax(vabs(l), vabs(r)), best);
    check += (l - l) + (r - r);
  }
  float p = peak;
  for (int k = 0; k < 4; ++k) p = smax(best[k], p);
  const float c = (check[0] + check[1]) + (check[2] + check[3]);
  return {p, c == 0.0f};
}

ChorusMixResult chorus_mix_block_scalar(float* left, float* right, const float* wet_left,
                                        const float* wet_right, float dry, float mix,
                                        float peak, std::size_t n) {
  using namespace simd;
  float p = peak;
  bool finite = true;
  for (std::size_t i = 0; i < n; ++i) {
    left[i] = left[i] * dry + wet_left[i] * mix;
    right[i] = right[i] * dry + wet_right[i] * mix;
    p = smax(smax(sabs(left[i]), sabs(right[i])), p);
    finite = finite && left[i] - left[i] == 0.0f && right[i] - right[i] == 0.0f;
  }
  return {p, finite};
}

}  // namespace brovane
