#include "engine/devices/dynamics/deesser/deesser.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/dynamics/deesser/split_filter.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

// Envelope and reduction values below this are flushed to 0 rather than left to decay
// through denormals; a NaN is flushed too.
constexpr float kStateGuard = 1e-20f;

// The reduction's glide toward its target, per frame at every rate.
constexpr float kGlide = 0.995f;

struct DetectorCoeffs {
  float attack;
  float release;
};

DetectorCoeffs detector_coeffs(float sample_rate) {
  return {std::exp(-1.0f / (0.0005f * sample_rate)), std::exp(-1.0f / (0.04f * sample_rate))};
}

inline float flushed(float v) { return std::fabs(v) >= kStateGuard ? v : 0.0f; }

// The detector envelope over the peaks in `v`, in place.
float run_envelope(float env, const DetectorCoeffs& k, float* v, std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) {
    const float det = v[i];
    const float c = det > env ? k.attack : k.release;
    env = flushed(det + (env - det) * c);
    v[i] = env;
  }
  return env;
}

// The glided reduction over the targets in `v`, in place.
float run_glide(float reduction, float* v, std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) {
    const float target = v[i];
    reduction = flushed(target + (reduction - target) * kGlide);
    v[i] = reduction;
  }
  return reduction;
}

void push_all(MeterRing& ring, const float* v, std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) tap_push(ring, v[i]);
}

void offer_all(MeterTapWriter& w, std::size_t lane, const float* v, std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) tap_offer(w, lane, v[i]);
}

void mid_of(const float* l, const float* r, float* out, std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) out[i] = (l[i] + r[i]) * 0.5f;
}

void process_chunk(DeEsser& d, const DetectorCoeffs& k, float* left, float* right,
                   std::size_t m) {
  DeEsserScratch& w = d.scratch;
  mid_of(left, right, w.mid.data(), m);
  push_all(d.meter.tap->lane(2), w.mid.data(), m);

  split_run_scalar(d.sections, d.check_phase, left, right,
                   {w.low_l.data(), w.low_r.data(), w.high_l.data(), w.high_r.data()}, m);
  for (std::size_t i = 0; i < m; ++i) {
    const float a = std::fabs(w.high_l[i]);
    const float b = std::fabs(w.high_r[i]);
    w.envelope[i] = a > b ? a : b;
  }
  d.envelope = run_envelope(d.envelope, k, w.envelope.data(), m);
  for (std::size_t i = 0; i < m; ++i) {
    const float e = w.envelope[i] > kLevelFloor ? w.envelope[i] : kLevelFloor;
    const float over = 20.0f * std::log10(e) - d.threshold_db;
    const float o = over > 0.0f ? over : 0.0f;
    w.reduction[i] = o < d.amount_db ? o : d.amount_db;
  }
  d.reduction_db = run_glide(d.reduction_db, w.reduction.data(), m);
  for (std::size_t i = 0; i < m; ++i) {
    w.gain[i] = std::pow(10.0f, -w.reduction[i] / 20.0f);
    // x + (x - low)(g - 1): exactly x when g is 1.
    left[i] = left[i] + (left[i] - w.low_l[i]) * (w.gain[i] - 1.0f);
    right[i] = right[i] + (right[i] - w.low_r[i]) * (w.gain[i] - 1.0f);
  }
  mid_of(left, right, w.mid.data(), m);
  push_all(d.meter.tap->lane(3), w.mid.data(), m);
  offer_all(d.meter, 0, w.reduction.data(), m);
  offer_all(d.meter, 1, w.envelope.data(), m);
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
