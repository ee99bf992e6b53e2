/*
 * Shapes the spectrum of stereo blocks in place: a filter of selectable type, a cascade of three
 * equaliser bands, and a filter whose cutoff follows the loudness of the input. Filter memory
 * carries over from call to call until reset. The equaliser and the follower keep derived
 * coefficients and renew them only when the values behind them change.
 */
#include "engine/devices/zarv/fx/tone_units.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/dsp/biquad.hpp"
#include "engine/numeric.hpp"

namespace brovane::zarv {

void FilterUnit::set_sample_rate(float sample_rate, std::size_t) { zarv_filter_set_sample_rate(filter_, sample_rate); }

void FilterUnit::reset() { zarv_filter_reset(filter_); }

void FilterUnit::process(std::span<const float> s, std::span<float> left, std::span<float> right, const FxContext&) {
  static constexpr ZarvFilterType kTypes[] = {kLp12, kHp12, kBandPass, kNotch};
  // A negative or NaN type becomes 0 and large ones stop at 3: 1.9 picks the high-pass, 7 the
  // notch.
  const auto t = std::min<std::uint64_t>(saturating_cast<std::uint64_t>(std::fmax(s[0], 0.0f)), 3);
  const ZarvFilterSettings settings{kTypes[t], s[1], s[2], 0.0f, 0.0f, s[3]};
  zarv_filter(filter_, settings, left, right);
}

void EqUnit::set_sample_rate(float sample_rate, std::size_t) {
  sample_rate_ = sample_rate;
  designed_.fill(std::numeric_limits<float>::quiet_NaN());  // equals no setting
}

void EqUnit::reset() { bands_.clear(); }

void EqUnit::process(std::span<const float> s, std::span<float> left, std::span<float> right, const FxContext&) {
  bool changed = false;
  // A negated equality, so the NaN marks left by set_sample_rate force a redesign for the new
  // rate.
  for (std::size_t k = 0; k < designed_.size(); ++k) changed = changed || !(s[k] == designed_[k]);
  if (changed) {
    std::copy_n(s.begin(), designed_.size(), designed_.begin());
    const float fs = sample_rate_;
    bands_.set(0, design_biquad(BiquadKind::LowShelf, fs, s[0], 0.70710677f, s[1]));
    // The settings give the gain before the Q, while the designer takes the Q first, hence 4
    // before 3.
    bands_.set(1, design_biquad(BiquadKind::Peak, fs, s[2], s[4], s[3]));
    bands_.set(2, design_biquad(BiquadKind::HighShelf, fs, s[5], 0.70710677f, s[6]));
  }
  const std::size_t n = std::min(left.size(), right.size());
  // The bands in a local: the stores below cannot then be taken for their states.
  StereoCascade<3> bands = bands_;
  for (std::size_t i = 0; i < n; ++i) {
    const simd::f32x4 y = bands.process(stereo_pair(left[i], right[i]));
    left[i] = y[0];
    right[i] = y[1];
  }
  bands_ = bands;
}

void WahUnit::set_sample_rate(float sample_rate, std::size_t) {
  sample_rate_ = sample_rate;
  zarv_filter_set_sample_rate(filter_, sample_rate);
}

void WahUnit::reset() {
  zarv_filter_reset(filter_);
  envelope_ = 0.0f;
}

void WahUnit::readout(std::span<float, kFxReadoutCount> values) const {
  values[0] = wah_cutoff_;
  values[1] = envelope_;
}

void WahUnit::process(std::span<const float> s, std::span<float> left, std::span<float> right, const FxContext&) {
  const std::size_t n = left.size();
  const std::size_t m = std::min(left.size(), right.size());
  // The largest magnitude (exact in any order); a NaN sample loses every comparison.
  simd::f32x4 most = simd::splat(0.0f);
  std::size_t i = 0;
  for (; i + 4 <= m; i += 4) {
    most = simd::vmax(simd::vabs(simd::load4(left.data() + i)), most);
    most = simd::vmax(simd::vabs(simd::load4(right.data() + i)), most);
  }
  float peak = std::max({most[0], most[1], most[2], most[3]});
  // The up to three frames left over from the groups of four.
  for (; i < m; ++i) {
    const float a = std::fabs(left[i]), b = std::fabs(right[i]);
    peak = a > peak ? a : peak;
    peak = b > peak ? b : peak;
  }
  // The envelope moves once per call, so its coefficients depend on the block length too. With 480
  // frames at 48 kHz a block lasts 10 ms and rise_ is exp(-10 / 3), about 0.036.
  if (!(n == coeffs_frames_ && sample_rate_ == coeffs_rate_ && s[6] == coeffs_speed_)) {
    coeffs_frames_ = n;
    coeffs_rate_ = sample_rate_;
    coeffs_speed_ = s[6];
    const float block_ms = static_cast<float>(n) * 1000.0f / sample_rate_;
    rise_ = std::exp(-block_ms / 3.0f);
    // Speeds under 5 ms count as 5, which also keeps the divisor above zero.
    fall_ = std::exp(-block_ms / std::fmax(s[6], 5.0f));
  }
  const float c = peak > envelope_ ? rise_ : fall_;
  // Keeps the share c of the gap: from 0 towards a peak of 1 with c at 0.036 the envelope lands on
  // 0.964.
  envelope_ = peak + (envelope_ - peak) * c;
  // Sensitivity 0.5 multiplies the envelope by 7.5, so 0.03 opens to sqrt(0.225), about 0.47. The
  // limit of 1 keeps the sweep within the range setting.
  const float open = std::sqrt(std::fmin((s[2] * 14.0f + 0.5f) * envelope_, 1.0f));
  const float e = s[4] > 0.5f ? 1.0f - open : open;
  // Half open over a range of 2 octaves from 200 Hz gives 400 Hz.
  wah_cutoff_ = s[0] * std::exp2(s[1] * e);
  const ZarvFilterSettings settings{s[5] > 0.5f ? kLp12 : kBandPass, wah_cutoff_, s[3], 0.0f, 0.0f, s[7]};
  zarv_filter(filter_, settings, left, right);
}

}  // namespace brovane::zarv
