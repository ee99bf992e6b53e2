/*
 * Does the per-chunk arithmetic of the chorus: LFO phases become line positions, the samples read
 * there become the wet signal and the value fed back, and wet and dry are mixed in place with a
 * running peak. The caller fills at_index and at_next between the position and wet steps, and
 * copies the write array into the line afterwards. Each step has a vector and a scalar form, and
 * nothing is kept here between calls.
 */
#include "engine/devices/modulation/chorus/chorus_kernels.hpp"

#include <cstring>

#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {
namespace {

using simd::f32x4;
using simd::i32x4;

inline float delay_scalar(float lfo, const ChorusDelay& d) {
  // A 12 ms delay with 3 ms depth at LFO 1 and a rate of 48000 gives 15 ms, or 720 samples. The
  // limit of N - 2 samples is applied last, so it wins over the 0.5 ms minimum.
  const float ms = simd::smax(d.delay_ms + d.depth_ms * lfo, 0.5f);
  return simd::smin(ms * 0.001f * d.sample_rate, static_cast<float>(d.length - 2));
}

// Holds the ChorusDelay values spread over four lanes, so that they are set up once per chunk and
// not for each group.
struct Reads4 {
  f32x4 delay_ms, depth_ms, scale, max_delay, len;
  i32x4 len_i;

  explicit Reads4(const ChorusDelay& d)
      : delay_ms(simd::splat(d.delay_ms)),
        depth_ms(simd::splat(d.depth_ms)),
        scale(simd::splat(d.sample_rate)),
        max_delay(simd::splat(static_cast<float>(d.length - 2))),
        len(simd::splat(static_cast<float>(d.length))),
        len_i(simd::splat_i(d.length)) {}

  // Four frames' positions from their LFO values and their write positions plus N.
  [[gnu::always_inline]] void store(f32x4 lfo, f32x4 ahead, ChorusReads& out,
                                    std::size_t i) const {
    using namespace simd;
    const f32x4 ms = vmax(delay_ms + depth_ms * lfo, splat(0.5f));
    const f32x4 delay = vmin(ms * splat(0.001f) * scale, max_delay);
    // ahead is the write position plus N, so taking off at most N - 2 cannot go below zero, and
    // one subtraction brings the result under N. With N = 4800, write position 1000 and delay
    // 720.5, x is 5079.5 and r is 279.5.
    const f32x4 x = ahead - delay;
    const f32x4 r = x >= len ? x - len : x;
    // r is not negative, so truncation gives the sample before it. The index is at most N - 1,
    // whose next sample is the copy of sample 0 held at N.
    const i32x4 index = __builtin_convertvector(r, i32x4);
    std::memcpy(out.index.data() + i, &index, sizeof index);
    store4(out.frac.data() + i, r - __builtin_convertvector(index, f32x4));
  }
};

inline void store_scalar(float lfo, float ahead, const ChorusDelay& d, ChorusReads& out,
                         std::size_t i) {
  const float len = static_cast<float>(d.length);
  const float x = ahead - delay_scalar(lfo, d);
  const float r = x >= len ? x - len : x;
  const auto index = static_cast<std::int32_t>(r);
  out.index[i] = index;
  out.frac[i] = r - static_cast<float>(index);
}

}  // namespace

void chorus_read_positions(const float* phase, const ChorusDelay& d, ChorusReads& left,
                           ChorusReads& right, std::size_t n) {
  using namespace simd;
  // Two loops: the sines' long chains overlap best among themselves. Whole groups: the
  // scratch arrays hold kChorusChunk frames, a multiple of four, and phases past n are
  // earlier ones (finite). The LFO values wait in the frac arrays.
  float* lfo_l = left.frac.data();
  float* lfo_r = right.frac.data();
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 p = load4(phase + i);
    store4(lfo_l + i, kernels::sin_2pi4(p));
    store4(lfo_r + i, kernels::sin_2pi4(p + splat(0.25f)));
  }
  const Reads4 k(d);
  i32x4 pos = splat_i(d.write_pos) + i32x4{0, 1, 2, 3};
  for (std::size_t i = 0; i < n; i += 4) {
    // Each lane wraps by itself: with N = 4800 and write_pos 4798 the first group becomes 4798,
    // 4799, 0, 1.
    pos = pos >= k.len_i ? pos - k.len_i : pos;
    const f32x4 ahead = __builtin_convertvector(pos + k.len_i, f32x4);
    // The LFO values are loaded before store overwrites the same frac slots with the fractions.
    k.store(load4(lfo_l + i), ahead, left, i);
    k.store(load4(lfo_r + i), ahead, right, i);
    pos += splat_i(4);
  }
}

void chorus_read_positions_scalar(const float* phase, const ChorusDelay& d, ChorusReads& left,
                                  ChorusReads& right, std::size_t n) {
  std::int32_t pos = d.write_pos;
  for (std::size_t i = 0; i < n; ++i) {
    if (pos >= d.length) pos -= d.length;
    const auto ahead = static_cast<float>(pos + d.length);
    store_scalar(kernels::sin_2pi_scalar(phase[i]), ahead, d, left, i);
    store_scalar(kernels::sin_2pi_scalar(phase[i] + 0.25f), ahead, d, right, i);
    ++pos;
  }
}

void chorus_wet_block(ChorusReads& reads, const float* in, float feedback, std::size_t n) {
  using namespace simd;
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 f = load_at(reads.frac.data(), i, n);
    // Linear interpolation: f = 0.25 between 0.4 and 0.8 gives 0.5.
    const f32x4 y = (splat(1.0f) - f) * load_at(reads.at_index.data(), i, n) +
                    f * load_at(reads.at_next.data(), i, n);
    store_at(reads.wet.data(), i, n, y);
    // The line gets the dry input plus the scaled wet value, so this has to run before
    // chorus_mix_block overwrites the input.
    store_at(reads.write.data(), i, n,
             kernels::settle_state4(load_at(in, i, n) + splat(feedback) * y));
  }
}

void chorus_wet_block_scalar(ChorusReads& reads, const float* in, float feedback,
                             std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    const float f = reads.frac[i];
    const float y = (1.0f - f) * reads.at_index[i] + f * reads.at_next[i];
    reads.wet[i] = y;
    reads.write[i] = kernels::settle_state_scalar(in[i] + feedback * y);
  }
}

ChorusMixResult chorus_mix_block(float* left, float* right, const float* wet_left,
                                 const float* wet_right, float dry, float mix, float peak,
                                 std::size_t n) {
  using namespace simd;
  // Starting from the caller's peak carries the maximum over from earlier chunks.
  f32x4 best = splat(peak);
  f32x4 check = splat(0.0f);  // x - x: 0 for finite x, NaN otherwise
  for (std::size_t i = 0; i < n; i += 4) {
    const f32x4 l = load_at(left, i, n) * splat(dry) + load_at(wet_left, i, n) * splat(mix);
    const f32x4 r = load_at(right, i, n) * splat(dry) + load_at(wet_right, i, n) * splat(mix);
    store_at(left, i, n, l);
    store_at(right, i, n, r);
    best = vmax(vmax(vabs(l), vabs(r)), best);
    // A NaN stays in the sum through later additions, so one test after the loop covers the whole
    // call. This needs NaN arithmetic to be kept: a finite-math compiler option could fold x - x
    // to 0.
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
    // Infinity fails too, since infinity minus infinity is NaN, and once false the flag stays
    // false.
    finite = finite && left[i] - left[i] == 0.0f && right[i] - right[i] == 0.0f;
  }
  return {p, finite};
}

}  // namespace brovane
