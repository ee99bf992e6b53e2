/*
 * Runs stereo audio in place through four equaliser sections, a tube stage, a DC high-pass and an
 * output gain. New settings only move smoother targets: band values advance once per control run
 * and trigger a redesign when they have moved, while drive and output gain glide per frame. Filter
 * memory, glides and the last designed values live in the TubeEq record, and peaks are gathered
 * over a block before being published to the meter.
 */
#include "engine/devices/colour/tubeeq/tubeeq.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/colour/tubeeq/tubeeq_kernels.hpp"
#include "engine/devices/colour/tubeeq/tubeeq_response.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/simd/f32x4.hpp"

namespace brovane {
namespace {

using simd::f32x4;
using simd::splat;

constexpr float kBandTolerance = 1e-5f;
constexpr float kTubeeqFloatMax = std::numeric_limits<float>::max();
// The denormal guard on the channels only: the idle lanes stay at exact zeros.
const f32x4 kTubeeqOffset = {1e-20f, 1e-20f, 0.0f, 0.0f};
constexpr std::size_t kLowHz = 0, kLowBoost = 1, kLowAtten = 2, kHighHz = 3, kHighBoost = 4,
                      kWidth = 5, kAttenHz = 6, kHighAtten = 7;

// Selects the bands held as log2 Hz. band_targets and band_step must agree on this set, since one
// takes the logarithm and the other undoes it. Gliding in octaves puts the midpoint between 100
// and 400 Hz at 200 Hz.
bool is_frequency(std::size_t k) { return k == kLowHz || k == kHighHz || k == kAttenHz; }

// Steps the band glides; redesigns the sections when one moved (or always, when forced).
void band_step(TubeEq& t, bool forced) {
  bool any = forced;
  for (std::size_t k = 0; k < kTubeBands; ++k) {
    // Every smoother must step even once a change is known; only the comparison is
    // short-circuited. Comparing with the last designed value, not the previous step, lets slow
    // drift add up until it causes a redesign.
    const float v = smoother_step(t.bands[k]);
    any = any || moved(v, t.designed[k], kBandTolerance);
  }
  if (!any) return;
  for (std::size_t k = 0; k < kTubeBands; ++k) t.designed[k] = t.bands[k].value;
  TubeEqBands hz = t.designed;
  for (std::size_t k = 0; k < kTubeBands; ++k) {
    if (is_frequency(k)) hz[k] = std::exp2(hz[k]);
  }
  const std::array<BiquadCoeffs, 4> c = tube_eq_sections(hz, t.sample_rate);
  for (std::size_t k = 0; k < c.size(); ++k) t.sections.set(k, c[k]);
}

// The eight band values with the frequencies as log2 Hz.
TubeEqBands band_targets(const TubeEqSettings& s) {
  TubeEqBands b = tube_eq_bands(s);
  for (std::size_t k = 0; k < kTubeBands; ++k) {
    if (is_frequency(k)) b[k] = std::log2(b[k]);
  }
  return b;
}

// Shared by all runs of one block and started afresh for the next, so an empty block publishes
// zeros.
struct TubeeqBlockLevels {
  float harmonics = 0.0f;
  float output = 0.0f;
  bool finite = true;
};

// The run in passes: the four sections (frame by frame, both channels in lanes), the
// tube stage (two frames per vector), then the DC high-pass, the output gain and meters.
void run_piece(TubeEq& t, float* left, float* right, std::size_t m, TubeeqBlockLevels& levels) {
  TubeEqScratch& w = t.scratch;
  Glide4 g;
  g.load(t.frame_glides.data(), 2);
  const bool gliding = !g.settled();
  {
    // The filters run on a local copy; writing it back after the loop carries their memory into
    // the next run.
    StereoCascade<4> eq = t.sections;
    for (std::size_t i = 0; i < m; ++i) {
      const f32x4 v = gliding ? g.step() : g.value;
      // Drive is stored twice per frame to line up with the interleaved left/right samples: frame
      // 3 fills entries 6 and 7.
      w.drive[2 * i] = w.drive[2 * i + 1] = v[kTubeDrive];
      w.output[i] = v[kTubeOutput];
      store_pair(w.pairs.data() + 2 * i, eq.process(stereo_pair(left[i], right[i]) + kTubeeqOffset));
    }
    t.sections = eq;
  }
  if (gliding) g.save(t.frame_glides.data(), 2);
  levels.harmonics =
      std::max(levels.harmonics, kernels::tube_stage_block(w.pairs.data(), w.drive.data(), 2 * m));
  BiquadLanes dc = t.dc;
  MeterRing& in_lane = t.meter.tap->lane(0);
  MeterRing& out_lane = t.meter.tap->lane(1);
  f32x4 peak_out = splat(levels.output);
  simd::i32x4 finite = simd::splat_i(levels.finite ? -1 : 0);
  for (std::size_t i = 0; i < m; ++i) {
    // The first pass wrote only to scratch, so left and right still hold the input here. This push
    // must come before they are overwritten below.
    tap_push(in_lane, (left[i] + right[i]) * 0.5f);
    const f32x4 out = dc.process(load_pair(w.pairs.data() + 2 * i)) * splat(w.output[i]);
    left[i] = out[0];
    right[i] = out[1];
    tap_push(out_lane, (out[0] + out[1]) * 0.5f);
    const f32x4 a = simd::vabs(out);
    peak_out = simd::vmax(a, peak_out);
    // NaN fails the comparison and infinity exceeds the limit, so either clears its lane's mask,
    // and the AND keeps it cleared for the rest of the block.
    finite &= a <= splat(kTubeeqFloatMax);
  }
  t.dc = dc;
  levels.output = std::max(peak_out[0], peak_out[1]);
  levels.finite = finite[0] != 0 && finite[1] != 0;
}

}  // namespace

// Zero coefficients keep the output silent until filters are designed, and the DC filter gets its
// design only in tubeeq_prepare. NaN marks the bands as never designed.
TubeEq::TubeEq() {
  const BiquadCoeffs zero{0.0f, 0.0f, 0.0f, 0.0f, 0.0f};
  sections.set(zero);
  dc.set_all(zero);
  designed.fill(std::numeric_limits<float>::quiet_NaN());
}

void tubeeq_prepare(TubeEq& t, float sample_rate) {
  t.sample_rate = sample_rate;
  // Bands step once per 32 frames and the other glides once per frame, hence the different
  // numerators. At 48 kHz the coefficients are about 0.0263 and 0.00104.
  const float slow = 1.0f - std::exp(-32.0f / (0.025f * sample_rate));
  for (ParamSmoother& b : t.bands) b.coefficient = slow;
  const float fast = 1.0f - std::exp(-1.0f / (0.02f * sample_rate));
  for (ParamSmoother& g : t.frame_glides) g.coefficient = fast;
  t.dc.set_all(design_biquad(BiquadKind::HighPass, sample_rate, 5.0f, 0.707f, 0.0f));
  tap_set_sample_rate(t.meter, sample_rate);
  // Forced because the section coefficients depend on the sample rate even when no band has moved.
  band_step(t, true);
}

void tubeeq_set(TubeEq& t, const TubeEqSettings& s) {
  const TubeEqBands targets = band_targets(s);
  for (std::size_t k = 0; k < kTubeBands; ++k) smoother_set(t.bands[k], targets[k]);
  smoother_set(t.frame_glides[kTubeDrive], std::clamp(s.drive, 0.0f, 1.0f));
  smoother_set(t.frame_glides[kTubeOutput], std::pow(10.0f, s.output_db / 20.0f));
  // Before any design exists there is nothing to glide from, so the bands jump to their targets.
  if (std::isnan(t.designed[0])) {
    for (ParamSmoother& b : t.bands) b.value = b.target;
    band_step(t, true);
  }
}

void tubeeq_set_params(TubeEq& t, const ParamMap& params) {
  tubeeq_set(t, read_tubeeq_settings(params, t.rows));
}

// Smoothers and designed values are left alone, so a glide in progress continues.
void tubeeq_reset(TubeEq& t) {
  t.sections.clear();
  t.dc.clear();
}

void tubeeq_process(TubeEq& t, std::span<float> left, std::span<float> right,
                    const ProcessContext&) {
  const std::size_t n = std::min(left.size(), right.size());
  TubeeqBlockLevels levels;
  for_each_run(
      t.runs, n,
      [&t] {
        band_step(t, false);
        t.sections.settle_states();
        t.dc.settle();
      },
      [&](std::size_t start, std::size_t len) {
        run_piece(t, left.data() + start, right.data() + start, len, levels);
      });
  // A NaN or infinity inside a recursive filter would keep feeding back, so the filter states are
  // cleared before the next block.
  if (!levels.finite) tubeeq_reset(t);
  t.meter.tap->set_level(0, levels.harmonics);
  t.meter.tap->set_level(1, levels.output);
}

}  // namespace brovane
