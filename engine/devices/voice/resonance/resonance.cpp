/*
 * Cuts resonances in a stereo signal by short-time spectral processing with 75 % overlap.
 * resonance_process feeds input FIFOs and plays the previous frame's output hop in the same pass;
 * each time the FIFOs fill, run_frame transforms them, follows the power of each bin, derives cuts
 * and gains, and overlap-adds the result. Both channels travel through one complex transform as
 * its real and imaginary parts. Preparing sets sizes, buffers and tables, while setting parameters
 * changes only targets and coefficients, so preparation has to come first. Meter lanes and levels
 * are filled along the way.
 */
#include "engine/devices/voice/resonance/resonance.hpp"

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstring>

#include "engine/devices/voice/resonance/resonance_kernels.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {
namespace {

constexpr float kPowerFloor = 1e-24f;  // -240 dB
constexpr float kResonanceTwoPi = 6.2831855f;
// The squared Hann window averages 0.375, and four frames overlap at every sample: 4 * 0.375 =
// 1.5.
constexpr float kOverlapSum = 1.5f;  // the squared periodic Hann window summed at 75 % overlap
// A one-pole glide may stop just short of its target; snapping makes the equality test in
// resonance_process succeed.
constexpr float kGainSnap = 1e-7f;

std::size_t bin_count(const ResonanceSuppressor& r) { return r.size / 2 + 1; }

// Analysis frames per second: a hop of 256 at 48000 Hz gives 187.5. The limit of 1 prevents a
// division by zero.
float frame_rate(const ResonanceSuppressor& r) {
  return r.sample_rate / static_cast<float>(std::max(r.hop, 1u));
}

// One-pole step that covers about 63 % of the distance in `seconds`. For 0.04 s at 187.5 frames
// per second it is about 0.125.
float frame_coeff(float seconds, float rate) { return 1.0f - std::exp(-1.0f / (seconds * rate)); }

void update_coefficients(ResonanceSuppressor& r) {
  const float fr = frame_rate(r);
  // The floor of 0.1 ms keeps the divisor in frame_coeff above zero when a time of 0 is set.
  r.attack_coeff = frame_coeff(std::max(r.attack_ms, 0.1f) * 0.001f, fr);
  r.release_coeff = frame_coeff(std::max(r.release_ms, 0.1f) * 0.001f, fr);
  r.spectrum_coeff = frame_coeff(0.04f, fr);
}

void shape(ResonanceSuppressor& r) { resonance_shape(r.analysis, r.sharpness, r.low_hz, r.high_hz); }

bool linked(const ResonanceSuppressor& r) { return r.stereo == ResonanceStereo::Linked; }

// The standard guarantees that an array of std::complex<float> can be read as alternating real and
// imaginary floats.
float* floats(std::complex<float>* z) { return reinterpret_cast<float*>(z); }

// The windowed frame: channel A as the real part, channel B as the imaginary part.
void load_frame(ResonanceSuppressor& r) {
  resonance_kernels::pack_frame(
      {r.input[0].data(), r.input[1].data(), r.window.data(), floats(r.fft.frame.get())}, r.size,
      !linked(r));
}

// Moves both smoothed power spectra toward this frame's; false when the frame is not
// finite (the input held a NaN, an infinity or a value too large to square).
bool follow_power(ResonanceSuppressor& r) {
  const float total = resonance_kernels::follow_power(
      {floats(r.fft.spectrum.get()), r.power[0].data(), r.power[1].data()}, r.size,
      r.spectrum_coeff, linked(r));
  return std::isfinite(total);
}

// Both cut vectors are written in every mode, so a change of mode leaves no old cut behind in the
// channel that is not analysed. Linked derives one cut and copies it, which keeps the two
// channels' cuts equal.
void analyse_channels(ResonanceSuppressor& r) {
  const ResonanceCutParams p{r.depth_db, r.threshold_db, r.attack_coeff, r.release_coeff};
  std::vector<float>& ca = r.cut[0];
  std::vector<float>& cb = r.cut[1];
  switch (r.stereo) {
    case ResonanceStereo::Linked:
      resonance_analyse(r.analysis, p, r.power[0], ca);
      std::copy(ca.begin(), ca.end(), cb.begin());
      break;
    case ResonanceStereo::MidSide:
      resonance_analyse(r.analysis, p, r.power[0], ca);
      resonance_analyse(r.analysis, p, r.power[1], cb);
      break;
    case ResonanceStereo::MidOnly:
      resonance_analyse(r.analysis, p, r.power[0], ca);
      std::fill(cb.begin(), cb.end(), 0.0f);
      break;
    case ResonanceStereo::SideOnly:
      std::fill(ca.begin(), ca.end(), 0.0f);
      resonance_analyse(r.analysis, p, r.power[1], cb);
      break;
  }
}

void apply_gains(ResonanceSuppressor& r) {
  resonance_kernels::apply_gains(floats(r.fft.spectrum.get()), r.size, r.gain[0].data(),
                                 r.gain[1].data());
}

// Windows the inverse transform again and adds it to the accumulators.
void overlap_add(ResonanceSuppressor& r) {
  // Undoes the transform size and the overlapped windows together: for a size of 1024 the factor
  // is 1/1536. The channel flag below must match the one in load_frame.
  const float s = 1.0f / (static_cast<float>(r.size) * kOverlapSum);
  resonance_kernels::overlap_add({floats(r.fft.frame.get()), r.window.data(),
                                  r.accumulator[0].data(), r.accumulator[1].data()},
                                 r.size, s, !linked(r));
}

// The accumulators' first H values become the next output; accumulators and FIFOs move
// on by H.
void advance(ResonanceSuppressor& r) {
  // The first hop has now received all four of its overlapping frames, so it can leave. The
  // accumulator's tail is zeroed for the next frame to add to, while the FIFO's tail is left alone
  // because new input overwrites it.
  const std::size_t keep = r.size - r.hop;
  for (std::size_t c = 0; c < 2; ++c) {
    float* acc = r.accumulator[c].data();
    std::copy(acc, acc + r.hop, r.output[c].data());
    std::memmove(acc, acc + r.hop, keep * sizeof(float));
    std::fill(acc + keep, acc + r.size, 0.0f);
    float* in = r.input[c].data();
    std::memmove(in, in + r.hop, keep * sizeof(float));
  }
}

// The order matters: the cuts need the updated power, the gains must reach the spectrum before the
// inverse transform, and advance may move the accumulators only after the frame has been added.
void run_frame(ResonanceSuppressor& r) {
  if (!r.fft.ready()) return;  // no transform: the output stays silent
  load_frame(r);
  resonance_fft_forward(r.fft);
  if (!follow_power(r)) {
    // A broken frame would stay in the smoothed spectra and cuts for good: start afresh.
    resonance_reset(r);
    return;
  }
  analyse_channels(r);
  const float largest = resonance_kernels::cut_gains(
      {r.cut[0].data(), r.cut[1].data(), r.gain[0].data(), r.gain[1].data()}, bin_count(r), r.mix,
      r.delta);
  apply_gains(r);
  resonance_fft_inverse(r.fft);
  overlap_add(r);
  advance(r);

  resonance_band_cuts(r.bands, r.cut[0], r.cut[1], r.band_cuts);
  MeterTap& tap = *r.meter.tap;
  tap.lane(kResonanceBandLane).push_run(r.band_cuts.data(), r.band_cuts.size());
  tap.set_level(kResonanceCutSlot, largest);
  tap.set_level(kResonanceRunningSlot, 1.0f);
}

}  // namespace

