#include "engine/devices/zarv/voice/noise.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/devices/zarv/voice/noise_passes.hpp"
#include "engine/devices/zarv/voice/pan_gains.hpp"
#include "engine/devices/zarv/voice/voice_random.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::zarv {

namespace {

using noise_passes::kPinkKeep;
using noise_passes::kPinkKeep2;
using noise_passes::kPinkKeep4;
using noise_passes::kPinkKeepTake;
using noise_passes::kPinkTakeR;
using noise_passes::kToneGroup;

constexpr float kNoiseTwoPi = 6.2831855f;

ZarvToneCoeffs tone_coeffs(float a) {
  const float b = 1.0f - a, b2 = b * b, b4 = b2 * b2, b8 = b4 * b4;
  const float q[4] = {b4, b8, b8 * b4, b8 * b8};
  const float p[4] = {b, b2, b2 * b, b4};
  ZarvToneCoeffs c;
  for (std::size_t i = 0; i < 8; ++i) {
    const std::size_t j = i % 4;
    c.a[i] = a;
    for (std::size_t k = 0; k < 4; ++k) c.p[k][i] = p[k];
    c.q[i] = q[j];
    c.s1[i] = j >= 1 ? b4 : 0.0f;
    c.s2[i] = j >= 2 ? b8 : 0.0f;
  }
  return c;
}

// The tone filter on one channel of n frames in place: 0 none, -1 low-pass (y), +1
// high-pass (x - y). Each 16 frames are four blocks of four: every block runs the filter
// from zero (z), a scan over the blocks' last z joins them (y before block j is
// s2[j - 1] + q[j - 1] y), and each frame adds p[k] times the value before its block. The
// lanes below hold block j in lane j and compute the same; where the scan has no earlier
// block it adds 0 times a lane of its own (s1, s2), as they do.
template <int tone>
void tone_scalar(float& y, const ZarvToneCoeffs& c, float* v, std::size_t n) {
  if constexpr (tone != 0) {
    for (std::size_t g = 0; g < n; g += kToneGroup) {
      const std::size_t m = std::min(kToneGroup, n - g);
      float x[4][4], z[4][4];  // [step][block]
      for (std::size_t j = 0; j < 4; ++j) {
        for (std::size_t k = 0; k < 4; ++k) x[k][j] = 4 * j + k < m ? v[g + 4 * j + k] : 0.0f;
        z[0][j] = c.a[j] * x[0][j];
        for (std::size_t k = 1; k < 4; ++k) z[k][j] = c.p[0][j] * z[k - 1][j] + c.a[j] * x[k][j];
      }
      float s1[4], s2[4];
      for (std::size_t j = 0; j < 4; ++j) s1[j] = z[3][j] + c.s1[j] * z[3][j >= 1 ? j - 1 : 0];
      for (std::size_t j = 0; j < 4; ++j) s2[j] = s1[j] + c.s2[j] * s1[j >= 2 ? j - 2 : 0];
      float last = y;
      for (std::size_t f = 0; f < m; ++f) {
        const std::size_t j = f / 4, k = f % 4;
        const float before = j == 0 ? y : s2[j - 1] + c.q[j - 1] * y;
        last = z[k][j] + c.p[k][j] * before;
        v[g + f] = tone < 0 ? last : x[k][j] - last;
      }
      y = last;
    }
  }
}

void tone_scalar(ZarvNoiseState& st, int tone, std::span<float> left, std::span<float> right) {
  if (tone < 0) {
    tone_scalar<-1>(st.colour[0], st.lp, left.data(), left.size());
    tone_scalar<-1>(st.colour[1], st.lp, right.data(), right.size());
  } else if (tone > 0) {
    tone_scalar<1>(st.colour[0], st.hp, left.data(), left.size());
    tone_scalar<1>(st.colour[1], st.hp, right.data(), right.size());
  }
}

// The tone filter frame by frame, as brown and digital run it: their own filter and clock
// pace them one frame at a time, so it stays in step with them. 0 none, -1 low-pass, +1
// high-pass.
template <int tone, typename T>
[[gnu::always_inline]] inline T noise_shape(T& y, T x, float a) {
  if constexpr (tone == 0) {
    return x;
  } else {
    y = y + (x - y) * a;
    return tone < 0 ? y : x - y;
  }
}

// Both channels of the chosen type, frame by frame side by side (their generator and
// filter chains are independent, so they overlap), brown and digital with the frame by
// frame tone filter (`shape`); white and pink without it, theirs running in blocks after.
template <std::uint64_t type, int shape = 0>
void noise_frames(ZarvNoiseState& st, float clock_step, std::span<float> left, std::span<float> right) {
  std::uint32_t rl = st.rng[0], rr = st.rng[1];  // locals: the output may not alias them
  auto pl = st.pink[0], pr = st.pink[1];
  float bl = st.brown[0], br = st.brown[1];
  float hl = st.held[0], hr = st.held[1];
  float clock = st.hold_phase;
  float yl = st.colour[0], yr = st.colour[1];
  const float a = shape < 0 ? st.lp.a[0] : st.hp.a[0];
  // Per channel, the states before the quad, its first pair's sum A and its last even draw.
  std::array<float, 3> pl0{}, pr0{}, al{}, ar{};
  float rl0 = 0.0f, rr0 = 0.0f;
  auto pink = [](std::array<float, 3>& b, std::array<float, 3>& b0, std::array<float, 3>& a, float& r0, float r,
                 std::size_t k) {
    if (k == 0) b0 = b;
    for (int i = 0; i < 3; ++i) {
      if (k % 2 == 0) {
        b[i] = kPinkKeep[i] * b[i] + kPinkTakeR[i] * r;
      } else if (k == 1) {
        a[i] = kPinkKeepTake[i] * r0 + kPinkTakeR[i] * r;
        b[i] = kPinkKeep2[i] * b0[i] + a[i];
      } else {
        b[i] = kPinkKeep4[i] * b0[i] + (kPinkKeep2[i] * a[i] + (kPinkKeepTake[i] * r0 + kPinkTakeR[i] * r));
      }
    }
    r0 = r;
    return (b[0] + b[1] + b[2] + 0.1848f * r) * 0.22f;
  };
  const std::size_t n = left.size();
  for (std::size_t i = 0; i < n; ++i) {
    float xl, xr;
    if constexpr (type == kNoiseWhite) {
      xl = zarv_random(rl) * 0.7f;
      xr = zarv_random(rr) * 0.7f;
    } else if constexpr (type == kNoisePink) {
      xl = pink(pl, pl0, al, rl0, zarv_random(rl), i % 4);
      xr = pink(pr, pr0, ar, rr0, zarv_random(rr), i % 4);
    } else if constexpr (type == kNoiseBrown) {
      bl = (bl + 0.045f * zarv_random(rl)) * 0.997f;
      br = (br + 0.045f * zarv_random(rr)) * 0.997f;
      xl = noise_shape<shape>(yl, 2.6f * bl, a);
      xr = noise_shape<shape>(yr, 2.6f * br, a);
    } else {
      clock += clock_step;
      if (clock >= 1.0f) {
        hl = zarv_random(rl) * 0.7f;
        hr = zarv_random(rr) * 0.7f;
        clock -= 1.0f;
      }
      xl = noise_shape<shape>(yl, hl, a);
      xr = noise_shape<shape>(yr, hr, a);
    }
    left[i] = xl;
    right[i] = xr;
  }
  st.rng = {rl, rr};
  if constexpr (type == kNoisePink) st.pink = {pl, pr};
  if constexpr (type != kNoiseWhite && shape != 0) st.colour = {yl, yr};
  if constexpr (type == kNoiseBrown) st.brown = {bl, br};
  if constexpr (type == kNoiseDigital) {
    st.held = {hl, hr};
    st.hold_phase = clock;
  }
}

template <std::uint64_t type>
void noise_shaped(ZarvNoiseState& st, int tone, float clock_step, std::span<float> left, std::span<float> right) {
  if (tone < 0) {
    noise_frames<type, -1>(st, clock_step, left, right);
  } else if (tone > 0) {
    noise_frames<type, 1>(st, clock_step, left, right);
  } else {
    noise_frames<type>(st, clock_step, left, right);
  }
}

// Frame by frame, every type (white's and pink's tone filter then in blocks): the twin of
// the lanes below, and the pass brown and digital take.
void noise_scalar(ZarvNoiseState& st, std::uint64_t type, int tone, float clock_step, std::span<float> left,
                  std::span<float> right) {
  switch (type) {
    case kNoiseWhite:
      noise_frames<kNoiseWhite>(st, clock_step, left, right);
      tone_scalar(st, tone, left, right);
      break;
    case kNoisePink:
      noise_frames<kNoisePink>(st, clock_step, left, right);
      tone_scalar(st, tone, left, right);
      break;
    case kNoiseBrown: noise_shaped<kNoiseBrown>(st, tone, clock_step, left, right); break;
    default: noise_shaped<kNoiseDigital>(st, tone, clock_step, left, right); break;
  }
}

}  // namespace


