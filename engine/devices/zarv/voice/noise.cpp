#include "engine/devices/zarv/voice/noise.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/zarv/voice/pan_gains.hpp"
#include "engine/devices/zarv/voice/voice_random.hpp"

namespace brovane::zarv {

namespace {

constexpr float kNoiseTwoPi = 6.2831855f;

// One channel of the chosen type into out; the digital clock starts at `clock`.
void noise_channel(ZarvNoiseState& st, int ch, std::uint64_t type, float clock_step, float clock,
                   std::span<float> out) {
  std::uint32_t rng = st.rng[ch];  // locals: the output may not alias them, so they stay in registers
  switch (type) {
    case kNoiseWhite:
      for (float& o : out) o = zarv_random(rng) * 0.7f;
      break;
    case kNoisePink: {
      auto b = st.pink[ch];
      for (float& o : out) {
        const float r = zarv_random(rng);
        b[0] = 0.99765f * b[0] + 0.099046f * r;
        b[1] = 0.963f * b[1] + 0.2965164f * r;
        b[2] = 0.57f * b[2] + 1.0526913f * r;
        o = (b[0] + b[1] + b[2] + 0.1848f * r) * 0.22f;
      }
      st.pink[ch] = b;
      break;
    }
    case kNoiseBrown: {
      float y = st.brown[ch];
      for (float& o : out) {
        y = (y + 0.045f * zarv_random(rng)) * 0.997f;
        o = 2.6f * y;
      }
      st.brown[ch] = y;
      break;
    }
    default: {
      float held = st.held[ch];
      for (float& o : out) {
        clock += clock_step;
        if (clock >= 1.0f) {
          held = zarv_random(rng) * 0.7f;
          clock -= 1.0f;
        }
        o = held;
      }
      st.held[ch] = held;
      st.hold_phase = clock;
      break;
    }
  }
  st.rng[ch] = rng;
}

// The tone filter of both channels, the two one-pole chains side by side.
void noise_tone(std::array<float, 2>& state, float color, float a_lp, float a_hp, std::span<float> left,
                std::span<float> right) {
  float yl = state[0], yr = state[1];
  const std::size_t n = std::min(left.size(), right.size());
  if (color < -0.01f) {
    for (std::size_t i = 0; i < n; ++i) {
      yl += (left[i] - yl) * a_lp;
      yr += (right[i] - yr) * a_lp;
      left[i] = yl;
      right[i] = yr;
    }
  } else if (color > 0.01f) {
    for (std::size_t i = 0; i < n; ++i) {
      yl += (left[i] - yl) * a_hp;
      yr += (right[i] - yr) * a_hp;
      left[i] -= yl;
      right[i] -= yr;
    }
  }
  state = {yl, yr};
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
  const float a_lp = st.a_lp;
  const float a_hp = st.a_hp;
  const float clock_step = std::min(16.0f * note_hz / sample_rate, 1.0f);
  const float clock = st.hold_phase;

  noise_channel(st, 0, s.type, clock_step, clock, left);
  noise_channel(st, 1, s.type, clock_step, clock, right);
  noise_tone(st.colour, c, a_lp, a_hp, left, right);

  if (s.width < 0.999f) {
    for (std::size_t i = 0; i < n; ++i) right[i] = left[i] + (right[i] - left[i]) * s.width;
  }

  zarv_apply_pan_gains(st.gains, s.level, s.pan, fresh, left, right);
}

}  // namespace brovane::zarv
