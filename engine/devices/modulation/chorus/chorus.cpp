#include "engine/devices/modulation/chorus/chorus.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>

#include "engine/devices/modulation/chorus/chorus_kernels.hpp"
#include "engine/dsp/delay_line.hpp"
#include "engine/dsp/kernels/state_guard.hpp"

namespace brovane {
namespace {

// Each chunk runs as passes: the LFO phase recursion (frame by frame), the LFO values,
// delays and read positions of both channels (vector), the line reads and writes (frame
// by frame: the feedback), and the dry/wet mix (vector).

// A line value that is tiny (a decaying feedback) or not finite ends at 0. One integer
// compare on the bits, almost never taken.
constexpr std::uint32_t kGuardBits = std::bit_cast<std::uint32_t>(kernels::kDenormalGuard);
constexpr std::uint32_t kMaxBits = std::bit_cast<std::uint32_t>(std::numeric_limits<float>::max());
[[gnu::always_inline]] inline float settled(float v) {
  const std::uint32_t a = std::bit_cast<std::uint32_t>(v) & 0x7fffffffu;
  if (a - kGuardBits > kMaxBits - kGuardBits) [[unlikely]]
    v = 0.0f;
  return v;
}

// phase[i] = the phase at frame i; the phase moves on by inc modulo 1 (a floating-point
// remainder). For 0 <= inc < 1 and a phase above -1 the remainder is one exact
// subtraction.
float run_phase(float phase, float inc, float* out, std::size_t m) {
  if (inc >= 0.0f && inc < 1.0f && phase > -1.0f) {
    for (std::size_t i = 0; i < m; ++i) {
      out[i] = phase;
      const float x = phase + inc;
      phase = x >= 1.0f ? x - 1.0f : x;
    }
  } else {
    for (std::size_t i = 0; i < m; ++i) {
      out[i] = phase;
      phase = std::fmod(phase + inc, 1.0f);
    }
  }
  return phase;
}

// The line reads at the given positions, the fed-back writes and the wet outputs.
std::size_t run_lines(Chorus& c, const float* left, const float* right, std::size_t m) {
  ChorusScratch& w = c.scratch;
  float* line_l = c.delay_left.data();
  float* line_r = c.delay_right.data();
  const std::size_t n = c.delay_left.size();
  const float fb = c.feedback;
  std::size_t pos = static_cast<std::size_t>(c.write_pos);
  for (std::size_t i = 0; i < m; ++i) {
    const float fl = w.left.frac[i];
    const float fr = w.right.frac[i];
    const float yl = (1.0f - fl) * line_l[w.left.index[i]] + fl * line_l[w.left.next[i]];
    const float yr = (1.0f - fr) * line_r[w.right.index[i]] + fr * line_r[w.right.next[i]];
    line_l[pos] = settled(left[i] + fb * yl);
    line_r[pos] = settled(right[i] + fb * yr);
    w.wet_left[i] = yl;
    w.wet_right[i] = yr;
    pos = pos + 1 == n ? 0 : pos + 1;
  }
  return pos;
}

}  // namespace

void chorus_prepare(Chorus& c, float sample_rate) {
  c.sample_rate = sample_rate;
  const float times_ms[2] = {100.0f, 100.0f};
  std::vector<DelayLine> lines = make_delay_lines(times_ms, sample_rate);
  c.delay_left = std::move(lines[0].buffer);
  c.delay_right = std::move(lines[1].buffer);
  c.write_pos = 0;
  tap_set_sample_rate(c.meter, sample_rate);
}

void chorus_set(Chorus& c, const ChorusSettings& s) {
  c.rate_hz = s.rate_hz;
  c.depth_ms = s.depth_ms;
  c.delay_ms = s.delay_ms;
  c.feedback = s.feedback;
  c.mix = s.mix;
}

void chorus_set_params(Chorus& c, const ParamMap& params) {
  chorus_set(c, read_chorus_settings(params, c.rows));
}

void chorus_reset(Chorus& c) {
  std::fill(c.delay_left.begin(), c.delay_left.end(), 0.0f);
  std::fill(c.delay_right.begin(), c.delay_right.end(), 0.0f);
}

void chorus_process(Chorus& c, std::span<float> left, std::span<float> right,
                    const ProcessContext&) {
  const std::size_t n = std::min(left.size(), right.size());
  const std::size_t length = std::min(c.delay_left.size(), c.delay_right.size());
  float peak = 0.0f;
  if (length > 0) {
    ChorusScratch& w = c.scratch;
    const float inc = c.rate_hz / c.sample_rate;
    const float dry = 1.0f - 0.5f * c.mix;
    const std::size_t chunk = std::min(kChorusChunk, length);
    bool finite = true;
    for (std::size_t start = 0; start < n; start += chunk) {
      const std::size_t m = std::min(chunk, n - start);
      float* l = left.data() + start;
      float* r = right.data() + start;
      c.phase = run_phase(c.phase, inc, w.phase.data(), m);
      ChorusDelay d{c.delay_ms, c.depth_ms, c.sample_rate, 0.0f,
                    static_cast<std::int32_t>(length), static_cast<std::int32_t>(c.write_pos)};
      chorus_read_positions(w.phase.data(), d, w.left, m);
      d.phase_offset = 0.25f;
      chorus_read_positions(w.phase.data(), d, w.right, m);
      c.write_pos = run_lines(c, l, r, m);
      const ChorusMixResult mr =
          chorus_mix_block(l, r, w.wet_left.data(), w.wet_right.data(), dry, c.mix, peak, m);
      peak = mr.peak;
      finite = finite && mr.finite;
    }
    if (!finite) [[unlikely]]
      chorus_reset(c);
  }
  c.meter.tap->set_level(0, c.phase);
  c.meter.tap->set_level(1, peak);
}

}  // namespace brovane
