#include "engine/devices/zarv/fx/pitch_units.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>

#include "engine/devices/zarv/fx/fx_lanes.hpp"
#include "engine/devices/zarv/fx/fx_phase.hpp"
#include "engine/devices/zarv/fx/fx_ramps.hpp"
#include "engine/numeric.hpp"

namespace brovane::zarv {

namespace {

using simd::f32x4;
using simd::f32x8;

// Sections' coefficients in the shifter's lanes (chain A, chain B, chain A, chain B).
constexpr float kPitchChainA[4] = {0.4794009f, 0.8762185f, 0.97659755f, 0.9974992f};
constexpr float kPitchChainB[4] = {0.1617585f, 0.7330289f, 0.94534963f, 0.99059916f};

// Semitone offsets of the strings: unison, octaves, fifths, major, minor, sus.
constexpr float kPitchChords[6][kResonatorStrings] = {
    {0, 0, 12, 12, 24}, {0, 12, 24, -12, 36}, {0, 7, 12, 19, 24}, {0, 4, 7, 12, 16}, {0, 3, 7, 12, 15}, {0, 5, 7, 12, 17},
};

// Whether the five strings' lanes of a and b are equal (in registers: lanes read back
// from a stored vector would stall).
[[gnu::always_inline]] inline bool pitch_same_strings(f32x8 a, f32x8 b) {
  const simd::i32x8 eq = a == b;
  bool same = true;
  for (std::size_t k = 0; k < kResonatorStrings; ++k) same = same && eq[k] != 0;
  return same;
}

// Whether all eight lanes of a and b are equal.
[[gnu::always_inline]] inline bool pitch_same_lanes(f32x8 a, f32x8 b) {
  const simd::i32x8 eq = a == b;
  bool same = true;
  for (std::size_t k = 0; k < 8; ++k) same = same && eq[k] != 0;
  return same;
}

}  // namespace

// Shifter.

void ShifterUnit::set_sample_rate(float sample_rate, std::size_t) { sample_rate_ = sample_rate; }

void ShifterUnit::reset() {
  x1_.fill(f32x4{});
  x2_.fill(f32x4{});
  y1_.fill(f32x4{});
  y2_.fill(f32x4{});
  a_delayed_ = {};
  fb_state_ = {};
}

void ShifterUnit::restart() {
  reset();
  phase_ = 0.0f;
}

inline void ShifterUnit::process_body(std::span<const float> s, std::span<float> left, std::span<float> right,
                                 const FxContext& context) {
  const std::size_t n = std::min({left.size(), right.size(), kFxMaxFrames});
  if (n == 0) return;
  const float inc = s[0] / sample_rate_;
  const bool ring = s[1] > 0.5f;
  const float feedback = s[2], mix = s[4];
  const float right_sign = 1.0f - 2.0f * s[3];
  const bool scalar = fx_scalar_path(context);
  // Over the call: the oscillator's sine and cosine for every frame.
  alignas(32) float phases[kFxMaxFrames + 7];
  for (std::size_t i = n; i < n + 7; ++i) phases[i] = 0.0f;  // the last vector's spare lanes
  alignas(32) float sines[kFxMaxFrames + 7], cosines[kFxMaxFrames + 7];
  float phase = phase_;
  // From a phase in [0, 1] by steps below 1 every phase stays in [0, 1].
  const bool unit = phase >= 0.0f && phase <= 1.0f && std::fabs(inc) < 1.0f;
  for (std::size_t i = 0; i < n; ++i) {
    phase = fx_advance(phase, inc);
    phases[i] = phase;
  }
  phase_ = phase;
  for (std::size_t i = 0; i < n; i += 8) {
    const f32x8 q = simd::load8(phases + i);
    simd::store8(sines + i, unit ? fx_sin_2pi8_unit(q, scalar) : fx_sin_2pi8(q, scalar));
    if (!ring) simd::store8(cosines + i, fx_cos_2pi8(q, scalar));
  }
  float fb_l = fb_state_[0], fb_r = fb_state_[1];
  if (ring && feedback == 0.0f) {
    // Without feedback no frame waits for another: four at a time (the same operations lane
    // by lane as one at a time).
    std::size_t i = 0;
    if (!scalar) {
      for (; i + 4 <= n; i += 4) {
        const f32x4 sn = simd::load4(sines + i);
        const f32x4 xl = simd::load4(left.data() + i), xr = simd::load4(right.data() + i);
        const f32x4 wl = xl * sn, wr = xr * sn;
        simd::store4(left.data() + i, xl + (wl - xl) * mix);
        simd::store4(right.data() + i, xr + (wr - xr) * mix);
        fb_l = wl[3];
        fb_r = wr[3];
      }
    }
    for (; i < n; ++i) {
      const float xl = left[i], xr = right[i];
      fb_l = xl * sines[i];
      fb_r = xr * sines[i];
      left[i] = xl + (fb_l - xl) * mix;
      right[i] = xr + (fb_r - xr) * mix;
    }
  } else if (ring) {
    for (std::size_t i = 0; i < n; ++i) {
      const float xl = left[i], xr = right[i];
      fb_l = (xl + feedback * fb_l) * sines[i];
      fb_r = (xr + feedback * fb_r) * sines[i];
      left[i] = xl + (fb_l - xl) * mix;
      right[i] = xr + (fb_r - xr) * mix;
    }
  } else {
    f32x4 c[4];
    for (std::size_t k = 0; k < 4; ++k) c[k] = f32x4{kPitchChainA[k], kPitchChainB[k], kPitchChainA[k], kPitchChainB[k]};
    std::array<f32x4, 4> x1 = x1_, x2 = x2_, y1 = y1_, y2 = y2_;
    float ad_l = a_delayed_[0], ad_r = a_delayed_[1];
    // One loop with feedback and one without: a frame then does not wait for the one before it.
    auto run = [&](auto with_feedback) __attribute__((always_inline)) {
      for (std::size_t i = 0; i < n; ++i) {
        const float xl = left[i], xr = right[i];
        const float vl = with_feedback ? xl + feedback * fb_l : xl;
        const float vr = with_feedback ? xr + feedback * fb_r : xr;
        f32x4 v{vl, vl, vr, vr};
        for (std::size_t k = 0; k < 4; ++k) {
          // c (v + y2) - x2 as c v + (c y2 - x2): one multiply-add on the path through the chain.
          const f32x4 y = c[k] * v + (c[k] * y2[k] - x2[k]);
          x2[k] = x1[k];
          x1[k] = v;
          y2[k] = y1[k];
          y1[k] = y + 1e-20f;
          v = y;
        }
        const float sn = sines[i], cs = cosines[i];
        fb_l = ad_l * cs + v[1] * sn;
        fb_r = ad_r * cs + v[3] * sn * right_sign;
        ad_l = v[0];
        ad_r = v[2];
        left[i] = xl + (fb_l - xl) * mix;
        right[i] = xr + (fb_r - xr) * mix;
      }
    };
    if (feedback != 0.0f) {
      run(std::true_type{});
    } else {
      run(std::false_type{});
    }
    x1_ = x1;
    x2_ = x2;
    y1_ = y1;
    y2_ = y2;
    a_delayed_ = {ad_l, ad_r};
  }
  fb_state_ = {fb_l, fb_r};
}

ZARV_FX_PROCESS_DISPATCH(ShifterUnit)

// Resonator.

std::array<float, kResonatorStrings> resonator_lengths(float note_hz, float tune, float chord, float sample_rate,
                                                        std::uint32_t memory) {
  const float f0 = std::exp2(tune / 12.0f) * std::fmin(std::fmax(note_hz, 20.0f), 8000.0f);
  const std::size_t k = std::min<std::size_t>(saturating_cast<std::size_t>(std::fmax(chord, 0.0f)), 5);
  std::array<float, kResonatorStrings> out{};
  for (std::size_t j = 0; j < kResonatorStrings; ++j) {
    const float f = std::fmin(std::exp2(kPitchChords[k][j] / 12.0f) * f0, 0.2f * sample_rate);
    out[j] = std::fmin(static_cast<float>(memory) - 4.0f, std::fmax(2.0f, sample_rate / f));
  }
  return out;
}

void ResonatorUnit::set_sample_rate(float sample_rate, std::size_t) {
  sample_rate_ = sample_rate;
  glide_ = 1.0f - static_cast<float>(std::exp(-1.0 / (0.02 * sample_rate)));
  tuned_for_.fill(std::numeric_limits<float>::quiet_NaN());
  const std::uint32_t n = fx_memory_length(std::floor(sample_rate / 20.0) + 8.0);
  strings_.assign(n);
  write_ = 0;
}

void ResonatorUnit::reset() {
  strings_.clear();
  damping_ = f32x8{};
  lengths_ = f32x8{};
  dc_ = 0.0f;
}

inline void ResonatorUnit::process_body(std::span<const float> s, std::span<float> left, std::span<float> right,
                            const FxContext& context) {
  const std::size_t n = std::min({left.size(), right.size(), kFxMaxFrames});
  if (n == 0 || strings_.empty()) return;
  const float fs = sample_rate_;
  const std::uint32_t size = strings_.frames();
  if (!(context.note_hz == tuned_for_[0] && s[0] == tuned_for_[1] && s[1] == tuned_for_[2])) {
    tuned_for_ = {context.note_hz, s[0], s[1]};
    const std::array<float, kResonatorStrings> p = resonator_lengths(context.note_hz, s[0], s[1], fs, size);
    targets_ = f32x8{};
    for (std::size_t k = 0; k < kResonatorStrings; ++k) targets_[k] = p[k];
  }
  const f32x8 target = targets_;
  const float glide = glide_;
  const float decay = s[2];
  const float t60 = (decay * decay * 6.0f + 0.05f) * fs;
  const float dmp = std::clamp(s[3], 0.0f, 1.0f) * 0.85f;
  const float mix = s[4];
  const bool scalar = fx_scalar_path(context);
  // Over the call: the gliding lengths split into whole and fractional delays, and their
  // loop gains 10^(-3 len / T60).
  alignas(32) f32x8 lengths[kFxMaxFrames], gains[kFxMaxFrames], fracs[kFxMaxFrames];
  alignas(32) simd::i32x8 wholes[kFxMaxFrames];
  f32x8 len = lengths_;
  if (len[0] == 0.0f) len = target;
  else len += (target - len) * glide;
  const float per_sample = -3.0f * 3.32192809f / t60;
  // A settled glide (the next step gives the same lengths) repeats frame 0 all call long.
  const bool settled = pitch_same_lanes(len + (target - len) * glide, len);
  for (std::size_t i = 0; i < (settled ? 1 : n); ++i) {
    if (i > 0) len += (target - len) * glide;
    lengths[i] = len;
    // Once the glide has settled the gains repeat.
    const bool same = i > 0 && pitch_same_strings(len, lengths[i - 1]);
    gains[i] = same ? gains[i - 1] : fx_exp2_8(len * per_sample, scalar);
    wholes[i] = simd::to_int8(len);  // truncation is floor: lengths are positive
    fracs[i] = len - simd::to_float8(wholes[i]);
  }
  lengths_ = len;
  // Pan: p_k = 0.175 k; left 1 - p_k, right p_k + 0.3.
  const f32x8 pan_l{1.0f, 0.825f, 0.65f, 0.475f, 0.3f, 0.0f, 0.0f, 0.0f};
  const f32x8 pan_r{0.3f, 0.475f, 0.65f, 0.825f, 1.0f, 0.0f, 0.0f, 0.0f};
  f32x8 damping = damping_;
  float dc = dc_;
  std::uint32_t w = write_;
  const std::uint32_t mask = strings_.mask;
  for (std::size_t i = 0; i < n; ++i) {
    const std::size_t j = settled ? 0 : i;
    const float in_l = left[i], in_r = right[i];
    const float mono = (in_l + in_r) * 0.5f;
    dc += (mono - dc) * 0.002f;
    const float e = (mono - dc) * 0.3f;
    // Each string between its samples at floor(length) and floor(length) + 1 behind.
    const f32x8 read = strings_.read<kResonatorStrings>(w, wholes[j], fracs[j]);
    const f32x8 y = read + (damping - read) * dmp;
    damping = y;
    strings_.write(w, gains[j] * y + e + 1e-20f);
    const f32x8 sl = pan_l * read, sr = pan_r * read;
    const float sum_l = sl[0] + sl[1] + sl[2] + sl[3] + sl[4];
    const float sum_r = sr[0] + sr[1] + sr[2] + sr[3] + sr[4];
    w = (w + 1) & mask;
    left[i] = in_l + (sum_l * 0.5f - in_l) * mix;
    right[i] = in_r + (sum_r * 0.5f - in_r) * mix;
  }
  damping_ = damping;
  dc_ = dc;
  write_ = w;
}

ZARV_FX_PROCESS_DISPATCH(ResonatorUnit)

}  // namespace brovane::zarv
