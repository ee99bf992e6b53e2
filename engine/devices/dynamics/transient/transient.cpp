#include "engine/devices/dynamics/transient/transient.hpp"

#include <algorithm>

#include "engine/devices/dynamics/transient/transient_kernels.hpp"
#include "engine/dsp/kernels/meter_kernels.hpp"
#include "engine/dsp/kernels/peak_kernels.hpp"

namespace brovane {
namespace {

// Each chunk runs as passes: the input peaks, the detector (the envelopes, the targets
// and the gain smoothing, interleaved so that the two recursions and the target pass
// overlap), and element-wise passes for the gains, the output and the meters. Every
// pass computes the same function of its inputs wherever a chunk begins, so the result
// does not depend on the block size.

using namespace transient_kernels;

void process_chunk(TransientShaper& t, const ShaperCoeffs& k, float* left, float* right,
                   std::size_t m) {
  TransientScratch& w = t.scratch;
  kernels::stereo_abs_max_block(left, right, w.peak.data(), m);

  ShaperState s{{t.fast_env, t.slow_env, t.sustain_env}, t.gain_db};
  float* g = w.gain_db.data();
  shape_run(s, k, t.attack_db, t.sustain_db, w.peak.data(), w.envelopes.data(), g, m);
  t.fast_env = s.env[0];
  t.slow_env = s.env[1];
  t.sustain_env = s.env[2];
  t.gain_db = s.gain_db;

  apply_gain_block(g, left, right, w.peak.data(), w.out_peak.data(), m);
  kernels::offer_run(t.meter, 0, w.peak.data(), m);
  kernels::offer_run(t.meter, 1, w.out_peak.data(), m);
  kernels::offer_run(t.meter, 2, g, m);
}

}  // namespace

MeterTapWriter TransientShaper::make_meter() {
  MeterTapWriter meter = meter_tap_new(3, 0);
  tap_hold_latest(meter, 2);
  return meter;
}

void transient_set_sample_rate(TransientShaper& t, float sample_rate) {
  t.sample_rate = sample_rate;
  tap_set_sample_rate(t.meter, sample_rate);
}

void transient_set(TransientShaper& t, const TransientSettings& s) {
  t.attack_db = s.attack_db;
  t.sustain_db = s.sustain_db;
}

void transient_set_params(TransientShaper& t, const ParamMap& params) {
  transient_set(t, read_transient_settings(params, t.rows));
}

void transient_reset(TransientShaper& t) {
  t.fast_env = 0.0f;
  t.slow_env = 0.0f;
  t.sustain_env = 0.0f;
  t.gain_db = 0.0f;
}

void transient_process(TransientShaper& t, std::span<float> left, std::span<float> right) {
  const std::size_t n = std::min(left.size(), right.size());
  if (n > 0) {
    const ShaperCoeffs k = shaper_coeffs(t.sample_rate);
    for (std::size_t start = 0; start < n; start += kTransientChunk) {
      const std::size_t m = std::min(kTransientChunk, n - start);
      process_chunk(t, k, left.data() + start, right.data() + start, m);
    }
  }
  t.meter.tap->set_level(0, t.gain_db);
}

}  // namespace brovane
