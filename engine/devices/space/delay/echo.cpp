#include "engine/devices/space/delay/echo.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <numbers>

#include "engine/devices/space/decayed_lanes.hpp"
#include "engine/devices/space/delay/echo_kernels.hpp"
#include "engine/devices/space/delay/echo_styles.hpp"
#include "engine/devices/space/host_tempo.hpp"
#include "engine/devices/space/space_ducking.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/kernels/level_kernels.hpp"
#include "engine/dsp/kernels/meter_kernels.hpp"
#include "engine/dsp/kernels/peak_kernels.hpp"
#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/kernels/vector_math.hpp"
#include "engine/dsp/simd/lane_shuffles.hpp"

namespace brovane {
namespace {

// The loop is sequential per sample: reads, the four lines' loop filters side by side
// in the lanes of one vector, saturation, writes. The smoothed values, the wobble offsets
// and the ducking envelope are computed for a whole chunk before it (the reduction, when
// every frame ducks, inside it); the ducking's level conversions, the width, mix and meter
// passes run over the chunk after it. Every pass is element-wise or a recursion carried
// across chunks, so the result does not depend on where blocks and chunks begin.

using simd::f32x4;
using simd::splat;
using kernels::settle_state_scalar;

static_assert(kernels::kEchoReadRun == kEchoChunk, "a chunk fits one run of read points");

constexpr float kMaxFeedback = 0.95f;
constexpr float kFloor = 0.0001f;  // smoothed amounts at or below it are off

// The analog curve tanh(u + 0.15) - tanh(0.15) as tanh(u) (1 - b^2) / (1 + b tanh(u)) with
// b = tanh(0.15): the same value, no cancellation at small u, silence stays silent.
const float kAnalogBias = kernels::tanh_rational_scalar(0.15f);
const float kAnalogSlope = 1.0f - kAnalogBias * kAnalogBias;

// Lanes 1, 0, 3, 2.
inline f32x4 swap_pairs(f32x4 v) {
#if defined(__clang__)
  return __builtin_shufflevector(v, v, 1, 0, 3, 2);
#else
  return __builtin_shuffle(v, simd::i32x4{1, 0, 3, 2});
#endif
}

using kernels::EchoReadPoint;

// The offsets (4 x frame) and fractions of one frame's reads: the main lines (lanes 0
// and 2) and the second lines (1 and 3).
struct LineReads {
  std::size_t main_at, main_next, second_at, second_next;
  float main_frac, second_frac;
};

inline LineReads line_reads(const EchoReadPoint& pm, const EchoReadPoint& ps) {
  return {4 * pm.at, 4 * pm.next, 4 * ps.at, 4 * ps.next, pm.frac, ps.frac};
}

inline LineReads line_reads(const kernels::EchoReadPoints& p, std::size_t i) {
  return {static_cast<std::size_t>(p.main_at[i]), static_cast<std::size_t>(p.main_next[i]),
          static_cast<std::size_t>(p.second_at[i]), static_cast<std::size_t>(p.second_next[i]),
          p.main_frac[i], p.second_frac[i]};
}

// Line k's read at p.
inline float read_at(const float* lines, int k, const EchoReadPoint& p) {
  const float a = lines[4 * p.at + k];
  return a + (lines[4 * p.next + k] - a) * p.frac;
}

// The four lines' reads: read_at lane by lane, each frame's four lines loaded as one
// vector.
inline f32x4 read_lines(const float* lines, const LineReads& p) {
  const f32x4 a = lanes::mix<0, 5, 2, 7>(simd::load4(lines + p.main_at), simd::load4(lines + p.second_at));
  const f32x4 b = lanes::mix<0, 5, 2, 7>(simd::load4(lines + p.main_next), simd::load4(lines + p.second_next));
  return a + (b - a) * f32x4{p.main_frac, p.second_frac, p.main_frac, p.second_frac};
}

struct LoopParams {
  bool tone;
  bool analog;
};

// What the whole block shares.
struct BlockPlan {
  float target;        // delay in samples
  float hi;            // longest read, length - 2
  float head_gain;
  LoopParams loop;
  EchoHeadSet heads;
};

// The state the per-sample loop carries, held in locals for the length of a chunk (the
// line writes could otherwise alias every field of the record).
struct LoopState {
  BiquadLanes high_pass, low_pass, tone;
  float delay, previous, fade, fade_step, glide, target, hi;
  std::size_t write, length;
  LoopParams loop;

