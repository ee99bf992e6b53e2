/*
 * Splits each channel into a low and a high band, generates harmonics from the mono low band, and
 * mixes them back with smoothed gains. Settings only move smoother targets; bassenh_process steps
 * the crossover between runs, redesigns the filters when it has moved far enough, and hands each
 * piece to run_piece. The passes there communicate through the scratch arrays, while filter
 * states, envelope and glides live in the record and continue from piece to piece. bassenh_prepare
 * has to come before audio, since it sets the filters and the time constants.
 */
#include "engine/devices/colour/bassenh/bassenh.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/colour/bassenh/bassenh_kernels.hpp"
#include "engine/dsp/kernels/state_guard.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/stereo_biquad.hpp"

namespace brovane {
namespace {

using simd::f32x4;

constexpr float kBassenhButterworthQ = 0.70710677f;
constexpr float kCrossoverTolerance = 0.01f;
constexpr float kFloatMax = std::numeric_limits<float>::max();

// The split runs each Q 0.707 filter twice, which forms a Linkwitz-Riley pair: with unity low gain
// and no harmonics the bands sum back to a flat magnitude. The harmonics are kept between the
// crossover and six times it, so 100 Hz gives a band of 100 to 600 Hz.
void design(BassEnhancer& b, float crossover) {
  b.designed = crossover;
  const BiquadCoeffs low =
      design_biquad(BiquadKind::LowPass, b.sample_rate, crossover, kBassenhButterworthQ, 0.0f);
  const BiquadCoeffs high =
      design_biquad(BiquadKind::HighPass, b.sample_rate, crossover, kBassenhButterworthQ, 0.0f);
  const BiquadCoeffs limit =
      design_biquad(BiquadKind::LowPass, b.sample_rate, 6.0f * crossover, kBassenhButterworthQ, 0.0f);
  for (BiquadLanes& s : b.split) {
    s.set_lane(kBassLowL, low);
    s.set_lane(kBassHighL, high);
    s.set_lane(kBassLowR, low);
    s.set_lane(kBassHighR, high);
  }
  for (BiquadSection& s : b.clean) s.c = high;
  for (BiquadSection& s : b.limit) s.c = limit;
}

// The envelope is included because it is recursive like the filters and would otherwise keep a
// tiny or non-finite value across runs.
void settle_all(BassEnhancer& b) {
  for (BiquadLanes& s : b.split) s.settle();
  for (auto* chain : {&b.clean, &b.limit}) {
    for (BiquadSection& s : *chain) {
      s.z1 = kernels::settle_state_scalar(s.z1);
      s.z2 = kernels::settle_state_scalar(s.z2);
    }
  }
  b.envelope = kernels::settle_state_scalar(b.envelope);
}

struct BlockLevels {
  float harmonics = 0.0f;
  float output = 0.0f;
  bool finite = true;
};

// The run in passes: the split and the envelope (frame by frame, the four cascades in
// the lanes of one vector), the harmonics polynomial (four frames at once), the
// harmonics chain (mono, frame by frame), then the outputs and meters.
void run_piece(BassEnhancer& b, float* left, float* right, std::size_t m, BlockLevels& levels) {
  // The scratch arrays are indexed by frame within the piece, so m must not exceed their length.
  BassEnhancerScratch& w = b.scratch;
  {
    BiquadLanes s0 = b.split[0];
    BiquadLanes s1 = b.split[1];
    Glide4 g;
    g.load(b.frame_glides.data(), 3);
    // Settled glides are neither stepped nor saved, but their value is still written for every
    // frame because the later passes read w.glides.
    const bool gliding = !g.settled();
    float e = b.envelope;
    const float release = b.release;
    // A constant far below audibility, yet far above the smallest normal float (about 1.2e-38),
    // keeps the low-pass states from decaying into denormals during silence.
    const f32x4 offset = simd::splat(1e-20f);
    for (std::size_t i = 0; i < m; ++i) {
      w.glides[i] = gliding ? g.step() : g.value;
      const float l = left[i];
      const float r = right[i];
      const f32x4 bands = s1.process(s0.process(f32x4{l, l, r, r} + offset));
      w.bands[i] = bands;
      const float mono = (bands[kBassLowL] + bands[kBassLowR]) / 2.0f;
      // With release 0.9 and an envelope of 0.5, a magnitude of 0.1 gives 0.46, while 0.8 gives
      // 0.53 before the maximum lifts it to 0.8.
      const float a = std::fabs(mono);
      // Up at once, down by the release: a > e ? a : a + (e - a) r, without a branch
      // (on noise the direction changes at random).
      e = simd::smax(a + (e - a) * release, a);
      w.mono[i] = mono;
      w.envelope[i] = e;
    }
    if (gliding) g.save(b.frame_glides.data(), 3);
    b.split[0] = s0;
    b.split[1] = s1;
    b.envelope = e;
  }
  kernels::bass_harmonics_block(w.mono.data(), w.envelope.data(), w.harmonics.data(), m);
  {
    BiquadSection c0 = b.clean[0], c1 = b.clean[1], l0 = b.limit[0], l1 = b.limit[1];
    for (std::size_t i = 0; i < m; ++i) {
      // The high-pass pair removes the offset and the low frequencies the polynomial leaves, then
      // the low-pass pair trims the top.
      const float band_limited = l1.process(l0.process(c1.process(c0.process(w.harmonics[i]))));
      w.harmonics[i] = 1.3f * w.glides[i][kBassHarmonics] * band_limited;
    }
    b.clean = {c0, c1};
    b.limit = {l0, l1};
  }
  MeterRing& in_lane = b.meter.tap->lane(0);
  MeterRing& out_lane = b.meter.tap->lane(1);
  MeterRing& harm_lane = b.meter.tap->lane(2);
  float peak_h = levels.harmonics;
  float peak_out = levels.output;
  bool finite = levels.finite;
  for (std::size_t i = 0; i < m; ++i) {
    const f32x4 v = w.glides[i];
    const f32x4 bands = w.bands[i];
    const float f = w.harmonics[i];
    const float out_l = (bands[kBassLowL] * v[kBassLowGain] + bands[kBassHighL] + f) * v[kBassOutput];
    const float out_r = (bands[kBassLowR] * v[kBassLowGain] + bands[kBassHighR] + f) * v[kBassOutput];
    // The input meter has to be fed before the next two lines overwrite the frame in place.
    tap_push(in_lane, (left[i] + right[i]) * 0.5f);
    left[i] = out_l;
    right[i] = out_r;
    tap_push(out_lane, (out_l + out_r) * 0.5f);
    tap_push(harm_lane, f);
    peak_h = std::max(peak_h, std::fabs(f));
    const float peak = std::max(std::fabs(out_l), std::fabs(out_r));
    peak_out = std::max(peak_out, peak);
    finite = finite && peak <= kFloatMax;
  }
  levels.harmonics = peak_h;
  levels.output = peak_out;
  levels.finite = finite;
}

}  // namespace

BassEnhancer::BassEnhancer() {
  for (BiquadLanes& s : split) set_pass_through(s);
}

void bassenh_prepare(BassEnhancer& b, float sample_rate) {
  b.sample_rate = sample_rate;
  // The crossover is stepped once per 32 frames, hence the 32 in its exponent; the gains step
  // every frame. At 48 kHz its 30 ms time constant spans 45 steps, giving a coefficient of about
  // 0.022.
  b.crossover.coefficient = 1.0f - std::exp(-32.0f / (0.03f * sample_rate));
  const float fast = 1.0f - std::exp(-1.0f / (0.02f * sample_rate));
  for (ParamSmoother& g : b.frame_glides) g.coefficient = fast;
  b.designed = std::numeric_limits<float>::quiet_NaN();
  // Until the smoother holds a positive frequency, the filters are designed at 100 Hz.
  design(b, b.crossover.value > 0.0f ? b.crossover.value : 100.0f);
  // The envelope's excess over the signal falls to about 37% in 60 ms, which is 2880 frames at 48
  // kHz.
  b.release = std::exp(-1.0f / (0.06f * sample_rate));
  tap_set_sample_rate(b.meter, sample_rate);
}

void bassenh_set(BassEnhancer& b, const BassEnhancerSettings& s) {
  // Limiting the crossover to 400 Hz also holds the harmonics low-pass to 2400 Hz.
  smoother_set(b.crossover, std::clamp(s.freq, 20.0f, 400.0f));
  smoother_set(b.frame_glides[kBassHarmonics], std::clamp(s.harmonics, 0.0f, 1.0f));
  smoother_set(b.frame_glides[kBassLowGain], std::pow(10.0f, s.bass_db / 20.0f));
  smoother_set(b.frame_glides[kBassOutput], std::pow(10.0f, s.output_db / 20.0f));
}

void bassenh_set_params(BassEnhancer& b, const ParamMap& params) {
  bassenh_set(b, read_bassenh_settings(params, b.rows));
}

// Clears signal history only; coefficients, smoother positions and targets stay, so processing can
// go on without another prepare.
void bassenh_reset(BassEnhancer& b) {
  for (BiquadLanes& s : b.split) s.clear();
  for (BiquadSection& s : b.clean) s.clear();
  for (BiquadSection& s : b.limit) s.clear();
  b.envelope = 0.0f;
}

void bassenh_process(BassEnhancer& b, std::span<float> left, std::span<float> right,
                     const ProcessContext&) {
  const std::size_t n = std::min(left.size(), right.size());
  BlockLevels levels;
  for_each_run(
      b.runs, n,
      [&b] {
        // Coefficients change here, between pieces, so one piece runs with a single filter design
        // throughout.
        const float x = smoother_step(b.crossover);
        if (moved(x, b.designed, kCrossoverTolerance)) design(b, x);
        settle_all(b);
      },
      [&](std::size_t start, std::size_t len) {
        run_piece(b, left.data() + start, right.data() + start, len, levels);
      });
  // The reset comes before the meter writes, so a block flagged as non-finite reports an envelope
  // of 0.
  if (!levels.finite) bassenh_reset(b);
  MeterTap& tap = *b.meter.tap;
  tap.set_level(0, b.envelope);
  tap.set_level(1, levels.harmonics);
  tap.set_level(2, levels.output);
}

}  // namespace brovane
