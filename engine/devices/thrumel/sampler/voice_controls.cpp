// The drum voices' envelopes, fades and pan glides, one voice at a time or four side by
// side.
#include "engine/devices/thrumel/sampler/voice_controls.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"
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

// Four lanes' running values.
struct Running {
  f64x4 pos{}, level{};
  f32x4 fade{}, pan0{}, pan1{};
};

// Four lanes' running values and what they run by.
struct ControlLanes {
  Running now;
  f64x4 step{}, end{}, factor{};
  i64x4 sign{};
  f32x4 fade_step{}, gain{}, tl{}, tr{}, glide{}, loud{};
};

// What a batch's lanes leave out of control_frames' operations, each because it cannot
// change a bit. Plain: no lane fades, is reversed or has a fade other than 1, so the
// fade's step (fd - 0 is fd), its product (1 x is x) and the sign (p ^ 0 is p) go; Hold:
// plain, and every lane holds at level 1 by a factor of 1, so the level's product goes
// too and each amplitude is its gain (1 x gain); Steady: the pan glides, all at their
// fixed points, go. Glides runs everything.
enum class LaneMode { Hold, Plain, Steady, Glides };

// Where each lane's values go (an idle lane's into a spare slot).
struct LaneDest {
  std::array<double*, kControlLanes> when;
  std::array<float*, kControlLanes> amp, gl, gr;
};

// n values of x from p, eight at a time.
[[gnu::always_inline]] inline void fill_run(float* p, std::size_t n, float x) {
  const simd::f32x8 v = simd::splat8(x);
  std::size_t i = 0;
  for (; i + 8 <= n; i += 8) simd::store8(p + i, v);
  for (; i < n; ++i) p[i] = x;
}

