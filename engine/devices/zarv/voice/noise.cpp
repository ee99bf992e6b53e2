#include "engine/devices/zarv/voice/noise.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/zarv/voice/pan_gains.hpp"
#include "engine/devices/zarv/voice/voice_random.hpp"

namespace brovane::zarv {

namespace {

constexpr float kNoiseTwoPi = 6.2831855f;

// Both channels of the chosen type, frame by frame side by side (their generator and
// filter chains are independent, so they overlap), then the tone filter of each.
// Tone: 0 none, -1 low-pass, +1 high-pass.
template <std::uint64_t type, int tone>
void noise_frames(ZarvNoiseState& st, float clock_step, float a, std::span<float> left, std::span<float> right) {
  std::uint32_t rl = st.rng[0], rr = st.rng[1];  // locals: the output may not alias them
  auto pl = st.pink[0], pr = st.pink[1];
  float bl = st.brown[0], br = st.brown[1];
  float hl = st.held[0], hr = st.held[1];
  float clock = st.hold_phase;
  float yl = st.colour[0], yr = st.colour[1];
  auto pink = [](std::array<float, 3>& b, float r) {
    b[0] = 0.99765f * b[0] + 0.099046f * r;
    b[1] = 0.963f * b[1] + 0.2965164f * r;
    b[2] = 0.57f * b[2] + 1.0526913f * r;
    return (b[0] + b[1] + b[2] + 0.1848f * r) * 0.22f;
  };
  auto shape = [a](float& y, float x) {
    if constexpr (tone == 0) {
      return x;
    } else {
      y += (x - y) * a;
      return tone < 0 ? y : x - y;
    }
  };
  const std::size_t n = left.size();
  for (std::size_t i = 0; i < n; ++i) {
    float xl, xr;
    if constexpr (type == kNoiseWhite) {
      xl = zarv_random(rl) * 0.7f;
      xr = zarv_random(rr) * 0.7f;
    } else if constexpr (type == kNoisePink) {
      xl = pink(pl, zarv_random(rl));
      xr = pink(pr, zarv_random(rr));
    } else if constexpr (type == kNoiseBrown) {
      bl = (bl + 0.045f * zarv_random(rl)) * 0.997f;
      br = (br + 0.045f * zarv_random(rr)) * 0.997f;
      xl = 2.6f * bl;
      xr = 2.6f * br;
    } else {
      clock += clock_step;
      if (clock >= 1.0f) {
        hl = zarv_random(rl) * 0.7f;
        hr = zarv_random(rr) * 0.7f;
        clock -= 1.0f;
      }
      xl = hl;
      xr = hr;
    }
    left[i] = shape(yl, xl);
    right[i] = shape(yr, xr);
  }
  st.rng = {rl, rr};
  if constexpr (type == kNoisePink) st.pink = {pl, pr};
  if constexpr (type == kNoiseBrown) st.brown = {bl, br};
  if constexpr (type == kNoiseDigital) {
    st.held = {hl, hr};
    st.hold_phase = clock;
  }
  st.colour = {yl, yr};
}

template <std::uint64_t type>
void noise_typed(ZarvNoiseState& st, float color, float clock_step, std::span<float> left, std::span<float> right) {
  if (color < -0.01f) {
    noise_frames<type, -1>(st, clock_step, st.a_lp, left, right);
  } else if (color > 0.01f) {
    noise_frames<type, 1>(st, clock_step, st.a_hp, left, right);
  } else {
    noise_frames<type, 0>(st, clock_step, 0.0f, left, right);
  }
}

}  // namespace

void zarv_noise_start(ZarvNoiseState& state, std::uint32_t seed_left, std::uint32_t seed_right) {
  state = ZarvNoiseState{};
  state.rng = {seed_left != 0 ? seed_left : 0x12345678u, seed_right != 0 ? seed_right : 0x9E3779B9u};
  if (state.rng[0] == state.rng[1]) state.rng[1] ^= 0x5bd1e995u;
}

void zarv_noise_render(ZarvNoiseState& st, const ZarvNoiseSettings& s, float note_hz, float sample_rate, bool fresh,
                       std::span<float> left, std::span<float> right) {
  const std::size_t n = std::min({left.size(), right.size(), kZarvNoiseMaxChunk});
  if (n == 0) return;
  left = left.first(n);
  right = right.first(n);
  const float c = s.color;
  if (std::fabs(c) > 0.01f && (c != st.tone_color || sample_rate != st.tone_rate)) {
    const float nyq = 0.45f * sample_rate;
    const float lp_hz = std::min(18000.0f * std::pow(90.0f, c), nyq);
    const float hp_hz = std::min(40.0f * std::pow(225.0f, c), nyq);
    st.a_lp = 1.0f - std::exp(-kNoiseTwoPi * lp_hz / sample_rate);
    st.a_hp = 1.0f - std::exp(-kNoiseTwoPi * hp_hz / sample_rate);
    st.tone_color = c;
    st.tone_rate = sample_rate;
  }
  const float clock_step = std::min(16.0f * note_hz / sample_rate, 1.0f);
  switch (s.type) {
    case kNoiseWhite: noise_typed<kNoiseWhite>(st, c, clock_step, left, right); break;
    case kNoisePink: noise_typed<kNoisePink>(st, c, clock_step, left, right); break;
    case kNoiseBrown: noise_typed<kNoiseBrown>(st, c, clock_step, left, right); break;
    default: noise_typed<kNoiseDigital>(st, c, clock_step, left, right); break;
  }

  if (s.width < 0.999f) {
    for (std::size_t i = 0; i < n; ++i) right[i] = left[i] + (right[i] - left[i]) * s.width;
  }

  zarv_apply_pan_gains(st.gains, st.gain_key, s.level, s.pan, fresh, left, right);
}

}  // namespace brovane::zarv