  LoopState(const Echo& e, const BlockPlan& plan)
      : high_pass(e.high_pass),
        low_pass(e.low_pass),
        tone(e.tone),
        delay(e.delay),
        previous(e.previous_delay),
        fade(e.fade),
        fade_step(e.fade_step),
        glide(e.glide),
        target(plan.target),
        hi(plan.hi),
        write(e.write),
        length(e.lines.size() / 4),
        loop(plan.loop) {}

  void store(Echo& e) const {
    e.high_pass = high_pass;
    e.low_pass = low_pass;
    e.tone = tone;
    e.delay = delay;
    e.fade = fade;
    e.write = write;
  }

  // The glide and the crossfade weight of this sample (1 when no crossfade runs).
  [[gnu::always_inline]] float advance() {
    delay += (target - delay) * glide;
    if (fade >= 1.0f) return 1.0f;
    fade = std::min(fade + fade_step, 1.0f);
    return 0.5f - 0.5f * std::cos(std::numbers::pi_v<float> * fade);
  }

  [[gnu::always_inline]] EchoReadPoint at(float d) const {
    return kernels::echo_read_point(write, length, kernels::echo_limit_delay(d, hi));
  }

  void next() { write = write + 1 == length ? 0 : write + 1; }

  // One pass of the four lines' read values through their loop processing; the
  // saturation drives by k = 1 + 5 x saturation and scales back by 1 / k. `tone`,
  // `analog` and `saturates` (true: every frame saturates, false: each frame's amount
  // decides) are the loop's or constants of a specialised loop.
  [[gnu::always_inline]] f32x4 process(f32x4 r, float saturation, float k, float inv_k, bool tone_on,
                                       bool analog, bool saturates) {
    f32x4 y = low_pass.process(high_pass.process(r));
    if (tone_on) y = tone.process(y);
    if (saturates || saturation > kFloor) {
      if (analog) {
        const f32x4 t = kernels::tanh_rational4(splat(k) * y);
        y = t * splat(kAnalogSlope) / (splat(1.0f) + t * splat(kAnalogBias)) * splat(inv_k);
      } else {
        y = kernels::tanh_rational4(splat(k) * y) * splat(inv_k);
      }
    }
    return y;
  }
  [[gnu::always_inline]] f32x4 process(f32x4 r, float saturation, float k, float inv_k) {
    return process(r, saturation, k, inv_k, loop.tone, loop.analog, false);
  }
};

// One frame's smoothed values for the loop.
struct FrameValues {
  float feel, feedback, saturation, drive, inv_drive, wobble;
};
inline FrameValues frame_values(const EchoScratch& s, std::size_t i) {
  return {s.smoothed[kEchoFeel][i], s.smoothed[kEchoFeedback][i],
          s.smoothed[kEchoSaturation][i], s.drive[i], s.inv_drive[i], s.wobble[i]};
}

// The ducking's reduction recursion, run inside the loop (whose work fills its latency)
// when every frame of the chunk ducks: gain = 0 - reduction, in dB until converted.
struct ReductionSteps {
  DuckFollower follower;
  const float* target;
  float* gain;
  bool on;

