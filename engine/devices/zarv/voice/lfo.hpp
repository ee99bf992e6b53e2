#pragma once
// The synthesizer's LFO shapes, the per-voice LFO step and the editor's preview points.
#include <cstddef>
#include <cstdint>
#include <span>

namespace brovane::zarv {

enum ZarvLfoShape : std::uint64_t {
  kLfoSine = 0,
  kLfoTriangle = 1,
  kLfoSawUp = 2,
  kLfoSawDown = 3,
  kLfoSquare = 4,
  kLfoSampleHold = 5,
  kLfoSmoothRandom = 6,
  kLfoSteps = 7,
};

struct ZarvLfoSettings {
  std::uint64_t shape = kLfoSine;
  std::uint64_t steps = 16;
  float rate_hz = 1.0f;
  float phase = 0.0f;    // start phase
  float fade_ms = 0.0f;  // fade-in after each restart; 0.5 and below: none
  float smooth = 0.0f;   // steps: share of each step spent gliding to the next
};

struct ZarvLfo {
  float phase = 0.0f;
  float elapsed_ms = 0.0f;
  float held = 0.0f;  // random value of this cycle
  float next = 0.0f;  // random value of the next cycle
  std::uint32_t rng = 0x12345678u;
  float out = 0.0f;
};

// The shape at phase p, -1..1. `values` are the step values (steps shape only).
float lfo_shape_value(const ZarvLfo& state, const ZarvLfoSettings& s, float p, const float* values,
                      std::size_t count);

// Restart at note start: phase from the settings wrapped into [0, 1), fade from 0, two
// fresh random values drawn from `seed` (must not be 0).
void lfo_restart(ZarvLfo& lfo, const ZarvLfoSettings& s, std::uint32_t seed);

// One chunk of chunk_ms at `rate_hz` (the caller resolves rate modulation): advances the
// phase, draws at most one new random value, applies the fade and returns `out`.
float lfo_step(ZarvLfo& lfo, const ZarvLfoSettings& s, float rate_hz, float chunk_ms, std::span<const float, 16> values);

inline constexpr int kLfoPreviewPoints = 240;

// Value of preview point i (two cycles over 240 points), -1..1.
float lfo_preview_value(int i, const ZarvLfoSettings& s, std::span<const float, 16> values);

struct LfoPreviewPoint {
  float x;
  float y;
};

// Preview point i placed in the rectangle (left, top, width, height).
LfoPreviewPoint lfo_preview_point(int i, const ZarvLfoSettings& s, std::span<const float, 16> values, float left,
                                  float top, float width, float height);

}  // namespace brovane::zarv
