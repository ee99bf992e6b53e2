/*
 * Distorts a stereo chunk held as interleaved left, right pairs. The optional high-pass picks what
 * the shaper or the sample holder hears; the result goes through the tone filter and loses its DC,
 * then the band withheld from the shaper is added back. Two followers compare input with wet to
 * set the dynamics gain, and the mix blends against the untouched input. Filters, followers and
 * the hold clock carry over between calls, so chunks must arrive in order.
 */
#include "engine/devices/zarv/fx/dist_unit.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/devices/zarv/fx/fx_ramps.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/stereo_biquad.hpp"
#include "engine/numeric.hpp"

namespace brovane::zarv {

namespace {

template <std::uint64_t Type, class V>
[[gnu::always_inline]] inline void dist_shape_run(const DistDrive& d, const float* in, float* out, std::size_t n) {
  constexpr std::size_t w = sizeof(V) / sizeof(float);
  std::size_t i = 0;
  for (; i + w <= n; i += w) {
    V x;
    std::memcpy(&x, in + i, sizeof x);
    const V y = dist_shape_of<Type>(x * d.gain, d);
    std::memcpy(out + i, &y, sizeof y);
  }
  // Whole vectors are computed but just n - i floats are copied each way, so nothing past either
  // run is touched. With eight lanes and n = 10, the last two samples land here beside six zeros;
  // with V = float there is never a rest.
  if (i < n) {  // the rest in one padded vector
    V x{};
    std::memcpy(&x, in + i, (n - i) * sizeof(float));
    const V y = dist_shape_of<Type>(x * d.gain, d);
    std::memcpy(out + i, &y, (n - i) * sizeof(float));
  }
}

template <class V>
[[gnu::always_inline]] inline void dist_shape_switch(std::uint64_t type, const DistDrive& d, const float* in,
                                                     float* out, std::size_t n) {
  // The type is chosen once per run, which leaves each shaper's loop free of a branch per sample.
  switch (type) {
    case kDistSoft: dist_shape_run<kDistSoft, V>(d, in, out, n); break;
    case kDistTube: dist_shape_run<kDistTube, V>(d, in, out, n); break;
    case kDistHard: dist_shape_run<kDistHard, V>(d, in, out, n); break;
    case kDistFuzz: dist_shape_run<kDistFuzz, V>(d, in, out, n); break;
    case kDistFold: dist_shape_run<kDistFold, V>(d, in, out, n); break;
    case kDistDiode: dist_shape_run<kDistDiode, V>(d, in, out, n); break;
    case kDistSineFold: dist_shape_run<kDistSineFold, V>(d, in, out, n); break;
    case kDistCrush:
    case kDistDownsample:
      // memcpy must not be given overlapping runs, and in may equal out.
      if (in != out) std::memcpy(out, in, n * sizeof(float));
      break;
    default: dist_shape_run<kDistAsym, V>(d, in, out, n); break;
  }
}

[[gnu::always_inline]] inline void dist_shape_lanes_body(std::uint64_t type, const DistDrive& d, const float* in,
                                                         float* out, std::size_t n) {
  dist_shape_switch<simd::f32x8>(type, d, in, out, n);
}

// Frames of the call as left, right pairs.
constexpr std::size_t kDistPairs = 2 * kFxMaxFrames;

// max(a, b) lane by lane with a NaN operand skipped.
[[gnu::always_inline]] inline simd::f32x4 dist_max_skip_nan(simd::f32x4 a, simd::f32x4 b) {
  // A comparison with NaN is false, so m is b whenever either operand is NaN. For a = 0.5 and b =
  // NaN the last select restores 0.5; if both are NaN the result is NaN.
  const simd::f32x4 m = a > b ? a : b;
  const simd::f32x4 pick_b = a != a ? b : m;
  return b != b ? a : pick_b;
}

}  // namespace

BROVANE_AVX2_DISPATCH(void, dist_shape_lanes, (std::uint64_t type, const DistDrive& d, const float* in, float* out,
                                               std::size_t n),
                      (type, d, in, out, n))

void dist_shape_block(std::uint64_t type, const DistDrive& drive, const float* in, float* out, std::size_t n) {
  dist_shape_lanes(type, drive, in, out, n);
}

void dist_shape_block_scalar(std::uint64_t type, const DistDrive& drive, const float* in, float* out,
                             std::size_t n) {
  dist_shape_switch<float>(type, drive, in, out, n);
}

void DistUnit::set_sample_rate(float sample_rate, std::size_t) {
  sample_rate_ = sample_rate;
  reset();
  // Coefficients depend on the sample rate, so the remembered frequencies are dropped to make the
  // next block design again even if its settings have not moved. reset() leaves them alone and
  // triggers no design by itself.
  designed_tone_hz_ = 0.0f;
  designed_pre_hz_ = 0.0f;
}

void DistUnit::reset() {
  tone_.clear();
  pre_.clear();
  held_ = simd::f32x4{};
  dc_ = simd::f32x4{};
  levels_ = simd::f32x4{};
  hold_clock_ = 0.0f;
}

void DistUnit::readout(std::span<float, kFxReadoutCount> values) const {
  values[0] = levels_[0];
  values[1] = levels_[1];
}

inline void DistUnit::process_body(std::span<const float> s, std::span<float> left, std::span<float> right,
                                  const FxContext& context) {
  using simd::f32x4;
  // The stack buffers below hold kFxMaxFrames pairs; frames beyond that are left as they came, so
  // callers must split longer runs.
  const std::size_t n = std::min({left.size(), right.size(), kFxMaxFrames});
  if (n == 0) return;
  // fmax turns NaN and negatives into 0, and the cast truncates: 2.7 becomes 2, while 12 is
  // limited to 9.
  const auto type = std::min<std::uint64_t>(saturating_cast<std::uint64_t>(std::fmax(s[0], 0.0f)), kDistAsym);
  const float drive_db = s[1], tone_hz = s[2], mix = s[3], pre_hz = s[4], dynamics = s[5];
  const float fs = sample_rate_;
  if (!(tone_hz == designed_tone_hz_) || !(pre_hz == designed_pre_hz_)) {
    designed_tone_hz_ = tone_hz;
    designed_pre_hz_ = pre_hz;
    tone_.set_all(design_biquad(BiquadKind::LowPass, fs, tone_hz, 0.70710677f, 0.0f));
    pre_.set_all(design_biquad(BiquadKind::HighPass, fs, pre_hz, 0.70710677f, 0.0f));
  }
  const DistDrive d = dist_drive(drive_db);
  const float hold_frames = type == kDistDownsample ? 60.0f : 24.0f;
  // Frames between two samples taken by the holder. At 0 dB it is 1, so every frame is taken; at
  // 36 dB and 48 kHz it is 61 for downsample and 25 for bitcrush. The fs factor keeps the added
  // time equal at other rates, giving 121 for downsample at 96 kHz.
  const float period = 1.0f + (drive_db / 36.0f) * hold_frames * fs / 48000.0f;
  // One-pole steps per frame: the DC tracker's 12 Hz corner gives about 0.00157 at 48 kHz, and the
  // followers' 20 ms time constant about 0.00104.
  const float c12 = 1.0f - std::exp(-75.39822f / fs);
  const float c20 = 1.0f - std::exp(-1.0f / (0.02f * fs));
  const bool pre_on = pre_hz > 25.0f;
  const bool scalar = fx_scalar_path(context);

  alignas(32) float x2[kDistPairs];
  alignas(32) float p2[kDistPairs];
  alignas(32) float y2[kDistPairs];
  alignas(32) float ratio[kFxMaxFrames];
  // Interleaved by whole vectors: pairs loaded from lane-by-lane stores would stall.
  std::size_t at = 0;
  for (; at + 4 <= n; at += 4) {
    const f32x4 l = simd::load4(left.data() + at), r = simd::load4(right.data() + at);
    simd::store4(x2 + 2 * at, __builtin_shufflevector(l, r, 0, 4, 1, 5));
    simd::store4(x2 + 2 * at + 4, __builtin_shufflevector(l, r, 2, 6, 3, 7));
  }
  for (; at < n; ++at) store_pair(x2 + 2 * at, stereo_pair(left[at], right[at]));
  // The band the shaper hears.
  const float* p = x2;
  if (pre_on) {
    BiquadLanes pre = pre_;  // in a local: the stores below cannot then be taken for its states
    for (std::size_t i = 0; i < n; ++i) store_pair(p2 + 2 * i, pre.process(load_pair(x2 + 2 * i)));
    pre_ = pre;
    p = p2;
  }
  if (type == kDistCrush || type == kDistDownsample) {
    f32x4 held = held_;
    float clock = hold_clock_;
    for (std::size_t i = 0; i < n; ++i) {
      clock += 1.0f;
      if (clock >= period) {
        // Subtracting the period, not zeroing the clock, keeps its fraction: a period of 2.5 takes
        // frames 3, 5, 8, 10, which averages out right.
        clock -= period;
        const float l = p[2 * i], r = p[2 * i + 1];
        held = type == kDistCrush ? f32x4{dist_crush(l, d.levels), dist_crush(r, d.levels), 0.0f, 0.0f}
                                  : f32x4{l, r, 0.0f, 0.0f};
      }
      store_pair(y2 + 2 * i, held);
    }
    hold_clock_ = clock;
    held_ = held;
  } else if (scalar) {
    dist_shape_block_scalar(type, d, p, y2, 2 * n);
  } else {
    dist_shape_block(type, d, p, y2, 2 * n);
  }
  // Tone, DC tracker, the band kept from the shaper, the followers.
  f32x4 dc = dc_, levels = levels_;
  BiquadLanes tone = tone_;
  for (std::size_t i = 0; i < n; ++i) {
    const f32x4 x = load_pair(x2 + 2 * i);
    const f32x4 sh = tone.process(load_pair(y2 + 2 * i));
    dc += (sh - dc) * c12;
    // The added term is what the high-pass removed, and is 0 when p is x2. Joining here, it skips
    // the tone filter and DC tracker as well as the shaper.
    const f32x4 wet = (sh - dc) + (x - load_pair(p + 2 * i));
    store_pair(y2 + 2 * i, wet);
    // {|xl|, |wl|, |xr|, |wr|}: lanes 0 and 1 become the two followers' targets.
    const f32x4 a = __builtin_shufflevector(simd::vabs(x), simd::vabs(wet), 0, 4, 1, 5);
    // Swapping the halves pairs left with right, so lane 0 gets the louder input channel and lane
    // 1 the louder wet one.
    const f32x4 target = dist_max_skip_nan(a, __builtin_shufflevector(a, a, 2, 3, 0, 1));
    levels += (target - levels) * c20;
    // Input loudness over wet loudness, taken before the gain below is applied. The floor of 1e-5
    // prevents a division by zero on a silent wet.
    if (dynamics > 0.0f) ratio[i] = levels[0] / (levels[1] > 1e-5f ? levels[1] : 1e-5f);
  }
  tone_ = tone;
  dc_ = dc;
  levels_ = f32x4{levels[0], levels[1], 0.0f, 0.0f};
  if (dynamics > 0.0f) {
    // The wet's scale ratio^dynamics, the ratio limited to 0.05 .. 8.
    std::size_t i = 0;
    if (!scalar) {
      for (; i + 4 <= n; i += 4) {
        const f32x4 r = simd::vmin(simd::splat(8.0f), simd::vmax(simd::load4(ratio + i), simd::splat(0.05f)));
        simd::store4(ratio + i, kernels::pow4(r, simd::splat(dynamics)));
      }
    }
    // Finishes the last one to three ratios, or does all of them on the scalar path, where i is
    // still 0. A ratio of 4 with dynamics 0.5 gives a gain of 2, applied to both channels alike.
    for (; i < n; ++i) ratio[i] = kernels::pow_scalar(simd::smin(8.0f, simd::smax(ratio[i], 0.05f)), dynamics);
    for (std::size_t k = 0; k < n; ++k) {
      y2[2 * k] *= ratio[k];
      y2[2 * k + 1] *= ratio[k];
    }
  }
  // The dry side is x2, saved before the high-pass, so a mix of 0 returns the input for finite wet
  // values.
  for (std::size_t i = 0; i < n; ++i) {
    left[i] = x2[2 * i] + (y2[2 * i] - x2[2 * i]) * mix;
    right[i] = x2[2 * i + 1] + (y2[2 * i + 1] - x2[2 * i + 1]) * mix;
  }
}

ZARV_FX_PROCESS_DISPATCH(DistUnit)

}  // namespace brovane::zarv
