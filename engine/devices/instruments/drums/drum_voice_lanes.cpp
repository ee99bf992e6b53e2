#include <xmmintrin.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/devices/instruments/drums/drum_sources.hpp"
#include "engine/devices/instruments/drums/drum_voices.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"
#include "engine/dsp/simd/lane_shuffles.hpp"

// Up to four drum voices side by side in the lanes of one vector: the scalar voice's
// operations, lane by lane, run by run.
namespace brovane {
namespace {

using namespace drum_sources;
using simd::f32x8;
using simd::i32x8;
using simd::splat;

inline u32x4 splat_u(std::uint32_t x) { return u32x4{x, x, x, x}; }

// Two four-lane vectors as one eight-lane vector (the first in lanes 0..3), and back:
// from and to memory, in registers, and one vector twice. Lane shuffles, not the reverb
// kernels' byte copies: each suits its build (the copies slow these AVX2 drums from 21 to
// 42 ns a frame, the shuffles the baseline reverb from 78 to 117).
[[gnu::always_inline]] inline f32x8 load_pair(const f32x4* p) { return simd::load8(reinterpret_cast<const float*>(p)); }
inline void store_pair(f32x4* p, const f32x8& v) { std::memcpy(static_cast<void*>(p), &v, sizeof v); }
[[gnu::always_inline]] inline f32x8 join(f32x4 a, f32x4 b) { return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7); }
[[gnu::always_inline]] inline i32x8 join(i32x4 a, i32x4 b) { return __builtin_shufflevector(a, b, 0, 1, 2, 3, 4, 5, 6, 7); }
inline f32x4 low_half(const f32x8& v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
inline f32x4 high_half(const f32x8& v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }
inline i32x4 low_half(const i32x8& v) { return __builtin_shufflevector(v, v, 0, 1, 2, 3); }
inline i32x4 high_half(const i32x8& v) { return __builtin_shufflevector(v, v, 4, 5, 6, 7); }
[[gnu::always_inline]] inline f32x8 twice(f32x4 v) { return join(v, v); }
[[gnu::always_inline]] inline i32x8 twice(i32x4 v) { return join(v, v); }

// Frame j of a run of frame vectors (V four-wide), or frames j and j + 1 (eight-wide); and
// a vector of lanes for every frame of a V.
template <class V>
[[gnu::always_inline]] inline V frames_of(const f32x4* run, std::size_t j) {
  if constexpr (sizeof(V) == sizeof(f32x8)) {
    return load_pair(run + j);
  } else {
    return run[j];
  }
}
template <class V, class T>
[[gnu::always_inline]] inline auto lanes_of(T v) {
  if constexpr (sizeof(V) == sizeof(f32x8)) {
    return twice(v);
  } else {
    return v;
  }
}

// Lane k of a mask as a bool.
inline bool lane_on(i32x4 m, std::size_t k) { return m[k] != 0; }

// Up to four voices in lanes: their plans' constants and their states. Lanes past the
// count are silent (not active, nothing to declick) and add 0.
struct Lanes {
  std::size_t count = 0;
  // Constants.
  f32x4 tone_f, noise_f, metal_f, pitch_f, fe, fd, drum_gain, gain_l, gain_r;
  f32x4 noise_a1, noise_a2, noise_a3, noise_k, metal_a1, metal_a2, metal_a3;
  f32x4 tone_level, noise_level, metal_level, click_level;
  f32x4 metal_inc[6];
  i32x4 has_tone, has_noise, has_metal, has_click, bursts, lowpass, bandpass;
  // Lanes whose voice has stopped sounding: their state went back to the voice then,
  // and only their declick still runs.
  bool frozen[4];
  // State.
  u32x4 counter, noise, declick_left;
  i32x4 active;
  f32x4 velocity_gain, tone_phase, noise_ic1, noise_ic2, metal_ic1, metal_ic2;
  f32x4 tone_env, noise_env, metal_env, pitch_env, last, declick, fade;
  f32x4 metal_phase[6];
};

void load_lanes(Lanes& l, DrumVoice* const* voices, const DrumVoicePlan* const* plans, std::size_t count) {
  std::memset(static_cast<void*>(&l), 0, sizeof l);
  l.count = count;
  for (std::size_t k = 0; k < count; ++k) {
    const DrumVoicePlan& p = *plans[k];
    const DrumSound& s = p.sound;
    const DrumVoice& v = *voices[k];
    l.tone_f[k] = p.tone_f;
    l.noise_f[k] = p.noise_f;
    l.metal_f[k] = p.metal_f;
    l.pitch_f[k] = p.pitch_f;
    l.fe[k] = p.fe;
    l.fd[k] = p.fd;
    l.drum_gain[k] = p.drum_gain;
    l.gain_l[k] = p.gain_l;
    l.gain_r[k] = p.gain_r;
    l.noise_a1[k] = p.noise_a1;
    l.noise_a2[k] = p.noise_a2;
    l.noise_a3[k] = p.noise_a3;
    l.noise_k[k] = p.noise_k;
    l.metal_a1[k] = p.metal_a1;
    l.metal_a2[k] = p.metal_a2;
    l.metal_a3[k] = p.metal_a3;
    l.tone_level[k] = s.tone_level;
    l.noise_level[k] = s.noise_level;
    l.metal_level[k] = s.metal_level;
    l.click_level[k] = s.click_level;
    for (int m = 0; m < 6; ++m) {
      l.metal_inc[m][k] = p.metal_inc[m];
      l.metal_phase[m][k] = v.metal_phase[m];
    }
    l.has_tone[k] = s.tone_level > 0.0f ? -1 : 0;
    l.has_noise[k] = s.noise_level > 0.0f ? -1 : 0;
    l.has_metal[k] = s.metal_level > 0.0f ? -1 : 0;
    l.has_click[k] = s.click_level > 0.0f ? -1 : 0;
    l.bursts[k] = p.bursts ? -1 : 0;
    l.lowpass[k] = s.noise_mode == 0 ? -1 : 0;
    l.bandpass[k] = s.noise_mode == 1 ? -1 : 0;
    l.counter[k] = v.counter;
    l.noise[k] = v.noise;
    l.declick_left[k] = v.declick_left;
    l.active[k] = v.active ? -1 : 0;
    l.velocity_gain[k] = v.velocity_gain;
    l.tone_phase[k] = v.tone_phase;
    l.noise_ic1[k] = v.noise_ic1;
    l.noise_ic2[k] = v.noise_ic2;
    l.metal_ic1[k] = v.metal_ic1;
    l.metal_ic2[k] = v.metal_ic2;
    l.tone_env[k] = v.tone_env;
    l.noise_env[k] = v.noise_env;
    l.metal_env[k] = v.metal_env;
    l.pitch_env[k] = v.pitch_env;
    l.last[k] = v.last;
    l.declick[k] = v.declick;
    l.fade[k] = v.fade;
    l.frozen[k] = !v.active;
  }
}

// Lane k's state back into its voice. Sources the voice does not have ran in the lane
// only as filler: their state stays the voice's own.
void store_lane(const Lanes& l, std::size_t k, DrumVoice& v) {
  if (l.has_tone[k] != 0) {
    v.tone_phase = l.tone_phase[k];
    v.tone_env = l.tone_env[k];
    v.pitch_env = l.pitch_env[k];
  }
  if (l.has_noise[k] != 0) {
    v.noise = l.noise[k];
    v.noise_ic1 = l.noise_ic1[k];
    v.noise_ic2 = l.noise_ic2[k];
    v.noise_env = l.noise_env[k];
  }
  if (l.has_metal[k] != 0) {
    for (int m = 0; m < 6; ++m) v.metal_phase[m] = l.metal_phase[m][k];
    v.metal_ic1 = l.metal_ic1[k];
    v.metal_ic2 = l.metal_ic2[k];
    v.metal_env = l.metal_env[k];
  }
  v.counter = l.counter[k];
  v.active = l.active[k] != 0;
  v.last = l.last[k];
  v.fade = l.fade[k];
}

void store_lanes(const Lanes& l, DrumVoice* const* voices) {
  for (std::size_t k = 0; k < l.count; ++k) {
    if (!l.frozen[k]) store_lane(l, k, *voices[k]);
    voices[k]->declick_left = l.declick_left[k];
  }
}

// Frames per pass of the lanes: the tone and the envelopes are worked out a run ahead, an
// ordinary run goes source by source, and the sums wait in a run of this many frames.
constexpr std::size_t kLaneRun = 64;

// The tone of the frames of a run, every lane: its phase and envelopes after each frame
// and what it adds at that frame (in the lanes with a tone; the others are never read).
struct ToneRun {
  f32x4 phase[kLaneRun], env[kLaneRun], pitch[kLaneRun], term[kLaneRun];
};

// One frame of every lane; returns each lane's sum (0 where nothing sounds). The
// sources' state moves on in every lane (in lanes not sounding it is never read again),
// only what a lane's voice adds is chosen by lane.
[[gnu::always_inline]] inline f32x4 lanes_frame(Lanes& l, DrumVoice* const* voices,
                                                const DrumRunShape& shape, const ToneRun& tone,
                                                std::size_t j_run) {
  const i32x4 on = l.active;
  const u32x4 j = l.counter;
  const f32x4 zero = splat(0.0f);
  const f32x4 one = splat(1.0f);
  f32x4 x = zero;

  if (!simd::no_lanes(l.has_tone)) {
    x = l.has_tone ? x + tone.term[j_run] : x;
    l.tone_phase = tone.phase[j_run];
    l.tone_env = tone.env[j_run];
    l.pitch_env = tone.pitch[j_run];
  }

  if (!simd::no_lanes(l.has_noise)) {
    const u32x4 word = xorshift(l.noise);
    l.noise = word;
    const f32x4 white = white_of(word);
    f32x4 bp, lp;
    svf_run(white, l.noise_a1, l.noise_a2, l.noise_a3, l.noise_ic1, l.noise_ic2, bp, lp);
    const f32x4 high = white - l.noise_k * bp - lp;
    const f32x4 shaped = l.lowpass ? lp : (l.bandpass ? 1.6f * bp : high);
    const i32x4 in_burst = (i32x4)(j < 3u * shape.burst) & l.bursts;
    f32x4 amp = l.noise_env;
    if (simd::no_lanes(in_burst)) {
      l.noise_env *= l.noise_f;
    } else {
      for (std::size_t k = 0; k < l.count; ++k) {
        if (lane_on(in_burst, k)) amp[k] = burst_amp(j[k], shape.burst);
      }
      l.noise_env = in_burst ? l.noise_env : l.noise_env * l.noise_f;
    }
    x = l.has_noise ? x + shaped * amp * l.noise_level : x;
  }

  if (!simd::no_lanes(l.has_metal)) {
    // Each square is +1 below half a cycle and -1 above: the sum is twice the count
    // below less 6, a whole number the float sum gives exactly.
    i32x4 below = simd::splat_i(0);
    for (int m = 0; m < 6; ++m) {
      f32x4 p = l.metal_phase[m] + l.metal_inc[m];
      p -= (f32x4)((i32x4)one & (p >= one));
      l.metal_phase[m] = p;
      below -= p < 0.5f;
    }
    const f32x4 m6 = __builtin_convertvector(below * 2 - 6, f32x4) / 6.0f;
    f32x4 bp, lp;
    svf_run(m6, l.metal_a1, l.metal_a2, l.metal_a3, l.metal_ic1, l.metal_ic2, bp, lp);
    x = l.has_metal ? x + (m6 - 1.2f * bp - lp) * l.metal_env * l.metal_level * 1.6f : x;
    l.metal_env *= l.metal_f;
  }

  const i32x4 click_on = on & l.has_click & (i32x4)(j < shape.click_len);
  if (!simd::no_lanes(click_on)) {
    for (std::size_t k = 0; k < l.count; ++k) {
      if (lane_on(click_on, k)) x[k] += click_value(j[k], shape.click_len, l.click_level[k]);
    }
  }

  x *= l.velocity_gain * l.drum_gain * l.fade;
  l.fade = l.fade < one ? l.fade * 0.995f : l.fade;
  l.counter += 1u;
  l.last = x;
  const f32x4 peak = largest(l.tone_env * l.tone_level, l.noise_env * l.noise_level,
                             l.metal_env * l.metal_level);
  const i32x4 ends = on & (((peak < 0.0001f) & (i32x4)(l.counter > shape.click_len + 3u * shape.burst)) |
                           (l.fade < 0.0001f));
  l.active = on & ~ends;
  if (!simd::no_lanes(ends)) {
    for (std::size_t k = 0; k < l.count; ++k) {
      if (!lane_on(ends, k)) continue;
      l.last[k] = 0.0f;
      store_lane(l, k, *voices[k]);
      l.frozen[k] = true;
    }
  }
  f32x4 sum = on ? x : zero;

  const i32x4 declicking = (i32x4)(l.declick_left > 0u);
  if (!simd::no_lanes(declicking)) {
    const f32x4 left = __builtin_convertvector((i32x4)l.declick_left, f32x4);
    sum = declicking ? sum + left * l.declick / kDeclickSamples : sum;
    l.declick_left = declicking ? l.declick_left - 1u : l.declick_left;
  }
  return sum;
}

// The envelopes of a run (recursions that depend on nothing else), frame by frame before
// it: what each frame sounds at, and where they end.
struct EnvelopeRun {
  f32x4 noise_amp[kLaneRun], metal[kLaneRun], fade[kLaneRun];
  f32x4 noise_end, metal_end, fade_end;
};

// The recursions that depend on nothing else, frame by frame over m frames, side by side:
// the tone's phase and envelopes, the noise and metal envelopes and the fade; then the
// tone's sines over the run.
[[gnu::always_inline]] inline void run_ahead(const Lanes& l, const DrumRunShape& shape,
                                             bool has_tone, ToneRun& t, EnvelopeRun& e,
                                             std::size_t m) {
  const f32x4 one = splat(1.0f);
  const std::uint32_t burst_end = 3u * shape.burst;
  const bool has_noise = !simd::no_lanes(l.has_noise);
  const bool has_metal = !simd::no_lanes(l.has_metal);
  const bool bursting = has_noise && !simd::no_lanes((i32x4)(l.counter < burst_end) & l.bursts);
  f32x4 phase = l.tone_phase, tone_env = l.tone_env, pitch = l.pitch_env;
  f32x4 noise_env = l.noise_env, metal_env = l.metal_env, fade = l.fade;
  for (std::size_t j = 0; j < m; ++j) {
    if (has_tone) {
      phase = phase + (l.fd * pitch + l.fe) / shape.sample_rate;
      phase = phase >= one ? phase - one : phase;
      t.phase[j] = phase;
      t.term[j] = tone_env;  // the envelope the frame sounds at
      tone_env *= l.tone_f;
      pitch *= l.pitch_f;
      t.env[j] = tone_env;
      t.pitch[j] = pitch;
    }
    if (has_noise && !bursting) {
      e.noise_amp[j] = noise_env;
      noise_env *= l.noise_f;
    }
    if (has_metal) {
      e.metal[j] = metal_env;
      metal_env *= l.metal_f;
    }
    e.fade[j] = fade;
    fade = fade < one ? fade * 0.995f : fade;
  }
  if (bursting) {
    u32x4 c = l.counter;
    for (std::size_t j = 0; j < m; ++j, c += 1u) {
      const i32x4 in_burst = (i32x4)(c < burst_end) & l.bursts;
      f32x4 amp = noise_env;
      for (std::size_t k = 0; k < l.count; ++k) {
        if (lane_on(in_burst, k)) amp[k] = burst_amp(c[k], shape.burst);
      }
      noise_env = in_burst ? noise_env : noise_env * l.noise_f;
      e.noise_amp[j] = amp;
    }
  }
  e.noise_end = noise_env;
  e.metal_end = metal_env;
  e.fade_end = fade;
  if (!has_tone) return;
  std::size_t j = 0;
  if (simd::no_lanes(l.has_tone & i32x4{0, 0, -1, -1})) {
    // Only lanes 0 and 1 have a tone: two frames' sines in one vector, frame j's in lanes
    // 0 and 1 of term[j], frame j + 1's in those of term[j + 1] (the other lanes unused).
    const f32x4 level = simd::low_halves(l.tone_level, l.tone_level);
    for (; j + 2 <= m; j += 2) {
      const f32x4 phase = simd::low_halves(t.phase[j], t.phase[j + 1]);
      const f32x4 two = kernels::sin_2pi4(phase) * simd::low_halves(t.term[j], t.term[j + 1]) * level;
      t.term[j] = two;
      t.term[j + 1] = lanes::swizzle<2, 3, 0, 1>(two);
    }
  }
  for (; j < m; ++j) t.term[j] = kernels::sin_2pi4(t.phase[j]) * t.term[j] * l.tone_level;
}

// Whether a run of m frames worked out ahead is an ordinary one: some voice sounds and
// none stops within it (no counter wraps either). Every level that decides a voice's end
// only falls and its counter only rises, so none stops within the run when none has
// stopped after its last frame.
[[gnu::always_inline]] inline bool ordinary(const Lanes& l, const DrumRunShape& shape,
                                            bool has_tone, const ToneRun& tone,
                                            const EnvelopeRun& e, std::size_t m) {
  const u32x4 last_start = splat_u(std::uint32_t{0xffffffffu} - static_cast<std::uint32_t>(m));
  if (simd::no_lanes(l.active) || !simd::no_lanes((i32x4)(l.counter > last_start))) return false;
  const f32x4 tone_env = has_tone ? tone.env[m - 1] : l.tone_env;
  const u32x4 counter = l.counter + static_cast<std::uint32_t>(m);
  const f32x4 peak =
      largest(tone_env * l.tone_level, e.noise_end * l.noise_level, e.metal_end * l.metal_level);
  const u32x4 settled = splat_u(shape.click_len + 3u * shape.burst);
  const i32x4 ends =
      l.active & (((peak < 0.0001f) & (i32x4)(counter > settled)) | (e.fade_end < 0.0001f));
  return simd::no_lanes(ends);
}

// What the sources add at frame j of a run (before the gain), or at frames j and j + 1 in
// the lanes of an eight-wide vector: the sums in lanes_frame's order.
struct RunSources {
  const Lanes& l;
  const f32x4 *tone, *noise, *noise_amp, *metal, *metal_env;
  bool has_tone, has_noise, has_metal;

  template <class V>
  [[gnu::always_inline]] V at(std::size_t j) const {
    V x{};
    if (has_tone) x = lanes_of<V>(l.has_tone) ? x + frames_of<V>(tone, j) : x;
    if (has_noise) {
      const V term = frames_of<V>(noise, j) * frames_of<V>(noise_amp, j) * lanes_of<V>(l.noise_level);
      x = lanes_of<V>(l.has_noise) ? x + term : x;
    }
    if (has_metal) {
      const V term = frames_of<V>(metal, j) * frames_of<V>(metal_env, j) * lanes_of<V>(l.metal_level) * 1.6f;
      x = lanes_of<V>(l.has_metal) ? x + term : x;
    }
    return x;
  }
};

// An ordinary run of m frames (see ordinary) in passes over the run: the noise words, the
// metal squares and the filters in one loop, then the mix, two frames at a time where no
// click or declick sounds. The same operations in the same order as lanes_frame, frame by
// frame; sums[j] as it returns.
[[gnu::always_inline]] inline void ordinary_run(Lanes& l, const DrumRunShape& shape,
                                                const ToneRun& tone, bool has_tone,
                                                const EnvelopeRun& e, f32x4* sums, std::size_t m) {
  const bool has_noise = !simd::no_lanes(l.has_noise);
  const bool has_metal = !simd::no_lanes(l.has_metal);
  f32x4 noise_in[kLaneRun], metal_in[kLaneRun];
  // The noise words and the metal squares move on frame by frame, and the filters take
  // them as they come: the recursions of one frame overlap.
  u32x4 word = l.noise;
  const auto white = [&] {
    word = xorshift(word);
    return white_of(word);
  };
  // Each square is +1 below half a cycle and -1 above: the sum is twice the count below
  // less 6, a whole number the float sum gives exactly. Two squares' lanes in each
  // eight-wide vector.
  const f32x8 one8 = simd::splat8(1.0f);
  f32x8 p01 = load_pair(l.metal_phase), p23 = load_pair(l.metal_phase + 2);
  f32x8 p45 = load_pair(l.metal_phase + 4);
  const f32x8 inc01 = load_pair(l.metal_inc), inc23 = load_pair(l.metal_inc + 2);
  const f32x8 inc45 = load_pair(l.metal_inc + 4);
  const auto step = [&](f32x8& p, const f32x8& inc) {
    p += inc;
    p = p >= one8 ? p - one8 : p;
    return (i32x8)(p < 0.5f);
  };
  const auto squares = [&] {
    const i32x8 pairs = step(p01, inc01) + step(p23, inc23) + step(p45, inc45);
    const i32x4 below = low_half(pairs) + high_half(pairs);  // minus the count below half
    return __builtin_convertvector(-6 - (below + below), f32x4) / 6.0f;
  };
  // The filtered sources, in place: the shaped noise and the metal's high-pass; both in
  // one eight-wide vector (the noise in lanes 0..3) when both sound.
  if (has_noise && has_metal) {
    const f32x8 a1 = join(l.noise_a1, l.metal_a1), a2 = join(l.noise_a2, l.metal_a2),
                a3 = join(l.noise_a3, l.metal_a3), k = join(l.noise_k, splat(1.2f));
    const i32x8 lowpass = join(l.lowpass, simd::splat_i(0));
    const i32x8 bandpass = join(l.bandpass, simd::splat_i(0));
    f32x8 ic1 = join(l.noise_ic1, l.metal_ic1), ic2 = join(l.noise_ic2, l.metal_ic2);
    for (std::size_t j = 0; j < m; ++j) {
      const f32x8 in = join(white(), squares());
      f32x8 bp, lp;
      svf_run(in, a1, a2, a3, ic1, ic2, bp, lp);
      const f32x8 high = in - k * bp - lp;
      const f32x8 out = lowpass ? lp : (bandpass ? 1.6f * bp : high);
      noise_in[j] = low_half(out);
      metal_in[j] = high_half(out);
    }
    l.noise_ic1 = low_half(ic1), l.metal_ic1 = high_half(ic1);
    l.noise_ic2 = low_half(ic2), l.metal_ic2 = high_half(ic2);
  } else if (has_noise) {
    for (std::size_t j = 0; j < m; ++j) {
      const f32x4 in = white();
      f32x4 bp, lp;
      svf_run(in, l.noise_a1, l.noise_a2, l.noise_a3, l.noise_ic1, l.noise_ic2, bp, lp);
      const f32x4 high = in - l.noise_k * bp - lp;
      noise_in[j] = l.lowpass ? lp : (l.bandpass ? 1.6f * bp : high);
    }
  } else if (has_metal) {
    for (std::size_t j = 0; j < m; ++j) {
      const f32x4 in = squares();
      f32x4 bp, lp;
      svf_run(in, l.metal_a1, l.metal_a2, l.metal_a3, l.metal_ic1, l.metal_ic2, bp, lp);
      metal_in[j] = in - 1.2f * bp - lp;
    }
  }
  if (has_noise) l.noise = word;
  if (has_metal) {
    store_pair(l.metal_phase, p01), store_pair(l.metal_phase + 2, p23);
    store_pair(l.metal_phase + 4, p45);
  }
  const i32x4 on = l.active;
  const f32x4 zero = splat(0.0f);
  const f32x4 gain = l.velocity_gain * l.drum_gain;
  const RunSources sources{l, tone.term, noise_in, e.noise_amp, metal_in, e.metal,
                           has_tone, has_noise, has_metal};
  const bool clicking = !simd::no_lanes(on & l.has_click & (i32x4)(l.counter < shape.click_len));
  const bool declicking = !simd::no_lanes((i32x4)(l.declick_left > 0u));
  f32x4 x = zero;
  if (clicking || declicking) {
    for (std::size_t j = 0; j < m; ++j) {
      x = sources.at<f32x4>(j);
      if (clicking) {
        const u32x4 c = l.counter + static_cast<std::uint32_t>(j);
        const i32x4 click_on = on & l.has_click & (i32x4)(c < shape.click_len);
        for (std::size_t k = 0; k < l.count; ++k) {
          if (lane_on(click_on, k)) x[k] += click_value(c[k], shape.click_len, l.click_level[k]);
        }
      }
      x *= gain * e.fade[j];
      f32x4 sum = on ? x : zero;
      if (declicking) {
        const i32x4 left = (i32x4)(l.declick_left > 0u);
        const f32x4 n = __builtin_convertvector((i32x4)l.declick_left, f32x4);
        sum = left ? sum + n * l.declick / kDeclickSamples : sum;
        l.declick_left = left ? l.declick_left - 1u : l.declick_left;
      }
      sums[j] = sum;
    }
  } else {
    // Two frames at a time: every frame's sum is its own.
    const i32x8 on2 = twice(on);
    const f32x8 gain2 = twice(gain);
    std::size_t j = 0;
    for (; j + 2 <= m; j += 2) {
      const f32x8 x2 = sources.at<f32x8>(j) * (gain2 * load_pair(e.fade + j));
      store_pair(sums + j, on2 ? x2 : f32x8{});
    }
    if (j < m) sums[j] = on ? sources.at<f32x4>(j) * (gain * e.fade[j]) : zero;
    x = sources.at<f32x4>(m - 1) * (gain * e.fade[m - 1]);
  }
  if (has_tone) {
    l.tone_phase = tone.phase[m - 1];
    l.tone_env = tone.env[m - 1];
    l.pitch_env = tone.pitch[m - 1];
  }
  if (has_noise) l.noise_env = e.noise_end;
  if (has_metal) l.metal_env = e.metal_end;
  l.fade = e.fade_end;
  l.counter += static_cast<std::uint32_t>(m);
  l.last = x;
}

}  // namespace

namespace {

// Adds the panned sums of m frames (lane k of sums[j] is voice k's sum at frame j) to both
// channels, voice after voice in lane order. Four frames at a time, the lanes transposed
// into runs; the same additions in the same order as frame by frame.
[[gnu::always_inline]] inline void add_lane_sums(const Lanes& l, const f32x4* sums, float* left,
                                                 float* right, std::size_t m) {
  std::size_t j = 0;
  for (; j + 4 <= m; j += 4) {
    f32x4 c[4] = {sums[j], sums[j + 1], sums[j + 2], sums[j + 3]};
    lanes::transpose4(c[0], c[1], c[2], c[3]);
    f32x4 a = simd::load4(left + j), b = simd::load4(right + j);
    for (std::size_t k = 0; k < l.count; ++k) {
      a += splat(l.gain_l[k]) * c[k];
      b += splat(l.gain_r[k]) * c[k];
    }
    simd::store4(left + j, a);
    simd::store4(right + j, b);
  }
  for (; j < m; ++j) {
    const f32x4 to_left = l.gain_l * sums[j];
    const f32x4 to_right = l.gain_r * sums[j];
    float a = left[j], b = right[j];
    for (std::size_t k = 0; k < l.count; ++k) {
      a += to_left[k];
      b += to_right[k];
    }
    left[j] = a;
    right[j] = b;
  }
}

}  // namespace

// Built for AVX2 too (chosen at run time), its helpers inlined into it: the same
// lane-by-lane operations, fewer instructions.
[[gnu::always_inline]] inline void render_drum_voice_lanes_body(DrumVoice* const* voices,
                                                                const DrumVoicePlan* const* plans,
                                                                std::size_t count, const DrumRunShape& shape,
                                                                float* left, float* right, std::size_t n) {
  Lanes l;
  load_lanes(l, voices, plans, count);
  f32x4 sums[kLaneRun];
  ToneRun tone;
  EnvelopeRun envelopes;
  const bool has_tone = !simd::no_lanes(l.has_tone);
  for (std::size_t start = 0; start < n; start += kLaneRun) {
    const std::size_t run = std::min(kLaneRun, n - start);
    run_ahead(l, shape, has_tone, tone, envelopes, run);
    if (ordinary(l, shape, has_tone, tone, envelopes, run)) {
      ordinary_run(l, shape, tone, has_tone, envelopes, sums, run);
      add_lane_sums(l, sums, left + start, right + start, run);
      continue;
    }
    std::size_t j = 0;
    for (; j < run; ++j) {
      if (simd::no_lanes(l.active | (i32x4)(l.declick_left > 0u))) break;
      sums[j] = lanes_frame(l, voices, shape, tone, j);
    }
    add_lane_sums(l, sums, left + start, right + start, j);
    if (j < run) break;
  }
  store_lanes(l, voices);
}
BROVANE_AVX2_DISPATCH(void, render_drum_voice_lanes,
                      (DrumVoice* const* voices, const DrumVoicePlan* const* plans, std::size_t count,
                       const DrumRunShape& shape, float* left, float* right, std::size_t n),
                      (voices, plans, count, shape, left, right, n))

}  // namespace brovane
