#pragma once
// Point builders of the colour panels' small graphs, from closed formulas (no audio):
// the retro cards' pictures, the tube EQ's responses, and the saturator's transfer
// curve and sine. Screen points: x to the right, y down. A rectangle without width
// gives a single point (the noise picture none).
#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "engine/devices/colour/saturator/saturator_transfer.hpp"
#include "engine/dsp/biquad.hpp"
#include "panels/ui/geometry.hpp"

namespace brovane {

// The whole points across a width: truncated, negative and NaN as 0.
std::size_t width_count(float width);

// ---- Retro cards. `v` is the picture area, its middle the centre line; `eff` the
// stage's amount times the master amount.
// Noise type 0 crackle, 1 hiss, 2 and 3 hum (3.0 and 3.6 cycles): width points.
std::vector<Vec2> retro_noise_curve(const Rect& v, float eff, int noise_type);
// Wow at `rate_hz` and flutter at 6.3 Hz over 2.5 s, divided by `norm`: 4 x width + 1.
std::vector<Vec2> retro_wobble_curve(const Rect& v, float eff, float rate_hz, float norm = 30.0f);
// The soft drive's curve: 61 points.
std::vector<Vec2> retro_distort_curve(const Rect& v, float eff);
// Two periods of a 48-sample sine held and quantised: width + 1.
std::vector<Vec2> retro_digital_curve(const Rect& v, float eff, float bits, float rate_hz);
// The tape tone from 20 Hz to 20 kHz, 12 dB to the picture's 0.45 x height: width + 1.
std::vector<Vec2> retro_magnetic_curve(const Rect& v, float eff);

// ---- Tube EQ responses: the four sections at `rate`, the log axis of the plot
// (left and right x, lowest and highest frequency), the 0 dB line, the half-range R and
// points per dB.
struct TubeEqGraph {
  std::array<BiquadCoeffs, 4> sections{};
  float rate = 48000.0f;
  float x_left = 0.0f, x_right = 1.0f;
  float f_low = 16.0f, f_high = 24000.0f;
  float y0 = 0.0f;
  float range = 6.0f;
  float per_db = 1.0f;
  // The screen y of a gain, held to +-(R + 2).
  float y_of(double db) const;
  // The frequency at screen x.
  double freq_at(float x) const;
  // The screen x of a frequency.
  float x_of(double f) const;
};

struct TubeEqCurves {
  std::vector<Vec2> total, low, high, zero;
};
// count + 1 points each across [x_from, x_to]: all four sections, sections 1-2, 3-4, 0 dB.
TubeEqCurves tube_eq_curves(const TubeEqGraph& g, float x_from, float x_to, std::size_t count);

// ---- Saturator. The in/out graph's centre and units: (cx + in sx, cy + 6 - out sy),
// out held to +-1.25.
struct SaturatorAxes {
  float cx = 0.0f, cy = 0.0f, sx = 1.0f, sy = 1.0f;
  Vec2 at(float in, float out) const;
};
// The diagonal: 101 points over -1..1.
std::vector<Vec2> saturator_identity_line(const SaturatorAxes& a);
// The curve: 201 points over -1..1.
std::vector<Vec2> saturator_transfer_curve(const SaturatorTransfer& t, const SaturatorAxes& a);
// The part of the curve a level uses: 41 points over -level..level.
std::vector<Vec2> saturator_level_segment(const SaturatorTransfer& t, const SaturatorAxes& a, float level);
// Two periods of a sine of amplitude `amplitude` (input) and through the curve
// (output), both divided by the amplitude, count + 1 points across the box; values
// held to +-1.6 on (half - 16) points about the middle + 8.
struct SaturatorWaves {
  std::vector<Vec2> input, output;
};
SaturatorWaves saturator_waves(const SaturatorTransfer& t, const Rect& box, std::size_t count, float amplitude);
// The y of a wave value in the box.
float saturator_wave_y(const Rect& box, float v);

}  // namespace brovane
