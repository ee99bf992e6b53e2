/*
 * Runs the level processing behind two effect units: one switches between a compressor and a
 * three-band engine, the other is the three-band engine alone. The engine works on a block in
 * passes: split both channels into bands and take their peaks, convert the peaks to dB, smooth
 * them with followers, then turn the follower levels into gains and sum the bands. One array holds
 * peaks, levels and gains in turn, so the passes depend on their order. Filter states and
 * followers live in OttBands and carry over between blocks. The compressor's threshold, ratio,
 * times and makeup reach it only through configure, not through process.
 */
#include "engine/devices/zarv/fx/dynamics_units.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/devices/zarv/fx/fx_ramps.hpp"
#include "engine/dsp/biquad.hpp"
#include "engine/dsp/kernels/level_kernels.hpp"

namespace brovane::zarv {

namespace {

using simd::f32x4;

// The gain curve written once for a float and for lanes.
template <class V>
[[gnu::always_inline]] inline V ott_curve(V level, float amount) {
  const auto mx = [](V a, V b) { return a > b ? a : b; };
  const auto mn = [](V a, V b) { return a < b ? a : b; };
  // Adding a constant to this zero gives a value of type V, so both arguments of mx and mn have
  // the same type whether V is a float or a vector.
  const V zero = level * 0.0f;
  // Keeps near-silence from being lifted: the fade is 0 at -80 dB and below, 0.5 at -70 dB and 1
  // from -60 dB up.
  const V fade = mn(zero + 1.0f, mx(zero, (level + 80.0f) / 20.0f));
  // At -50 dB the lift is 0.6 * 16 = 9.6 dB; it reaches its 18 dB cap at -64 dB.
  const V lift = mn(0.6f * mx(zero, -34.0f - level), zero + 18.0f);
  // The two terms never act together, since lift ends at -34 dB and the cut starts at -16 dB.
  // Between them the gain is 0 dB; at 0 dB and amount 1 it is -12 dB.
  return amount * (fade * lift - 0.75f * mx(zero, level + 16.0f));
}

// max(|a|, |b|) with a NaN operand skipped.
[[gnu::always_inline]] inline f32x4 ott_peak(f32x4 a, f32x4 b) {
  a = simd::vabs(a);
  b = simd::vabs(b);
  const f32x4 m = a > b ? a : b;
  // Comparisons with NaN are false, so m alone could hold a NaN from b. The two self-comparisons
  // replace a NaN operand with the other one; the result is NaN only if both are.
  const f32x4 pick_b = a != a ? b : m;
  return b != b ? a : pick_b;
}

// Band peaks to dB over a run, in place (the floor 1e-9 first).
void ott_levels_db(float* v, std::size_t n, bool scalar) {
  std::size_t i = 0;
  if (!scalar) {
    // Values are independent, so a group of four may straddle frames of three. Five frames give 15
    // values: 12 go in lanes and the last 3 through the scalar loop, which takes the whole run
    // when scalar is set.
    for (; i + 4 <= n; i += 4) {
      simd::store4(v + i, kernels::db_from_gain4(simd::vmax(simd::load4(v + i), simd::splat(1e-9f))));
    }
  }
  for (; i < n; ++i) v[i] = kernels::db_from_gain_scalar(simd::smax(v[i], 1e-9f));
}

// Follower levels to linear gains over a run, in place: 10^(gain_db / 20).
void ott_gains(float* v, std::size_t n, float amount, bool scalar) {
  std::size_t i = 0;
  if (!scalar) {
    for (; i + 4 <= n; i += 4) {
      // The curve's dB become a power of two: a gain of about 6.02 dB is an exponent of 1 and so a
      // factor of 2.
      simd::store4(v + i, kernels::exp2_4(ott_curve(simd::load4(v + i), amount) * kernels::kDbToLog2));
    }
  }
  for (; i < n; ++i) v[i] = kernels::exp2_scalar(ott_curve(v[i], amount) * kernels::kDbToLog2);
}

}  // namespace

float ott_gain_db(float level_db, float amount) { return ott_curve(level_db, amount); }

OttCoeffs ott_coeffs(float attack_ms, float release_ms, float sample_rate) {
  const float scale[3] = {3.0f, 1.0f, 0.4f};
  OttCoeffs c{f32x4{}, f32x4{}};
  for (int b = 0; b < 3; ++b) {
    // One-pole coefficient for a time constant in samples. A 10 ms attack at 48 kHz gives the mid
    // band 480 samples and exp(-1/480), about 0.998; the low band gets 30 ms and the high band 4
    // ms. The 0.01 ms minimum keeps the divisor above zero.
    c.rise[b] = std::exp(-1.0f / (std::fmax(scale[b] * attack_ms, 0.01f) * 0.001f * sample_rate));
    c.fall[b] = std::exp(-1.0f / (std::fmax(scale[b] * release_ms, 0.01f) * 0.001f * sample_rate));
  }
  return c;
}

void ott_set_sample_rate(OttBands& b, float sample_rate) {
  b.sample_rate = sample_rate;
  const float q = 0.70710677f;
  for (int pair = 0; pair < 2; ++pair) {
    // Both sections of a pair get the same design and run in series, which doubles the slope of a
    // single second-order section.
    const BiquadCoeffs lp120 = design_biquad(BiquadKind::LowPass, sample_rate, 120.0f, q, 0.0f);
    const BiquadCoeffs hp120 = design_biquad(BiquadKind::HighPass, sample_rate, 120.0f, q, 0.0f);
    const BiquadCoeffs lp2500 = design_biquad(BiquadKind::LowPass, sample_rate, 2500.0f, q, 0.0f);
    const BiquadCoeffs hp2500 = design_biquad(BiquadKind::HighPass, sample_rate, 2500.0f, q, 0.0f);
    for (int lane = 0; lane < 2; ++lane) {
      b.split_low[pair].set_lane(lane, lp120);
      b.split_low[pair].set_lane(lane + 2, hp120);
      b.split_high[pair].set_lane(lane, lp2500);
      b.split_high[pair].set_lane(lane + 2, hp2500);
    }
  }
}

void ott_reset(OttBands& b) {
  for (BiquadLanes& s : b.split_low) s.clear();
  for (BiquadLanes& s : b.split_high) s.clear();
  // At -90 dB the curve's fade is 0, so the bands start from a gain of 0 dB and not from a lift.
  b.level_db = simd::splat(-90.0f);
}

void ott_process(OttBands& b, float amount, float attack_ms, float release_ms, float makeup, float mix,
                 std::span<float> left, std::span<float> right) {
  // The stack arrays below hold kFxMaxFrames frames, so frames beyond that are left unprocessed
  // and callers must split longer runs.
  const std::size_t n = std::min({left.size(), right.size(), kFxMaxFrames});
  if (n == 0) return;
  const bool scalar = fx_scalar_path();
  const OttCoeffs c = ott_coeffs(attack_ms, release_ms, b.sample_rate);
  // Per frame: the bands (left low, right low, left mid, right mid), (left high, right high)
  // and the three band peaks, then levels, followers and gains in place.
  alignas(16) f32x4 low_mid[kFxMaxFrames];
  alignas(16) f32x4 high[kFxMaxFrames];
  alignas(16) float level[3 * kFxMaxFrames];
  for (std::size_t i = 0; i < n; ++i) {
    const f32x4 x{left[i], right[i], left[i], right[i]};
    const f32x4 split = b.split_low[1].process(b.split_low[0].process(x));  // low, low, rest, rest
    // Copies the high-passed left and right into both halves, so the next sections can low-pass
    // one copy and high-pass the other.
    const f32x4 rest = __builtin_shufflevector(split, split, 2, 3, 2, 3);
    const f32x4 upper = b.split_high[1].process(b.split_high[0].process(rest));  // mid, mid, high, high
    low_mid[i] = __builtin_shufflevector(split, upper, 0, 1, 4, 5);
    high[i] = __builtin_shufflevector(upper, upper, 2, 3, 2, 3);
    // Left lanes against right lanes: the louder channel sets a band's level, and both channels
    // then get the same gain, which keeps the stereo balance within the band.
    const f32x4 pk = ott_peak(__builtin_shufflevector(low_mid[i], high[i], 0, 2, 4, 4),
                              __builtin_shufflevector(low_mid[i], high[i], 1, 3, 5, 5));
    level[3 * i] = pk[0];
    level[3 * i + 1] = pk[1];
    level[3 * i + 2] = pk[2];
  }
  ott_levels_db(level, 3 * n, scalar);
  f32x4 f = b.level_db;
  for (std::size_t i = 0; i < n; ++i) {
    const f32x4 l{level[3 * i], level[3 * i + 1], level[3 * i + 2], -90.0f};
    // Moves from the input level l towards the old follower by the coefficient, separately per
    // lane: rise when the level is above the follower, fall otherwise. With c = 0.9, a follower at
    // -40 and an input of -20 give -22 + 0, that is -20 + (-20 * 0.9) = -38.
    f = l + (f - l) * (l > f ? c.rise : c.fall);
    level[3 * i] = f[0];
    level[3 * i + 1] = f[1];
    level[3 * i + 2] = f[2];
  }
  b.level_db = f32x4{f[0], f[1], f[2], -90.0f};
  ott_gains(level, 3 * n, amount, scalar);
  for (std::size_t i = 0; i < n; ++i) {
    const f32x4 g_lm{level[3 * i], level[3 * i], level[3 * i + 1], level[3 * i + 1]};
    const f32x4 parts = g_lm * low_mid[i];  // low left, low right, mid left, mid right
    const float g_high = level[3 * i + 2];
    const float wet_l = (parts[0] + parts[2] + g_high * high[i][0]) * makeup;
    const float wet_r = (parts[1] + parts[3] + g_high * high[i][1]) * makeup;
    // A mix of 0 leaves the input as it is and 1 replaces it with the summed bands.
    left[i] += (wet_l - left[i]) * mix;
    right[i] += (wet_r - right[i]) * mix;
  }
}

// Comp unit.

CompUnit::CompUnit() : settings_(compressor_default_settings()) {
  // NaN equals nothing, itself included, so the first configure always finds a change and hands
  // the settings over.
  handed_.fill(std::numeric_limits<float>::quiet_NaN());
  compressor_.metered = false;  // the unit shows no meter
  settings_.knee_db = 6.0f;
  // The compressor runs fully wet because process does the dry/wet mix itself.
  settings_.mix = 1.0f;
}

void CompUnit::set_sample_rate(float sample_rate, std::size_t) {
  compressor_prepare(compressor_, sample_rate);
  ott_set_sample_rate(bands_, sample_rate);
  // Forgets what was handed over, so the next configure sets the compressor again after it has
  // been prepared for the new rate.
  handed_.fill(std::numeric_limits<float>::quiet_NaN());
}

void CompUnit::reset() {
  compressor_reset(compressor_);
  ott_reset(bands_);
}

void CompUnit::configure(std::span<const float> s) {
  bool changed = false;
  // Written as a negated equality so that a NaN on either side counts as a change. The five values
  // sit at s[2] to s[6], after mode and amount.
  for (std::size_t k = 0; k < handed_.size(); ++k) changed = changed || !(s[2 + k] == handed_[k]);
  if (!changed) return;
  std::copy_n(s.begin() + 2, handed_.size(), handed_.begin());
  settings_.threshold_db = s[2];
  settings_.ratio = s[3];
  settings_.attack_ms = s[4];
  settings_.release_ms = s[5];
  settings_.makeup_db = s[6];
  compressor_set(compressor_, settings_);
  ++updates_;
}

void CompUnit::process(std::span<const float> s, std::span<float> left, std::span<float> right,
                       const FxContext& context) {
  const float mix = s[7];
  // The three-band mode reads its settings here on each call, so it needs no configure; threshold
  // and ratio play no part in it.
  if (s[0] >= 0.5f) {
    ott_process(bands_, s[1], s[4], s[5], std::pow(10.0f, s[6] / 20.0f), mix, left, right);
    return;
  }
  const std::size_t n = std::min({left.size(), right.size(), kFxMaxFrames});
  // The compressor works in place; the dry input is kept for the mix.
  alignas(16) float dry_l[kFxMaxFrames];
  alignas(16) float dry_r[kFxMaxFrames];
  std::copy_n(left.begin(), n, dry_l);
  std::copy_n(right.begin(), n, dry_r);
  compressor_process(compressor_, left.first(n), right.first(n), context.process);
  if (fx_scalar_path(context)) {
    fx_mix_scalar(left.data(), dry_l, mix, n);
    fx_mix_scalar(right.data(), dry_r, mix, n);
  } else {
    fx_mix(left.data(), dry_l, mix, n);
    fx_mix(right.data(), dry_r, mix, n);
  }
}

// Ott unit.

void OttUnit::set_sample_rate(float sample_rate, std::size_t) { ott_set_sample_rate(bands_, sample_rate); }

void OttUnit::reset() { ott_reset(bands_); }

void OttUnit::process(std::span<const float> s, std::span<float> left, std::span<float> right, const FxContext&) {
  // Kept for readout, which has no settings of its own to take the amount from.
  last_amount_ = s[0];
  ott_process(bands_, s[0], s[1], s[2], std::pow(10.0f, s[3] / 20.0f), s[4], left, right);
}

void OttUnit::readout(std::span<float, kFxReadoutCount> values) const {
  for (int b = 0; b < 3; ++b) {
    // Fills slots 0 to 2 with levels and 3 to 5 with gains. The gain is recomputed from the
    // follower as the last block left it; before the first process the amount is 0 and so are the
    // gains.
    values[static_cast<std::size_t>(b)] = bands_.level_db[b];
    values[static_cast<std::size_t>(b) + 3] = ott_gain_db(bands_.level_db[b], last_amount_);
  }
}

}  // namespace brovane::zarv
