/*
 * Measures stereo peaks between and at the samples, and keeps a decaying hold and a running
 * maximum. The taps are designed once at start-up in double precision and folded into mirror
 * pairs. Each call appends its run to the history, takes both kinds of peak, updates the readings
 * and keeps the newest frames for the next call, so runs must arrive in order.
 */
#include "engine/devices/dynamics/limiter/true_peak_meter.hpp"

#include <cmath>
#include <cstring>
#include <numbers>

#include "engine/dsp/kernels/peak_kernels.hpp"
#include "engine/dsp/kernels/state_guard.hpp"

namespace brovane {
namespace {

using ReadoutTaps = kernels::MirrorPhaseTaps<kTruePeakTaps / 2, 2, 0>;

ReadoutTaps readout_taps() {
  // Phases 0 and 3 are one mirror pair, 1 and 2 the other; a pair gives the same peak
  // whichever of its phases it is built from, so the window's order (oldest first,
  // against the taps' newest first) does not matter.
  const auto phases = true_peak_readout_phases();
  return kernels::fold_mirror_phases<kTruePeakTaps / 2, 2, 0>({phases[0], phases[1]}, {});
}

const ReadoutTaps kReadoutTaps = readout_taps();

}  // namespace

std::array<std::array<double, kTruePeakTaps>, 4> true_peak_readout_phases() {
  std::array<std::array<double, kTruePeakTaps>, 4> taps{};
  constexpr double pi = std::numbers::pi;
  for (std::size_t p = 0; p < 4; ++p) {
    double sum = 0.0;
    for (std::size_t k = 0; k < kTruePeakTaps; ++k) {
      // Each phase takes every fourth point of the 48-point prototype, centred at 23.5. Phase 0
      // with k = 6 gives n = 24 and x = 0.125, an eighth of a sample off centre.
      const double n = static_cast<double>(4 * k + p);
      const double x = (n - 23.5) / 4.0;
      const double sinc = std::fabs(x) < 1e-6 ? 1.0 : std::sin(pi * x) / (pi * x);
      const double w = 0.5 - 0.5 * std::cos(2.0 * pi * (n + 0.5) / 48.0);
      taps[p][k] = sinc * w;
      sum += taps[p][k];
    }
    for (double& t : taps[p]) t /= sum;
  }
  return taps;
}

void true_peak_prepare(TruePeakMeter& m, float sample_rate) {
  // Multiplied in once per frame, this reaches a factor of 0.1, or -20 dB, after sample_rate
  // frames.
  m.fall = static_cast<float>(std::pow(10.0, -1.0 / static_cast<double>(sample_rate)));
  true_peak_reset(m);
}

void true_peak_reset(TruePeakMeter& m) {
  m.window_left.fill(0.0f);
  m.window_right.fill(0.0f);
  m.hold = 0.0f;
  m.maximum = 0.0f;
}

void true_peak_process(TruePeakMeter& m, const float* left, const float* right, std::size_t n) {
  float* wl = m.window_left.data();
  float* wr = m.window_right.data();
  std::memcpy(wl + kTruePeakHistory, left, n * sizeof(float));
  std::memcpy(wr + kTruePeakHistory, right, n * sizeof(float));
  kernels::stereo_interp_peak_block(kReadoutTaps, wl, wr, m.peaks.data(), n);
  kernels::stereo_abs_max_block(left, right, m.sample_peaks.data(), n);
  float hold = m.hold;
  float maximum = m.maximum;
  for (std::size_t i = 0; i < n; ++i) {
    const float sp = m.sample_peaks[i];
    const float ip = m.peaks[i];
    // A NaN interpolated peak loses to the sample peak; if the sample peak is NaN too, both
    // comparisons below fail and the readings ignore it.
    const float tp = ip > sp ? ip : sp;
    const float fallen = hold * m.fall;
    hold = kernels::settle_state_scalar(tp > fallen ? tp : fallen);
    maximum = tp > maximum ? tp : maximum;
  }
  m.hold = hold;
  m.maximum = maximum;
  // The source and destination overlap when n is below 11, hence memmove. At n = 4, seven older
  // samples and the four new ones remain.
  std::memmove(wl, wl + n, kTruePeakHistory * sizeof(float));
  std::memmove(wr, wr + n, kTruePeakHistory * sizeof(float));
}

}  // namespace brovane
