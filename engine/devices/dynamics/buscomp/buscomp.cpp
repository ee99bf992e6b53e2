/*
 * Compresses a stereo pair in place, in chunks that fit the scratch buffers, with the gain driven
 * by the signal itself or by a sidechain. Prepare comes first, then set_params, which derives the
 * remaining coefficients from the sample rate and sets smoother targets; process then glides
 * towards those targets. The envelopes and detector filters carry over between chunks and blocks
 * until reset.
 */
#include "engine/devices/dynamics/buscomp/buscomp.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/dynamics/buscomp/buscomp_kernels.hpp"
#include "engine/devices/dynamics/one_pole.hpp"
#include "engine/devices/dynamics/sidechain_key.hpp"
#include "engine/dsp/kernels/meter_kernels.hpp"
#include "engine/dsp/kernels/peak_kernels.hpp"
#include "engine/stepped_controls.hpp"

namespace brovane {
namespace {

alignas(16) constexpr std::array<float, kBusCompressorChunk> kZeros{};

void process_chunk(BusCompressor& c, float* left, float* right, const float* side_l,
                   const float* side_r, std::size_t m) {
  BusCompressorScratch& w = c.scratch;
  const bool sidechain = side_l != nullptr;
  const float* key_l = sidechain ? side_l : left;
  const float* key_r = sidechain ? side_r : right;

  // The level buffer is used again for the output meter, so the input level has to be offered
  // before the gain step.
  kernels::stereo_abs_max_block(left, right, w.level.data(), m);
  kernels::offer_run(c.meter, 0, w.level.data(), m);

  c.threshold_db.run(w.threshold.data(), m);
  c.slope.run(w.slope.data(), m);
  c.makeup.run(w.makeup.data(), m);
  c.mix.run(w.mix.data(), m);

  // Without a sidechain the keys are left and right themselves, so detection must run before
  // apply_gain changes them.
  buscomp_kernels::run_detector(c, key_l, key_r, m);
  kernels::offer_run(c.meter, 3, sidechain ? w.det.data() : kZeros.data(), m);
  buscomp_kernels::apply_gain(left, right, w.env.data(), w.makeup.data(), w.mix.data(),
                              w.level.data(), m);
  kernels::offer_run(c.meter, 1, w.level.data(), m);
  kernels::offer_run(c.meter, 2, w.env.data(), m);
}

}  // namespace

void bus_compressor_prepare(BusCompressor& c, float sample_rate) {
  c.sample_rate = sample_rate;
  const float glide = smoothing_coeff(0.02f, sample_rate);
  for (OnePoleSmoother* g : {&c.threshold_db, &c.slope, &c.makeup, &c.mix}) g->coeff = glide;
  c.auto_fast_release_coeff = one_pole_coeff(100.0f, sample_rate);
  c.auto_slow_release_coeff = one_pole_coeff(1200.0f, sample_rate);
  c.auto_slow_attack_coeff = one_pole_coeff(400.0f, sample_rate);
  // Zero differs from the filter settings in use, so the next set_params redesigns the filter for
  // the new rate.
  c.applied_sc_hpf_hz = 0.0f;
  tap_set_sample_rate(c.meter, sample_rate);
  c.primed = false;
}

void bus_compressor_set_params(BusCompressor& c, const ParamMap& params) {
  const BusCompressorSettings s = read_bus_compressor_settings(params, c.rows);
  c.threshold_db.target = s.threshold_db;
  // Slope is the share of each dB above the threshold that is removed: a ratio of 4 gives 1 - 1/4
  // = 0.75.
  c.slope.target = 1.0f - 1.0f / nearest_step(s.ratio, BUS_RATIO_STEPS);
  c.makeup.target = std::pow(10.0f, s.makeup_db / 20.0f);
  c.mix.target = std::clamp(s.mix, 0.0f, 1.0f);
  c.attack_coeff = one_pole_coeff(nearest_step(s.attack_ms, BUS_ATTACK_STEPS_MS), c.sample_rate);
  c.release_coeff =
      one_pole_coeff(nearest_step(s.release_s, BUS_RELEASE_STEPS_S) * 1000.0f, c.sample_rate);
  const bool auto_release = s.auto_release > 0.5f;
  // Auto release reports the larger of the two envelopes, so taking it over avoids a jump in gain
  // reduction at the switch.
  if (c.auto_release && !auto_release) {
    // Manual release continues from the larger envelope.
    if (c.slow_env_db > c.fast_env_db) c.fast_env_db = c.slow_env_db;
  }
  c.auto_release = auto_release;
  // Redesigns only on a real change; the coefficients are replaced while the filter memory stays.
  if (std::fabs(s.sc_hpf_hz - c.applied_sc_hpf_hz) > 0.001f) {
    c.applied_sc_hpf_hz = s.sc_hpf_hz;
    // The lowest setting (20 Hz) is off.
    c.detector_filter_on = s.sc_hpf_hz > 20.5f;
    const BiquadCoeffs k =
        design_biquad(BiquadKind::HighPass, c.sample_rate, s.sc_hpf_hz, 0.707f, 0.0f);
    c.detector_filter[0].c = k;
    c.detector_filter[1].c = k;
  }
  // The first call after prepare jumps straight to the targets; later calls leave the values to
  // glide.
  if (!c.primed) {
    for (OnePoleSmoother* g : {&c.threshold_db, &c.slope, &c.makeup, &c.mix}) g->value = g->target;
    c.primed = true;
  }
}

// Clears the signal history only; coefficients, smoothers and the primed flag keep their values,
// so no new set_params is needed.
void bus_compressor_reset(BusCompressor& c) {
  c.fast_env_db = 0.0f;
  c.slow_env_db = 0.0f;
  for (BiquadSection& s : c.detector_filter) s.clear();
}

void bus_compressor_process(BusCompressor& c, std::span<float> left, std::span<float> right,
                            const ProcessContext& context) {
  const std::size_t n = std::min(left.size(), right.size());
  // Decided once for the whole block, so the key source cannot change between chunks.
  const bool sidechain = sidechain_covers(context, n);
  for (std::size_t start = 0; start < n; start += kBusCompressorChunk) {
    const std::size_t m = std::min(kBusCompressorChunk, n - start);
    const float* side_l = sidechain ? context.sidechain_left->data() + start : nullptr;
    const float* side_r = sidechain ? context.sidechain_right->data() + start : nullptr;
    process_chunk(c, left.data() + start, right.data() + start, side_l, side_r, m);
  }
  // Set once per block from the final envelope state, even when the block is empty.
  c.meter.tap->set_level(0, c.auto_release ? simd::smax(c.fast_env_db, c.slow_env_db)
                                           : c.fast_env_db);
  c.meter.tap->set_level(1, sidechain ? 1.0f : 0.0f);
  c.meter.tap->set_level(2, c.auto_release ? c.slow_env_db : 0.0f);
}

}  // namespace brovane
