/*
 * Ties each test record to a reference through one list of weights: network values first, cabinet
 * response after them. make_learned encodes that list into a record, while a reference takes the
 * architecture and input gains from the record but the weights as plain floats. The caller must
 * therefore pass learned_values with the same architecture, taps and seed. A reference advances
 * one frame per step and starts with no past, so comparing it with a warmed network needs the same
 * number of silent steps first.
 */
#pragma once
// Learned amp records the tests write themselves (weights from a fixed formula), and
// plain double-precision references that step them from the stored layouts.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "engine/devices/dolvek/nam/nam_capture.hpp"
#include "engine/devices/dolvek/neural/learned_net.hpp"
#include "tests/devices/dolvek/nam_fixture.hpp"

namespace brovane::dolvek::learned_fixture {

inline Arch tcn_arch(std::uint32_t inputs, std::uint32_t width, std::uint32_t kernel,
                     std::vector<std::uint32_t> dilations) {
  return Arch{ArchKind::tcn, inputs, width, kernel, std::move(dilations)};
}
inline Arch gru_arch(std::uint32_t inputs, std::uint32_t width) { return Arch{ArchKind::gru, inputs, width, 0, {}}; }

// Network weights of a formula, scaled so that a layer's sums stay in tanh's useful range;
// then the cabinet: a decaying alternating response.
inline std::vector<float> learned_values(const Arch& a, std::uint32_t cab_taps, double seed = 1.0) {
  const std::size_t n = learned_weight_count(a);
  // For width 4 and kernel 3 this is 1.6 / sqrt(12), about 0.46. A gru is described with a kernel
  // of 0, which the maximum keeps out of the division.
  const double scale = 1.6 / std::sqrt(static_cast<double>(a.width) * std::max<std::uint32_t>(a.kernel, 1));
  std::vector<float> v(n + cab_taps);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(scale * std::sin(1.37 * static_cast<double>(i) + seed));
  for (std::size_t i = 0; i < cab_taps; ++i) {
    // The response begins 0.6, -0.246, 0.402 and so on.
    v[n + i] = static_cast<float>((i % 2 ? -0.3 : 0.6) * std::exp(-0.2 * static_cast<double>(i)));
  }
  return v;
}

inline Learned make_learned(const Arch& a, std::uint32_t cab_taps = 16, bool solo = false, double seed = 1.0) {
  Learned l;
  l.arch = a;
  // The gains run 1, 1.25, 1.5 and up, so mixing up two inputs changes the result.
  for (std::uint32_t j = 0; j < a.inputs; ++j) l.in_gain.push_back(1.0f + 0.25f * static_cast<float>(j));
  l.cab_taps = cab_taps;
  l.weights = encode_capture_weights(learned_values(a, cab_taps, seed));
  l.solo = solo;
  return l;
}

// The tcn in doubles, from the stored layout.
struct TcnReference {
  Arch a;
  std::vector<double> v;
  std::vector<double> gain;
  std::vector<std::deque<std::vector<double>>> past;  // per layer, newest first

  TcnReference(const Learned& l, const std::vector<float>& values) : a(l.arch), v(values.begin(), values.end()) {
    for (float g : l.in_gain) gain.push_back(g);
    past.resize(a.dilations.size());
  }

  double step(const std::vector<double>& features) {
    const std::size_t w = a.width, in = a.inputs, k = a.kernel, layers = a.dilations.size();
    std::vector<double> state(w);
    for (std::size_t i = 0; i < w; ++i) {
      // The input layer stores its width * inputs weights row by row, then one bias for each
      // channel.
      state[i] = v[w * in + i];
      for (std::size_t j = 0; j < in; ++j) state[i] += v[i * in + j] * features[j] * gain[j];
    }
    std::size_t p = w * in + w;
    // Width 4, 2 inputs, kernel 3 and two dilations give 12 values for the input layer and 52 for
    // each layer. The readout then starts at 116 and its bias is value 124, the last of 125.
    const std::size_t readout = p + layers * (w * w * k + w);
    double out = v[readout + layers * w];
    for (std::size_t l = 0; l < layers; ++l) {
      past[l].push_front(state);
      // Kernel 3 at dilation 4 looks 8 frames back and so keeps 9, the present one included.
      const std::size_t keep = (k - 1) * a.dilations[l] + 1;
      while (past[l].size() > keep) past[l].pop_back();
      std::vector<double> y(w);
      for (std::size_t o = 0; o < w; ++o) {
        double acc = v[p + w * w * k + o];
        for (std::size_t t = 0; t < k; ++t) {
          // Kernel weights are stored oldest tap first: t = k - 1 is the present frame, t = 0 the
          // one furthest back.
          const std::size_t back = (k - 1 - t) * a.dilations[l];
          if (back >= past[l].size()) continue;  // before the first step: silence
          for (std::size_t c = 0; c < w; ++c) acc += v[p + o * w * k + c * k + t] * past[l][back][c];
        }
        y[o] = nam_fixture::ref_tanh(acc);
        out += v[readout + l * w + o] * y[o];
      }
      // The layer's output is added to what the next layer receives, while the readout above takes
      // the output alone.
      for (std::size_t c = 0; c < w; ++c) state[c] += y[c];
      p += w * w * k + w;
    }
    return out;
  }
};

// The gru in doubles, from the stored layout.
struct GruReference {
  Arch a;
  std::vector<double> v;
  std::vector<double> gain;
  std::vector<double> h;

  GruReference(const Learned& l, const std::vector<float>& values)
      : a(l.arch), v(values.begin(), values.end()), h(l.arch.width, 0.0) {
    for (float g : l.in_gain) gain.push_back(g);
  }

  double step(const std::vector<double>& features) {
    const std::size_t w = a.width, in = a.inputs;
    // The order is three input matrices, three recurrent ones, three sets of biases, the recurrent
    // candidate biases, the readout and its bias. Width 8 with 2 inputs puts these borders at 48,
    // 240, 264, 272 and 280.
    const std::size_t hw = 3 * w * in, gb = 3 * w * (in + w), hnb = gb + 3 * w, ro = gb + 4 * w, ob = gb + 5 * w;
    auto xsum = [&](std::size_t g, std::size_t i) {
      double s = 0;
      for (std::size_t j = 0; j < in; ++j) s += v[(g * w + i) * in + j] * features[j] * gain[j];
      return s;
    };
    auto hsum = [&](std::size_t g, std::size_t i) {
      double s = 0;
      for (std::size_t k = 0; k < w; ++k) s += v[hw + (g * w + i) * w + k] * h[k];
      return s;
    };
    std::vector<double> next(w);
    double out = v[ob];
    for (std::size_t i = 0; i < w; ++i) {
      const double r = nam_fixture::ref_sigmoid(v[gb + i] + xsum(0, i) + hsum(0, i));
      const double z = nam_fixture::ref_sigmoid(v[gb + w + i] + xsum(1, i) + hsum(1, i));
      // The reset gate scales the finished recurrent sum with its own bias, not the state before
      // the product.
      const double n = nam_fixture::ref_tanh(v[gb + 2 * w + i] + xsum(2, i) + r * (v[hnb + i] + hsum(2, i)));
      next[i] = z * h[i] + (1 - z) * n;
      out += next[i] * v[ro + i];
    }
    // The state is replaced only after the loop, because every unit's sums must read the previous
    // frame's values.
    h = next;
    return out;
  }
};

}  // namespace brovane::dolvek::learned_fixture
