// The tape delay: two interpolated read heads with wow, and a feedback path through the
// tone low-pass, a 90 Hz high-pass and the saturator.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/devices/glorn/fx/glorn_fx.hpp"
#include "engine/devices/glorn/voice/glorn_voice.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x8.hpp"
#include "engine/dsp/simd/simd_path.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace tape_delay {

// A delay of 1 .. len - 3 behind a write position below len reads at len + write - delay,
// from write + 3 up to 2 len - 1: one subtraction of len wraps both samples.
[[gnu::always_inline]] inline float read_line(const float* buf, std::size_t len, std::size_t write, double delay) {
  const double p = static_cast<double>(len) + static_cast<double>(write) - delay;
  const double fl = std::floor(p);
  const std::size_t i = static_cast<std::size_t>(fl);
  const auto wrap = [len](std::size_t k) { return k >= len ? (k - len < len ? k - len : k % len) : k; };
  const float a = buf[wrap(i)];
  const float b = buf[wrap(i + 1)];
  return a + (b - a) * static_cast<float>(p - fl);
}

using f64x4 = double __attribute__((vector_size(32)));

// sin x for x in [0, 2 pi]: y = x - k pi with k the nearest integer to x / pi (k pi and the
// difference exact, pi's remainder taken off after), |y| <= pi / 2, then y + y^3 P(y^2)
// with P the odd Taylor series to y^23, its sign flipped for k = 1; for one double or four.
template <class T>
[[gnu::always_inline]] inline T sin_0_2pi(T x) {
  constexpr double kPiLow = 1.2246467991473532e-16;  // pi - M_PI
  constexpr double kRound = 6755399441055744.0;      // 1.5 x 2^52: adding it rounds to integer
  const T k = (x * (1.0 / M_PI) + kRound) - kRound;
  const T y = (x - k * M_PI) - k * kPiLow;
  const T y2 = y * y;
  T p = y2 * (-1.0 / 25852016738884976640000.0) + 1.0 / 51090942171709440000.0;
  p = p * y2 + -1.0 / 121645100408832000.0;
  p = p * y2 + 1.0 / 355687428096000.0;
  p = p * y2 + -1.0 / 1307674368000.0;
  p = p * y2 + 1.0 / 6227020800.0;
  p = p * y2 + -1.0 / 39916800.0;
  p = p * y2 + 1.0 / 362880.0;
  p = p * y2 + -1.0 / 5040.0;
  p = p * y2 + 1.0 / 120.0;
  p = p * y2 + -1.0 / 6.0;
  const T s = y + y * (y2 * p);
  return k == 1.0 ? -s : s;
}

inline float wow_one(double phase) { return static_cast<float>(sin_0_2pi(2.0 * M_PI * phase)); }

inline void allpass_one(float* line, float* x, std::size_t i) {
  const float old = line[i];
  const float v = x[i] + 0.62f * old;
  line[i] = v;
  x[i] = old - 0.62f * v;
}

[[gnu::always_inline]] inline void wow_run_body(const double* phase, std::size_t n, float* out) {
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    f64x4 p;
    std::memcpy(&p, phase + i, sizeof p);
    const simd::f32x4 s = __builtin_convertvector(sin_0_2pi(p * (2.0 * M_PI)), simd::f32x4);
    simd::store4(out + i, s);
  }
  for (; i < n; ++i) out[i] = wow_one(phase[i]);
}

[[gnu::always_inline]] inline void allpass_run_body(float* line, float* x, std::size_t n) {
  using namespace simd;
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    const f32x8 old = load8(line + i);
    const f32x8 v = load8(x + i) + 0.62f * old;
    store8(line + i, v);
    store8(x + i, old - 0.62f * v);
  }
  for (; i < n; ++i) allpass_one(line, x, i);
}

BROVANE_AVX2_DISPATCH(void, wow_run, (const double* phase, std::size_t n, float* out), (phase, n, out))
BROVANE_AVX2_DISPATCH(void, allpass_run, (float* line, float* x, std::size_t n), (line, x, n))

}  // namespace tape_delay

void tape_wow_run(const double* phase, std::size_t n, float* out) { tape_delay::wow_run(phase, n, out); }
void tape_wow_run_scalar(const double* phase, std::size_t n, float* out) {
  for (std::size_t i = 0; i < n; ++i) out[i] = tape_delay::wow_one(phase[i]);
}

