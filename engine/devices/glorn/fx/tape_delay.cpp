// The tape delay: two interpolated read heads with wow, and a feedback path through the
// tone low-pass, a 90 Hz high-pass and the saturator.
#include <algorithm>
#include <cmath>

#include "engine/devices/glorn/fx/glorn_fx.hpp"
#include "engine/devices/glorn/voice/glorn_voice.hpp"
#include "engine/numeric.hpp"

namespace brovane {
namespace tape_delay {

// A delay of 1 .. len - 3 behind a write position below len reads at len + write - delay,
// from write + 3 up to 2 len - 1: one subtraction of len wraps both samples.
float read_line(const std::vector<float>& buf, std::size_t write, double delay) {
  const std::size_t len = buf.size();
  const double p = static_cast<double>(len) + static_cast<double>(write) - delay;
  const double fl = std::floor(p);
  const std::size_t i = static_cast<std::size_t>(fl);
  const auto wrap = [len](std::size_t k) { return k >= len ? (k - len < len ? k - len : k % len) : k; };
  const float a = buf[wrap(i)];
  const float b = buf[wrap(i + 1)];
  return a + (b - a) * static_cast<float>(p - fl);
}

}  // namespace tape_delay

void build_tape_delay(TapeDelay& d, float rate) {
  d.buffer.assign(saturating_cast<std::size_t>(std::floor(2.2 * rate)) + 8, 0.0f);
  d.rate = rate;
  d.write = 0;
  d.delay_smooth = 0.0f;
  d.lp = d.hp = 0.0f;
}

void tape_delay_frame(TapeDelay& d, const GlornFxBlock& b, const GlornFxFrame& f, float m, float& left,
                      float& right) {
  const float rate = d.rate;
  const std::size_t len = d.buffer.size();
  const float target = b.delay_seconds * rate;
  if (d.delay_smooth <= 0.0f) d.delay_smooth = target;
  d.delay_smooth += (8.0f / rate) * (target - d.delay_smooth);
  d.wow_phase += 0.55 / rate;
  if (d.wow_phase > 1.0) d.wow_phase -= 1.0;
  const float w = static_cast<float>(std::sin(2.0 * M_PI * d.wow_phase)) * 0.0009f * rate;
  const float top = static_cast<float>(len - 3);
  const float d1 = std::min(top, std::max(1.0f, d.delay_smooth + w));
  const float d2 = std::min(top, std::max(1.0f, 0.0007f * rate + 0.8f * w + 1.012f * d.delay_smooth));
  const float tap1 = tape_delay::read_line(d.buffer, d.write, d1);
  const float tap2 = tape_delay::read_line(d.buffer, d.write, d2);
  d.lp += (tap1 - d.lp) * (1.0f - b.tone_coef);
  // The high-pass's step never passes 1: beyond it, at rates under about 570 Hz, the
  // one-pole would overshoot and grow without bound.
  d.hp += static_cast<float>(std::min(2.0 * M_PI * 90.0 / rate, 1.0)) * (d.lp - d.hp);
  const float fbv = pade_tanh((d.lp - d.hp) * f.delay_feedback * 1.1f);
  d.buffer[d.write] = fbv + m;
  d.write = d.write + 1 == len ? 0 : d.write + 1;
  left = tap1 * f.delay_mix + m;
  right = tap2 * f.delay_mix + m;
}

}  // namespace brovane
