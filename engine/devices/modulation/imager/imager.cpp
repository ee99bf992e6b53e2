#include "engine/devices/modulation/imager/imager.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/modulation/imager/imager_kernels.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/kernels/state_guard.hpp"

namespace brovane {
namespace {

// Each chunk runs as passes: the side signal and its high-pass (four frames at a time),
// the mix in doubles, the block peaks, and the averages as one weighted sum per chunk
// (a one-pole average over m frames is c^m times its start plus k times the inputs
// weighted c^(m-1-i)). Only the averages' rounding depends on where chunks begin; the
// audio does not.

ImagerAveraging averaging_for(float sample_rate) {
  ImagerAveraging a;
  a.k = 1.0f - std::exp(-1.0f / (0.15f * sample_rate));
  const double c = 1.0 - static_cast<double>(a.k);
  double p = 1.0;
  for (std::size_t m = 0; m <= kImagerChunk; ++m) {
    a.decay[m] = static_cast<float>(p);
    if (m < kImagerChunk) a.weight[kImagerChunk - 1 - m] = static_cast<float>(p);
    p *= c;
  }
  return a;
}

void imager_push_all(MeterRing& ring, const float* v, std::size_t m) {
  for (std::size_t i = 0; i < m; ++i) tap_push(ring, v[i]);
}

void clear_state(StereoImager& im) {
  im.side_highpass.clear();
  im.avg_lr = im.avg_ll = im.avg_rr = im.avg_mid = im.avg_side = 0.0f;
}

void update_averages(StereoImager& im, const ImagerSums& s, std::size_t m) {
  const ImagerAveraging& a = im.averaging;
  const float keep = a.decay[m];
  float* avgs[5] = {&im.avg_lr, &im.avg_ll, &im.avg_rr, &im.avg_mid, &im.avg_side};
  for (std::size_t j = 0; j < 5; ++j) {
    *avgs[j] = kernels::settle_state_scalar(*avgs[j] * keep + a.k * s[j]);
  }
}

struct Peaks {
  float left = 0.0f;
  float right = 0.0f;
};

void process_chunk(StereoImager& im, float* left, float* right, std::size_t m, Peaks& peaks) {
  ImagerScratch& w = im.scratch;
  const float* filtered = nullptr;
  if (im.mono_on) {
    side_block(left, right, w.side.data(), m);
    side_highpass_run(im.side_highpass, w.side.data(), w.side.data(), m);
    filtered = w.side.data();
  }
  imager_mix_block(left, right, {filtered, im.width, im.output_gain}, w.mid.data(),
                   w.side_out.data(), m);
  imager_push_all(im.meter.tap->lane(0), left, m);
  imager_push_all(im.meter.tap->lane(1), right, m);
  peaks.left = abs_peak(peaks.left, left, m);
  peaks.right = abs_peak(peaks.right, right, m);
  const float* weight = im.averaging.weight.data() + (kImagerChunk - m);
  const ImagerSums sums =
      imager_weighted_sums(left, right, w.mid.data(), w.side_out.data(), weight, m);
  // A non-finite output shows in the sums of squares; the state starts afresh.
  if (!std::isfinite(sums[1]) || !std::isfinite(sums[2])) [[unlikely]] {
    clear_state(im);
    return;
  }
  update_averages(im, sums, m);
}

}  // namespace

StereoImager::StereoImager() : averaging(averaging_for(48000.0f)) {}

void imager_prepare(StereoImager& im, float sample_rate) {
  im.sample_rate = sample_rate;
  im.averaging = averaging_for(sample_rate);
  tap_set_sample_rate(im.meter, sample_rate);
}

void imager_set(StereoImager& im, const ImagerSettings& s) {
  im.width = s.width;
  im.mono_on = s.mono_below >= 20.0f;
  const BiquadCoeffs c = design_biquad(BiquadKind::HighPass, im.sample_rate,
                                       std::max(s.mono_below, 20.0f), 0.707f, 0.0f);
  im.side_highpass.set(c, c);
  im.output_gain = std::pow(10.0f, s.output_db / 20.0f);
}

void imager_set_params(StereoImager& im, const ParamMap& params) {
  imager_set(im, read_imager_settings(params, im.rows));
}

void imager_reset(StereoImager& im) { clear_state(im); }

void imager_process(StereoImager& im, std::span<float> left, std::span<float> right,
                    const ProcessContext&) {
  const std::size_t n = std::min(left.size(), right.size());
  Peaks peaks;
  for (std::size_t start = 0; start < n; start += kImagerChunk) {
    const std::size_t m = std::min(kImagerChunk, n - start);
    process_chunk(im, left.data() + start, right.data() + start, m, peaks);
  }
  MeterTap& tap = *im.meter.tap;
  const float d = std::sqrt(im.avg_ll * im.avg_rr);
  tap.set_level(0, d > 1e-12f ? std::clamp(im.avg_lr / d, -1.0f, 1.0f) : 0.0f);
  tap.set_level(1, im.avg_mid > 1e-12f
                       ? 10.0f * std::log10(std::max(im.avg_side, 1e-12f) / im.avg_mid)
                       : -120.0f);
  tap.set_level(2, peaks.left);
  tap.set_level(3, peaks.right);
}

}  // namespace brovane
