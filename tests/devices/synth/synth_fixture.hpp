#pragma once
// Notes played through a synthesizer record in blocks, and what the tests measure of
// the output: the frequency and level of a partial, envelopes in windows.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/devices/instruments/synth/synth.hpp"

namespace brovane::synth_test {

constexpr float kRate = 48000.0f;

struct Note {
  std::size_t at;  // frame
  std::uint8_t status, data1, data2;
};
inline Note on(std::size_t at, std::uint8_t note, std::uint8_t velocity = 100) { return {at, 0x90, note, velocity}; }
inline Note off(std::size_t at, std::uint8_t note) { return {at, 0x80, note, 0}; }

inline std::unique_ptr<SimpleSynth> make_synth(const ParamMap& params, float rate = kRate) {
  auto s = std::make_unique<SimpleSynth>();
  synth_prepare(*s, rate);
  synth_set_params(*s, params);
  return s;
}

struct Render {
  std::vector<float> left, right;
};

// `frames` of output with the notes delivered in the block that holds them, the blocks
// sized from `sizes` in turn, each block rendered by process(left, right, context).
template <class Process>
Render play_blocks(std::size_t frames, const std::vector<Note>& notes, std::initializer_list<std::size_t> sizes,
                   Process&& process) {
  Render r{std::vector<float>(frames, 0.5f), std::vector<float>(frames, -0.5f)};  // stale input is cleared
  std::size_t pos = 0;
  std::vector<MidiEvent> events;
  while (pos < frames) {
    for (std::size_t want : sizes) {
      if (pos >= frames) break;
      const std::size_t n = std::min(want, frames - pos);
      events.clear();
      for (const Note& k : notes) {
        if (k.at >= pos && k.at < pos + n) {
          events.push_back({static_cast<std::uint32_t>(k.at - pos), k.status, k.data1, k.data2, 3});
        }
      }
      ProcessContext ctx;
      ctx.events = events;
      process(std::span<float>(r.left.data() + pos, n), std::span<float>(r.right.data() + pos, n), ctx);
      pos += n;
    }
  }
  return r;
}

inline Render play(SimpleSynth& s, std::size_t frames, const std::vector<Note>& notes,
                   std::initializer_list<std::size_t> sizes = {256}) {
  return play_blocks(frames, notes, sizes, [&s](std::span<float> l, std::span<float> r, const ProcessContext& c) {
    synth_process(s, l, r, c);
  });
}

// |X(f)| / (N / 2) of x[a, b) under a Hann window (amplitude of a partial at f).
inline double partial(const std::vector<float>& x, double f, double rate, std::size_t a, std::size_t b) {
  double re = 0.0, im = 0.0, wsum = 0.0;
  const double n = static_cast<double>(b - a);
  for (std::size_t i = a; i < b; ++i) {
    const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * static_cast<double>(i - a) / n);
    const double ph = 2.0 * M_PI * f * static_cast<double>(i) / rate;
    re += w * x[i] * std::cos(ph);
    im += w * x[i] * std::sin(ph);
    wsum += w;
  }
  return 2.0 * std::hypot(re, im) / wsum;
}

// RMS of x[a, b).
inline double rms(const std::vector<float>& x, std::size_t a, std::size_t b) {
  double e = 0.0;
  for (std::size_t i = a; i < b; ++i) e += static_cast<double>(x[i]) * x[i];
  return std::sqrt(e / static_cast<double>(b - a));
}

}  // namespace brovane::synth_test
