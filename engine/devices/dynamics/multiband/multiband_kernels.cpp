/*
 * Does the arithmetic on one chunk of band signals. Detector levels become target reductions in dB
 * in reduction_target_block, reduction_run smooths them over time, and band_sum_block turns them
 * into gains and adds the bands. The element-wise passes put four frames in a vector; the
 * smoothing puts the three bands in one instead, because each frame needs the result of the frame
 * before. Only reduction_run carries state from call to call. The scalar twins keep the same order
 * of operations, on which equal bits depend.
 */
#include "engine/devices/dynamics/multiband/multiband_kernels.hpp"

#include "engine/dsp/simd/lane_shuffles.hpp"
#include "engine/devices/dynamics/rare_settle.hpp"
#include "engine/dsp/kernels/level_kernels.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"

namespace brovane::multiband_kernels {
namespace {

using namespace simd;
using kernels::db_from_gain4;
using kernels::db_from_gain_scalar;
using kernels::exp2_nonpos4;
using kernels::exp2_nonpos_scalar;
using kernels::kDbToLog2;

// One step of the three reductions (lanes low, mid, high; lane 3 stays 0). Both candidate
// steps are computed and one is picked by a mask: on noise the choice is unpredictable.
[[gnu::always_inline]] inline f32x4 reduction_step(f32x4 state, f32x4 target, f32x4 attack,
                                                   f32x4 release) {
  const f32x4 diff = state - target;
  const f32x4 rising = target + diff * attack;
  const f32x4 falling = target + diff * release;
  // The choice is made per lane, so one band can attack while another releases. With state 0,
  // target 6 and attack 0.9 the step gives 6 - 6 x 0.9 = 0.6. When state equals target both
  // candidates are the target.
  return settle_rarely4(target > state ? rising : falling);
}

[[gnu::always_inline]] inline float reduction_step_scalar(float state, float target, float attack,
                                                          float release) {
  // Picking the coefficient first gives the same value as picking between two finished steps,
  // since both steps share one formula.
  const float c = target > state ? attack : release;
  return settle_rarely_scalar(target + (state - target) * c);
}

}  // namespace

void add_block(const float* a, const float* b, float* out, std::size_t n) {
  // The index and length go to load_at and store_at because the last group may be partial: with n
  // = 6 the second group holds two frames.
  for (std::size_t i = 0; i < n; i += 4) store_at(out, i, n, load_at(a, i, n) + load_at(b, i, n));
}

void add_block_scalar(const float* a, const float* b, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = a[i] + b[i];
}

void reduction_target_block(const float* det, float* out, std::size_t n, float threshold_db,
                            float slope) {
  for (std::size_t i = 0; i < n; i += 4) {
    // The floor keeps silence from reaching the logarithm as zero. A detector of 0.5 is about -6
    // dB; with threshold -20 and slope 0.5 that is 14 dB over and a target of 7 dB. Below the
    // threshold the outer maximum gives 0.
    const f32x4 over = db_from_gain4(vmax(load_at(det, i, n), splat(kLevelFloor))) - splat(threshold_db);
    store_at(out, i, n, splat(slope) * vmax(over, splat(0.0f)));
  }
}

void reduction_target_block_scalar(const float* det, float* out, std::size_t n,
                                   float threshold_db, float slope) {
  for (std::size_t i = 0; i < n; ++i) {
    const float over = db_from_gain_scalar(smax(det[i], kLevelFloor)) - threshold_db;
    out[i] = slope * smax(over, 0.0f);
  }
}

void reduction_run(std::array<float, kBands>& state, const std::array<const float*, kBands>& target,
                   const std::array<float*, kBands>& out, float attack, float release,
                   std::size_t n) {
  const f32x4 a = splat(attack);
  const f32x4 r = splat(release);
  f32x4 e = f32x4{state[0], state[1], state[2], 0.0f};
  std::size_t i = 0;
  // Four frames at a time: the targets of the three bands become one vector per frame,
  // and the reductions go back to one run per band.
  for (; i + 4 <= n; i += 4) {
    // All four frames are loaded before anything is stored, which is what lets an output run be
    // its own target run.
    f32x4 t0 = load4(target[0] + i), t1 = load4(target[1] + i), t2 = load4(target[2] + i),
          t3 = splat(0.0f);
    // Afterwards t0 to t3 hold frames i to i + 3, each as {low, mid, high, 0}; t3 is no longer the
    // zero filler but a real frame.
    lanes::transpose4(t0, t1, t2, t3);
    f32x4 e0 = reduction_step(e, t0, a, r);
    f32x4 e1 = reduction_step(e0, t1, a, r);
    f32x4 e2 = reduction_step(e1, t2, a, r);
    e = reduction_step(e2, t3, a, r);
    // The transpose overwrites its arguments, so e3 is a copy and e survives as the state for the
    // next group.
    f32x4 e3 = e;
    lanes::transpose4(e0, e1, e2, e3);
    store4(out[0] + i, e0);
    store4(out[1] + i, e1);
    store4(out[2] + i, e2);
  }
  // The last one to three frames go singly: padding them to a full group would advance the state
  // past frame n and change the next chunk.
  for (; i < n; ++i) {
    e = reduction_step(e, f32x4{target[0][i], target[1][i], target[2][i], 0.0f}, a, r);
    for (std::size_t b = 0; b < kBands; ++b) out[b][i] = e[b];
  }
  for (std::size_t b = 0; b < kBands; ++b) state[b] = e[b];
}

void reduction_run_scalar(std::array<float, kBands>& state,
                          const std::array<const float*, kBands>& target,
                          const std::array<float*, kBands>& out, float attack, float release,
                          std::size_t n) {
  for (std::size_t b = 0; b < kBands; ++b) {
    float e = state[b];
    // Bands do not affect one another, so running each to its end gives the same values as
    // stepping them together.
    for (std::size_t i = 0; i < n; ++i) out[b][i] = e = reduction_step_scalar(e, target[b][i], attack, release);
    state[b] = e;
  }
}

void band_sum_block(const BandRuns& bands, const std::array<const float*, kBands>& reduction,
                    const std::array<float, kBands>& gain, float* out_l, float* out_r,
                    std::size_t n) {
  for (std::size_t i = 0; i < n; i += 4) {
    // The sum starts at 0, as in the scalar twin, so bands of negative zero come out as positive
    // zero in both.
    f32x4 l = splat(0.0f);
    f32x4 r = splat(0.0f);
    for (std::size_t b = 0; b < kBands; ++b) {
      // Turns dB of reduction into a factor through a power of two: 20 dB gives 0.1, and a band
      // gain of 2 makes that 0.2. Reductions are not negative, so the exponent stays at or below
      // zero.
      const f32x4 g = exp2_nonpos4(load_at(reduction[b], i, n) * splat(-kDbToLog2)) * splat(gain[b]);
      l = l + load_at(bands.left[b], i, n) * g;
      r = r + load_at(bands.right[b], i, n) * g;
    }
    // Stored only after all three bands of these frames are read, so an output may overlay a band
    // run.
    store_at(out_l, i, n, l);
    store_at(out_r, i, n, r);
  }
}

void band_sum_block_scalar(const BandRuns& bands,
                           const std::array<const float*, kBands>& reduction,
                           const std::array<float, kBands>& gain, float* out_l, float* out_r,
                           std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) {
    float l = 0.0f;
    float r = 0.0f;
    // Bands are added low, mid, high as in the vector form; another order could round differently.
    for (std::size_t b = 0; b < kBands; ++b) {
      const float g = exp2_nonpos_scalar(reduction[b][i] * -kDbToLog2) * gain[b];
      l = l + bands.left[b][i] * g;
      r = r + bands.right[b][i] * g;
    }
    out_l[i] = l;
    out_r[i] = r;
  }
}

}  // namespace brovane::multiband_kernels