// Frames four at a time from `i` in G groups of four lanes, while no lane meets an end;
// returns the frames done, with `stopped` the lanes that met one in the four after.
// Each lane performs control_frames' operations for a voice in a stage it keeps: the
// level times its stage's factor (1 in a hold, whose level is 1), the fade less its step
// (0 when not fading, which leaves it), the pan glide, the amplitude, then the position.
// The position only rises and the fade, the level and so the amplitude only fall, so the
// four frames' ends are found from their last and the largest amplitude is the first's;
// the frames are kept only when no lane met an end. The groups' recursions are
// independent, so they run side by side.
template <std::size_t G, LaneMode kMode>
[[gnu::always_inline]] inline std::size_t control_batches(ControlLanes* z, const LaneDest& d, std::size_t i,
                                                          std::size_t n, std::uint32_t& stopped) {
  static_assert(G >= 1 && G <= 4);
  constexpr bool kHold = kMode == LaneMode::Hold;
  constexpr bool kPlain = kHold || kMode == LaneMode::Plain;
  constexpr bool kGlides = kMode == LaneMode::Glides;
  const f64x4 quiet = {1e-4, 1e-4, 1e-4, 1e-4};
  // Four frames' values of a group, as the frames leave them (lanes are voices).
  struct Frames {
    f64x4 w[4];
    f32x4 a[4], l[4], r[4];
  };
  // A group's next four frames from x, x moved past them; the lanes meeting an end.
  auto four = [&](const ControlLanes& y, Running& x, Frames& o) __attribute__((always_inline)) {
    f64x4 last_p = x.pos;
#pragma GCC unroll 4
    for (std::size_t f = 0; f < 4; ++f) {
      last_p = x.pos;
      if constexpr (!kHold) x.level = x.level * y.factor;
      if constexpr (!kPlain) x.fade = x.fade - y.fade_step;
      if constexpr (kGlides) {
        x.pan0 = x.pan0 + (y.tl - x.pan0) * y.glide;
        x.pan1 = x.pan1 + (y.tr - x.pan1) * y.glide;
        o.l[f] = x.pan0;
        o.r[f] = x.pan1;
      }
      if constexpr (kPlain) {
        if constexpr (!kHold) o.a[f] = __builtin_convertvector(x.level, f32x4) * y.gain;
        o.w[f] = x.pos;
      } else {
        o.a[f] = x.fade * __builtin_convertvector(x.level, f32x4) * y.gain;
        o.w[f] = (f64x4)((i64x4)x.pos ^ y.sign);
      }
      x.pos = x.pos + y.step;
    }
    i64x4 stop = (i64x4)(last_p >= y.end);
    if constexpr (!kHold) stop |= (i64x4)(x.level < quiet);
    if constexpr (!kPlain) {
      const i32x4 fading = y.fade_step > simd::splat(0.0f);
      stop |= __builtin_convertvector(fading & (x.fade <= simd::splat(0.0f)), i64x4);
    }
    return stop;
  };
  // A group's frames into lanes k0 .. k0 + 3's slots from frame i.
  auto store = [&](Frames& o, std::size_t k0) __attribute__((always_inline)) {
    transpose4(o.w[0], o.w[1], o.w[2], o.w[3]);
#pragma GCC unroll 4
    for (std::size_t k = 0; k < 4; ++k) std::memcpy(d.when[k0 + k] + i, &o.w[k], sizeof(f64x4));
    if constexpr (!kHold) {
      transpose4(o.a[0], o.a[1], o.a[2], o.a[3]);
#pragma GCC unroll 4
      for (std::size_t k = 0; k < 4; ++k) simd::store4(d.amp[k0 + k] + i, o.a[k]);
    }
    if constexpr (kGlides) {
      transpose4(o.l[0], o.l[1], o.l[2], o.l[3]);
      transpose4(o.r[0], o.r[1], o.r[2], o.r[3]);
#pragma GCC unroll 4
      for (std::size_t k = 0; k < 4; ++k) {
        simd::store4(d.gl[k0 + k] + i, o.l[k]);
        simd::store4(d.gr[k0 + k] + i, o.r[k]);
      }
    }
  };
  // The groups' running values as named locals (not arrays), which stay in registers: x
  // runs ahead by four frames, `now` keeps the frames kept, copied only in the values that
  // move.
  auto keep = [](Running& to, const Running& from) __attribute__((always_inline)) {
    to.pos = from.pos;
    if constexpr (!kHold) to.level = from.level;
    if constexpr (!kPlain) to.fade = from.fade;
    if constexpr (kGlides) {
      to.pan0 = from.pan0;
      to.pan1 = from.pan1;
    }
  };
  struct Group {
    Running now, x;
    f32x4 loud;
  };
  auto begin = [&](const ControlLanes& y) __attribute__((always_inline)) { return Group{y.now, y.now, y.loud}; };
  // A group's four frames into lanes k0 .. k0 + 3's slots at once, before the ends are
  // known: frames past a lane's end are written again or never read, so the registers are
  // free for the next group.
  auto group = [&](const ControlLanes& y, Group& q, std::size_t k0, f32x4& first) __attribute__((always_inline)) {
    Frames o;
    const i64x4 stop = four(y, q.x, o);
    first = o.a[0];
    store(o, k0);
    return stop;
  };
  // A group's four frames kept.
  auto commit = [&](Group& q, f32x4 first) __attribute__((always_inline)) {
    keep(q.now, q.x);
    if constexpr (!kHold) q.loud = simd::vmax(q.loud, first);
  };
  Group q0 = begin(z[0]), q1 = begin(z[1]), q2 = begin(z[2]), q3 = begin(z[3]);
  const std::size_t start = i;
  for (; i + 4 <= n; i += 4) {
    f32x4 a0, a1, a2, a3;
    const i64x4 s0 = group(z[0], q0, 0, a0);
    const i64x4 s1 = G > 1 ? group(z[1], q1, 4, a1) : i64x4{};
    const i64x4 s2 = G > 2 ? group(z[2], q2, 8, a2) : i64x4{};
    const i64x4 s3 = G > 3 ? group(z[3], q3, 12, a3) : i64x4{};
    const i64x4 any = (s0 | s1) | (s2 | s3), half = any | __builtin_shufflevector(any, any, 2, 3, 0, 1);
    if ((half[0] | half[1]) != 0) {
#pragma GCC unroll 4
      for (std::size_t k = 0; k < 4; ++k) {
        stopped |= (s0[k] != 0 ? 1u << k : 0u) | (s1[k] != 0 ? 16u << k : 0u) | (s2[k] != 0 ? 256u << k : 0u) |
                   (s3[k] != 0 ? 4096u << k : 0u);
      }
      break;
    }
    commit(q0, a0);
    if constexpr (G > 1) commit(q1, a1);
    if constexpr (G > 2) commit(q2, a2);
    if constexpr (G > 3) commit(q3, a3);
  }
  const Group* done[4] = {&q0, &q1, &q2, &q3};
#pragma GCC unroll 4
  for (std::size_t g = 0; g < G; ++g) {
    z[g].now = done[g]->now;
    z[g].loud = done[g]->loud;
  }
  // Held at its gain, each amplitude is the gain.
#pragma GCC unroll 4
  for (std::size_t g = 0; kHold && g < G; ++g) {
    if (i > start) z[g].loud = simd::vmax(z[g].loud, z[g].gain);
#pragma GCC unroll 4
    for (std::size_t k = 0; k < 4; ++k) fill_run(d.amp[4 * g + k] + start, i - start, z[g].gain[k]);
  }
  return i;
}