void spring_allpass_run(float* line, float* x, std::size_t n) { tape_delay::allpass_run(line, x, n); }
void spring_allpass_run_scalar(float* line, float* x, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) tape_delay::allpass_one(line, x, i);
}

void build_tape_delay(TapeDelay& d, float rate) {
  d.buffer.assign(saturating_cast<std::size_t>(std::floor(2.2 * rate)) + 8, 0.0f);
  d.rate = rate;
  d.write = 0;
  d.delay_smooth = 0.0f;
  d.lp = d.hp = 0.0f;
}

namespace tape_delay {

// The loop in plain arithmetic, built for AVX2 too (where a floor is one instruction).
[[gnu::always_inline]] inline void delay_run_body(TapeDelay& d, const GlornFxBlock& b, const GlornFxFrame* f,
                                                  const float* m, std::size_t n, float* left, float* right) {
  const float rate = d.rate;
  float* buf = d.buffer.data();
  const std::size_t len = d.buffer.size();
  const float target = b.delay_seconds * rate;
  const float glide = 8.0f / rate;
  const double wow_step = 0.55 / rate;
  // The high-pass's step never passes 1: beyond it, at rates under about 570 Hz, the
  // one-pole would overshoot and grow without bound.
  const float hp_step = static_cast<float>(std::min(2.0 * M_PI * 90.0 / rate, 1.0));
  const float lp_step = 1.0f - b.tone_coef;
  const float top = static_cast<float>(len - 3);
  const auto wow_run = simd_path() == SimdPath::Scalar ? tape_wow_run_scalar : tape_wow_run;
  constexpr std::size_t kChunk = 32;
  double phase[kChunk];
  float wow[kChunk];
  // The loop's state in locals: the line's stores could alias the fields.
  double wow_phase = d.wow_phase;
  float delay_smooth = d.delay_smooth, lp = d.lp, hp = d.hp;
  std::size_t write = d.write;
  for (std::size_t at = 0; at < n; at += kChunk) {
    const std::size_t count = std::min(kChunk, n - at);
    for (std::size_t i = 0; i < count; ++i) {
      wow_phase += wow_step;
      if (wow_phase > 1.0) wow_phase -= 1.0;
      phase[i] = wow_phase;
    }
    wow_run(phase, count, wow);
    for (std::size_t i = 0; i < count; ++i) {
      if (delay_smooth <= 0.0f) delay_smooth = target;
      delay_smooth += glide * (target - delay_smooth);
      const float w = wow[i] * 0.0009f * rate;
      const float d1 = std::min(top, std::max(1.0f, delay_smooth + w));
      const float d2 = std::min(top, std::max(1.0f, 0.0007f * rate + 0.8f * w + 1.012f * delay_smooth));
      const float tap1 = tape_delay::read_line(buf, len, write, d1);
      const float tap2 = tape_delay::read_line(buf, len, write, d2);
      lp += (tap1 - lp) * lp_step;
      hp += hp_step * (lp - hp);
      const float fbv = pade_tanh((lp - hp) * f[at + i].delay_feedback * 1.1f);
      const float x = m[at + i];
      buf[write] = fbv + x;
      write = write + 1 == len ? 0 : write + 1;
      left[at + i] = tap1 * f[at + i].delay_mix + x;
      right[at + i] = tap2 * f[at + i].delay_mix + x;
    }
  }
  d.wow_phase = wow_phase;
  d.delay_smooth = delay_smooth;
  d.lp = lp;
  d.hp = hp;
  d.write = write;
}

BROVANE_AVX2_DISPATCH(void, delay_run,
                      (TapeDelay & d, const GlornFxBlock& b, const GlornFxFrame* f, const float* m, std::size_t n,
                       float* left, float* right),
                      (d, b, f, m, n, left, right))

}  // namespace tape_delay

void tape_delay_run(TapeDelay& d, const GlornFxBlock& b, const GlornFxFrame* f, const float* m, std::size_t n,
                    float* left, float* right) {
  tape_delay::delay_run(d, b, f, m, n, left, right);
}

void tape_delay_frame(TapeDelay& d, const GlornFxBlock& b, const GlornFxFrame& f, float m, float& left,
                      float& right) {
  tape_delay_run(d, b, &f, &m, 1, &left, &right);
}

}  // namespace brovane
