#include "engine/devices/modulation/chorus/chorus.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/devices/modulation/chorus/chorus_kernels.hpp"
#include "engine/dsp/delay_line.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace {

// Each chunk runs as passes: the LFO phase recursion (frame by frame), the LFO values,
// delays and read positions of both channels (vector), the line reads (gathers), the
// interpolation and the fed-back values (vector), the line writes, and the dry/wet mix
// (vector). A chunk is shorter than the shortest delay, so its reads see only earlier
// writes and every pass gives what frame-by-frame order would.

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

// The chunk's reads (all of values written before it), then its writes from the write
// position on.
void read_line(const std::vector<float>& line, ChorusReads& reads, std::size_t m) {
  const float* v = line.data();
  for (std::size_t i = 0; i < m; ++i) {
    reads.at_index[i] = v[reads.index[i]];
    reads.at_next[i] = v[reads.index[i] + 1];
  }
}

// The line holds N samples and the copy of sample 0.
void write_line(std::vector<float>& line, std::size_t length, std::size_t pos, const float* v,
                std::size_t m) {
  const std::size_t first = std::min(m, length - pos);
  std::copy(v, v + first, line.begin() + static_cast<std::ptrdiff_t>(pos));
  std::copy(v + first, v + m, line.begin());
  line[length] = line[0];
}

// Frames per pass at this rate and line length: below the shortest delay, trunc(0.0005 x
// rate) samples, by a margin for its rounding; whole groups of four where it can.
std::size_t chunk_frames(float sample_rate, std::size_t length) {
  const auto shortest = saturating_cast<std::size_t>(0.0005f * sample_rate);
  std::size_t m = std::min({shortest > 2 ? shortest - 2 : 1, length, kChorusChunk});
  if (m > 4) m -= m % 4;
  return std::max<std::size_t>(m, 1);
}

}  // namespace

void chorus_prepare(Chorus& c, float sample_rate) {
  c.sample_rate = sample_rate;
  const float times_ms[2] = {100.0f, 100.0f};
  std::vector<DelayLine> lines = make_delay_lines(times_ms, sample_rate);
  c.delay_left = std::move(lines[0].buffer);
  c.delay_right = std::move(lines[1].buffer);
  c.delay_left.push_back(0.0f);
  c.delay_right.push_back(0.0f);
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

void chorus_restart(Chorus& c) {
  chorus_reset(c);
  c.phase = 0.0f;
  c.write_pos = 0;
}

void chorus_process(Chorus& c, std::span<float> left, std::span<float> right,
                    const ProcessContext&) {
  const std::size_t n = std::min(left.size(), right.size());
  const std::size_t stored = std::min(c.delay_left.size(), c.delay_right.size());
  const std::size_t length = stored > 0 ? stored - 1 : 0;  // N
  float peak = 0.0f;
  if (length > 0) {
    ChorusScratch& w = c.scratch;
    const float inc = c.rate_hz / c.sample_rate;
    const float dry = 1.0f - 0.5f * c.mix;
    const std::size_t chunk = chunk_frames(c.sample_rate, length);
    bool finite = true;
    for (std::size_t start = 0; start < n; start += chunk) {
      const std::size_t m = std::min(chunk, n - start);
      float* l = left.data() + start;
      float* r = right.data() + start;
      c.phase = run_phase(c.phase, inc, w.phase.data(), m);
      const ChorusDelay d{c.delay_ms, c.depth_ms, c.sample_rate,
                          static_cast<std::int32_t>(length),
                          static_cast<std::int32_t>(c.write_pos)};
      chorus_read_positions(w.phase.data(), d, w.left, w.right, m);
      read_line(c.delay_left, w.left, m);
      read_line(c.delay_right, w.right, m);
      chorus_wet_block(w.left, l, c.feedback, m);
      chorus_wet_block(w.right, r, c.feedback, m);
      const auto pos = static_cast<std::size_t>(c.write_pos);
      write_line(c.delay_left, length, pos, w.left.write.data(), m);
      write_line(c.delay_right, length, pos, w.right.write.data(), m);
      c.write_pos = (pos + m) % length;
      const ChorusMixResult mr =
          chorus_mix_block(l, r, w.left.wet.data(), w.right.wet.data(), dry, c.mix, peak, m);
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
