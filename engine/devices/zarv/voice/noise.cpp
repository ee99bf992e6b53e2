#include "engine/devices/zarv/voice/noise.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/devices/zarv/voice/pan_gains.hpp"
#include "engine/devices/zarv/voice/voice_random.hpp"
#include "engine/dsp/simd/avx2_dispatch.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::zarv {

namespace {

constexpr float kNoiseTwoPi = 6.2831855f;

// The tone filter on one sample or on lanes: 0 none, -1 low-pass, +1 high-pass.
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
  auto shape = [a](float& y, float x) { return noise_shape<tone>(y, x, a); };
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
void noise_typed(ZarvNoiseState& st, int tone, float clock_step, std::span<float> left, std::span<float> right) {
  if (tone < 0) {
    noise_frames<type, -1>(st, clock_step, st.a_lp, left, right);
  } else if (tone > 0) {
    noise_frames<type, 1>(st, clock_step, st.a_hp, left, right);
  } else {
    noise_frames<type, 0>(st, clock_step, 0.0f, left, right);
  }
}

// Frame by frame, every type: the twin of the lanes below.
void noise_scalar(ZarvNoiseState& st, std::uint64_t type, int tone, float clock_step, std::span<float> left,
                  std::span<float> right) {
  switch (type) {
    case kNoiseWhite: noise_typed<kNoiseWhite>(st, tone, clock_step, left, right); break;
    case kNoisePink: noise_typed<kNoisePink>(st, tone, clock_step, left, right); break;
    case kNoiseBrown: noise_typed<kNoiseBrown>(st, tone, clock_step, left, right); break;
    default: noise_typed<kNoiseDigital>(st, tone, clock_step, left, right); break;
  }
}

}  // namespace

namespace noise_passes {

// Eight generator steps at once. A step is shifts and xors, linear over the bits, so
// eight of them are one 32 x 32 bit matrix, applied a byte at a time from four tables.
struct NoiseJump {
  std::uint32_t t[4][256];
};

constexpr NoiseJump make_noise_jump8() {
  std::uint32_t column[32] = {};
  for (int b = 0; b < 32; ++b) {
    std::uint32_t x = 1u << b;
    for (int s = 0; s < 8; ++s) x = zarv_random_step(x);
    column[b] = x;
  }
  NoiseJump j{};
  for (int k = 0; k < 4; ++k) {
    for (int v = 0; v < 256; ++v) {
      std::uint32_t sum = 0;
      for (int b = 0; b < 8; ++b) sum ^= (v >> b & 1) != 0 ? column[8 * k + b] : 0u;
      j.t[k][v] = sum;
    }
  }
  return j;
}

inline constexpr NoiseJump kNoiseJump8 = make_noise_jump8();

inline std::uint32_t noise_jump8(std::uint32_t x) {
  return kNoiseJump8.t[0][x & 0xFFu] ^ kNoiseJump8.t[1][(x >> 8) & 0xFFu] ^ kNoiseJump8.t[2][(x >> 16) & 0xFFu] ^
         kNoiseJump8.t[3][x >> 24];
}

// Both channels' draws of one chunk (at most 64 frames): frame i of channel c at
// d[i % 8][2 (i / 8) + c]. Each block of eight frames starts from the state the jumps
// give, and the lanes step four blocks of both channels side by side, so no chain runs
// longer than one jump per block plus eight steps.
struct NoiseDraws {
  alignas(32) float d[8][16];
};

using u32x8 = std::uint32_t __attribute__((vector_size(32)));
using simd::f32x8;
using f32x4 = float __attribute__((vector_size(16)));
using u64x2 = std::uint64_t __attribute__((vector_size(16)));

// Draws n frames (1..64) and hands each frame's pair (left, right in lanes 0 and 1) to
// `frames` in frame order, leaving each channel's state after its last draw. The first
// block's frames are handed over as their row is made, so the steps and the filters
// after them run side by side. The lanes are built from registers and stay there: a
// wide read of narrow stores, or the state going through memory between steps, stalls.
template <typename Frames>
[[gnu::always_inline]] inline void noise_drawn(std::array<std::uint32_t, 2>& rng, std::size_t n, Frames& frames) {
  NoiseDraws dr;
  const std::size_t blocks = (n + 7) / 8;
  const std::size_t last = blocks - 1;
  const std::size_t end_k = n - 8 * last;  // draws of the last block
  std::uint32_t l = rng[0], r = rng[1];
  // Block j's start, jumping on only while a later block needs it.
  auto start = [blocks](std::uint32_t& v, std::size_t j) {
    if (j >= blocks) return 0u;
    const std::uint32_t a = v;
    if (j + 1 < blocks) v = noise_jump8(v);
    return a;
  };
  u32x8 end{};
  for (std::size_t g = 0; g * 4 < blocks; ++g) {
    const std::size_t j = 4 * g;
    u32x8 x = {start(l, j),     start(r, j),     start(l, j + 1), start(r, j + 1),
               start(l, j + 2), start(r, j + 2), start(l, j + 3), start(r, j + 3)};
    for (std::size_t k = 0; k < 8; ++k) {
      x ^= x << 13;
      x ^= x >> 17;
      x ^= x << 5;
      const f32x8 v = simd::to_float8((simd::i32x8)(x >> 8)) * 0x1p-23f - 1.0f;
      simd::store8(&dr.d[k][8 * g], v);
      if (k + 1 == end_k && g == last / 4) end = x;
      if (g == 0 && k < n) frames(k, __builtin_shufflevector(v, v, 0, 1, 2, 3));
    }
  }
  rng = {end[2 * (last % 4)], end[2 * (last % 4) + 1]};
  for (std::size_t i = 8; i < n; ++i) {
    std::uint64_t bits;  // one 8-byte read, never a wide read of narrow stores
    std::memcpy(&bits, &dr.d[i % 8][2 * (i / 8)], sizeof bits);
    frames(i, (f32x4)u64x2{bits, 0});
  }
}

// Pink in the lanes: left's three filter states and its 0.1848 r term in lanes 0..3,
// right's in 4..7 (lanes 3 and 7 hold 0 s + 0.1848 r, which is 0.1848 r itself as the
// draw is never -0); the sum adds lane 1, 2, then 3 to lane 0 (and 4), as the scalar sum
// does, and the tone filter runs on lanes 0 and 4.
template <int tone>
struct NoisePinkFrames {
  float a;
  float* left;
  float* right;
  f32x8 s, y;

