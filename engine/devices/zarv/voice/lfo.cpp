/*
 * Turns a phase in cycles into a modulation value, for a running voice and for a drawn curve. A
 * voice restarts its state first, then steps it once per chunk; the step moves the phase,
 * refreshes the random pair on a wrap and scales the shape by the fade. The preview shares the
 * shape code but replaces the two random shapes with a fixed hash, so its curve needs no voice
 * state and redraws identically.
 */
#include "engine/devices/zarv/voice/lfo.hpp"

#include <algorithm>
#include <cmath>

#include "engine/devices/zarv/voice/voice_random.hpp"

namespace brovane::zarv {

namespace {

constexpr float kLfoTwoPi = 6.2831855f;

float lfo_steps_value(const ZarvLfoSettings& s, float p, const float* values, std::size_t count) {
  const std::size_t given = std::max<std::size_t>(count, 1);
  const std::size_t n = std::min<std::size_t>(std::clamp<std::uint64_t>(s.steps, 2, 16), given);
  if (count == 0) return 0.0f;
  // The cap below 1 keeps j at n - 1 or less: with 16 steps, p = 1 gives x just under 16 and j =
  // 15.
  const float x = static_cast<float>(n) * std::min(std::max(p, 0.0f), 0.999999f);
  const float jf = std::floor(x);
  const auto j = static_cast<std::size_t>(jf);
  const float a = values[j % n];
  const float b = values[(j + 1) % n];
  if (!(s.smooth > 0.001f)) return a;
  // With smooth 0.25 a step holds for 75% of its length, then glides; at 0.875 of the step t is
  // 0.5. The last step glides to the first.
  const float t = std::clamp((x - jf - (1.0f - s.smooth)) / s.smooth, 0.0f, 1.0f);
  return a + (b - a) * t;
}

// Fixed hash value of random step j for the preview, -1..1.
float lfo_preview_hash(std::uint64_t j) {
  return static_cast<float>((j * 0x9E3779B1ull) % 1000ull) / 500.0f - 1.0f;
}

}  // namespace

float lfo_shape_value(const ZarvLfo& state, const ZarvLfoSettings& s, float p, const float* values,
                      std::size_t count) {
  switch (s.shape) {
    case kLfoSine: return std::sin(kLfoTwoPi * p);
    case kLfoTriangle:
      if (p < 0.25f) return 4.0f * p;
      if (p < 0.75f) return 2.0f - 4.0f * p;
      return 4.0f * p - 4.0f;
    case kLfoSawUp: return 2.0f * p - 1.0f;
    case kLfoSawDown: return 1.0f - 2.0f * p;
    case kLfoSquare: return p < 0.5f ? 1.0f : -1.0f;
    case kLfoSampleHold: return state.held;
    // The curve is flat at both ends and reaches next as p nears 1, where lfo_step makes next the
    // new held, so the wrap has no jump.
    case kLfoSmoothRandom: return state.held + (state.next - state.held) * (3.0f - 2.0f * p) * p * p;
    default: return lfo_steps_value(s, p, values, count);
  }
}

void lfo_restart(ZarvLfo& lfo, const ZarvLfoSettings& s, std::uint32_t seed) {
  lfo.phase = s.phase - std::floor(s.phase);
  // A tiny negative phase can round up to exactly 1 after the wrap; this also catches NaN.
  if (!(lfo.phase >= 0.0f && lfo.phase < 1.0f)) lfo.phase = 0.0f;
  lfo.elapsed_ms = 0.0f;
  // A shift-and-xor generator would stay at 0 forever.
  lfo.rng = seed != 0 ? seed : 0x12345678u;
  lfo.held = zarv_random(lfo.rng);
  lfo.next = zarv_random(lfo.rng);
}

float lfo_step(ZarvLfo& lfo, const ZarvLfoSettings& s, float rate_hz, float chunk_ms, std::span<const float, 16> values) {
  lfo.phase += rate_hz * chunk_ms * 0.001f;
  if (lfo.phase >= 1.0f) {
    lfo.phase -= std::floor(lfo.phase);
    lfo.held = lfo.next;
    lfo.next = zarv_random(lfo.rng);
  }
  lfo.elapsed_ms += chunk_ms;
  // elapsed_ms already includes this chunk, so a 100 ms fade in 4 ms chunks starts at 0.04.
  const float fade = s.fade_ms > 0.5f ? std::min(lfo.elapsed_ms / s.fade_ms, 1.0f) : 1.0f;
  lfo.out = lfo_shape_value(lfo, s, lfo.phase, values.data(), values.size()) * fade;
  return lfo.out;
}

float lfo_preview_value(int i, const ZarvLfoSettings& s, std::span<const float, 16> values) {
  const float two_cycles = 2.0f * static_cast<float>(i) / static_cast<float>(kLfoPreviewPoints);
  const float p = std::min(two_cycles - std::floor(two_cycles), 0.9999f);
  // Handled before the shared shape call, whose zeroed state would draw a flat line.
  if (s.shape == kLfoSampleHold) return lfo_preview_hash(static_cast<std::uint64_t>(8.0f * p));
  if (s.shape == kLfoSmoothRandom) {
    const float x = 8.0f * p;
    const auto j = static_cast<std::uint64_t>(x);
    const float f = x - std::floor(x);
    const float a = lfo_preview_hash(j);
    const float b = lfo_preview_hash(j + 1);
    return a + (b - a) * (3.0f - 2.0f * f) * f * f;
  }
  const ZarvLfo zeroed{0.0f, 0.0f, 0.0f, 0.0f, 0x12345678u, 0.0f};
  return lfo_shape_value(zeroed, s, p, values.data(), values.size());
}

LfoPreviewPoint lfo_preview_point(int i, const ZarvLfoSettings& s, std::span<const float, 16> values, float left,
                                  float top, float width, float height) {
  const float v = std::clamp(lfo_preview_value(i, s, values), -1.0f, 1.0f);
  const float x = left + static_cast<float>(i) / static_cast<float>(kLfoPreviewPoints) * width;
  // Screen y grows downwards: value 1 lands on top, -1 on top + height.
  return {x, top + height * 0.5f - v * height * 0.5f};
}

}  // namespace brovane::zarv
