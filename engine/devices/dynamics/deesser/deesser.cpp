#include "engine/devices/dynamics/deesser/deesser.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/devices/dynamics/deesser/deesser_kernels.hpp"
#include "engine/devices/dynamics/deesser/split_filter.hpp"
#include "engine/dsp/kernels/blend_kernels.hpp"
#include "engine/dsp/kernels/meter_kernels.hpp"
#include "engine/dsp/kernels/peak_kernels.hpp"
#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

// Each chunk runs as passes: the band split (the four cascades side by side in vector
// lanes, frame by frame), the detector envelope and the reduction's glide (frame by
// frame), and element-wise block passes for the peaks, the target reduction, the gain
// and the meters. Every pass computes the same function of its inputs wherever a chunk
// begins, so the result does not depend on the block size.

// A state that is tiny (silence) or not finite (a NaN in the input) ends at 0. The test
// is one integer compare on the bits feeding an almost never taken branch, so that it
// stays off the recursion's chain (the value itself is not selected).
constexpr std::uint32_t kGuardBits = std::bit_cast<std::uint32_t>(kernels::kDenormalGuard);
constexpr std::uint32_t kMaxBits = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::max());
[[gnu::always_inline]] inline float settled(float v) {
  const std::uint32_t a = std::bit_cast<std::uint32_t>(v) & 0x7fffffffu;
  if (a - kGuardBits > kMaxBits - kGuardBits) [[unlikely]]  // below the guard wraps around
    v = 0.0f;
  return v;
}

// The reduction's glide toward its target, per frame at every rate.
constexpr float kGlide = 0.995f;

struct DetectorCoeffs {
  float attack;
  float release;
};

DetectorCoeffs detector_coeffs(float sample_rate) {
  return {std::exp(-1.0f / (0.0005f * sample_rate)), std::exp(-1.0f / (0.04f * sample_rate))};
}

// Frames per group of the detector pipeline below.
constexpr std::size_t kGroup = 16;

struct Recursions {
  float envelope;
  float reduction;
};

// The coefficient is picked by a vector mask, not a branch: on noise the detector rises
// and falls at random.
[[gnu::always_inline]] inline float envelope_step(float env, float det, DetectorCoeffs k) {
  using namespace simd;
  const f32x4 d = splat(det);
  const f32x4 e = splat(env);
  const f32x4 c = d > e ? splat(k.attack) : splat(k.release);
  return settled((d + (e - d) * c)[0]);
}

[[gnu::always_inline]] inline float glide_step(float reduction, float target) {
  return settled(target + (reduction - target) * kGlide);
}

// The envelope over the ne peaks at env (in place) and the glide over the ng targets at
// red (in place), in one loop: the two recursions do not depend on each other, so their
// latencies overlap.
void envelope_and_glide(Recursions& s, const DetectorCoeffs k, float* env, std::size_t ne,
                        float* red, std::size_t ng) {
  float e = s.envelope;
  float r = s.reduction;
  const std::size_t both = std::min(ne, ng);
  for (std::size_t i = 0; i < both; ++i) {
    e = envelope_step(e, env[i], k);
    env[i] = e;
    r = glide_step(r, red[i]);
    red[i] = r;
  }
  for (std::size_t i = both; i < ne; ++i) env[i] = e = envelope_step(e, env[i], k);
  for (std::size_t i = both; i < ng; ++i) red[i] = r = glide_step(r, red[i]);
  s.envelope = e;
  s.reduction = r;
}

// From the detector peaks in env to the envelope (env, in place) and the glided
// reduction (red), group by group: while the envelope runs over one group, the glide
// runs over the group before, whose targets the block pass has already computed.
void run_detector(DeEsser& d, const DetectorCoeffs& k, float* env, float* red, std::size_t m) {
  Recursions s{d.envelope, d.reduction_db};
  std::size_t previous = 0;
  std::size_t previous_len = 0;
  for (std::size_t g = 0; g < m; g += kGroup) {
    const std::size_t len = std::min(kGroup, m - g);
    envelope_and_glide(s, k, env + g, len, red + previous, previous_len);
    reduction_target_block(env + g, red + g, len, d.threshold_db, d.amount_db);
    previous = g;
    previous_len = len;
  }
  envelope_and_glide(s, k, env, 0, red + previous, previous_len);
  d.envelope = s.envelope;
  d.reduction_db = s.reduction;
}

void push_all(MeterRing& ring, const float* v, std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) tap_push(ring, v[i]);
}

void process_chunk(DeEsser& d, const DetectorCoeffs& k, float* left, float* right,
                   std::size_t m) {
  DeEsserScratch& w = d.scratch;
  kernels::mid_block(left, right, w.mid.data(), m);
  push_all(d.meter.tap->lane(2), w.mid.data(), m);

  split_run(d.sections, d.check_phase, left, right,
            {w.low_l.data(), w.low_r.data(), w.high_l.data(), w.high_r.data()}, m);
  kernels::stereo_abs_max_block(w.high_l.data(), w.high_r.data(), w.envelope.data(), m);
  run_detector(d, k, w.envelope.data(), w.reduction.data(), m);
  split_gain_block(left, right, w.low_l.data(), w.low_r.data(), w.reduction.data(), m);

  kernels::mid_block(left, right, w.mid.data(), m);
  push_all(d.meter.tap->lane(3), w.mid.data(), m);
  kernels::offer_run(d.meter, 0, w.reduction.data(), m);
  kernels::offer_run(d.meter, 1, w.envelope.data(), m);
}

}  // namespace

void deesser_prepare(DeEsser& d, float sample_rate) {
  d.sample_rate = sample_rate;
  tap_set_sample_rate(d.meter, sample_rate);
}

void deesser_set(DeEsser& d, const DeEsserSettings& s) {
  const BiquadCoeffs low = design_biquad(BiquadKind::LowPass, d.sample_rate, s.freq, 0.707f, 0.0f);
  const BiquadCoeffs high =
      design_biquad(BiquadKind::HighPass, d.sample_rate, s.freq, 0.707f, 0.0f);
  for (std::size_t i = 0; i < 4; ++i) d.sections[i].c = low;
  for (std::size_t i = 4; i < 8; ++i) d.sections[i].c = high;
  d.threshold_db = s.threshold_db;
  d.amount_db = s.amount_db;
}

void deesser_set_params(DeEsser& d, const ParamMap& params) {
  deesser_set(d, read_deesser_settings(params, d.rows));
}

void deesser_reset(DeEsser& d) {
  d.envelope = 0.0f;
  d.reduction_db = 0.0f;
  for (BiquadSection& s : d.sections) s.clear();
}

void deesser_process(DeEsser& d, std::span<float> left, std::span<float> right) {
  const std::size_t n = std::min(left.size(), right.size());
  if (n > 0) {
    const DetectorCoeffs k = detector_coeffs(d.sample_rate);
    for (std::size_t start = 0; start < n; start += kDeEsserChunk) {
      const std::size_t m = std::min(kDeEsserChunk, n - start);
      process_chunk(d, k, left.data() + start, right.data() + start, m);
    }
  }
  d.meter.tap->set_level(0, d.reduction_db);
  d.meter.tap->set_level(1, 20.0f * std::log10(std::max(d.envelope, kLevelFloor)));
}

}  // namespace brovane
