/*
 * Drives a stereo block through a saturation curve at a raised sample rate, in place. The process
 * call steps the slow tone glides and redesigns their filters between runs, then each piece is
 * upsampled, driven, shaped, filtered, mixed with its dry signal, downsampled and scaled. The
 * stages hand data on through the scratch arrays, as left and right pairs while oversampled.
 * Setting parameters picks the mode and factor and moves glide targets; preparing sets everything
 * that depends on the sample rate. Filter states and the mode crossfade carry on from piece to
 * piece until a reset.
 */
#include "engine/devices/colour/saturator/saturator.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/colour/saturator/saturator_kernels.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/saturation.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/stereo_biquad.hpp"

namespace brovane {
namespace {

using simd::f32x4;
using simd::splat;

constexpr float kPunishDb = 18.0f;
// The tone glides as log2 of its frequency, so the limit is in log2 as well. The highest setting,
// 22 kHz, lies above it and drops the low-pass from the chain.
constexpr float kToneBypassLog2 = 14.28048f;  // log2 of 19.9 kHz
// The setting is held to at least 20 Hz, so its lowest position falls under this limit and leaves
// the low cut out.
constexpr float kLowCutOnHz = 20.5f;
constexpr float kTiltOnDb = 0.01f;
// Measured in dB for the tilt and in octaves for the two cut-offs.
constexpr float kToneTolerance = 1e-5f;
constexpr float kSaturatorFloatMax = std::numeric_limits<float>::max();

bool has_pre_post(std::uint8_t mode) { return mode == 5 || mode == 6; }
// Mode 4 gets the DC high-pass without the shelves; modes 5 and 6 get both.
bool has_dc_block(std::uint8_t mode) { return mode >= 4; }

// Sends one sine cycle of 64 points through the curve and returns the gain that restores the
// sine's RMS. The mean is taken out first, so an offset from a lopsided curve does not count as
// loudness. A curve that stayed linear at drive 4 would give 0.25.
float rms_gain(std::uint8_t mode, float drive, float level) {
  float sum = 0.0f;
  float sum_sq = 0.0f;
  for (int i = 0; i < 64; ++i) {
    const float s = std::sin(6.2831855f * static_cast<float>(i) / 64.0f);
    const float y = saturation_curve(mode, s * level * drive);
    sum += y;
    sum_sq += y * y;
  }
  const float mean = sum / 64.0f;
  // The floor keeps sd at 1e-6 or more, so a silent result cannot divide by zero.
  const float sd = std::sqrt(std::max(sum_sq / 64.0f - mean * mean, 1e-12f));
  return level * 0.70710677f / sd;
}

void design_mode_filters(Saturator& s) {
  const float os_rate = static_cast<float>(s.factor) * s.sample_rate;
  // Clearing all four first means a mode that skips a filter below does not keep the last mode's
  // coefficients.
  for (BiquadLanes* b : {&s.pre, &s.post, &s.bump, &s.dc}) set_pass_through(*b);
  switch (s.mode) {
    case 5:
      // The second shelf takes back the 5 dB the first one adds, so the net effect is that the
      // curve is driven harder below 120 Hz.
      s.pre.set_all(design_biquad(BiquadKind::LowShelf, os_rate, 120.0f, 0.6f, 5.0f));
      s.post.set_all(design_biquad(BiquadKind::LowShelf, os_rate, 120.0f, 0.6f, -5.0f));
      break;
    case 6:
      s.pre.set_all(design_biquad(BiquadKind::HighShelf, os_rate, 4000.0f, 0.6f, 5.0f));
      s.post.set_all(design_biquad(BiquadKind::HighShelf, os_rate, 4000.0f, 0.6f, -5.0f));
      s.bump.set_all(design_biquad(BiquadKind::Peak, os_rate, 75.0f, 1.1f, 1.5f));
      break;
    default:
      break;
  }
  if (has_dc_block(s.mode)) {
    // This one runs after the downsampler, so it is designed at the base rate and not at os_rate.
    s.dc.set_all(design_biquad(BiquadKind::HighPass, s.sample_rate, 8.0f, 0.707f, 0.0f));
  }
}

// Redesigns the tilt, low cut and tone filters for the smoothed values when one of them
// moved (or always, when forced).
void design_tone_filters(Saturator& s, bool forced) {
  const float tilt = s.tilt.value;
  const float low = s.low_cut.value;
  const float tone = s.tone.value;
  if (!forced && !moved(tilt, s.designed_tilt, kToneTolerance) &&
      !moved(low, s.designed_low_cut, kToneTolerance) &&
      !moved(tone, s.designed_tone, kToneTolerance)) {
    return;
  }
  // run_post picks its filters by these designed values, not by the glides, so the choice agrees
  // with the coefficients in place.
  s.designed_tilt = tilt;
  s.designed_low_cut = low;
  s.designed_tone = tone;
  const float rate = static_cast<float>(s.factor) * s.sample_rate;
  const float low_hz = std::exp2(low);
  // Each shelf takes half the tilt: 6 dB gives -3 dB in the lows and +3 dB in the highs around 700
  // Hz.
  s.tilt_low.set_all(design_biquad(BiquadKind::LowShelf, rate, 700.0f, 0.5f, -tilt / 2.0f));
  s.tilt_high.set_all(design_biquad(BiquadKind::HighShelf, rate, 700.0f, 0.5f, tilt / 2.0f));
  s.low_cut_hp.set_all(design_biquad(BiquadKind::HighPass, rate, low_hz, 0.707f, 0.0f));
  s.tone_lp.set_all(design_biquad(BiquadKind::LowPass, rate, std::exp2(tone), 0.707f, 0.0f));
  s.low_cut_on = low_hz > kLowCutOnHz;
}

void set_mode(Saturator& s, std::uint8_t mode) {
  if (mode == s.mode) return;
  s.previous_mode = s.mode;
  s.mode = mode;
  // The fade is the old curve's remaining share, counting down from 1. Before the first settings
  // there is no old sound to fade from.
  s.fade = s.initialised ? 1.0f : 0.0f;
}

void settle_all(Saturator& s) {
  s.os.up.settle_states();
  s.os.down.settle_states();
  for (BiquadLanes* b : {&s.tilt_low, &s.tilt_high, &s.pre, &s.post, &s.bump, &s.low_cut_hp,
                         &s.tone_lp, &s.dc}) {
    b->settle();
  }
}

// The running levels of one block.
struct BlockPeaks {
  f32x4 input = splat(0.0f);
  f32x4 output = splat(0.0f);
  f32x4 driven = splat(0.0f);
  // Lanes start all set; a single non-finite output clears its lane for the rest of the block.
  simd::i32x4 finite = simd::splat_i(-1);
};

// Drive, auto gain, mix and output gain per frame (and the crossfade share); returns
// whether a crossfade runs in the piece.
bool frame_glides(Saturator& s, std::size_t m) {
  SaturatorScratch& w = s.scratch;
  Glide4 g;
  g.load(s.frame_glides.data());
  // Settled glides need no write-back, as their values have not changed.
  if (g.settled()) {
    for (std::size_t i = 0; i < m; ++i) simd::store4(w.glides.data() + 4 * i, g.value);
  } else {
    for (std::size_t i = 0; i < m; ++i) simd::store4(w.glides.data() + 4 * i, g.step());
    g.save(s.frame_glides.data());
  }
  // Without a fade, w.fade keeps old contents, so callers may read it only when this function
  // returns true.
  if (s.fade <= 0.0f) return false;
  float k = s.fade;
  for (std::size_t i = 0; i < m; ++i) {
    // The step comes before the store and stops at exactly 0. At 48 kHz the step is 1/576, so a
    // crossfade lasts 576 frames, or 12 ms.
    k = std::max(k - s.fade_step, 0.0f);
    w.fade[i] = k;
  }
  s.fade = k;
  return true;
}

// a = pre-filter(D x u) for every sub-sample pair; the peak |a| into `peaks`.
template <bool kPre>
void drive_pass(Saturator& s, std::size_t m, std::size_t f, BlockPeaks& peaks) {
  SaturatorScratch& w = s.scratch;
  BiquadLanes pre = s.pre;
  f32x4 peak = peaks.driven;
  for (std::size_t i = 0; i < m; ++i) {
    const f32x4 drive = splat(w.glides[4 * i + kSatDrive]);
    for (std::size_t j = 0; j < f; ++j) {
      const std::size_t at = 2 * (i * f + j);
      // One drive value serves all f sub-samples of a frame.
      f32x4 a = drive * load_pair(w.up.data() + at);
      if constexpr (kPre) a = pre.process(a);
      store_pair(w.driven.data() + at, a);
      peak = simd::vmax(simd::vabs(a), peak);
    }
  }
  // The loop ran on a local copy; without this the filter would restart from its old state at the
  // next piece.
  if constexpr (kPre) s.pre = pre;
  peaks.driven = peak;
}

// The filters after the curve (the active ones, in order) and the mix, in place over
// `shaped`.
template <std::size_t N>
void post_pass(Saturator& s, std::array<BiquadLanes*, 6> chain, std::size_t m, std::size_t f) {
  SaturatorScratch& w = s.scratch;
  std::array<BiquadLanes, N> local;
  for (std::size_t k = 0; k < N; ++k) local[k] = *chain[k];
  for (std::size_t i = 0; i < m; ++i) {
    const float* g = w.glides.data() + 4 * i;
    const f32x4 auto_gain = splat(g[kSatAutoGain]);
    const f32x4 wet = splat(g[kSatMix]);
    const f32x4 dry = splat(1.0f - g[kSatMix]);
    for (std::size_t j = 0; j < f; ++j) {
      const std::size_t at = 2 * (i * f + j);
      f32x4 c = load_pair(w.shaped.data() + at);
#pragma GCC unroll 8
      for (std::size_t k = 0; k < N; ++k) c = local[k].process(c);
      // The dry part is the upsampled input, not the original block, so both parts pass the same
      // downsampler and stay aligned. Auto gain touches the wet part only.
      store_pair(w.shaped.data() + at, c * auto_gain * wet + load_pair(w.up.data() + at) * dry);
    }
  }
  for (std::size_t k = 0; k < N; ++k) *chain[k] = local[k];
}

void run_post(Saturator& s, std::size_t m, std::size_t f) {
  // Six slots cover the fullest case: post shelf, bump, low cut, two tilt shelves and tone.
  std::array<BiquadLanes*, 6> chain{};
  std::size_t n = 0;
  if (has_pre_post(s.mode)) chain[n++] = &s.post;
  if (s.mode == 6) chain[n++] = &s.bump;
  if (s.low_cut_on) chain[n++] = &s.low_cut_hp;
  if (std::fabs(s.designed_tilt) > kTiltOnDb) {
    chain[n++] = &s.tilt_low;
    chain[n++] = &s.tilt_high;
  }
  if (s.designed_tone < kToneBypassLog2) chain[n++] = &s.tone_lp;
  // The count becomes a template argument so that the per-sample filter loop has a fixed length;
  // the default case is the full six.
  switch (n) {
    case 0: return post_pass<0>(s, chain, m, f);
    case 1: return post_pass<1>(s, chain, m, f);
    case 2: return post_pass<2>(s, chain, m, f);
    case 3: return post_pass<3>(s, chain, m, f);
    case 4: return post_pass<4>(s, chain, m, f);
    case 5: return post_pass<5>(s, chain, m, f);
    default: return post_pass<6>(s, chain, m, f);
  }
}

// DC high-pass, output gain, meter lane and peaks; writes the block.
template <bool kDc>
void output_pass(Saturator& s, float* left, float* right, std::size_t m, BlockPeaks& peaks) {
  SaturatorScratch& w = s.scratch;
  BiquadLanes dc = s.dc;
  MeterRing& lane = s.meter.tap->lane(0);
  const f32x4 big = splat(kSaturatorFloatMax);
  for (std::size_t i = 0; i < m; ++i) {
    f32x4 y = stereo_pair(w.down_l[i], w.down_r[i]);
    if constexpr (kDc) y = dc.process(y);
    y = y * splat(w.glides[4 * i + kSatOutput]);
    left[i] = y[0];
    right[i] = y[1];
    const f32x4 a = simd::vabs(y);
    peaks.output = simd::vmax(a, peaks.output);
    // Checked after the DC filter and output gain, so trouble from any earlier stage that reaches
    // the output is noticed here. NaN and infinity both fail the comparison.
    peaks.finite &= a <= big;
    tap_push(lane, (y[0] + y[1]) * 0.5f);
  }
  if constexpr (kDc) s.dc = dc;
}

void run_piece(Saturator& s, float* left, float* right, std::size_t m, BlockPeaks& peaks) {
  SaturatorScratch& w = s.scratch;
  // A factor of 0 or 1 counts as one sub-sample per frame, which keeps the pair indexing valid.
  const std::size_t f = s.os.factor < 2 ? 1 : s.os.factor;
  const bool fading = frame_glides(s, m);
  // Input peaks must be taken now, because output_pass overwrites left and right.
  for (std::size_t i = 0; i < m; ++i) {
    peaks.input = simd::vmax(simd::vabs(stereo_pair(left[i], right[i])), peaks.input);
  }
  stereo_upsample_run(s.os, left, right, m, w.up.data());
  if (has_pre_post(s.mode)) {
    drive_pass<true>(s, m, f, peaks);
  } else {
    drive_pass<false>(s, m, f, peaks);
  }
  // Counts floats, not pairs: 32 frames at factor 4 make 256.
  const std::size_t n = 2 * m * f;
  kernels::saturator_curve_block(s.mode, w.driven.data(), w.shaped.data(), n);
  // Both curves shape the same driven signal, so they differ only in the curve itself; the filters
  // around them are already the new mode's.
  if (fading) {
    kernels::saturator_curve_block(s.previous_mode, w.driven.data(), w.previous.data(), n);
    kernels::saturator_fade_block(w.shaped.data(), w.previous.data(), w.fade.data(), m, 2 * f);
  }
  run_post(s, m, f);
  stereo_downsample_run(s.os, w.shaped.data(), m, w.down_l.data(), w.down_r.data());
  if (has_dc_block(s.mode)) {
    output_pass<true>(s, left, right, m, peaks);
  } else {
    output_pass<false>(s, left, right, m, peaks);
  }
}

float lane_max(f32x4 v) { return simd::smax(simd::smax(v[0], v[1]), simd::smax(v[2], v[3])); }

}  // namespace

float saturator_auto_gain(std::uint8_t mode, float drive, bool enabled) {
  // With auto gain off, half of the drive in dB is still taken back: drive 4 gives 0.5.
  if (!enabled) return 1.0f / std::sqrt(drive);
  // The geometric mean of a louder and a quieter test sine, since a curve that saturates needs a
  // different gain at each level. The clamp limits the result to about -26 to +12 dB.
  const float g = std::sqrt(rms_gain(mode, drive, 0.25f) * rms_gain(mode, drive, 0.1f));
  return std::clamp(g, 0.05f, 4.0f);
}

Saturator::Saturator() {
  for (BiquadLanes* b : {&tilt_low, &tilt_high, &pre, &post, &bump, &low_cut_hp, &tone_lp, &dc}) {
    set_pass_through(*b);
  }
  os.up.set(BiquadCoeffs{});
  os.down.set(BiquadCoeffs{});
}

void saturator_prepare(Saturator& s, float sample_rate) {
  s.sample_rate = sample_rate;
  stereo_oversampler_set_rate(s.os, sample_rate, s.factor);
  const float fast = 1.0f - std::exp(-1.0f / (0.015f * sample_rate));
  for (ParamSmoother& g : s.frame_glides) g.coefficient = fast;
  // The tone glides step once per 32 frames, hence 32 in the exponent; the time constant is 20 ms.
  const float slow = 1.0f - std::exp(-32.0f / (0.02f * sample_rate));
  s.tilt.coefficient = slow;
  s.low_cut.coefficient = slow;
  s.tone.coefficient = slow;
  s.fade_step = 1.0f / (0.012f * sample_rate);
  design_mode_filters(s);
  // Forced, because a new sample rate makes the coefficients stale even when no smoothed value has
  // moved.
  design_tone_filters(s, true);
  tap_set_sample_rate(s.meter, sample_rate);
}

void saturator_set(Saturator& s, const SaturatorSettings& in) {
  const std::uint8_t mode = saturator_mode_index(in.mode);
  const bool auto_gain = in.auto_gain > 0.5f;
  const bool punish = in.punish > 0.5f;
  const std::size_t factor = in.oversample > 0.5f ? 4 : 2;
  // Punish adds 18 dB to the drive setting, about 7.9 times.
  const float drive = std::pow(10.0f, (in.drive_db + (punish ? kPunishDb : 0.0f)) / 20.0f);

  if (factor != s.factor) {
    s.factor = factor;
    stereo_oversampler_set_rate(s.os, s.sample_rate, factor);
    // The tone filters belong to the old oversampled rate. NaN marks them as undesigned, and the
    // check at the end of this function then forces a redesign.
    s.designed_tilt = s.designed_low_cut = s.designed_tone = std::numeric_limits<float>::quiet_NaN();
    // Must come before design_mode_filters, which reads s.mode.
    set_mode(s, mode);
    design_mode_filters(s);
  } else if (mode != s.mode || !s.initialised) {
    set_mode(s, mode);
    design_mode_filters(s);
  }

  smoother_set(s.frame_glides[kSatDrive], drive);
  // Uses s.mode, so it has to follow the mode change above.
  smoother_set(s.frame_glides[kSatAutoGain], saturator_auto_gain(s.mode, drive, auto_gain));
  smoother_set(s.frame_glides[kSatMix], std::clamp(in.mix, 0.0f, 1.0f));
  smoother_set(s.frame_glides[kSatOutput], std::pow(10.0f, in.output_db / 20.0f));
  smoother_set(s.tilt, in.tilt_db);
  // Gliding in log2 makes the cut-off move evenly in octaves; the floor also keeps log2 away from
  // zero and negative input.
  smoother_set(s.low_cut, std::log2(std::max(in.low_cut_hz, 20.0f)));
  smoother_set(s.tone, std::log2(std::clamp(in.tone_hz, 100.0f, 22000.0f)));

  if (!s.initialised) {
    // On the first call the tone values jump to their targets, so the first design is already the
    // requested one.
    for (ParamSmoother* p : {&s.tilt, &s.low_cut, &s.tone}) p->value = p->target;
    design_tone_filters(s, true);
  } else if (std::isnan(s.designed_tone)) {
    design_tone_filters(s, true);
  }
  s.initialised = true;
}

void saturator_set_params(Saturator& s, const ParamMap& params) {
  saturator_set(s, read_saturator_settings(params, s.rows));
}

void saturator_reset(Saturator& s) {
  s.os.up.clear();
  s.os.down.clear();
  for (BiquadLanes* b : {&s.tilt_low, &s.tilt_high, &s.pre, &s.post, &s.bump, &s.low_cut_hp,
                         &s.tone_lp, &s.dc}) {
    b->clear();
  }
  // Ends any crossfade at once; glides, mode and coefficients are kept.
  s.fade = 0.0f;
}

void saturator_process(Saturator& s, std::span<float> left, std::span<float> right,
                       const ProcessContext&) {
  // If the blocks differ in length, the rest of the longer one is left untouched.
  const std::size_t n = std::min(left.size(), right.size());
  BlockPeaks peaks;
  for_each_run(
      s.runs, n,
      [&s] {
        // These three step before the redesign, so the filters of a run use its newest values.
        smoother_step(s.tilt);
        smoother_step(s.low_cut);
        smoother_step(s.tone);
        design_tone_filters(s, false);
        settle_all(s);
      },
      [&](std::size_t start, std::size_t len) {
        run_piece(s, left.data() + start, right.data() + start, len, peaks);
      });
  // A non-finite input must not stay in the recursions.
  if (!simd::all_lanes(peaks.finite)) saturator_reset(s);
  MeterTap& tap = *s.meter.tap;
  tap.set_level(0, lane_max(peaks.input));
  tap.set_level(1, lane_max(peaks.output));
  tap.set_level(2, lane_max(peaks.driven));
  // The floor keeps the logarithm finite, at -120 dB or above.
  tap.set_level(3, 20.0f * std::log10(std::max(s.frame_glides[kSatAutoGain].value, 1e-6f)));
}

}  // namespace brovane
