#include "engine/devices/dynamics/opto/opto.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/dynamics/classic_kernels.hpp"
#include "engine/devices/dynamics/one_pole.hpp"
#include "engine/devices/dynamics/opto/opto_kernels.hpp"
#include "engine/dsp/kernels/meter_kernels.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"
#include "engine/dsp/simd/lane_shuffles.hpp"

namespace brovane {
namespace {

using namespace simd;
using classic_kernels::follow_step4;
using classic_kernels::group_load;
using classic_kernels::group_store;

constexpr float kOptoGlideSeconds = 0.025f;
constexpr float kDetectorFloor = 1e-9f;
constexpr float kOptoEnvelopeFloor = 1e-6f;  // dB, and the memory's floor while it decays

OnePoleSmoother* smoothers(OptoCompressor& o, std::size_t k) {
  OnePoleSmoother* all[] = {&o.threshold, &o.makeup, &o.mix, &o.warmth, &o.limit};
  return all[k];
}
constexpr std::size_t kOptoSmoothers = 5;

float slow_release_coeff(const OptoCompressor& o) {
  return one_pole_coeff(opto_slow_release_seconds(o.memory) * 1000.0f, o.sample_rate);
}

// The cell's sequential state over a run of frames in one vector: the fast and slow
// envelopes in lanes 0 and 1, the memory in lanes 2 and 3; and the position on the
// release grid. The envelopes and the memory's rise share one step toward their targets.
struct CellRun {
  OptoCompressor& o;
  f32x4 state;
  f32x4 attack;   // fast, slow, and the memory's rise
  f32x4 release;  // fast, slow, and the memory's rise
  f32x4 decay;    // the memory's decay in lanes 2 and 3
  std::uint32_t phase;

  explicit CellRun(OptoCompressor& rec)
      : o(rec),
        state{rec.fast, rec.slow, rec.memory, rec.memory},
        attack{rec.fast_attack, rec.slow_attack, rec.memory_rise, rec.memory_rise},
        release{rec.fast_release, rec.slow_release, rec.memory_rise, rec.memory_rise},
        decay{1.0f, 1.0f, rec.memory_decay, rec.memory_decay},
        phase(rec.grid_phase) {}

  // One frame toward target g of the envelopes, lanes 0 and 1 of `to`, with aim =
  // min(g / 12, 1) in lanes 2 and 3; working = g > 1 dB (every lane). Returns the total
  // reduction max(fast, slow / 2). kGrid: the frame may be a grid point (without it the
  // caller keeps the phase).
  template <bool kGrid = true>
  [[gnu::always_inline]] float step(f32x4 to, i32x4 working) {
    if constexpr (kGrid) {
      if (phase == 0) {
        // The slow release follows the memory at each grid point.
        o.memory = state[2];
        o.slow_release = slow_release_coeff(o);
        release[1] = o.slow_release;
      }
      phase = phase + 1 == kOptoReleaseGrid ? 0 : phase + 1;
    }
    const i32x4 rising = to > state;
    const f32x4 next = to + (state - to) * (rising ? attack : release);
    f32x4 env = next;
    const i32x4 upper{0, 0, -1, -1};
    if (!all_lanes((env >= splat(kOptoEnvelopeFloor)) | upper)) [[unlikely]]
      env = env >= splat(kOptoEnvelopeFloor) ? env : splat(0.0f);
    // While the cell works the memory rises toward the aim and never falls; otherwise it
    // decays, to 0 below the floor.
    f32x4 decayed = state * decay;
    decayed = decayed >= splat(kOptoEnvelopeFloor) ? decayed : splat(0.0f);
    const f32x4 memory = working ? (rising ? next : state) : decayed;
    state = lanes::mix<0, 1, 6, 7>(env, memory);
    return smax(0.5f * state[1], state[0]);
  }

