/*
 * Evaluates a fixed voice envelope in dB and samples it into screen points evenly spaced in log
 * frequency; nothing is stored between calls.
 */
#include "panels/devices/voice/vocal_envelope.hpp"

#include <algorithm>
#include <cmath>

namespace brovane {

namespace {

float bump(float octaves, float width) {
  const float t = octaves / width;
  return std::exp(-t * t);
}

}  // namespace

float voice_envelope_db(double hz) {
  const float f = static_cast<float>(std::max(hz, 1.0));
  // The 0.1 floor holds the slope at about +19.9 dB below 50 Hz instead of letting it climb on.
  return -6.0f * std::log2(std::max(f / 500.0f, 0.1f)) + 14.0f * bump(std::log2(f / 700.0f), 0.35f) +
         10.0f * bump(std::log2(f / 1200.0f), 0.3f) + 8.0f * bump(std::log2(f / 2700.0f), 0.3f);
}

float voice_envelope_y(const Rect& graph, float level_db) {
  const float t = std::isfinite(level_db) ? std::clamp((level_db + 24.0f) / 46.0f, 0.0f, 1.0f) : 0.0f;
  return graph.bottom - t * graph.height();
}

std::array<Vec2, kVoiceEnvelopePoints> voice_envelope_points(const Rect& graph, float ratio) {
  const double r = std::isfinite(ratio) && ratio > 0.0f ? ratio : 1.0;
  std::array<Vec2, kVoiceEnvelopePoints> out{};
  for (std::size_t j = 0; j < kVoiceEnvelopePoints; ++j) {
    const double t = static_cast<double>(j) / 120.0;
    const double f = 80.0 * std::pow(100.0, t);
    // Reading at f / r moves the bumps up by r: with r = 2 the 700 Hz bump is drawn at 1400 Hz.
    out[j] = {graph.left + static_cast<float>(t) * graph.width(), voice_envelope_y(graph, voice_envelope_db(f / r))};
  }
  return out;
}

}  // namespace brovane
