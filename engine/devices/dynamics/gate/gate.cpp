#include "engine/devices/dynamics/gate/gate.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/dynamics/one_pole.hpp"
#include "engine/devices/dynamics/sidechain_key.hpp"
#include "engine/dsp/kernels/blend_kernels.hpp"
#include "engine/dsp/kernels/meter_kernels.hpp"
#include "engine/dsp/kernels/peak_kernels.hpp"
#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

// Block passes: the input and key peaks, the gain applied to the audio and to the input
// level, and the meter offers run over whole chunks (engine/dsp/kernels); only the hold
// decision and the gain recursion go frame by frame. Every pass is element-wise, so the
// result does not depend on where blocks and chunks begin.

using kernels::multiply_block;
using kernels::offer_run;
using kernels::stereo_abs_max_block;

alignas(16) constexpr std::array<float, kGateChunk> kGateZeros{};

// The hold decision and the gain recursion, frame by frame: the only sequential part.
// Writes the gain after each frame's update.
void run_gain(Gate& g, const float* key, float* gain_out, std::size_t m) {
  const float threshold = g.threshold_gain;
  const float range = g.range_gain;
  const float attack = g.attack_coeff;
  const float release = g.release_coeff;
  const std::uint64_t hold = g.hold_samples;
  std::uint64_t counter = g.hold_counter;
  float target = g.target;
  float offset = g.offset;
  for (std::size_t i = 0; i < m; ++i) {
    float next = range;
    if (key[i] >= threshold) {
      counter = hold;
      next = 1.0f;
    } else if (counter > 0) {
      --counter;
      next = 1.0f;
    }
    if (next != target) {
      offset = (target + offset) - next;
      target = next;
    }
    // Below its target (offset < 0) the gate is opening.
    offset *= offset < 0.0f ? attack : release;
    // A tiny distance (or a NaN, from non-finite settings) ends at the target.
    if (!kernels::usable_scalar(offset)) [[unlikely]]
      offset = 0.0f;
    gain_out[i] = target + offset;
  }
  g.hold_counter = counter;
  g.target = target;
  g.offset = offset;
  g.gain = target + offset;
}

void process_chunk(Gate& g, float* left, float* right, const float* side_l,
                   const float* side_r, std::size_t m) {
  GateScratch& w = g.scratch;
  stereo_abs_max_block(left, right, w.level.data(), m);
  const float* key = w.level.data();
  if (side_l != nullptr) {
    stereo_abs_max_block(side_l, side_r, w.key.data(), m);
    key = w.key.data();
  }
  run_gain(g, key, w.gain.data(), m);
  multiply_block(left, w.gain.data(), left, m);
  multiply_block(right, w.gain.data(), right, m);
  multiply_block(w.level.data(), w.gain.data(), w.out_level.data(), m);
  offer_run(g.meter, 0, w.level.data(), m);
  offer_run(g.meter, 1, w.out_level.data(), m);
  offer_run(g.meter, 2, side_l != nullptr ? w.key.data() : kGateZeros.data(), m);
}

}  // namespace

void gate_prepare(Gate& g, float sample_rate) {
  g.sample_rate = sample_rate;
  tap_set_sample_rate(g.meter, sample_rate);
}

void gate_set(Gate& g, const GateSettings& s) {
  g.threshold_gain = std::pow(10.0f, s.threshold_db / 20.0f);
  g.range_gain = std::pow(10.0f, s.range_db / 20.0f);
  g.attack_coeff = one_pole_coeff(s.attack_ms, g.sample_rate);
  g.release_coeff = one_pole_coeff(s.release_ms, g.sample_rate);
  // ms x rate / 1000 in doubles: whole products such as 60 ms at 48 kHz stay whole.
  const double hold = static_cast<double>(s.hold_ms) * static_cast<double>(g.sample_rate) / 1000.0;
  g.hold_samples = saturating_cast<std::uint64_t>(hold);
}

void gate_set_params(Gate& g, const ParamMap& params) {
  gate_set(g, read_gate_settings(params, g.rows));
}

void gate_reset(Gate& g) {
  g.hold_counter = 0;
  g.gain = 1.0f;
  g.target = 1.0f;
  g.offset = 0.0f;
}

void gate_process(Gate& g, std::span<float> left, std::span<float> right,
                  const ProcessContext& context) {
  const std::size_t n = std::min(left.size(), right.size());
  const bool sidechain = sidechain_covers(context, n);
  for (std::size_t start = 0; start < n; start += kGateChunk) {
    const std::size_t m = std::min(kGateChunk, n - start);
    const float* side_l = sidechain ? context.sidechain_left->data() + start : nullptr;
    const float* side_r = sidechain ? context.sidechain_right->data() + start : nullptr;
    process_chunk(g, left.data() + start, right.data() + start, side_l, side_r, m);
  }
  // 0 - x: an open gate reads +0 dB.
  g.meter.tap->set_level(0, 0.0f - 20.0f * std::log10(std::max(g.gain, kLevelFloor)));
  g.meter.tap->set_level(1, sidechain ? 1.0f : 0.0f);
}

}  // namespace brovane