namespace {

// The tone coefficients for colour c at this rate.
[[gnu::noinline]] void set_tone(ZarvNoiseState& st, float c, float sample_rate) {
  const float nyq = 0.45f * sample_rate;
  const float lp_hz = std::min(18000.0f * std::pow(90.0f, c), nyq);
  const float hp_hz = std::min(40.0f * std::pow(225.0f, c), nyq);
  st.lp = tone_coeffs(1.0f - std::exp(-kNoiseTwoPi * lp_hz / sample_rate));
  st.hp = tone_coeffs(1.0f - std::exp(-kNoiseTwoPi * hp_hz / sample_rate));
  st.tone_color = c;
  st.tone_rate = sample_rate;
}

// The frames of every pass but white and pink at full width in lanes: width, pan and level
// after.
void noise_frames_of(ZarvNoiseState& st, const ZarvNoiseSettings& s, int tone, float note_hz, float sample_rate,
                     bool fresh, std::span<float> left, std::span<float> right, bool lanes) {
  const std::size_t n = left.size();
  if (lanes && s.type == kNoiseWhite) {
    noise_passes::white_quads(st, tone, left.data(), right.data(), n);
  } else if (lanes && s.type == kNoisePink && simd_path() >= SimdPath::Avx2) {
    noise_passes::noise_pink_lanes(st, left.data(), right.data(), n);
    tone_scalar(st, tone, left, right);
  } else {
    noise_scalar(st, s.type, tone, std::min(16.0f * note_hz / sample_rate, 1.0f), left, right);
  }

  if (s.width < 0.999f) {
    for (std::size_t i = 0; i < n; ++i) right[i] = left[i] + (right[i] - left[i]) * s.width;
  }

  zarv_apply_pan_gains(st.gains, st.gain_key, s.level, s.pan, fresh, left, right);
}

// One chunk of n frames (1..64): tone coefficients, the type's frames (in lanes, or frame
// by frame), width, then pan and level.
void noise_render(ZarvNoiseState& st, const ZarvNoiseSettings& s, float note_hz, float sample_rate, bool fresh,
                  std::span<float> left, std::span<float> right, bool lanes) {
  const std::size_t n = std::min({left.size(), right.size(), kZarvNoiseMaxChunk});
  if (n == 0) return;
  const float c = s.color;
  if (std::fabs(c) > 0.01f && (c != st.tone_color || sample_rate != st.tone_rate)) set_tone(st, c, sample_rate);
  if (lanes && (s.type == kNoiseWhite || s.type == kNoisePink) && s.width >= 0.999f &&
      simd_path() >= SimdPath::Avx2) {
    noise_passes::noise_white_lanes(st, s, fresh, left.data(), right.data(), n);
    return;
  }
  noise_frames_of(st, s, noise_passes::tone_of(c), note_hz, sample_rate, fresh, left.first(n), right.first(n),
                  lanes);
}

}  // namespace

void zarv_noise_start(ZarvNoiseState& state, std::uint32_t seed_left, std::uint32_t seed_right) {
  state = ZarvNoiseState{};
  state.rng = {seed_left != 0 ? seed_left : 0x12345678u, seed_right != 0 ? seed_right : 0x9E3779B9u};
  if (state.rng[0] == state.rng[1]) state.rng[1] ^= 0x5bd1e995u;
}

void zarv_noise_render(ZarvNoiseState& st, const ZarvNoiseSettings& s, float note_hz, float sample_rate, bool fresh,
                       std::span<float> left, std::span<float> right) {
  noise_render(st, s, note_hz, sample_rate, fresh, left, right, true);
}

void zarv_noise_render_scalar(ZarvNoiseState& st, const ZarvNoiseSettings& s, float note_hz, float sample_rate,
                              bool fresh, std::span<float> left, std::span<float> right) {
  noise_render(st, s, note_hz, sample_rate, fresh, left, right, false);
}

}  // namespace brovane::zarv