  void save() {
    o.fast = state[0];
    o.slow = state[1];
    o.memory = state[2];
    o.grid_phase = phase;
  }
};

// One chunk of m frames in place, after the smoothers: one loop over groups of four
// frames runs the detector and the gain computer over group g and the cell over group
// g - 1 (the two recursions are independent there, so each fills the other's latency);
// then the warmth stage runs over the chunk, and the DC blockers with the output mix.
// Every form inlines into process_chunk, so that its AVX2 build covers them all.
template <bool kWhole, bool kSettled>
[[gnu::always_inline]] inline void run_groups(OptoCompressor& o, float* left, float* right,
                                              std::size_t m) {
  using G = classic_kernels::Glide<kSettled, kWhole>;
  OptoScratch& w = o.scratch;
  const G threshold{w.threshold.data(), splat(o.threshold.value)};
  const G makeup{w.makeup.data(), splat(o.makeup.value)};
  const G mix_glide{w.mix.data(), splat(o.mix.value)};
  const G warmth{w.warmth.data(), splat(o.warmth.value)};
  const G limit{w.limit.data(), splat(o.limit.value)};
  // With settled glides the shape and the warmth factors are worked out once.
  const opto_kernels::Shape fixed_shape = opto_kernels::shape4(splat(o.limit.value));
  const opto_kernels::Warmth fixed_warmth = opto_kernels::warmth_factors4(splat(o.warmth.value));
  const f32x4 det_attack = splat(o.detector_attack);
  const f32x4 det_release = splat(o.detector_release);
  f32x4 det = splat(o.detector);
  CellRun cell(o);
  StereoDcRun dc(o.dc);
  const std::size_t groups = (m + 3) / 4;
  for (std::size_t g = 0; g < groups + 1; ++g) {
    if (g < groups) {
      const std::size_t i = 4 * g;
      const f32x4 level = classic_kernels::stereo_level4(group_load<kWhole>(left, i, m),
                                                         group_load<kWhole>(right, i, m));
      group_store<kWhole>(w.level.data(), i, m, level);
      f32x4 dets;
      if (kWhole || m - i >= 4) {
        const f32x4 d0 =
            follow_step4(det, lane_splat(level, 0), det_attack, det_release, kDetectorFloor);
        const f32x4 d1 =
            follow_step4(d0, lane_splat(level, 1), det_attack, det_release, kDetectorFloor);
        const f32x4 d2 =
            follow_step4(d1, lane_splat(level, 2), det_attack, det_release, kDetectorFloor);
        det = follow_step4(d2, lane_splat(level, 3), det_attack, det_release, kDetectorFloor);
        dets = gather_lane0(d0, d1, d2, det);
      } else {
        float out[4] = {};
        for (std::size_t k = 0; i + k < m; ++k) {
          det = follow_step4(det, splat(level[k]), det_attack, det_release, kDetectorFloor);
          out[k] = det[0];
        }
        dets = load4(out);
      }
      group_store<kWhole>(w.detector.data(), i, m,
                          opto_kernels::target4(dets, threshold.at(i, m),
                                                kSettled ? fixed_shape
                                                         : opto_kernels::shape4(limit.at(i, m))));
    }
    if (g >= 1 && g <= groups) {
      const std::size_t i = 4 * (g - 1);
      const f32x4 t = group_load<kWhole>(w.detector.data(), i, m);
      const f32x4 aim = vmin(t / splat(12.0f), splat(1.0f));
      const i32x4 working = t > splat(1.0f);
      float* r = w.reduction.data() + i;
      auto group = [&]<bool kGrid>() __attribute__((always_inline)) {
        r[0] = cell.step<kGrid>(lanes::mix<0, 0, 4, 4>(t, aim),
                                (i32x4)lane_splat((f32x4)working, 0));
        r[1] = cell.step<kGrid>(lanes::mix<1, 1, 5, 5>(t, aim),
                                (i32x4)lane_splat((f32x4)working, 1));
        r[2] = cell.step<kGrid>(lanes::mix<2, 2, 6, 6>(t, aim),
                                (i32x4)lane_splat((f32x4)working, 2));
        r[3] = cell.step<kGrid>(lanes::mix<3, 3, 7, 7>(t, aim),
                                (i32x4)lane_splat((f32x4)working, 3));
      };
      if (kWhole || m - i >= 4) {
        // Four frames clear of a grid point step without looking for one.
        if (cell.phase != 0 && cell.phase + 4 < kOptoReleaseGrid) {
          group.template operator()<false>();
          cell.phase += 4;
        } else {
          group.template operator()<true>();
        }
      } else {
        for (std::size_t k = 0; i + k < m; ++k) {
          r[k] = cell.step(f32x4{t[k], t[k], aim[k], aim[k]}, splat_i(working[k]));
        }
      }
    }
  }
  // The warmth stage on its own: a wrong guess of the tanh's side no longer throws away
  // the recursions' work in flight. Eight frames at a time while they last (one register
  // each in the AVX2 build), then four.
  const opto_kernels::WarmthLanes<f32x8> fixed_warmth8 =
      opto_kernels::warmth_factors(splat8(o.warmth.value));
  std::size_t whole8 = 0;
  for (; whole8 + 8 <= m; whole8 += 8) {
    const std::size_t i = whole8;
    const f32x8 makeup8 = kSettled ? splat8(o.makeup.value) : load8(w.makeup.data() + i);
    f32x8 wl, wr;
    opto_kernels::warmth_stage(
        load8(left + i), load8(right + i), load8(w.reduction.data() + i), makeup8,
        kSettled ? fixed_warmth8 : opto_kernels::warmth_factors(load8(w.warmth.data() + i)), wl,
        wr);
    store8(w.wet_l.data() + i, wl);
    store8(w.wet_r.data() + i, wr);
  }
  for (std::size_t i = whole8; i < m; i += 4) {
    f32x4 wl, wr;
    opto_kernels::warmth4(group_load<kWhole>(left, i, m), group_load<kWhole>(right, i, m),
                          group_load<kWhole>(w.reduction.data(), i, m), makeup.at(i, m),
                          kSettled ? fixed_warmth : opto_kernels::warmth_factors4(warmth.at(i, m)),
                          wl, wr);
    group_store<kWhole>(w.wet_l.data(), i, m, wl);
    group_store<kWhole>(w.wet_r.data(), i, m, wr);
  }
  for (std::size_t i = 0; i < m; i += 4) {
    f32x4 wl = group_load<kWhole>(w.wet_l.data(), i, m);
    f32x4 wr = group_load<kWhole>(w.wet_r.data(), i, m);
    dc.step_group(wl, wr, kWhole ? 4 : std::min<std::size_t>(4, m - i));
    const f32x4 mix = mix_glide.at(i, m);
    const f32x4 ol = classic_kernels::wet_mix4(group_load<kWhole>(left, i, m), wl, splat(1.0f), mix);
    const f32x4 orr =
        classic_kernels::wet_mix4(group_load<kWhole>(right, i, m), wr, splat(1.0f), mix);
    group_store<kWhole>(left, i, m, ol);
    group_store<kWhole>(right, i, m, orr);
    group_store<kWhole>(w.out_level.data(), i, m, vmax(vabs(ol), vabs(orr)));
  }
  o.detector = det[0];
  cell.save();
  dc.save(o.dc);
  if (m > 0) o.reduction = w.reduction[m - 1];
  kernels::offer_run(o.meter, 0, w.level.data(), m);
  kernels::offer_run(o.meter, 1, w.out_level.data(), m);
  kernels::offer_run(o.meter, 2, w.reduction.data(), m);
}

// Built for AVX2 too, chosen at run time: the same operations, the eight-lane ones in one
// register each and fewer register copies.
[[gnu::always_inline]] inline void process_chunk_body(OptoCompressor& o, float* left, float* right,
                                                      std::size_t m) {
  OptoScratch& w = o.scratch;
  // Settled glides are constants: their runs are not written.
  const bool settled = o.threshold.settled() && o.makeup.settled() && o.mix.settled() &&
                       o.warmth.settled() && o.limit.settled();
  if (!settled) {
    o.threshold.run(w.threshold.data(), m);
    o.makeup.run(w.makeup.data(), m);
    o.mix.run(w.mix.data(), m);
    o.warmth.run(w.warmth.data(), m);
    o.limit.run(w.limit.data(), m);
  }
  const bool whole = m % 4 == 0;
  if (settled) {
    whole ? run_groups<true, true>(o, left, right, m) : run_groups<false, true>(o, left, right, m);
  } else {
    whole ? run_groups<true, false>(o, left, right, m)
          : run_groups<false, false>(o, left, right, m);
  }
}
BROVANE_AVX2_DISPATCH(void, process_chunk, (OptoCompressor& o, float* left, float* right, std::size_t m),
                      (o, left, right, m))

}  // namespace

float opto_slow_release_seconds(float memory) {
  return std::clamp(memory, 0.0f, 1.0f) * 4.0f + 1.0f;
}

void opto_prepare(OptoCompressor& o, float sample_rate) {
  o.sample_rate = sample_rate;
  o.detector_attack = one_pole_coeff(0.5f, sample_rate);
  o.detector_release = one_pole_coeff(15.0f, sample_rate);
  o.fast_attack = one_pole_coeff(10.0f, sample_rate);
  o.fast_release = one_pole_coeff(60.0f, sample_rate);
  o.slow_attack = one_pole_coeff(800.0f, sample_rate);
  o.memory_rise = one_pole_coeff(3000.0f, sample_rate);
  o.memory_decay = one_pole_coeff(8000.0f, sample_rate);
  o.dc.coeff = dc_blocker_coeff(sample_rate);
  o.dc.clear();
  const float glide = smoothing_coeff(kOptoGlideSeconds, sample_rate);
  for (std::size_t k = 0; k < kOptoSmoothers; ++k) smoothers(o, k)->coeff = glide;
  o.grid_phase = 0;
  tap_set_sample_rate(o.meter, sample_rate);
  o.primed = false;
}

void opto_set(OptoCompressor& o, const OptoSettings& s) {
  o.threshold.target = 6.0f - 52.0f * std::clamp(s.peak_reduction, 0.0f, 1.0f);
  o.makeup.target = std::pow(10.0f, s.gain_db / 20.0f);
  o.mix.target = std::clamp(s.mix, 0.0f, 1.0f);
  o.warmth.target = std::clamp(s.warmth, 0.0f, 1.0f);
  o.limit.target = s.limit ? 1.0f : 0.0f;
  if (!o.primed) {
    for (std::size_t k = 0; k < kOptoSmoothers; ++k) smoothers(o, k)->value = smoothers(o, k)->target;
    o.primed = true;
  }
}

void opto_set_params(OptoCompressor& o, const ParamMap& params) {
  opto_set(o, read_opto_settings(params, o.rows));
}

void opto_reset(OptoCompressor& o) {
  o.dc.clear();
  o.detector = o.fast = o.slow = o.memory = o.reduction = 0.0f;
  o.grid_phase = 0;
}

void opto_process(OptoCompressor& o, std::span<float> left, std::span<float> right,
                  const ProcessContext&) {
  const std::size_t n = std::min(left.size(), right.size());
  for (std::size_t start = 0; start < n; start += kOptoChunk) {
    process_chunk(o, left.data() + start, right.data() + start, std::min(kOptoChunk, n - start));
  }
  MeterTap& tap = *o.meter.tap;
  tap.set_level(0, o.reduction);
  tap.set_level(1, o.memory);
  tap.set_level(2, opto_slow_release_seconds(o.memory));
  tap.set_level(3, 0.5f * o.slow);
}

}  // namespace brovane