  [[gnu::always_inline]] void step(std::size_t i) {
    if (on) gain[i] = 0.0f - follower.step(target[i]);
  }
};

// The paired lines' loop with its style's filters and saturation fixed (kSaturates: every
// frame of the chunk saturates).
template <bool kTone, bool kAnalog, bool kSaturates>
void run_pairs_as(Echo& e, const BlockPlan& plan, const float* in_l, const float* in_r,
                  ReductionSteps& reduction, std::size_t m) {
  EchoScratch& s = e.scratch;
  float* lines = e.lines.data();
  LoopState st(e, plan);
  // The glide and the crossfade first (they read nothing the loop writes), then the read
  // points of the present delays: main lines at (1 + f) x delay, second lines at
  // (1 - f) x delay, both moved by the wobble.
  for (std::size_t i = 0; i < m; ++i) {
    s.fade_weight[i] = st.advance();
    s.delay[i] = st.delay;
  }
  kernels::echo_read_points_block(s.delay.data(), s.smoothed[kEchoFeel].data(), s.wobble.data(),
                                  {st.write, st.length, st.hi}, s.points, m);
  for (std::size_t i = 0; i < m; ++i) {
    reduction.step(i);
    const float x = s.fade_weight[i];
    const FrameValues v = frame_values(s, i);
    f32x4 r = read_lines(lines, line_reads(s.points, i));
    if (x < 1.0f) {
      // The crossfade's source at the old delay, without the wobble.
      const LineReads old = line_reads(st.at(st.previous * (1.0f + v.feel)), st.at(st.previous * (1.0f - v.feel)));
      r = r * splat(x) + read_lines(lines, old) * splat(1.0f - x);
    }
    const f32x4 looped = st.process(r, v.saturation, v.drive, v.inv_drive, kTone, kAnalog, kSaturates);
    // Each main line takes its input and its second line's repeat, each second line its
    // main line's repeat: the lanes swapped in pairs.
    const f32x4 crossed = swap_pairs(looped);
    simd::store4(lines + 4 * st.write, kernels::settle_state4(f32x4{in_l[i], 0.0f, in_r[i], 0.0f} +
                                                              crossed * splat(v.feedback)));
    simd::store4(s.reads.data() + 4 * i, r);
    st.next();
  }
  st.store(e);
  kernels::echo_pair_sums_block(s.reads.data(), s.wet_l.data(), s.wet_r.data(), m);
}

void run_pairs(Echo& e, const BlockPlan& plan, const float* in_l, const float* in_r,
               ReductionSteps& reduction, std::size_t m, bool saturates) {
  using Run = void (*)(Echo&, const BlockPlan&, const float*, const float*, ReductionSteps&, std::size_t);
  static constexpr Run kRuns[8] = {
      run_pairs_as<false, false, false>, run_pairs_as<false, false, true>,
      run_pairs_as<false, true, false>,  run_pairs_as<false, true, true>,
      run_pairs_as<true, false, false>,  run_pairs_as<true, false, true>,
      run_pairs_as<true, true, false>,   run_pairs_as<true, true, true>,
  };
  const int which = (plan.loop.tone ? 4 : 0) + (plan.loop.analog ? 2 : 0) + (saturates ? 1 : 0);
  kRuns[which](e, plan, in_l, in_r, reduction, m);
}

void run_ping_pong(Echo& e, const BlockPlan& plan, const float* in_l, const float* in_r,
                   ReductionSteps& reduction, std::size_t m) {
  EchoScratch& s = e.scratch;
  float* lines = e.lines.data();
  LoopState st(e, plan);
  for (std::size_t i = 0; i < m; ++i) {
    reduction.step(i);
    const float x = st.advance();
    const FrameValues v = frame_values(s, i);
    // Left at (1 + f) x delay, right at (1 - f) x delay.
    float a = read_at(lines, kLeftMain, st.at(st.delay * (1.0f + v.feel) + v.wobble));
    float b = read_at(lines, kRightMain, st.at(st.delay * (1.0f - v.feel) + 0.8f * v.wobble));
    if (x < 1.0f) {
      a = a * x + read_at(lines, kLeftMain, st.at(st.previous * (1.0f + v.feel))) * (1.0f - x);
      b = b * x + read_at(lines, kRightMain, st.at(st.previous * (1.0f - v.feel))) * (1.0f - x);
    }
    const f32x4 looped = st.process(f32x4{a, 0.0f, b, 0.0f}, v.saturation, v.drive, v.inv_drive);
    lines[4 * st.write + kLeftMain] =
        settle_state_scalar((in_l[i] + in_r[i]) * 0.5f + looped[kRightMain] * v.feedback);
    lines[4 * st.write + kRightMain] = settle_state_scalar(looped[kLeftMain] * v.feedback);
    s.wet_l[i] = a;
    s.wet_r[i] = b;
    st.next();
  }
  st.store(e);
}

void run_space_echo(Echo& e, const BlockPlan& plan, const float* in_l, const float* in_r,
                    ReductionSteps& reduction, std::size_t m) {
  EchoScratch& s = e.scratch;
  float* lines = e.lines.data();
  const EchoHeadSet heads = plan.heads;
  LoopState st(e, plan);
  for (std::size_t i = 0; i < m; ++i) {
    reduction.step(i);
    st.advance();
    const FrameValues v = frame_values(s, i);
    float sum_l = 0.0f, sum_r = 0.0f, last_l = 0.0f, last_r = 0.0f;
    for (std::uint32_t h = 0; h < heads.count; ++h) {
      const EchoReadPoint rp = st.at(static_cast<float>(heads.heads[h]) * st.delay + v.wobble);
      const float vl = read_at(lines, kLeftMain, rp);
      const float vr = read_at(lines, kRightMain, rp);
      sum_l += vl;
      sum_r += vr;
      // The loop recirculates from the farthest head.
      if (heads.heads[h] == heads.largest) {
        last_l = vl;
        last_r = vr;
      }
    }
    const f32x4 looped = st.process(f32x4{last_l, 0.0f, last_r, 0.0f}, v.saturation, v.drive, v.inv_drive);
    lines[4 * st.write + kLeftMain] = settle_state_scalar(in_l[i] + looped[kLeftMain] * v.feedback);
    lines[4 * st.write + kRightMain] = settle_state_scalar(in_r[i] + looped[kRightMain] * v.feedback);
    s.wet_l[i] = sum_l * plan.head_gain;
    s.wet_r[i] = sum_r * plan.head_gain;
    st.next();
  }
  st.store(e);
}

// The smoothed values, the wobble offsets and the dry peaks of the next m frames, and the
// kind of their ducking run. When every frame ducks, the envelope recursion runs beside
// the wobble phases (each fills the other's latency) and the reduction targets follow.
struct ChunkRun {
  DuckRun duck;
  bool saturates;  // every frame
};

ChunkRun prepare_chunk(Echo& e, const float* in_l, const float* in_r, std::size_t m) {
  EchoScratch& s = e.scratch;
  for (std::size_t k = 0; k < kEchoSmoothedCount; ++k) {
    // A settled value whose run already holds it for m frames keeps that run.
    SmoothedParam& p = e.smoothed[k];
    if (p.value == p.target && e.held[k] >= m && std::bit_cast<std::uint32_t>(s.smoothed[k][0]) ==
                                                     std::bit_cast<std::uint32_t>(p.value)) {
      continue;
    }
    const bool settled = p.value == p.target;
    smoothed_run(p, s.smoothed[k].data(), m);
    e.held[k] = settled ? m : 0;
  }
  // The loop reads the drive only on frames that saturate.
  const float* sat = s.smoothed[kEchoSaturation].data();
  // Lanes past m of the last load count toward every frame, not toward any.
  simd::i32x4 saturates = simd::splat_i(0), every = simd::splat_i(-1);
  for (std::size_t i = 0; i < m; i += 4) {
    const simd::i32x4 on = simd::load_at(sat, i, m) > splat(kFloor);
    saturates |= on;
    every &= m - i >= 4 ? on : on | (simd::i32x4{0, 1, 2, 3} >= simd::splat_i(static_cast<std::int32_t>(m - i)));
  }
  if (!simd::all_lanes(~saturates)) {
    kernels::echo_drive_block(sat, s.drive.data(), s.inv_drive.data(), m);
  }
  kernels::stereo_abs_max_block(in_l, in_r, s.detector.data(), m);
  const float* duck = s.smoothed[kEchoDuck].data();
  const DuckRun kind = space_duck_kind(e.ducker, duck, m);
  const bool ducks = kind == DuckRun::kOn;
  const float* wob = s.smoothed[kEchoWobble].data();
  simd::i32x4 on = simd::splat_i(0);
  for (std::size_t i = 0; i < m; i += 4) {
    on |= simd::load_at(wob, i, m) > splat(kernels::kEchoWobbleFloor);
  }
  const bool wobbles = !simd::all_lanes(~on);
  const float wow_step = 0.55f / e.sample_rate;
  const float flutter_step = 6.3f / e.sample_rate;
  float wow = e.wow_phase, flutter = e.flutter_phase;
  auto phases = [&](std::size_t i) __attribute__((always_inline)) {
    if (wob[i] > kernels::kEchoWobbleFloor) {
      // The phases stay in 0..1 and each step is below 1, so dropping the integer part
      // subtracts 1 or nothing (exact either way).
      wow += wow_step;
      wow -= wow >= 1.0f ? 1.0f : 0.0f;
      flutter += flutter_step;
      flutter -= flutter >= 1.0f ? 1.0f : 0.0f;
    }
    s.wow[i] = wow;
    s.flutter[i] = flutter;
  };
  DuckFollower envelope = space_duck_envelope(e.ducker);
  const float* detector = s.detector.data();
  float* work = s.work.data();
  if (wobbles && ducks) {
    for (std::size_t i = 0; i < m; ++i) {
      work[i] = envelope.step(detector[i]);
      phases(i);
    }
  } else if (wobbles) {
    for (std::size_t i = 0; i < m; ++i) phases(i);
  } else if (ducks) {
    for (std::size_t i = 0; i < m; ++i) work[i] = envelope.step(detector[i]);
  }
  if (ducks) {
    e.ducker.envelope = envelope.level[0];
    kernels::duck_target_block(work, duck, work, m);
  }
  if (wobbles) {
    e.wow_phase = wow;
    e.flutter_phase = flutter;
    kernels::echo_wobble_block(wob, s.wow.data(), s.flutter.data(), 0.001f * e.sample_rate,
                               s.wobble.data(), m);
  } else {
    std::fill_n(s.wobble.data(), m, 0.0f);
  }
  return {kind, simd::all_lanes(every)};
}

float tone_frequency(std::uint32_t style, float target, float rate) {
  switch (style) {
    case kEchoTape:
      return 5200.0f;
    case kEchoAnalog:
      return std::clamp(2800.0f * std::sqrt(0.25f / std::max(target / rate, 0.02f)), 1500.0f,
                        6500.0f);
    case kEchoSpace:
      return 4200.0f;
    default:
      return 0.0f;
  }
}

BlockPlan plan_block(Echo& e, const ProcessContext& context) {
  BlockPlan plan{};
  const double seconds = e.sync > 0.0f
                             ? static_cast<double>(e.sync) * 60.0 / usable_tempo(context.tempo_bpm)
                             : static_cast<double>(e.time_ms) * 0.001;
  plan.heads = kEchoHeadSets[e.heads];
  const double factor = e.style == kEchoSpace ? static_cast<double>(plan.heads.largest) : 1.5;
  const double length = static_cast<double>(e.lines.size() / 4);
  double target = seconds * static_cast<double>(e.sample_rate);
  target = target > 1.0 ? target : 1.0;
  target = std::min(target, (length - 2.0) / factor);
  plan.target = static_cast<float>(target);
  plan.hi = static_cast<float>(length - 2.0);
  if (e.delay == 0.0f) e.delay = plan.target;
  if ((e.style == kEchoDigital || e.style == kEchoPingPong) && e.fade >= 1.0f &&
      std::fabs(plan.target - e.delay) > std::max(0.04f * e.delay, 0.002f * e.sample_rate)) {
    e.previous_delay = e.delay;
    e.delay = plan.target;
    e.fade = 0.0f;
  }
  const float tone = tone_frequency(e.style, plan.target, e.sample_rate);
  if (std::fabs(tone - e.tone_hz) > 1.0f) {
    if (e.tone_hz == 0.0f) e.tone.clear();
    e.tone_hz = tone;
    if (tone > 0.0f) {
      const float q = e.style == kEchoAnalog ? 0.62f : 0.5f;
      e.tone.set_all(design_biquad(BiquadKind::LowPass, e.sample_rate, tone, q, 0.0f));
    }
  }
  plan.loop = {e.tone_hz > 0.0f, e.style == kEchoAnalog};
  plan.head_gain = 1.0f / std::sqrt(static_cast<float>(plan.heads.count));
  return plan;
}

}  // namespace

std::unique_ptr<Echo> echo_new() { return std::make_unique<Echo>(); }

void echo_prepare(Echo& e, float sample_rate) {
  e.sample_rate = sample_rate;
  const auto length = static_cast<std::size_t>(std::floor(4.5 * static_cast<double>(sample_rate)));
  e.lines.assign(4 * length, 0.0f);
  e.write = 0;
  e.glide = 1.0f - std::exp(-1.0f / (2000.0f * sample_rate / 48000.0f));
  e.fade_step = 1.0f / (0.05f * sample_rate);
  e.fade = 1.0f;
  space_ducker_prepare(e.ducker, sample_rate);
  e.tone_hz = 0.0f;
  const float smoothing = 1.0f - std::exp(-1.0f / (0.03f * sample_rate));
  for (SmoothedParam& v : e.smoothed) v.coeff = smoothing;
  tap_set_sample_rate(e.meter, sample_rate);
}

void echo_set(Echo& e, const EchoSettings& s) {
  e.time_ms = s.time_ms;
  e.sync = s.sync;
  // Callers that embed the echo pass values no parameter layer clamped: a feedback of 1
  // or more would grow without bound.
  e.smoothed[kEchoFeedback].set_target(std::clamp(s.feedback, 0.0f, kMaxFeedback));
  e.smoothed[kEchoMix].set_target(s.mix);
  e.smoothed[kEchoFeel].set_target(s.feel / 100.0f);
  e.smoothed[kEchoSaturation].set_target(s.saturation);
  e.smoothed[kEchoWobble].set_target(s.wobble);
  e.smoothed[kEchoDuck].set_target(s.duck);
  e.smoothed[kEchoWidth].set_target(s.width);
  e.ping_pong = s.ping_pong > 0.5f;
  e.style = echo_choice(s.style, 4);
  e.heads = echo_choice(s.heads, 6);
  e.high_pass.set_all(
      design_biquad(BiquadKind::HighPass, e.sample_rate, s.low_cut, 0.70710677f, 0.0f));
  e.low_pass.set_all(
      design_biquad(BiquadKind::LowPass, e.sample_rate, s.high_cut, 0.70710677f, 0.0f));
}

void echo_set_params(Echo& e, const ParamMap& params) {
  echo_set(e, read_echo_settings(params, e.rows));
}

void echo_reset(Echo& e) {
  std::fill(e.lines.begin(), e.lines.end(), 0.0f);
  e.high_pass.clear();
  e.low_pass.clear();
  e.tone.clear();
  e.ducker.envelope = 0.0f;
  e.ducker.reduction = 0.0f;
  e.delay = 0.0f;
  e.fade = 1.0f;
  e.write = 0;
  e.wow_phase = 0.0f;
  e.flutter_phase = 0.0f;
  for (SmoothedParam& v : e.smoothed) v.snap();
}

void echo_process(Echo& e, std::span<float> left, std::span<float> right,
                  const ProcessContext& context) {
  if (e.lines.empty()) return;
  const std::size_t n = std::min(left.size(), right.size());
  const BlockPlan plan = plan_block(e, context);
  const bool ping_pong = echo_ping_pong_routing(e.style, e.ping_pong);
  EchoScratch& s = e.scratch;
  for (std::size_t start = 0; start < n; start += kEchoChunk) {
    const std::size_t m = std::min(kEchoChunk, n - start);
    float* l = left.data() + start;
    float* r = right.data() + start;
    const ChunkRun run = prepare_chunk(e, l, r, m);
    ReductionSteps reduction{space_duck_reduction(e.ducker), s.work.data(), s.gain.data(),
                             run.duck == DuckRun::kOn};
    if (e.style == kEchoSpace) {
      run_space_echo(e, plan, l, r, reduction, m);
    } else if (ping_pong) {
      run_ping_pong(e, plan, l, r, reduction, m);
    } else {
      run_pairs(e, plan, l, r, reduction, m, run.saturates);
    }
    if (reduction.on) {
      e.ducker.reduction = reduction.follower.level[0];
      kernels::gain_from_db_block(s.gain.data(), s.gain.data(), m);
    } else {
      space_duck_run(e.ducker, s.detector.data(), s.smoothed[kEchoDuck].data(), s.work.data(),
                     s.gain.data(), m);
    }
    const kernels::EchoOutputRuns runs{l,
                                       r,
                                       s.wet_l.data(),
                                       s.wet_r.data(),
                                       s.gain.data(),
                                       s.smoothed[kEchoWidth].data(),
                                       s.smoothed[kEchoMix].data(),
                                       s.wet_peak.data()};
    kernels::echo_output_block(runs, m);
    kernels::offer_run(e.meter, 0, s.detector.data(), m);
    kernels::offer_run(e.meter, 1, s.wet_peak.data(), m);
  }
  settle_decayed_lanes(e.high_pass);
  settle_decayed_lanes(e.low_pass);
  settle_decayed_lanes(e.tone);
  MeterTap& tap = *e.meter.tap;
  tap.set_level(0, e.delay / e.sample_rate);
  tap.set_level(1, e.ducker.reduction);
  tap.set_level(2, e.wow_phase);
  tap.set_level(3, e.smoothed[kEchoFeel].value);
}

}  // namespace brovane
