/*
 * Processes stereo blocks in place with three time-based effects: an echo with filtered,
 * optionally crossed feedback, a reverb rendered into scratch buffers and blended with the input,
 * and a tape stop that reads back at a growing lag. The echo and the tape write circular memories
 * through a masked index and do nothing until set_sample_rate has allocated them. Both copy their
 * running state into locals for the loop and store it back at the end, so consecutive blocks join
 * up. The reverb receives its parameters only through configure; its process reads nothing but the
 * mix from the settings.
 */
#include "engine/devices/zarv/fx/time_units.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/devices/zarv/fx/fx_phase.hpp"
#include "engine/devices/zarv/fx/fx_sync.hpp"

namespace brovane::zarv {

namespace {

// Unequal to every value, itself included, so a slot filled with it makes the next configure pass
// everything on.
constexpr float kTimeNaN = std::numeric_limits<float>::quiet_NaN();
// In the order of the first five settings: configure uses one index for the key, the setting and
// the remembered value.
constexpr const char* kTimeReverbKeys[5] = {"size", "damping", "predelay_ms", "low_cut", "width"};

}  // namespace

// Delay.

float delay_target_samples(float time_ms, float sync, double tempo_bpm, float sample_rate, float cap) {
  const std::size_t k = fx_sync_index(sync);
  // A division of one beat at 120 bpm is 0.5 s, so 24000 samples at 48 kHz before the cap.
  const double seconds = k > 0 ? kFxSyncBeats[k] * 60.0 / std::fmax(tempo_bpm, 20.0) : time_ms * 0.001;
  return std::fmin(cap, std::fmax(1.0f, static_cast<float>(seconds * sample_rate)));
}

void DelayUnit::set_sample_rate(float sample_rate, std::size_t) {
  sample_rate_ = sample_rate;
  const std::uint32_t n = fx_memory_length(std::floor(4.1 * sample_rate) + 8.0);
  left_.assign(n);
  right_.assign(n);
  write_ = 0;
  const double r = sample_rate / 48000.0;
  const double lengths[4] = {347.0, 113.0, 389.0, 131.0};
  // Lengths follow the rate, rounded down: at 44.1 kHz the 347 becomes 318.
  for (std::size_t k = 0; k < 4; ++k) diffusers_[k].assign(static_cast<std::size_t>(std::floor(lengths[k] * r)));
  delay_samples_ = 0.0f;
  // The coefficients depend on the rate, so forgetting the designed cuts makes the next block with
  // nonzero cuts redesign them.
  low_cut_ = high_cut_ = 0.0f;
  glide_ = 1.0f - static_cast<float>(std::exp(-1.0 / (0.03 * sample_rate)));
  // These two are the share of the old level kept per frame, unlike glide_, which is the share of
  // the distance covered.
  duck_rise_ = static_cast<float>(std::exp(-1.0 / (0.005 * sample_rate)));
  duck_fall_ = static_cast<float>(std::exp(-1.0 / (0.25 * sample_rate)));
}

void DelayUnit::reset() {
  left_.clear();
  right_.clear();
  for (FxDiffuser& d : diffusers_) d.clear();
  repeat_filters_.clear();
  // Zero makes the next block start at its target delay instead of gliding there.
  delay_samples_ = 0.0f;
  duck_level_ = 0.0f;
}

inline void DelayUnit::process_body(std::span<const float> s, std::span<float> left, std::span<float> right,
                                 const FxContext& context) {
  const std::size_t n = std::min({left.size(), right.size(), kFxMaxFrames});
  if (n == 0 || left_.empty()) return;
  const float fs = sample_rate_;
  const float feedback = s[2], mix = s[6], diffusion = s[7], duck = s[8];
  const bool ping_pong = s[3] > 0.5f;
  if (s[4] != low_cut_ || s[5] != high_cut_) {
    low_cut_ = s[4];
    high_cut_ = s[5];
    const BiquadCoeffs hp = design_biquad(BiquadKind::HighPass, fs, low_cut_, 0.707f, 0.0f);
    const BiquadCoeffs lp = design_biquad(BiquadKind::LowPass, fs, high_cut_, 0.707f, 0.0f);
    repeat_filters_.set(0, hp);
    repeat_filters_.set(1, lp);
  }
  const float cap = static_cast<float>(left_.samples.size() - 4);
  const float target = delay_target_samples(s[0], s[1], context.process.tempo_bpm, fs, cap);
  if (delay_samples_ == 0.0f) delay_samples_ = target;
  const float glide = glide_, rise = duck_rise_, fall = duck_fall_;
  const float dry = 1.0f - mix;
  // The filters in locals: the memory writes below cannot then be taken for their states.
  StereoCascade<2> filters = repeat_filters_;
  float d = delay_samples_, level = duck_level_;
  std::uint32_t w = write_;
  const std::uint32_t mask = left_.mask;
  float* ml = left_.samples.data();
  float* mr = right_.samples.data();
  for (std::size_t i = 0; i < n; ++i) {
    // Sliding the read position bends the pitch of the repeats for a moment, where a jump would
    // click.
    d += (target - d) * glide;
    const float tap_l = left_.read(w, d), tap_r = right_.read(w, d);
    // Filtering inside the loop colours each repeat once more than the one before. The tiny offset
    // keeps a dying tail out of denormal numbers, which are slow to compute.
    const simd::f32x4 fb = feedback * filters.process(stereo_pair(tap_l, tap_r)) + 1e-20f;
    float fb_l = fb[0], fb_r = fb[1];
    if (diffusion > 0.0f) {
      fb_l += (diffusers_[0].pass(fb_l) - fb_l) * diffusion;
      fb_l += (diffusers_[1].pass(fb_l) - fb_l) * diffusion;
      fb_r += (diffusers_[2].pass(fb_r) - fb_r) * diffusion;
      fb_r += (diffusers_[3].pass(fb_r) - fb_r) * diffusion;
    }
    const float xl = left[i], xr = right[i];
    if (ping_pong) {
      // The summed input enters the left memory alone and each side feeds the other, so the echoes
      // alternate left, right, left.
      ml[w] = fb_r + (xl + xr) * 0.5f;
      mr[w] = fb_l;
    } else {
      ml[w] = fb_l + xl;
      mr[w] = fb_r + xr;
    }
    w = (w + 1) & mask;
    const float x = fx_max(std::fabs(xl), std::fabs(xr));
    level += (1.0f - (x > level ? rise : fall)) * (x - level);
    // Ducking is complete from a level of 1/6 up. At level 0.1 and duck 0.5 the wet gain is 1 -
    // 0.6 * 0.5 = 0.7 times the mix.
    const float wet = (1.0f - fx_min(6.0f * level, 1.0f) * duck) * mix;
    left[i] = tap_l * wet + xl * dry;
    right[i] = tap_r * wet + xr * dry;
  }
  repeat_filters_ = filters;
  delay_samples_ = d;
  duck_level_ = level;
  write_ = w;
}

ZARV_FX_PROCESS_DISPATCH(DelayUnit)

// Reverb.

ReverbUnit::ReverbUnit() {
  // Creating the keys here lets configure use its lookups without a check. The inner mix stays
  // fully wet because process does the blend.
  for (const char* key : kTimeReverbKeys) params_[key] = 0.0;
  params_["mix"] = 1.0;
  handed_.fill(kTimeNaN);
}

void ReverbUnit::set_sample_rate(float sample_rate, std::size_t) {
  basic_reverb_set_sample_rate(reverb_, sample_rate);
  handed_.fill(kTimeNaN);
}

void ReverbUnit::reset() { basic_reverb_reset(reverb_); }

void ReverbUnit::configure(std::span<const float> s) {
  bool changed = false;
  // A negated equality, so that NaN counts as a change.
  for (std::size_t k = 0; k < handed_.size(); ++k) changed = changed || !(s[k] == handed_[k]);
  if (!changed) return;
  for (std::size_t k = 0; k < handed_.size(); ++k) {
    handed_[k] = s[k];
    params_.find(std::string_view(kTimeReverbKeys[k]))->second = s[k];
  }
  basic_reverb_set_params(reverb_, params_);
}

void ReverbUnit::process(std::span<const float> s, std::span<float> left, std::span<float> right,
                         const FxContext& context) {
  const std::size_t n = std::min({left.size(), right.size(), kFxMaxFrames});
  if (n == 0) return;
  // The reverb works in place, so it runs on copies and the dry input survives for the blend.
  std::copy_n(left.begin(), n, wet_left_.begin());
  std::copy_n(right.begin(), n, wet_right_.begin());
  basic_reverb_process(reverb_, std::span(wet_left_).first(n), std::span(wet_right_).first(n), context.process);
  const float mix = s[5], dry = 1.0f - mix;
  for (std::size_t i = 0; i < n; ++i) {
    left[i] = wet_left_[i] * mix + left[i] * dry;
    right[i] = wet_right_[i] * mix + right[i] * dry;
  }
}

// Tape.

void TapeUnit::set_sample_rate(float sample_rate, std::size_t) {
  sample_rate_ = sample_rate;
  const std::uint32_t n = fx_memory_length(std::floor(5.0 * sample_rate) + 8.0);
  left_.assign(n);
  right_.assign(n);
  write_ = 0;
}

void TapeUnit::reset() {
  left_.clear();
  right_.clear();
  lag_ = 0.0f;
  engage_ = 0.0f;
}

inline void TapeUnit::process_body(std::span<const float> s, std::span<float> left, std::span<float> right,
                                 const FxContext&) {
  const std::size_t n = std::min({left.size(), right.size(), kFxMaxFrames});
  if (n == 0 || left_.empty()) return;
  const float c = std::clamp(s[0], 0.0f, 1.0f);
  // At 0.5 the tape runs at a quarter speed and half level, so the lag grows by 0.75 samples per
  // frame.
  const float speed = (1.0f - c) * (1.0f - c), level = 1.0f - c;
  // A full fade between live and tape takes 20 ms, 960 frames at 48 kHz.
  const float step = 1.0f / (0.02f * sample_rate_);
  const float most = static_cast<float>(left_.samples.size() - 8);
  float lag = lag_, engage = engage_;
  std::uint32_t w = write_;
  // Both memories are of one length. In locals, the audio stores cannot be taken for them.
  float* const ml = left_.samples.data();
  float* const mr = right_.samples.data();
  const std::uint32_t mask = left_.mask;
  float* const l = left.data();
  float* const r = right.data();
  if (c > 0.001f) {
    for (std::size_t i = 0; i < n; ++i) {
      const float xl = l[i], xr = r[i];
      ml[w] = xl;
      mr[w] = xr;
      engage = fx_min(engage + step, 1.0f);
      // At speed 0 the lag grows as fast as the write head moves, so the read point stands still.
      // Once the limit is reached the lag stays put and the tape plays on at normal speed, that
      // far behind.
      lag = fx_min(lag + 1.0f - speed, most);
      const float gain = level * engage, live = 1.0f - engage;
      l[i] = fx_read(ml, mask, w, lag + 1.0f) * gain + xl * live;
      r[i] = fx_read(mr, mask, w, lag + 1.0f) * gain + xr * live;
      w = (w + 1) & mask;
    }
  } else if (engage > 0.0f) {
    // Released: the lag is held, so the tape plays at normal speed while it fades out under the
    // live input.
    for (std::size_t i = 0; i < n; ++i) {
      const float xl = l[i], xr = r[i];
      ml[w] = xl;
      mr[w] = xr;
      engage = fx_max(engage - step, 0.0f);
      if (engage > 0.0f) {
        const float live = 1.0f - engage;
        l[i] = fx_read(ml, mask, w, lag + 1.0f) * engage + xl * live;
        r[i] = fx_read(mr, mask, w, lag + 1.0f) * engage + xr * live;
      } else {
        // The frame already holds the live input; dropping the lag lets the next stop begin at the
        // present.
        lag = 0.0f;
      }
      w = (w + 1) & mask;
    }
  } else {
    // Live: the memories only record.
    for (std::size_t i = 0; i < n; ++i) {
      ml[w] = l[i];
      mr[w] = r[i];
      w = (w + 1) & mask;
    }
    engage = 0.0f;
    lag = 0.0f;
  }
  lag_ = lag;
  engage_ = engage;
  write_ = w;
}

ZARV_FX_PROCESS_DISPATCH(TapeUnit)

}  // namespace brovane::zarv