// Preparing first gives resonance_set_params a valid hop and analysis size to work with; the empty
// map then selects the default settings.
ResonanceSuppressor::ResonanceSuppressor() {
  resonance_prepare(*this, 48000.0f);
  resonance_set_params(*this, ParamMap{});
}

void resonance_prepare(ResonanceSuppressor& r, float sample_rate) {
  r.sample_rate = sample_rate;
  r.size = sample_rate > kResonanceLargeFrameRate ? 2048 : 1024;
  r.hop = r.size / 4;
  // The transform is rebuilt only when its size changes, so preparing again at a similar rate
  // reuses it.
  if (!r.fft.ready() || r.fft.size != r.size) r.fft = resonance_fft_new(r.size);

  const std::size_t n = r.size;
  const std::size_t bins = bin_count(r);
  r.window.resize(n);
  for (std::size_t i = 0; i < n; ++i) {
    // Dividing by n rather than n - 1 makes the window periodic, which the constant kOverlapSum
    // relies on.
    r.window[i] = 0.5f - 0.5f * std::cos(kResonanceTwoPi * static_cast<float>(i) / static_cast<float>(n));
  }
  for (std::size_t c = 0; c < 2; ++c) {
    r.input[c].assign(n, 0.0f);
    r.output[c].assign(n, 0.0f);
    r.accumulator[c].assign(n, 0.0f);
    r.power[c].assign(bins, kPowerFloor);
    r.cut[c].assign(bins, 0.0f);
    r.gain[c].assign(bins, 1.0f);
  }
  // One hop is enough, because a run in resonance_process ends at the frame boundary and fill
  // starts at size - hop.
  r.mono.assign(r.hop, 0.0f);
  resonance_analysis_prepare(r.analysis, sample_rate, r.size);
  r.bands = resonance_display_bands(sample_rate, r.size);

  MeterTap& tap = *r.meter.tap;
  tap.sample_rate.store(sample_rate, std::memory_order_relaxed);
  tap.lane_rate.store(frame_rate(r), std::memory_order_relaxed);
  tap.set_level(kResonanceNyquistSlot, sample_rate * 0.5f);
  tap.set_level(kResonanceSizeSlot, static_cast<float>(r.size));

  // A glide of 20 ms counted in samples, not frames: at 48000 Hz the step is about 1/960.
  r.gain_coeff = 1.0f - std::exp(-1.0f / std::max(0.02f * sample_rate, 1.0f));
  update_coefficients(r);
  shape(r);
  resonance_reset(r);
}

