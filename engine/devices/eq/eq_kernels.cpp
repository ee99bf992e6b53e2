/*
 * Runs equalizer bands in place over a pair of 64-bit channel buffers. Each frame of a band steps
 * its mix, feeds the detector when the band is dynamic, passes the section cascade and blends the
 * result with the input. Stereo bands can run singly or as a staggered group that still takes
 * every frame through the bands in order; the other places use a one-channel loop. Mix and
 * envelope live in local copies during a run and return to EqBandState at the end, so the next
 * call continues from there.
 */
#include "engine/devices/eq/eq_kernels.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/eq/eq_wave.hpp"
#include "engine/dsp/simd/f64x2.hpp"

namespace brovane {
namespace {

using simd::f64x2;
using simd::load2;
using simd::store2;

inline f64x2 splat2(double v) { return f64x2{v, v}; }

// Rises at once and falls by coeff per frame: with env 0.5 and coeff 0.9, d = 0.8 gives 0.8 and d
// = 0.1 gives 0.45.
inline void follow_env(double& env, double d, double coeff) { env = env < d ? d : env * coeff; }

// One sample of both lanes through one section (svf_tick lane by lane).
inline f64x2 tick2(const SvfSection& s, f64x2& s1, f64x2& s2, f64x2 x) {
  if (s.one_pole) {
    const f64x2 v = (x - s1) * splat2(s.k);
    const f64x2 low = s1 + v;
    s1 = low + v;
    return splat2(s.m0) * (x - low) + splat2(s.m2) * low;
  }
  const f64x2 t = x - s2;
  const f64x2 band = splat2(s.a1) * s1 + splat2(s.a2) * t;
  const f64x2 low = s2 + splat2(s.a2) * s1 + splat2(s.a3) * t;
  s1 = splat2(2.0) * band - s1;
  s2 = splat2(2.0) * low - s2;
  return splat2(s.m0) * x + splat2(s.m1) * band + splat2(s.m2) * low;
}

inline double cascade(const EqBandState& b, SvfState* states, double x) {
  for (std::uint64_t i = 0; i < b.count; ++i) x = svf_tick(b.sections[i], states[i], x);
  return x;
}

// (l, r) to ((l + r) / 2, (l - r) / 2) over [from, to), and back with (a + b, a - b):
// two frames at a time, then one by one (every frame so on the scalar path).
void to_mid_side(double* wl, double* wr, std::size_t from, std::size_t to) {
  std::size_t i = from;
  // On the scalar path the bound equals from, so the pair loop does not start; otherwise an odd
  // last frame falls to the loop below.
  const std::size_t lanes_end = eq_simd_in_use() != SimdPath::Scalar ? to : from;
  for (; i + 2 <= lanes_end; i += 2) {
    const f64x2 l = load2(wl + i), r = load2(wr + i);
    store2(wl + i, (l + r) * 0.5);
    store2(wr + i, (l - r) * 0.5);
  }
  for (; i < to; ++i) {
    const double l = wl[i], r = wr[i];
    // Halving here lets the way back be a plain sum and difference: 1.0 and 0.5 become 0.75 and
    // 0.25, then 1.0 and 0.5 again.
    wl[i] = (l + r) * 0.5;
    wr[i] = (l - r) * 0.5;
  }
}
void from_mid_side(double* wl, double* wr, std::size_t from, std::size_t to) {
  std::size_t i = from;
  const std::size_t lanes_end = eq_simd_in_use() != SimdPath::Scalar ? to : from;
  for (; i + 2 <= lanes_end; i += 2) {
    const f64x2 a = load2(wl + i), b = load2(wr + i);
    store2(wl + i, a + b);
    store2(wr + i, a - b);
  }
  for (; i < to; ++i) {
    const double a = wl[i], b = wr[i];
    wl[i] = a + b;
    wr[i] = a - b;
  }
}

// A band on one channel, the mid or the side: channel A for left and mid, B for right
// and side; the other channel passes. Mid and side are formed in a pass before and
// turned back in a pass after.
void run_one_channel(EqBandState& b, bool dynamic, double fade_step, double* wl, double* wr,
                     std::size_t from, std::size_t to) {
  const EqPlace place = b.running.place;
  const bool on_a = place == EqPlace::Left || place == EqPlace::Mid;
  const bool mid_side = place == EqPlace::Mid || place == EqPlace::Side;
  SvfState* states = on_a ? b.state_a.data() : b.state_b.data();
  SvfState& det = on_a ? b.det_a : b.det_b;
  double* ch = on_a ? wl : wr;
  if (mid_side) to_mid_side(wl, wr, from, to);
  double mix = b.mix;
  double env = b.env;
  for (std::size_t i = from; i < to; ++i) {
    eq_step_mix(mix, b.mix_target, fade_step);
    const double x = ch[i];
    // The detector takes the unfiltered x, so what the band does to this frame does not feed its
    // own envelope.
    if (dynamic) follow_env(env, std::fabs(svf_tick(b.detector, det, x)), b.env_coeff);
    const double y = cascade(b, states, x);
    // At mix 0 this gives x, but the cascade has still run, so its states keep following the input
    // while the band is faded out.
    ch[i] = x + (y - x) * mix;
  }
  b.mix = mix;
  b.env = env;
  if (mid_side) from_mid_side(wl, wr, from, to);
}

// One band's working copy for the wavefront.
struct Lane {
  EqBandState* band;
  // Lane 0 is channel A and lane 1 channel B; only the first band->count entries are loaded and
  // stored.
  f64x2 s1[kEqMaxSections], s2[kEqMaxSections];
  f64x2 d1, d2;
  double mix, env;
};

void load_lane(Lane& lane, EqBandState& b) {
  lane.band = &b;
  for (std::uint64_t k = 0; k < b.count; ++k) {
    lane.s1[k] = f64x2{b.state_a[k].s1, b.state_b[k].s1};
    lane.s2[k] = f64x2{b.state_a[k].s2, b.state_b[k].s2};
  }
  lane.d1 = f64x2{b.det_a.s1, b.det_b.s1};
  lane.d2 = f64x2{b.det_a.s2, b.det_b.s2};
  lane.mix = b.mix;
  lane.env = b.env;
}

void store_lane(const Lane& lane) {
  EqBandState& b = *lane.band;
  for (std::uint64_t k = 0; k < b.count; ++k) {
    b.state_a[k] = {lane.s1[k][0], lane.s2[k][0]};
    b.state_b[k] = {lane.s1[k][1], lane.s2[k][1]};
  }
  b.det_a = {lane.d1[0], lane.d2[0]};
  b.det_b = {lane.d1[1], lane.d2[1]};
  b.mix = lane.mix;
  b.env = lane.env;
}

// One frame of one stereo band on its lane.
inline void lane_frame(Lane& lane, double fade_step, double* wl, double* wr, std::size_t i) {
  const EqBandState& b = *lane.band;
  eq_step_mix(lane.mix, b.mix_target, fade_step);
  const f64x2 x{wl[i], wr[i]};
  if (b.dynamic_now) {
    const f64x2 d = tick2(b.detector, lane.d1, lane.d2, x);
    // The louder channel drives the one envelope that both channels share.
    follow_env(lane.env, std::max(std::fabs(d[0]), std::fabs(d[1])), b.env_coeff);
  }
  f64x2 y = x;
  for (std::uint64_t k = 0; k < b.count; ++k) y = tick2(b.sections[k], lane.s1[k], lane.s2[k], y);
  const f64x2 out = x + (y - x) * splat2(lane.mix);
  wl[i] = out[0];
  wr[i] = out[1];
}

}  // namespace

// Takes stereo bands only, as the place is not looked at, at most kEqBandCount of them and each
// once: a repeated band would have two working copies, and the later store would overwrite the
// earlier.
void eq_run_stereo_bands(EqBandState* const* bands, std::size_t count, double fade_step,
                         double* wl, double* wr, std::size_t n) {
  // Besides saving work, this keeps count - 1 below from wrapping when count is 0.
  if (count == 0 || n == 0) return;
  Lane lanes[kEqBandCount];
  for (std::size_t k = 0; k < count; ++k) load_lane(lanes[k], *bands[k]);
  // Step t runs frame t - k of band k.
  for (std::size_t t = 0; t < n + count - 1; ++t) {
    // Bands before first have finished their n frames, bands after last have not started. With n =
    // 16 and 3 bands, step 1 runs frame 1 of band 0 and frame 0 of band 1; step 17 runs only frame
    // 15 of band 2.
    const std::size_t first = t >= n ? t - n + 1 : 0;
    const std::size_t last = std::min(t, count - 1);
    // The frames within one step differ, so its bands do not depend on each other; band k gets a
    // frame one step after band k - 1 wrote it.
    for (std::size_t k = first; k <= last; ++k) lane_frame(lanes[k], fade_step, wl, wr, t - k);
  }
  for (std::size_t k = 0; k < count; ++k) store_lane(lanes[k]);
}

// Takes the channels one after the other through svf_tick; the filter states are updated in the
// band itself, only mix and env are held locally.
void eq_run_band_scalar(EqBandState& b, bool dynamic, double fade_step, double* wl, double* wr,
                        std::size_t from, std::size_t to) {
  if (b.running.place != EqPlace::Stereo) {
    run_one_channel(b, dynamic, fade_step, wl, wr, from, to);
    return;
  }
  double mix = b.mix;
  double env = b.env;
  for (std::size_t i = from; i < to; ++i) {
    eq_step_mix(mix, b.mix_target, fade_step);
    const double a = wl[i], c = wr[i];
    if (dynamic) {
      const double da = svf_tick(b.detector, b.det_a, a);
      const double dc = svf_tick(b.detector, b.det_b, c);
      follow_env(env, std::max(std::fabs(da), std::fabs(dc)), b.env_coeff);
    }
    const double ya = cascade(b, b.state_a.data(), a);
    const double yc = cascade(b, b.state_b.data(), c);
    wl[i] = a + (ya - a) * mix;
    wr[i] = c + (yc - c) * mix;
  }
  b.mix = mix;
  b.env = env;
}

void eq_run_band(EqBandState& b, bool dynamic, double fade_step, double* wl, double* wr,
                 std::size_t from, std::size_t to) {
  if (b.running.place != EqPlace::Stereo) {
    run_one_channel(b, dynamic, fade_step, wl, wr, from, to);
    return;
  }
  const std::uint64_t count = b.count;
  f64x2 s1[kEqMaxSections], s2[kEqMaxSections];
  for (std::uint64_t k = 0; k < count; ++k) {
    s1[k] = f64x2{b.state_a[k].s1, b.state_b[k].s1};
    s2[k] = f64x2{b.state_a[k].s2, b.state_b[k].s2};
  }
  f64x2 d1{b.det_a.s1, b.det_b.s1}, d2{b.det_a.s2, b.det_b.s2};
  double mix = b.mix;
  double env = b.env;
  for (std::size_t i = from; i < to; ++i) {
    eq_step_mix(mix, b.mix_target, fade_step);
    const f64x2 x{wl[i], wr[i]};
    if (dynamic) {
      const f64x2 d = tick2(b.detector, d1, d2, x);
      follow_env(env, std::max(std::fabs(d[0]), std::fabs(d[1])), b.env_coeff);
    }
    f64x2 y = x;
    for (std::uint64_t k = 0; k < count; ++k) y = tick2(b.sections[k], s1[k], s2[k], y);
    const f64x2 out = x + (y - x) * splat2(mix);
    wl[i] = out[0];
    wr[i] = out[1];
  }
  // States of sections past count are not touched.
  for (std::uint64_t k = 0; k < count; ++k) {
    b.state_a[k] = {s1[k][0], s2[k][0]};
    b.state_b[k] = {s1[k][1], s2[k][1]};
  }
  b.det_a = {d1[0], d2[0]};
  b.det_b = {d1[1], d2[1]};
  b.mix = mix;
  b.env = env;
}

}  // namespace brovane
