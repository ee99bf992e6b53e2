#include "engine/devices/dynamics/opto/opto.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/dynamics/classic_kernels.hpp"
#include "engine/devices/dynamics/one_pole.hpp"
#include "engine/devices/dynamics/opto/opto_kernels.hpp"
#include "engine/dsp/kernels/meter_kernels.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {
namespace {

using namespace simd;

constexpr float kGlideSeconds = 0.025f;
constexpr float kDetectorFloor = 1e-9f;
constexpr float kEnvelopeFloor = 1e-6f;  // dB, and the memory's floor while it decays

OnePoleSmoother* smoothers(OptoCompressor& o, std::size_t k) {
  OnePoleSmoother* all[] = {&o.threshold, &o.makeup, &o.mix, &o.warmth, &o.limit};
  return all[k];
}
constexpr std::size_t kSmoothers = 5;

float slow_release_coeff(const OptoCompressor& o) {
  return one_pole_coeff(opto_slow_release_seconds(o.memory) * 1000.0f, o.sample_rate);
}

// The cell over m frames: the fast and slow envelopes (lanes 0 and 1 of one vector) and
// the memory follow each frame's target; the total reduction of each frame goes to out.
// The memory is the only state that takes a second step per frame, so it runs in its own
// vector beside the envelopes.
void cell_run(OptoCompressor& o, const float* target, float* out, std::size_t m) {
  f32x4 env{o.fast, o.slow, 0.0f, 0.0f};
  const f32x4 attack{o.fast_attack, o.slow_attack, 0.0f, 0.0f};
  f32x4 release{o.fast_release, o.slow_release, 0.0f, 0.0f};
  const i32x4 upper{0, 0, -1, -1};
  f32x4 memory = splat(o.memory);
  const f32x4 rise = splat(o.memory_rise);
  const f32x4 decay = splat(o.memory_decay);
  std::uint32_t phase = o.grid_phase;
  for (std::size_t i = 0; i < m; ++i) {
    if (phase == 0) {
      o.memory = memory[0];
      o.slow_release = slow_release_coeff(o);
      release[1] = o.slow_release;
    }
    phase = phase + 1 == kOptoReleaseGrid ? 0 : phase + 1;
    const float g_now = target[i];
    const f32x4 g{g_now, g_now, 0.0f, 0.0f};
    const f32x4 diff = env - g;
    env = g > env ? g + diff * attack : g + diff * release;
    if (!all_lanes((env >= splat(kEnvelopeFloor)) | upper)) [[unlikely]]
      env = env >= splat(kEnvelopeFloor) ? env : splat(0.0f);

    // While the cell works (g > 1 dB) the memory rises toward min(g / 12, 1) and never
    // falls; otherwise it decays, to 0 below the floor.
    const f32x4 gv = splat(g_now);
    const f32x4 aim = vmin(gv / splat(12.0f), splat(1.0f));
    const f32x4 toward = aim + (memory - aim) * rise;
    f32x4 decayed = memory * decay;
    decayed = decayed >= splat(kEnvelopeFloor) ? decayed : splat(0.0f);
    memory = gv > splat(1.0f) ? (aim > memory ? toward : memory) : decayed;

    out[i] = smax(0.5f * env[1], env[0]);
  }
  o.fast = env[0];
  o.slow = env[1];
  o.memory = memory[0];
  o.grid_phase = phase;
  o.reduction = m > 0 ? out[m - 1] : o.reduction;
}

void process_chunk(OptoCompressor& o, float* left, float* right, std::size_t m) {
  OptoScratch& w = o.scratch;
  o.threshold.run(w.threshold.data(), m);
  o.makeup.run(w.makeup.data(), m);
  o.mix.run(w.mix.data(), m);
  o.warmth.run(w.warmth.data(), m);
  o.limit.run(w.limit.data(), m);

  for (std::size_t i = 0; i < m; i += 4) {
    store_at(w.level.data(), i, m,
             classic_kernels::stereo_level4(load_at(left, i, m), load_at(right, i, m)));
  }
  kernels::offer_run(o.meter, 0, w.level.data(), m);
  o.detector = classic_kernels::follow_run(
      o.detector, w.level.data(), classic_kernels::Fixed{o.detector_attack},
      classic_kernels::Fixed{o.detector_release}, kDetectorFloor, w.detector.data(), m);
  opto_kernels::target_block(w.detector.data(), w.threshold.data(), w.limit.data(),
                             w.target.data(), m);
  cell_run(o, w.target.data(), w.reduction.data(), m);
  opto_kernels::warmth_block(left, right, w.reduction.data(), w.makeup.data(), w.warmth.data(),
                             w.wet_l.data(), w.wet_r.data(), m);
  dc_block_run(o.dc, w.wet_l.data(), w.wet_r.data(), m);
  classic_kernels::wet_mix_block(left, right, w.wet_l.data(), w.wet_r.data(), nullptr,
                                 w.mix.data(), w.level.data(), m);
  kernels::offer_run(o.meter, 1, w.level.data(), m);
  kernels::offer_run(o.meter, 2, w.reduction.data(), m);
}

}  // namespace

float opto_slow_release_seconds(float memory) { return std::clamp(memory, 0.0f, 1.0f) * 4.0f + 1.0f; }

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
  const float glide = glide_coeff(kGlideSeconds, sample_rate);
  for (std::size_t k = 0; k < kSmoothers; ++k) smoothers(o, k)->coeff = glide;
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
    for (std::size_t k = 0; k < kSmoothers; ++k) smoothers(o, k)->value = smoothers(o, k)->target;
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
