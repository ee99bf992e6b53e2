/*
 * Turns one mono input into a stereo pair: the tape delay first writes left and right, then the
 * spring takes their average and adds its tank output on top. The delay lines must be sized for a
 * sample rate before the spring can sound. Once per block, glorn_fx_block reduces the parameter
 * values to a few constants, and glorn_fx_run reads these beside the per-frame amounts. Line
 * contents, positions and filter states live in the two structs, so consecutive runs continue each
 * other.
 */
#include "engine/devices/glorn/fx/glorn_fx.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/glorn/glorn_rows.hpp"
#include "engine/devices/glorn/voice/glorn_voice.hpp"
#include "engine/dsp/simd/simd_path.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace glorn_fx {

constexpr float kAllpassMs[6] = {3.1f, 4.7f, 6.3f, 8.9f, 11.3f, 13.9f};
// Beats per delay_sync choice. Entry 0 means unsynced and is not read. At 120 BPM, choice 9 gives
// 60 / 120 x 0.5 = 0.25 s.
constexpr double kSyncBeats[14] = {0.0, 16.0, 8.0, 4.0, 2.0, 1.5, 1.0, 2.0 / 3.0, 0.75, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};

// floor(seconds x rate), computed in single precision, at least 2 samples (a line of
// length 0 or 1 would wrap by nothing at very low rates).
std::size_t line_length(float seconds, float rate) {
  return std::max<std::size_t>(saturating_cast<std::size_t>(std::floor(seconds * rate)), 2);
}

}  // namespace glorn_fx

// Positions restart with the new lengths, since an old index could lie past the end of a shorter
// line.
void glorn_build_delay_lines(SpringReverb& s, float rate) {
  for (std::size_t i = 0; i < 6; ++i) {
    s.allpass[i].assign(glorn_fx::line_length(glorn_fx::kAllpassMs[i] * 0.001f, rate), 0.0f);
    s.index[i] = 0;
  }
  s.tank_a.assign(glorn_fx::line_length(0.0373f, rate), 0.0f);
  s.tank_b.assign(glorn_fx::line_length(0.0439f, rate), 0.0f);
  s.ia = s.ib = 0;
  s.lp_a = s.lp_b = 0.0f;
  s.rate = rate;
}

// Silences the effects without resizing any line. A delay_smooth of 0 makes the next delay run
// start at its target time instead of gliding there; the wow phase carries on.
void glorn_clear_fx(TapeDelay& d, SpringReverb& s) {
  std::fill(d.buffer.begin(), d.buffer.end(), 0.0f);
  d.write = 0;
  d.delay_smooth = d.lp = d.hp = 0.0f;
  for (std::size_t i = 0; i < 6; ++i) {
    std::fill(s.allpass[i].begin(), s.allpass[i].end(), 0.0f);
    s.index[i] = 0;
  }
  std::fill(s.tank_a.begin(), s.tank_a.end(), 0.0f);
  std::fill(s.tank_b.begin(), s.tank_b.end(), 0.0f);
  s.ia = s.ib = 0;
  s.lp_a = s.lp_b = 0.0f;
}

GlornFxBlock glorn_fx_block(const float* v, float tempo, float rate, float delay_mix_state, float spring_mix_state) {
  namespace R = glorn_row;
  GlornFxBlock b;
  const std::size_t sync = std::clamp(saturating_cast<std::size_t>(std::max(std::round(v[R::delay_sync]), 0.0f)),
                                      std::size_t{0}, std::size_t{13});
  if (sync > 0) {
    // The 2 s cap stays inside the 2.2 s tape buffer, with room for wow and the longer second
    // head: 16 beats at 120 BPM would be 8 s and become 2 s.
    b.delay_seconds = static_cast<float>(std::min(60.0 / std::max<double>(tempo, 1.0) * glorn_fx::kSyncBeats[sync], 2.0));
  } else {
    b.delay_seconds = v[R::delay_ms] * 0.001f;
  }
  b.tone_coef = static_cast<float>(std::exp(-2.0 * M_PI * v[R::delay_tone] / rate));
  b.damp = 0.15f + 0.7f * std::clamp(v[R::spring_tone], 0.0f, 1.0f);
  // Decay spans 0.55 to 0.97. The tank's weights sum to 1 and it multiplies by a further 0.98, so
  // loop gain peaks near 0.95 and the tail dies away.
  b.decay = 0.55f + 0.42f * std::clamp(v[R::spring_decay], 0.0f, 1.0f);
  // An effect switched off keeps running until its smoothed mix has faded, so its tail is not cut
  // short.
  b.delay_active = v[R::delay_on] > 0.5f || delay_mix_state > 0.0001f;
  b.spring_active = v[R::spring_on] > 0.5f || spring_mix_state > 0.0001f;
  return b;
}