  NoisePinkFrames(const ZarvNoiseState& st, float a_, float* l, float* r) : a(a_), left(l), right(r) {
    const auto& p = st.pink;
    s = f32x8{p[0][0], p[0][1], p[0][2], 0.0f, p[1][0], p[1][1], p[1][2], 0.0f};
    y = f32x8{st.colour[0], 0.0f, 0.0f, 0.0f, st.colour[1], 0.0f, 0.0f, 0.0f};
  }

  [[gnu::always_inline]] void operator()(std::size_t i, f32x4 d) {
    const f32x8 keep = {0.99765f, 0.963f, 0.57f, 0.0f, 0.99765f, 0.963f, 0.57f, 0.0f};
    const f32x8 take = {0.099046f, 0.2965164f, 1.0526913f, 0.1848f, 0.099046f, 0.2965164f, 1.0526913f, 0.1848f};
    s = keep * s + take * __builtin_shufflevector(d, d, 0, 0, 0, 0, 1, 1, 1, 1);
    const f32x8 sum = ((s + __builtin_shufflevector(s, s, 1, 1, 1, 1, 5, 5, 5, 5)) +
                       __builtin_shufflevector(s, s, 2, 2, 2, 2, 6, 6, 6, 6)) +
                      __builtin_shufflevector(s, s, 3, 3, 3, 3, 7, 7, 7, 7);
    const f32x8 v = noise_shape<tone>(y, sum * 0.22f, a);
    left[i] = v[0];
    right[i] = v[4];
  }

  void finish(ZarvNoiseState& st) const {
    st.pink = {std::array<float, 3>{s[0], s[1], s[2]}, std::array<float, 3>{s[4], s[5], s[6]}};
    if constexpr (tone != 0) st.colour = {y[0], y[4]};
  }
};

template <int tone>
[[gnu::always_inline]] inline void noise_pink(ZarvNoiseState& st, float a, float* left, float* right, std::size_t n) {
  NoisePinkFrames<tone> frames(st, a, left, right);
  noise_drawn(st.rng, n, frames);
  frames.finish(st);
}

// Pink (white and brown draw in the frame loop: their tone filter sets the pace, and a
// separate pass of draws only lengthens each chunk's start).
[[gnu::always_inline]] inline void noise_lanes_body(ZarvNoiseState& st, int tone, float* left, float* right,
                                                    std::size_t n) {
  if (tone < 0) {
    noise_pink<-1>(st, st.a_lp, left, right, n);
  } else if (tone > 0) {
    noise_pink<1>(st, st.a_hp, left, right, n);
  } else {
    noise_pink<0>(st, 0.0f, left, right, n);
  }
}

BROVANE_AVX2_DISPATCH(void, noise_lanes, (ZarvNoiseState & st, int tone, float* left, float* right, std::size_t n),
                      (st, tone, left, right, n))

}  // namespace noise_passes

namespace {

// One chunk of n frames (1..64): tone coefficients, the type's frames (in lanes, or frame
// by frame), width, then pan and level.
void noise_render(ZarvNoiseState& st, const ZarvNoiseSettings& s, float note_hz, float sample_rate, bool fresh,
                  std::span<float> left, std::span<float> right, bool lanes) {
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
  const int tone = c < -0.01f ? -1 : (c > 0.01f ? 1 : 0);
  if (lanes && s.type == kNoisePink) {
    noise_passes::noise_lanes(st, tone, left.data(), right.data(), n);
  } else {
    noise_scalar(st, s.type, tone, std::min(16.0f * note_hz / sample_rate, 1.0f), left, right);
  }

  if (s.width < 0.999f) {
    for (std::size_t i = 0; i < n; ++i) right[i] = left[i] + (right[i] - left[i]) * s.width;
  }

  zarv_apply_pan_gains(st.gains, st.gain_key, s.level, s.pan, fresh, left, right);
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
