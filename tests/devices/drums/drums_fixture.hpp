#pragma once
// Hits played through a drum kit record in blocks, and the measures the tests take of
// the output.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/devices/instruments/drums/drums.hpp"

namespace brovane::drums_test {

constexpr float kRate = 48000.0f;

struct Hit {
  std::size_t at;
  std::uint8_t status, data1, data2;
};
inline Hit hit(std::size_t at, std::uint8_t note, std::uint8_t velocity = 127) { return {at, 0x90, note, velocity}; }

inline std::unique_ptr<DrumSynth> make_kit(const ParamMap& params) {
  auto d = std::make_unique<DrumSynth>();
  drums_prepare(*d, kRate);
  drums_set_params(*d, params);
  return d;
}

struct Out {
  std::vector<float> left, right;
};

inline Out play(DrumSynth& d, std::size_t frames, const std::vector<Hit>& hits,
                std::initializer_list<std::size_t> sizes = {256}) {
  Out o{std::vector<float>(frames), std::vector<float>(frames)};
  std::vector<MidiEvent> events;
  std::size_t pos = 0;
  while (pos < frames) {
    for (std::size_t want : sizes) {
      if (pos >= frames) break;
      const std::size_t n = std::min(want, frames - pos);
      events.clear();
      for (const Hit& h : hits) {
        if (h.at >= pos && h.at < pos + n) events.push_back({static_cast<std::uint32_t>(h.at - pos), h.status, h.data1, h.data2, 3});
      }
      ProcessContext ctx;
      ctx.events = events;
      drums_process(d, std::span<float>(o.left.data() + pos, n), std::span<float>(o.right.data() + pos, n), ctx);
      pos += n;
    }
  }
  return o;
}

// Only the tone of every drum: noise, metal and click silenced in the recipes.
inline void tone_only(DrumSynth& d) {
  for (DrumSound& s : d.sounds) s.noise_level = s.metal_level = s.click_level = 0.0f;
}

// The frequency from upward zero crossings (interpolated) around frame `at`, over
// `periods` periods.
inline double crossing_hz(const std::vector<float>& x, std::size_t at, int periods, double rate) {
  std::vector<double> ups;
  for (std::size_t i = at; i + 1 < x.size() && ups.size() < static_cast<std::size_t>(periods) + 1; ++i) {
    if (x[i] < 0.0f && x[i + 1] >= 0.0f) ups.push_back(static_cast<double>(i) + x[i] / (x[i] - x[i + 1]));
  }
  if (ups.size() < 2) return 0.0;
  return rate * static_cast<double>(ups.size() - 1) / (ups.back() - ups.front());
}

inline double rms(const std::vector<float>& x, std::size_t a, std::size_t b) {
  double e = 0.0;
  for (std::size_t i = a; i < b; ++i) e += static_cast<double>(x[i]) * x[i];
  return std::sqrt(e / static_cast<double>(b - a));
}

}  // namespace brovane::drums_test
