// The drum voices' envelopes, fades and pan glides, one voice at a time or four side by
// side.
#include "engine/devices/thrumel/sampler/voice_controls.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"

namespace brovane::thrumel {

VoiceRates voice_rates(const PadStrip& s, bool any_solo, double sr) {
  VoiceRates q;
  const float pad_gain = s.mute || (any_solo && !s.solo) ? 0.0f : s.gain;
  q.target_l = s.pan_left * pad_gain;
  q.target_r = s.pan_right * pad_gain;
  q.glide = 1.0f - static_cast<float>(std::exp(-1.0 / (0.004 * sr)));
  q.lp_target = static_cast<float>(std::tan(std::numbers::pi * std::min<double>(s.lowpass_hz, 0.45 * sr) / sr));
  q.hp_target = static_cast<float>(std::tan(std::numbers::pi * std::min<double>(s.highpass_hz, 0.45 * sr) / sr));
  q.lp_open = 0.999f * static_cast<float>(std::tan(std::numbers::pi * std::min(0.45 * sr, 19990.0) / sr));
  q.hp_open = static_cast<float>(std::tan(20.5 * std::numbers::pi / sr));
  q.damping = s.damping;
  q.attack_n = saturating_cast<std::uint32_t>(std::max(s.attack, s.start > 0.0 ? 0.001f : 0.0f) * sr);
  q.hold_n = saturating_cast<std::uint32_t>(s.hold * sr);
  q.decay_f = std::isinf(s.decay) ? 1.0 : std::exp(-6.9078 / (std::max(s.decay, 0.005f) * sr));
  q.release_f = std::exp(-6.9078 / (std::max(s.release, 0.005f) * sr));
  q.reverse = s.reverse;
  return q;
}

std::size_t control_frames(DrumVoice& v, const VoiceRates& q, const VoiceControls& c, std::size_t i, std::size_t n,
                           float& loudest) {
  std::size_t last = i;
  bool ended = false;
  // The voice's running values in locals: the stores below cannot alias them.
  double level = v.level, position = v.position;
  const double end = v.end, step = v.rate;
  std::uint32_t counter = v.counter;
  std::uint8_t stage = v.stage;
  float fade = v.fade, pan0 = v.pan_gains[0], pan1 = v.pan_gains[1];
  const float fade_step = v.fade_step, voice_gain = v.voice_gain, glide = q.glide;
  const float target_l = q.target_l, target_r = q.target_r;
  // Pan gains at their glide's fixed point stay there: the glide is skipped, not changed.
  const bool pan_settled = pan0 + (target_l - pan0) * glide == pan0 && pan1 + (target_r - pan1) * glide == pan1;
  for (; i < n; ++i) {
    if (position >= end) {
      ended = true;
      break;
    }
    switch (stage) {
      case 0:
        if (counter < q.attack_n) {
          level = static_cast<double>(counter) / q.attack_n;
          ++counter;
        } else {
          level = 1.0;
          counter = 0;
          stage = 1;
        }
        break;
      case 1:
        level = 1.0;
        if (counter >= q.hold_n && q.decay_f < 1.0) {
          stage = 2;
          counter = 0;
        } else {
          ++counter;
        }
        break;
      case 2: level *= q.decay_f; break;
      default: level *= q.release_f; break;
    }
    if (fade_step > 0.0f) {
      fade -= fade_step;
      if (fade <= 0.0f) {
        ended = true;
        break;
      }
    }
    if (!pan_settled) {
      pan0 += (target_l - pan0) * glide;
      pan1 += (target_r - pan1) * glide;
    }
    const float amplitude = fade * static_cast<float>(level) * voice_gain;
    loudest = std::max(loudest, amplitude);
    c.when[i] = q.reverse ? -position : position;
    c.amp[i] = amplitude;
    c.gl[i] = pan0;
    c.gr[i] = pan1;
    last = i + 1;
    position += step;
    if (stage >= 2 && level < 1e-4) {
      ended = true;
      break;
    }
  }
  v.level = level;
  v.position = position;
  v.counter = counter;
  v.stage = stage;
  v.fade = fade;
  v.pan_gains = {pan0, pan1};
  if (ended) v.active = false;
  return last;
}

bool steady_voice(const DrumVoice& v, const VoiceRates& q) {
  return v.delay == 0 && (v.stage >= 2 || (v.stage == 1 && !(q.decay_f < 1.0)));
}

namespace voice_controls_detail {

using simd::f32x4;
using simd::i32x4;
using f64x4 = double __attribute__((vector_size(32)));
using i64x4 = std::int64_t __attribute__((vector_size(32)));

// Four rows of four lanes as four columns: row r's lane k in column k's lane r.
template <typename V>
[[gnu::always_inline]] inline void transpose4(V& a, V& b, V& c, V& d) {
  const V t0 = __builtin_shufflevector(a, b, 0, 4, 2, 6), t1 = __builtin_shufflevector(a, b, 1, 5, 3, 7);
  const V t2 = __builtin_shufflevector(c, d, 0, 4, 2, 6), t3 = __builtin_shufflevector(c, d, 1, 5, 3, 7);
  a = __builtin_shufflevector(t0, t2, 0, 1, 4, 5);
  b = __builtin_shufflevector(t1, t3, 0, 1, 4, 5);
  c = __builtin_shufflevector(t0, t2, 2, 3, 6, 7);
  d = __builtin_shufflevector(t1, t3, 2, 3, 6, 7);
}

// The lanes' running values and what they run by.
struct ControlLanes {
  f64x4 pos{}, level{}, step{}, end{}, factor{};
  i64x4 sign{};
  f32x4 fade{}, fade_step{}, gain{}, pan0{}, pan1{}, tl{}, tr{}, glide{}, loud{};
};

// Frames four at a time from frame 0 while no lane meets an end; returns the frames done.
// Each lane performs control_frames' operations for a voice in a stage it keeps: the
// level times its stage's factor (1 in a hold, whose level is 1), the fade less its step
// (0 when not fading, which leaves it), the pan glide (kGlides; at its fixed point it
// changes nothing, so it is run either way or, all held, left out), the amplitude, then
// the position. The position only rises and the fade, the level and so the amplitude
// only fall, so the four frames' ends are found from their last and the largest
// amplitude is the first's; the frames are kept only when no lane met an end.
// kFull when all four lanes hold voices: their stores go straight from the registers.
// kPlain when no lane fades, is reversed or has a fade other than 1: then the fade's step
// (fd - 0 is fd), its product (1 x is x) and the sign (p ^ 0 is p) change no bit and are
// left out.
template <bool kGlides, bool kFull, bool kPlain = false>
[[gnu::always_inline]] inline std::size_t control_batches(ControlLanes& z, const VoiceControls* c, std::size_t count,
                                                          std::size_t n) {
  if constexpr (kFull) count = kControlLanes;
  // The destinations in locals: the stores through them cannot change them.
  std::array<double*, kControlLanes> when_at{};
  std::array<float*, kControlLanes> amp_at{};
  for (std::size_t k = 0; k < count; ++k) {
    when_at[k] = c[k].when;
    amp_at[k] = c[k].amp;
  }
  const f64x4 quiet = {1e-4, 1e-4, 1e-4, 1e-4};
  const i32x4 fading = z.fade_step > simd::splat(0.0f);
  std::size_t i = 0;
  for (; i + 4 <= n; i += 4) {
    f64x4 p = z.pos, lv = z.level, w0, w1, w2, w3;
    f32x4 fd = z.fade, g0 = z.pan0, g1 = z.pan1, a0, a1, a2, a3, l0, l1, l2, l3, r0, r1, r2, r3;
    f64x4 last_p;
    auto frame = [&](f64x4& when, f32x4& amp, f32x4& left, f32x4& right) __attribute__((always_inline)) {
      last_p = p;
      lv = lv * z.factor;
      if constexpr (!kPlain) fd = fd - z.fade_step;
      if constexpr (kGlides) {
        g0 = g0 + (z.tl - g0) * z.glide;
        g1 = g1 + (z.tr - g1) * z.glide;
        left = g0;
        right = g1;
      }
      if constexpr (kPlain) {
        amp = __builtin_convertvector(lv, f32x4) * z.gain;
        when = p;
      } else {
        amp = fd * __builtin_convertvector(lv, f32x4) * z.gain;
        when = (f64x4)((i64x4)p ^ z.sign);
      }
      p = p + z.step;
    };
    frame(w0, a0, l0, r0);
    frame(w1, a1, l1, r1);
    frame(w2, a2, l2, r2);
    frame(w3, a3, l3, r3);
    i64x4 stop = (last_p >= z.end) | (lv < quiet);
    if constexpr (!kPlain) stop |= __builtin_convertvector(fading & (fd <= simd::splat(0.0f)), i64x4);
    const i64x4 half = stop | __builtin_shufflevector(stop, stop, 2, 3, 0, 1);
    if ((half[0] | half[1]) != 0) break;
    z.pos = p;
    z.level = lv;
    z.fade = fd;
    z.pan0 = g0;
    z.pan1 = g1;
    z.loud = simd::vmax(z.loud, a0);
    transpose4(w0, w1, w2, w3);
    transpose4(a0, a1, a2, a3);
    const f64x4 when[4] = {w0, w1, w2, w3};
    const f32x4 amp[4] = {a0, a1, a2, a3};
    auto store = [&](std::size_t k) __attribute__((always_inline)) {
      std::memcpy(when_at[k] + i, &when[k], sizeof(f64x4));
      simd::store4(amp_at[k] + i, amp[k]);
    };
    if constexpr (kFull) {
      store(0), store(1), store(2), store(3);
    } else {
      for (std::size_t k = 0; k < count; ++k) store(k);
    }
    if constexpr (kGlides) {
      transpose4(l0, l1, l2, l3);
      transpose4(r0, r1, r2, r3);
      const f32x4 left[4] = {l0, l1, l2, l3}, right[4] = {r0, r1, r2, r3};
      for (std::size_t k = 0; k < count; ++k) {
        simd::store4(c[k].gl + i, left[k]);
        simd::store4(c[k].gr + i, right[k]);
      }
    }
  }
  return i;
}

[[gnu::always_inline]] inline std::size_t control_lanes_run_body(DrumVoice* const* voices, const VoiceRates* const* rates,
                                                                 const VoiceControls* c, std::size_t count,
                                                                 std::size_t n, float* loudest, bool& glides) {
  ControlLanes z;
  for (std::size_t k = 0; k < kControlLanes; ++k) {
    if (k >= count) {
      // An idle lane meets no end (and its pan gains of 0 hold).
      z.end[k] = INFINITY;
      z.level[k] = 1.0;
      z.factor[k] = 1.0;
      z.fade[k] = 1.0f;
      continue;
    }
    const DrumVoice& v = *voices[k];
    const VoiceRates& q = *rates[k];
    z.pos[k] = v.position;
    z.step[k] = v.rate;
    z.end[k] = v.end;
    z.level[k] = v.stage == 1 ? 1.0 : v.level;
    z.factor[k] = v.stage == 1 ? 1.0 : v.stage == 2 ? q.decay_f : q.release_f;
    z.sign[k] = q.reverse ? INT64_MIN : 0;
    z.fade[k] = v.fade;
    z.fade_step[k] = v.fade_step;
    z.gain[k] = v.voice_gain;
    z.pan0[k] = v.pan_gains[0];
    z.pan1[k] = v.pan_gains[1];
    z.tl[k] = q.target_l;
    z.tr[k] = q.target_r;
    z.glide[k] = q.glide;
  }
  // Pan gains at their glide's fixed point in every lane: the glide and its stores are
  // left out (the gains stay as they are, so control_frames' arrays are not needed).
  const i32x4 held = (z.pan0 + (z.tl - z.pan0) * z.glide == z.pan0) & (z.pan1 + (z.tr - z.pan1) * z.glide == z.pan1);
  glides = !(held[0] & held[1] & held[2] & held[3]);
  const bool full = count == kControlLanes;
  const i32x4 plain = (z.fade_step == simd::splat(0.0f)) & (z.fade == simd::splat(1.0f)) &
                      __builtin_convertvector(z.sign == i64x4{}, i32x4);
  const std::size_t i = !glides && full && (plain[0] & plain[1] & plain[2] & plain[3])
                            ? control_batches<false, true, true>(z, c, count, n)
                        : glides ? (full ? control_batches<true, true>(z, c, count, n)
                                       : control_batches<true, false>(z, c, count, n))
                               : (full ? control_batches<false, true>(z, c, count, n)
                                       : control_batches<false, false>(z, c, count, n));
  for (std::size_t k = 0; k < count; ++k) {
    DrumVoice& v = *voices[k];
    v.position = z.pos[k];
    v.level = z.level[k];
    v.fade = z.fade[k];
    v.pan_gains = {z.pan0[k], z.pan1[k]};
    if (v.stage == 1) v.counter += static_cast<std::uint32_t>(i);
    loudest[k] = std::max(loudest[k], z.loud[k]);
  }
  return i;
}

std::size_t control_lanes_run(DrumVoice* const* voices, const VoiceRates* const* rates, const VoiceControls* c,
                              std::size_t count, std::size_t n, float* loudest, bool& glides);
BROVANE_AVX2_DISPATCH(std::size_t, control_lanes_run,
                      (DrumVoice* const* voices, const VoiceRates* const* rates, const VoiceControls* c,
                       std::size_t count, std::size_t n, float* loudest, bool& glides),
                      (voices, rates, c, count, n, loudest, glides))

}  // namespace voice_controls_detail

std::size_t control_lanes(DrumVoice* const* voices, const VoiceRates* const* rates, const VoiceControls* c,
                          std::size_t count, std::size_t n, float* loudest, bool& held_pans) {
  bool glides = true;
  const std::size_t done =
      voice_controls_detail::control_lanes_run(voices, rates, c, std::min(count, kControlLanes), n, loudest, glides);
  if (!glides && done < n) {
    // control_frames goes on with arrays: the held gains before it.
    for (std::size_t k = 0; k < std::min(count, kControlLanes); ++k) {
      std::fill_n(c[k].gl, done, voices[k]->pan_gains[0]);
      std::fill_n(c[k].gr, done, voices[k]->pan_gains[1]);
    }
  }
  held_pans = !glides && done == n;
  return done;
}

}  // namespace brovane::thrumel