namespace glorn_fx {

// The six all-passes over n samples x in place: stage by stage, each in up to two runs
// between its line's wraps, where no sample reads what another writes (n within every
// line's length); else sample by sample through all six.
void diffuse(SpringReverb& s, float* x, std::size_t n) {
  const auto allpass = simd_path() == SimdPath::Scalar ? spring_allpass_run_scalar : spring_allpass_run;
  bool staged = true;
  for (const std::vector<float>& line : s.allpass) staged = staged && n <= line.size();
  if (staged) {
    for (std::size_t i = 0; i < 6; ++i) {
      std::vector<float>& line = s.allpass[i];
      std::size_t& at = s.index[i];
      // With a line of 148, at = 120 and n = 64, the first run covers 28 samples, the second 36
      // from the line's start, and at becomes 36.
      const std::size_t first = std::min(n, line.size() - at);
      allpass(line.data() + at, x, first);
      allpass(line.data(), x + first, n - first);
      at = n - first > 0 ? n - first : at + first;
      if (at == line.size()) at = 0;
    }
    return;
  }
  // At 16 kHz the first line holds 49 samples, so a chunk of 64 must read back values it wrote
  // itself.
  for (std::size_t t = 0; t < n; ++t) {
    for (std::size_t i = 0; i < 6; ++i) {
      std::vector<float>& line = s.allpass[i];
      std::size_t& at = s.index[i];
      spring_allpass_run_scalar(line.data() + at, x + t, 1);
      at = at + 1 == line.size() ? 0 : at + 1;
    }
  }
}

}  // namespace glorn_fx

void glorn_fx_run(TapeDelay& d, SpringReverb& s, const GlornFxBlock& b, const GlornFxFrame* f, const float* m,
                  std::size_t n, float* left, float* right) {
  if (b.delay_active && !d.buffer.empty()) {
    tape_delay_run(d, b, f, m, n, left, right);
  } else {
    std::copy(m, m + n, left);
    std::copy(m, m + n, right);
  }
  if (!b.spring_active || s.allpass[0].empty()) return;
  constexpr std::size_t kChunk = 64;
  float x[kChunk];
  for (std::size_t at = 0; at < n; at += kChunk) {
    const std::size_t count = std::min(kChunk, n - at);
    // The average is taken before the tank adds to this chunk, so the spring hears the delay's
    // echoes but not its own output.
    for (std::size_t t = 0; t < count; ++t) x[t] = (left[at + t] + right[at + t]) * 0.5f;
    glorn_fx::diffuse(s, x, count);
    float* ta = s.tank_a.data();
    float* tb = s.tank_b.data();
    const std::size_t la = s.tank_a.size(), lb = s.tank_b.size();
    // The tank's state in locals: the lines' stores could alias the fields.
    std::size_t ia = s.ia, ib = s.ib;
    float lp_a = s.lp_a, lp_b = s.lp_b;
    for (std::size_t t = 0; t < count; ++t) {
      // Both lines are read before either is written, because each feeds the other.
      const float a = ta[ia];
      const float bb = tb[ib];
      lp_a += (a - lp_a) * b.damp;
      ta[ia] = (lp_a * 0.7f + bb * 0.3f) * b.decay * 0.98f + x[t];
      ia = ia + 1 == la ? 0 : ia + 1;
      lp_b += (bb - lp_b) * b.damp;
      tb[ib] = (a * 0.3f + lp_b * 0.7f) * b.decay * 0.98f + x[t];
      ib = ib + 1 == lb ? 0 : ib + 1;
      left[at + t] += a * f[at + t].spring_mix * 0.7f;
      right[at + t] += bb * f[at + t].spring_mix * 0.7f;
    }
    s.ia = ia;
    s.ib = ib;
    s.lp_a = lp_a;
    s.lp_b = lp_b;
  }
}

void glorn_fx_frame(TapeDelay& d, SpringReverb& s, const GlornFxBlock& b, const GlornFxFrame& f, float m,
                    float& left, float& right) {
  glorn_fx_run(d, s, b, &f, &m, 1, &left, &right);
}

}  // namespace brovane
