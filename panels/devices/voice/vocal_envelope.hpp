#pragma once
// The voice panel's picture of a voice's spectral envelope: a -6 dB per octave slope
// above 50 Hz with three formant bumps (14 dB at 700 Hz, 10 dB at 1200 Hz, 8 dB at
// 2700 Hz), and its curve on the 80..8000 Hz graph from -24 dB (bottom) to +22 dB (top).
#include <array>

#include "panels/ui/geometry.hpp"

namespace brovane {

inline constexpr std::size_t kVoiceEnvelopePoints = 121;

// The envelope's level in dB at a frequency in Hz (0 Hz and below read as 1 Hz).
float voice_envelope_db(double hz);

// The y of a level on the graph (clamped to it; a level that is not finite lies on the
// bottom edge).
float voice_envelope_y(const Rect& graph, float level_db);

// Point j at left + j / 120 x width for the frequency 80 x 100^(j / 120), at the level of
// the envelope moved by the formant ratio (evaluated at frequency / ratio; a ratio that
// is not positive and finite counts as 1).
std::array<Vec2, kVoiceEnvelopePoints> voice_envelope_points(const Rect& graph, float ratio);

}  // namespace brovane
