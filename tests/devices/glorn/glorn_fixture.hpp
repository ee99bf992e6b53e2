#pragma once
// Notes played through a Glorn record in blocks, and what the tests measure of the
// output: the frequency and level of a partial, averaged noise spectra, envelopes.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <vector>

#include "engine/devices/glorn/glorn_synth.hpp"
#include "engine/devices/glorn/voice/ladder_response.hpp"
#include "tests/devices/synth/synth_fixture.hpp"

namespace brovane::glorn_test {

constexpr float kRate = 48000.0f;

using synth_test::Note;
using synth_test::off;
using synth_test::on;
using synth_test::partial;
using synth_test::Render;
using synth_test::rms;
inline Note cc(std::size_t at, std::uint8_t number, std::uint8_t value) { return {at, 0xB0, number, value}; }

// The measured sound's neutral ground: no drift, no envelope or velocity on the filter.
inline ParamMap plain(ParamMap extra = {}) {
  ParamMap p{{"age", 0.0}, {"env_amount", 0.0}, {"filter_velocity", 0.0}};
  for (const auto& [k, v] : extra) p[k] = v;
  return p;
}

inline std::unique_ptr<GlornSynth> make_glorn(const ParamMap& params, float rate = kRate) {
  auto s = std::make_unique<GlornSynth>();
  glorn_set_sample_rate(*s, rate);
  glorn_set_params(*s, params);
  return s;
}

// `frames` of output with the notes delivered in the blocks that hold them, blocks sized
// from `sizes` in turn.
inline Render play(GlornSynth& s, std::size_t frames, const std::vector<Note>& notes,
                   std::initializer_list<std::size_t> sizes = {256}, double tempo = 120.0) {
  return synth_test::play_blocks(frames, notes, sizes,
                                 [&s, tempo](std::span<float> l, std::span<float> r, ProcessContext c) {
                                   c.tempo_bpm = tempo;
                                   glorn_process(s, l, r, c);
                                 });
}

// The strongest frequency within `span` Hz of f, found to 0.01 Hz.
inline double peak_frequency(const std::vector<float>& x, double f, double span, double rate, std::size_t a,
                             std::size_t b) {
  double lo = f - span, hi = f + span;
  for (int iter = 0; iter < 3; ++iter) {
    double best_f = lo, best = -1.0;
    const double step = (hi - lo) / 40.0;
    for (double g = lo; g <= hi + 1e-9; g += step) {
      const double v = partial(x, g, rate, a, b);
      if (v > best) best = v, best_f = g;
    }
    lo = best_f - step;
    hi = best_f + step;
  }
  return 0.5 * (lo + hi);
}

inline double cents(double f, double ref) { return 1200.0 * std::log2(f / ref); }
inline double db(double ratio) { return 20.0 * std::log10(ratio); }

// Mean power at f over Hann-windowed segments of x[a, b) (Welch), for noise spectra.
inline double noise_power(const std::vector<float>& x, double f, double rate, std::size_t a, std::size_t b,
                          std::size_t segment = 4096) {
  double sum = 0.0;
  std::size_t count = 0;
  for (std::size_t s = a; s + segment <= b; s += segment / 2, ++count) {
    const double p = partial(x, f, rate, s, s + segment);
    sum += p * p;
  }
  return sum / static_cast<double>(count);
}

}  // namespace brovane::glorn_test
