/*
 * Turns dry peaks and duck amounts into a gain for each frame. A run is first classified, then
 * either answered with ones, computed as whole passes (envelope, target in dB, reduction, gain),
 * or stepped frame by frame. The envelope and the reduction in SpaceDucker carry over from run to
 * run, so runs must follow the signal in order. The coefficients must be prepared first: at their
 * default of 0 both followers jump straight to their goals.
 */
#include "engine/devices/space/space_ducking.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/dsp/kernels/level_kernels.hpp"
#include "engine/dsp/kernels/state_guard.hpp"

namespace brovane {
namespace kernels {

using simd::f32x4;
using simd::load_at;
using simd::splat;
using simd::store_at;

f32x4 duck_target4(f32x4 envelope, f32x4 duck) {
  using namespace simd;
  // The floor of 1e-9 is -180 dB, which keeps silence out of the logarithm and still ends at
  // amount 0.
  const f32x4 db = db_from_gain4(vmax(envelope, splat(1e-9f)));
  // An envelope at -35 dB gives (-35 + 45) / 20 = 0.5, so 12 dB at duck 1.
  const f32x4 amount = vmin(vmax((db + splat(45.0f)) / splat(20.0f), splat(0.0f)), splat(1.0f));
  return amount * duck * splat(24.0f);
}

float duck_target_scalar(float envelope, float duck) {
  using namespace simd;
  const float db = db_from_gain_scalar(smax(envelope, 1e-9f));
  const float amount = smin(smax((db + 45.0f) / 20.0f, 0.0f), 1.0f);
  return amount * duck * 24.0f;
}

void duck_target_block(const float* envelope, const float* duck, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    // Each group of four is loaded before it is stored, which is what lets out be the envelope
    // run.
    store_at(out, i, n, duck_target4(load_at(envelope, i, n), load_at(duck, i, n)));
  }
}

void duck_target_block_scalar(const float* envelope, const float* duck, float* out,
                              std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = duck_target_scalar(envelope[i], duck[i]);
}

float duck_gain_scalar(float reduction_db) {
  return exp2_nonpos_scalar((0.0f - reduction_db) * kDbToLog2);
}

}  // namespace kernels

namespace {

using simd::f32x4;
using simd::splat;

constexpr float kDuckFloor = 0.0001f;

inline float follow(float level, float goal, float rise, float fall) {
  return DuckFollower{splat(level), splat(rise), splat(fall)}.step(goal);
}

}  // namespace

void space_ducker_prepare(SpaceDucker& d, float sample_rate) {
  // The share of the distance to the goal that is left after one sample: 0.5 ms at 48 kHz is 24
  // samples, so exp(-1/24), about 0.96.
  auto pole = [sample_rate](float t) { return std::exp(-1.0f / (t * sample_rate)); };
  d.detect_attack = pole(0.0005f);
  d.detect_release = pole(0.04f);
  d.reduce_attack = pole(0.008f);
  d.reduce_release = pole(0.25f);
}

DuckRun space_duck_kind(const SpaceDucker& d, const float* duck, std::size_t m) {
  using namespace simd;
  // Four frames at a time; the lanes past m of the last load are 0 (not ducking), so they
  // count toward all_off and are left out of all_on.
  i32x4 on_any = splat_i(0), on_all = splat_i(-1);
  for (std::size_t i = 0; i < m; i += 4) {
    const i32x4 on = load_at(duck, i, m) > splat(kDuckFloor);
    on_any |= on;
    // With m = 6 the second group has two real frames, so lanes 2 and 3 are forced on and cannot
    // veto kOn.
    on_all &= m - i >= 4 ? on : on | (i32x4{0, 1, 2, 3} >= splat_i(static_cast<std::int32_t>(m - i)));
  }
  // A reduction still releasing rules out kOff, because the state may only be cleared once it
  // falls below 0.001 dB, perhaps in mid-run.
  if (all_lanes(~on_any) && !(d.reduction >= 0.001f)) return DuckRun::kOff;
  return all_lanes(on_all) ? DuckRun::kOn : DuckRun::kMixed;
}

// The two recursions run frame by frame; the level conversions between them run as
// block passes when every frame of the run ducks, else frame by frame with the scalar
// twins (the same bits either way).
void space_duck_run(SpaceDucker& d, const float* detector, const float* duck, float* work,
                    float* gain, std::size_t m) {
  using namespace simd;
  const DuckRun kind = space_duck_kind(d, duck, m);
  if (kind == DuckRun::kOff) {
    d.envelope = 0.0f;
    d.reduction = 0.0f;
    for (std::size_t i = 0; i < m; i += 4) store_at(gain, i, m, splat(1.0f));
    return;
  }
  if (kind == DuckRun::kOn) {
    DuckFollower env = space_duck_envelope(d);
    for (std::size_t i = 0; i < m; ++i) work[i] = env.step(detector[i]);
    d.envelope = env.level[0];
    kernels::duck_target_block(work, duck, work, m);
    DuckFollower red = space_duck_reduction(d);
    // The gain run holds negative decibels until the block pass below converts it in place.
    for (std::size_t i = 0; i < m; ++i) gain[i] = 0.0f - red.step(work[i]);
    d.reduction = red.level[0];
    kernels::gain_from_db_block(gain, gain, m);
    return;
  }
  for (std::size_t i = 0; i < m; ++i) {
    // This reads the reduction left by the previous frame, so a release goes on after duck drops
    // to 0 and the state clears on the first frame that finds it below 0.001 dB.
    if (duck[i] > kDuckFloor || d.reduction >= 0.001f) {
      d.envelope = follow(d.envelope, detector[i], d.detect_attack, d.detect_release);
      const float goal = kernels::duck_target_scalar(d.envelope, duck[i]);
      d.reduction = follow(d.reduction, goal, d.reduce_attack, d.reduce_release);
      gain[i] = kernels::duck_gain_scalar(d.reduction);
    } else {
      d.envelope = 0.0f;
      d.reduction = 0.0f;
      gain[i] = 1.0f;
    }
  }
}

}  // namespace brovane
