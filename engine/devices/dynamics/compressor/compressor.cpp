/*
 * Turns compressor settings into gains and coefficients and feeds audio to the chunk kernel in
 * place. Preparing stores the sample rate but computes no coefficients; those are derived when
 * settings are applied, so prepare comes first and settings follow each rate change.
 */
#include "engine/devices/dynamics/compressor/compressor.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/dynamics/compressor/compressor_kernels.hpp"

namespace brovane {
namespace {

// One-pole coefficient: 10 ms at 48 kHz gives exp(-1 / 480) = 0.9979. The 0.01 ms floor keeps a
// zero time from dividing by zero.
float time_coeff(float ms, float sample_rate) {
  const float t = std::max(ms, 0.01f) * 0.001f;
  return std::exp(-1.0f / (t * sample_rate));
}

}  // namespace

Compressor::Compressor() {
  compressor_set(*this, compressor_default_settings());
  // Both stay 0 until the next compressor_set computes them.
  attack_coeff = 0.0f;
  release_coeff = 0.0f;
}

void compressor_prepare(Compressor& c, float sample_rate) {
  c.sample_rate = sample_rate;
  tap_set_sample_rate(c.meter, sample_rate);
}

void compressor_set(Compressor& c, const CompressorSettings& s) {
  c.threshold_db = s.threshold_db;
  c.ratio = std::max(s.ratio, 1.0f);
  c.knee_db = s.knee_db;
  c.attack_coeff = time_coeff(s.attack_ms, c.sample_rate);
  c.release_coeff = time_coeff(s.release_ms, c.sample_rate);
  c.makeup_gain = std::pow(10.0f, s.makeup_db / 20.0f);
  c.mix = s.mix;
  // A negative or NaN range fails the comparison and becomes 0.
  c.range_db = s.range_db > 0.0f ? s.range_db : 0.0f;
  // The lowest setting (20 Hz) is off.
  c.key_filter_on = s.key_hpf_hz > 20.5f;
  const BiquadCoeffs k =
      design_biquad(BiquadKind::HighPass, c.sample_rate, s.key_hpf_hz, 0.707f, 0.0f);
  // Only coefficients are replaced here; compressor_reset is what clears the sections.
  c.key_filter[0].c = k;
  c.key_filter[1].c = k;
  c.key_listen = s.key_listen;
}

void compressor_set_params(Compressor& c, const ParamMap& params) {
  compressor_set(c, compressor_settings(params));
}

void compressor_reset(Compressor& c) {
  c.gain_reduction_db = 0.0f;
  for (BiquadSection& s : c.key_filter) s.clear();
}

void compressor_process(Compressor& c, std::span<float> left, std::span<float> right,
                        const ProcessContext& context) {
  const std::size_t n = std::min(left.size(), right.size());
  // The key input counts only if both channels are present and cover the block; otherwise the
  // kernel gets null pointers for both.
  const bool sidechain =
      context.sidechain_left.has_value() && context.sidechain_right.has_value() &&
      context.sidechain_left->size() >= n && context.sidechain_right->size() >= n;
  const compressor_kernels::BlockSettings s = compressor_kernels::block_settings(c);
  for (std::size_t start = 0; start < n; start += kCompressorChunk) {
    const std::size_t m = std::min(kCompressorChunk, n - start);
    const float* side_l = sidechain ? context.sidechain_left->data() + start : nullptr;
    const float* side_r = sidechain ? context.sidechain_right->data() + start : nullptr;
    compressor_kernels::process_chunk(c, s, left.data() + start, right.data() + start, side_l, side_r, m);
  }
  if (!c.metered) return;
  c.meter.tap->set_level(0, c.gain_reduction_db);
  c.meter.tap->set_level(1, sidechain ? 1.0f : 0.0f);
}

}  // namespace brovane