template <std::size_t G>
[[gnu::always_inline]] inline std::size_t control_groups(ControlLanes* z, const LaneDest& d, LaneMode mode,
                                                         std::size_t i, std::size_t n, std::uint32_t& stopped) {
  switch (mode) {
    case LaneMode::Hold: return control_batches<G, LaneMode::Hold>(z, d, i, n, stopped);
    case LaneMode::Plain: return control_batches<G, LaneMode::Plain>(z, d, i, n, stopped);
    case LaneMode::Steady: return control_batches<G, LaneMode::Steady>(z, d, i, n, stopped);
    default: return control_batches<G, LaneMode::Glides>(z, d, i, n, stopped);
  }
}

// The voices lane[0..live) from frame i, their state moved past the frames done; gliding
// when `glides` or when any pan gain is off its glide's fixed point (then `glides` is set).
[[gnu::always_inline]] inline std::size_t control_lanes_run_body(DrumVoice* const* voices,
                                                                 const VoiceRates* const* rates,
                                                                 const VoiceControls* c, const std::uint8_t* lane,
                                                                 std::size_t live, const VoiceControls& spare,
                                                                 std::size_t i, std::size_t n, float* loudest,
                                                                 bool& glides, std::uint32_t& stopped) {
  const std::size_t groups = (live + 3) / 4;
  ControlLanes z[kControlLanes / 4];
  LaneDest d;
  for (std::size_t s = 0; s < 4 * groups; ++s) {
    ControlLanes& y = z[s / 4];
    const std::size_t k = s % 4;
    const VoiceControls& to = s < live ? c[lane[s]] : spare;
    d.when[s] = to.when;
    d.amp[s] = to.amp;
    d.gl[s] = to.gl;
    d.gr[s] = to.gr;
    if (s >= live) {
      // An idle lane meets no end (and its pan gains of 0 hold).
      y.end[k] = INFINITY;
      y.now.level[k] = 1.0;
      y.factor[k] = 1.0;
      y.now.fade[k] = 1.0f;
      continue;
    }
    const DrumVoice& v = *voices[lane[s]];
    const VoiceRates& q = *rates[lane[s]];
    y.now.pos[k] = v.position;
    y.step[k] = v.rate;
    y.end[k] = v.end;
    y.now.level[k] = v.stage == 1 ? 1.0 : v.level;
    y.factor[k] = v.stage == 1 ? 1.0 : v.stage == 2 ? q.decay_f : q.release_f;
    y.sign[k] = q.reverse ? INT64_MIN : 0;
    y.now.fade[k] = v.fade;
    y.fade_step[k] = v.fade_step;
    y.gain[k] = v.voice_gain;
    y.now.pan0[k] = v.pan_gains[0];
    y.now.pan1[k] = v.pan_gains[1];
    y.tl[k] = q.target_l;
    y.tr[k] = q.target_r;
    y.glide[k] = q.glide;
  }
  // Pan gains at their glide's fixed point in every lane: the glide and its stores are
  // left out (the gains stay as they are).
  bool held = true, plain = true, hold = true;
  for (std::size_t g = 0; g < groups; ++g) {
    const ControlLanes& y = z[g];
    const i32x4 h = (y.now.pan0 + (y.tl - y.now.pan0) * y.glide == y.now.pan0) &
                    (y.now.pan1 + (y.tr - y.now.pan1) * y.glide == y.now.pan1);
    const i32x4 p = (y.fade_step == simd::splat(0.0f)) & (y.now.fade == simd::splat(1.0f)) &
                    __builtin_convertvector(y.sign == i64x4{}, i32x4);
    const i32x4 one = __builtin_convertvector((y.factor == 1.0) & (y.now.level == 1.0), i32x4);
    held = held && simd::all_lanes(h);
    plain = plain && simd::all_lanes(p);
    hold = hold && simd::all_lanes(one);
  }
  glides = glides || !held;
  const LaneMode mode = glides ? LaneMode::Glides : !plain ? LaneMode::Steady : hold ? LaneMode::Hold : LaneMode::Plain;
  const std::size_t start = i;
  switch (groups) {
    case 1: i = control_groups<1>(z, d, mode, i, n, stopped); break;
    case 2: i = control_groups<2>(z, d, mode, i, n, stopped); break;
    case 3: i = control_groups<3>(z, d, mode, i, n, stopped); break;
    default: i = control_groups<4>(z, d, mode, i, n, stopped); break;
  }
  for (std::size_t s = 0; s < live; ++s) {
    const ControlLanes& y = z[s / 4];
    const std::size_t k = s % 4;
    DrumVoice& v = *voices[lane[s]];
    v.position = y.now.pos[k];
    v.level = y.now.level[k];
    v.fade = y.now.fade[k];
    v.pan_gains = {y.now.pan0[k], y.now.pan1[k]};
    if (v.stage == 1) v.counter += static_cast<std::uint32_t>(i - start);
    loudest[lane[s]] = std::max(loudest[lane[s]], y.loud[k]);
  }
  return i;
}