void resonance_set_params(ResonanceSuppressor& r, const ParamMap& params) {
  const ResonanceSettings s = read_resonance_settings(params, r.rows);
  const float sharpness = std::clamp(s.sharpness, 0.0f, 1.0f);
  const float low = std::clamp(s.low_hz, 20.0f, 20000.0f);
  const float high = std::clamp(s.high_hz, 20.0f, 20000.0f);
  // Compared before the fields are overwritten, so that the shape is rebuilt only for a real
  // change of sharpness or band limits.
  const bool reshape = std::fabs(sharpness - r.sharpness) > 1e-6f ||
                       std::fabs(low - r.low_hz) > 0.001f || std::fabs(high - r.high_hz) > 0.001f;
  r.sharpness = sharpness;
  r.low_hz = low;
  r.high_hz = high;
  r.depth_db = std::clamp(s.depth_db, 0.0f, 30.0f);
  // Maps selectivity 0..1 to 1..9 dB: 0.5 gives 5 dB.
  r.threshold_db = 1.0f + 8.0f * std::clamp(s.selectivity, 0.0f, 1.0f);
  // Clamping before the cast keeps the value on one of the four modes.
  r.stereo = static_cast<ResonanceStereo>(std::clamp(std::round(s.stereo), 0.0f, 3.0f));
  r.delta = s.delta > 0.5f;
  r.mix = std::clamp(s.mix, 0.0f, 1.0f);
  // -20 dB gives 0.1. This is only the target; resonance_process glides towards it.
  r.output_gain = std::pow(10.0f, s.output_db / 20.0f);
  r.attack_ms = s.attack_ms;
  r.release_ms = s.release_ms;
  update_coefficients(r);
  if (reshape) shape(r);
}

void resonance_reset(ResonanceSuppressor& r) {
  for (std::size_t c = 0; c < 2; ++c) {
    std::fill(r.input[c].begin(), r.input[c].end(), 0.0f);
    std::fill(r.output[c].begin(), r.output[c].end(), 0.0f);
    std::fill(r.accumulator[c].begin(), r.accumulator[c].end(), 0.0f);
    std::fill(r.power[c].begin(), r.power[c].end(), kPowerFloor);
    std::fill(r.cut[c].begin(), r.cut[c].end(), 0.0f);
  }
  // Starts with the FIFO counted as full but for one hop, so the first frame runs after hop
  // samples, with zeros before them.
  r.fill = r.size - r.hop;
  // Takes the target at once, without a glide from an older gain.
  r.smoothed_gain = r.output_gain;
}

// Works in place and delays the signal by one full frame: a sample enters the FIFO's last hop,
// moves forward through three more frames and is played in the hop after that. Samples beyond the
// shorter span are left untouched.
void resonance_process(ResonanceSuppressor& r, std::span<float> left, std::span<float> right) {
  const std::size_t n = std::min(left.size(), right.size());
  if (r.size == 0) return;
  MeterTap& tap = *r.meter.tap;
  const std::size_t lag = r.size - r.hop;
  const float target = r.output_gain;
  const float coeff = r.gain_coeff;
  float* mono = r.mono.data();
  std::size_t done = 0;
  while (done < n) {
    // Each run stops where the FIFO fills. With size 1024, hop 256 and fill 768, a block of 600
    // samples becomes runs of 256, 256 and 88.
    const std::size_t run = std::min<std::size_t>(n - done, r.size - r.fill);
    float* l = left.data() + done;
    float* rt = right.data() + done;
    // The input must be stored and metered before the output below overwrites the same buffers.
    std::copy(l, l + run, r.input[0].data() + r.fill);
    std::copy(rt, rt + run, r.input[1].data() + r.fill);
    for (std::size_t t = 0; t < run; ++t) mono[t] = (l[t] + rt[t]) * 0.5f;
    tap.lane(kResonanceInputLane).push_run(mono, run);

    // fill - lag is the position inside the current hop, so reading the output stays in step with
    // writing the FIFO.
    const float* ol = r.output[0].data() + (r.fill - lag);
    const float* orr = r.output[1].data() + (r.fill - lag);
    float g = r.smoothed_gain;
    if (g == target) {  // settled: the glide would keep it there
      for (std::size_t t = 0; t < run; ++t) {
        l[t] = ol[t] * g;
        rt[t] = orr[t] * g;
        mono[t] = (l[t] + rt[t]) * 0.5f;
      }
    } else {
      for (std::size_t t = 0; t < run; ++t) {
        g = std::fabs(target - g) < kGainSnap ? target : g + (target - g) * coeff;
        l[t] = ol[t] * g;
        rt[t] = orr[t] * g;
        mono[t] = (l[t] + rt[t]) * 0.5f;
      }
      r.smoothed_gain = g;
    }
    tap.lane(kResonanceOutputLane).push_run(mono, run);

    r.fill += static_cast<std::uint32_t>(run);
    done += run;
    // run_frame puts a new hop into the output buffers, and fill then returns to the start of that
    // hop.
    if (r.fill == r.size) {
      run_frame(r);
      r.fill = static_cast<std::uint32_t>(lag);
    }
  }
}

}  // namespace brovane