std::size_t control_lanes_run(DrumVoice* const* voices, const VoiceRates* const* rates, const VoiceControls* c,
                              const std::uint8_t* lane, std::size_t live, const VoiceControls& spare, std::size_t i,
                              std::size_t n, float* loudest, bool& glides, std::uint32_t& stopped);
BROVANE_AVX2_DISPATCH(std::size_t, control_lanes_run,
                      (DrumVoice* const* voices, const VoiceRates* const* rates, const VoiceControls* c,
                       const std::uint8_t* lane, std::size_t live, const VoiceControls& spare, std::size_t i,
                       std::size_t n, float* loudest, bool& glides, std::uint32_t& stopped),
                      (voices, rates, c, lane, live, spare, i, n, loudest, glides, stopped))

}  // namespace voice_controls_detail

void control_lanes(DrumVoice* const* voices, const VoiceRates* const* rates, const VoiceControls* c,
                   std::size_t count, std::size_t n, const VoiceControls& spare, float* loudest, std::size_t* last,
                   bool* held_pans) {
  count = std::min(count, kControlLanes);
  // The voices still in lanes. Lanes only leave, so once a batch glides the ones after it
  // are run gliding too (each gain at its fixed point stays there), and every voice's gains
  // are written from frame 0; until then none are.
  std::array<std::uint8_t, kControlLanes> lane{};
  for (std::size_t k = 0; k < count; ++k) lane[k] = static_cast<std::uint8_t>(k);
  bool glides = false;
  std::size_t live = count, i = 0;
  while (live > 0) {
    std::uint32_t stopped = 0;
    i = voice_controls_detail::control_lanes_run(voices, rates, c, lane.data(), live, spare, i, n, loudest, glides,
                                                 stopped);
    std::size_t kept = 0;
    for (std::size_t s = 0; s < live; ++s) {
      const std::size_t k = lane[s];
      if (i == n) {
        held_pans[k] = !glides;
        last[k] = n;
      } else if (stopped == 0 || (stopped >> s & 1u) != 0) {
        // The lane meets an end, or fewer than four frames are left: control_frames goes
        // on, with the gains held so far before it.
        if (!glides) {
          std::fill_n(c[k].gl, i, voices[k]->pan_gains[0]);
          std::fill_n(c[k].gr, i, voices[k]->pan_gains[1]);
        }
        held_pans[k] = false;
        last[k] = control_frames(*voices[k], *rates[k], c[k], i, n, loudest[k]);
      } else {
        lane[kept++] = static_cast<std::uint8_t>(k);
      }
    }
    live = kept;
  }
}

}  // namespace brovane::thrumel
