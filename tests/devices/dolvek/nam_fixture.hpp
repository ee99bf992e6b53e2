/*
 * Builds small NAM captures and computes the output they ought to give, so that the engine's
 * networks can be checked against separate, plain arithmetic. One list of ArraySpec (or a layer
 * count and size for an LSTM) yields both the config and the weights, which make_capture packs
 * into a Capture and nam_text into file text. The reference classes take the same specs and raw
 * floats, are stepped one sample at a time, and error_db compares the two outputs. Weight makers
 * and references must walk the weights in the same order; nothing checks this, and a mismatch
 * shows only as wrong sound. The references keep their history between steps, so each run needs a
 * new one.
 */
#pragma once
// Small captures the tests write themselves, and plain double-precision references that
// run them from the file's own row-major weight layout.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/devices/dolvek/nam/nam_capture.hpp"
#include "engine/json/writer.hpp"

namespace brovane::dolvek::nam_fixture {

using Json = nlohmann::json;

// A rational approximation, not std::tanh, so that the reference shares the curve that the engine
// is meant to follow. At x = 1 it gives 152839 / 200683, about 0.761594. The input clamp is needed
// because the fraction grows like t / 28 for large t instead of levelling off.
inline double ref_tanh(double x) {
  const double t = std::clamp(x, -4.97, 4.97);
  const double u = t * t;
  const double r = (((u + 378) * u + 17325) * u + 135135) * t / (((28 * u + 3150) * u + 62370) * u + 135135);
  return std::clamp(r, -1.0, 1.0);
}
// Uses the identity sigmoid(x) = tanh(x / 2) / 2 + 1/2, so it inherits the approximation and the
// clamp of ref_tanh.
inline double ref_sigmoid(double x) { return 0.5 * ref_tanh(0.5 * x) + 0.5; }

// Names are matched exactly, and any name not listed falls through to the leaky hard tanh at the
// end, so a misspelt name gives no error. PReLU has the same fixed slope of 0.01 as LeakyReLU.
inline double ref_activation(const std::string& name, double x) {
  if (name == "Tanh" || name == "Fasttanh") return ref_tanh(x);
  if (name == "Hardtanh") return std::clamp(x, -1.0, 1.0);
  if (name == "ReLU") return x > 0 ? x : 0;
  if (name == "LeakyReLU" || name == "PReLU") return x > 0 ? x : 0.01 * x;
  if (name == "Sigmoid") return ref_sigmoid(x);
  if (name == "SiLU") return x * ref_sigmoid(x);
  // The line meets the middle part at 1 and then climbs with a slope of 0.01: x = 3 gives 1.02.
  if (x > 1) return (x - 1) * 0.01 + 1;  // LeakyHardtanh
  if (x < -1) return (x + 1) * 0.01 - 1;
  return x;
}

// Uniform weights in +-scale, rounded to floats as a capture holds them.
struct WeightMaker {
  // One generator serves all calls of add, so the weights depend on the seed and also on the order
  // and sizes of the calls.
  std::mt19937 rng;
  std::vector<float> all;
  explicit WeightMaker(unsigned seed) : rng(seed) {}
  void add(std::size_t n, double scale) {
    std::uniform_real_distribution<double> d(-scale, scale);
    for (std::size_t i = 0; i < n; ++i) all.push_back(static_cast<float>(d(rng)));
  }
};

// One array of a WaveNet, with one layer per dilation. In a chain, input_size must equal the
// previous array's channels and head_size the next array's channels; the first array takes 1 input
// and the last has a head_size of 1.
struct ArraySpec {
  std::size_t input_size = 1;
  std::size_t channels = 4;
  std::size_t head_size = 1;
  std::size_t kernel_size = 3;
  std::vector<std::size_t> dilations = {1, 2};
  std::string activation = "Tanh";
  bool gated = false;
  bool head_bias = false;
};

inline Json array_config(const ArraySpec& a) {
  // The condition size is fixed at 1 because the layers are conditioned on the raw input sample
  // alone.
  return Json{{"input_size", a.input_size}, {"condition_size", 1}, {"head_size", a.head_size},
              {"channels", a.channels},     {"kernel_size", a.kernel_size}, {"dilations", a.dilations},
              {"activation", a.activation}, {"gated", a.gated},           {"head_bias", a.head_bias}};
}

inline Json wavenet_config(const std::vector<ArraySpec>& arrays) {
  Json layers = Json::array();
  for (const auto& a : arrays) layers.push_back(array_config(a));
  // RefWaveNet never looks at this head_scale; it takes the scale from the last weight.
  return Json{{"layers", layers}, {"head", nullptr}, {"head_scale", 0.02}};
}

// The weights of a WaveNet in the file's order.
inline std::vector<float> wavenet_weights(const std::vector<ArraySpec>& arrays, unsigned seed) {
  WeightMaker m(seed);
  for (const auto& a : arrays) {
    // A gated layer computes twice the channels: the first half is the signal, the second half the
    // gate.
    const std::size_t c = a.channels, cout = a.gated ? 2 * c : c;
    m.add(c * a.input_size, 1.0);
    for (std::size_t d = 0; d < a.dilations.size(); ++d) {
      // The range shrinks with the square root of the number of inputs summed, so wide layers
      // don't get louder than narrow ones. For 16 channels and kernel 3 it is 1.2 / sqrt(48),
      // about 0.17.
      m.add(cout * c * a.kernel_size, 1.2 / std::sqrt(double(c * a.kernel_size)));
      m.add(cout, 0.1);
      m.add(cout, 0.5);
      m.add(c * c, 0.6 / std::sqrt(double(c)));
      m.add(c, 0.1);
    }
    m.add(a.head_size * c, 1.0 / std::sqrt(double(c)));
    if (a.head_bias) m.add(a.head_size, 0.1);
  }
  // The output scale, one for the whole network, closes the list.
  m.add(1, 1.0);
  return m.all;
}

// The WaveNet step in doubles, reading the weights where the file puts them.
class RefWaveNet {
 public:
  RefWaveNet(const std::vector<ArraySpec>& arrays, const std::vector<float>& w) : specs_(arrays) {
    std::size_t p = 0;
    // Hands out the next n weights and moves on, so the order of the calls below is the file
    // layout. The weights must have been made for these same arrays.
    auto take = [&](std::size_t n) {
      std::vector<double> v(w.begin() + static_cast<std::ptrdiff_t>(p), w.begin() + static_cast<std::ptrdiff_t>(p + n));
      p += n;
      return v;
    };
    for (const auto& a : arrays) {
      const std::size_t c = a.channels, cout = a.gated ? 2 * c : c;
      Arr r;
      r.rechannel = take(c * a.input_size);
      for (std::size_t d = 0; d < a.dilations.size(); ++d) {
        Layer l;
        l.taps = take(cout * c * a.kernel_size);
        l.bias = take(cout);
        l.mix = take(cout);
        l.c11 = take(c * c);
        l.c11b = take(c);
        r.layers.push_back(std::move(l));
      }
      r.head = take(a.head_size * c);
      // Without a head bias the file holds nothing here, so zeros stand in and the position must
      // not move.
      r.head_b = a.head_bias ? take(a.head_size) : std::vector<double>(a.head_size, 0.0);
      arrays_.push_back(std::move(r));
    }
    head_scale_ = w.at(p);
  }

  // Plays one sample. Each array passes on two things: its last layer output, which becomes the
  // next array's input, and its head output, which starts the next array's head sum.
  double step(double s) {
    std::vector<double> array_in{s};
    std::vector<double> head_prev;
    for (std::size_t ai = 0; ai < specs_.size(); ++ai) {
      const ArraySpec& a = specs_[ai];
      Arr& r = arrays_[ai];
      const std::size_t c = a.channels, cout = a.gated ? 2 * c : c, k = a.kernel_size;
      std::vector<double> x(c, 0.0);
      for (std::size_t o = 0; o < c; ++o) {
        for (std::size_t i = 0; i < a.input_size; ++i) x[o] += r.rechannel[o * a.input_size + i] * array_in.at(i);
      }
      // Later arrays go on summing from the previous head output, which therefore needs one value
      // per channel of this array.
      std::vector<double> head_sum = ai == 0 ? std::vector<double>(c, 0.0) : head_prev;
      for (std::size_t li = 0; li < r.layers.size(); ++li) {
        Layer& l = r.layers[li];
        // The history is kept whole and grows by one frame per step, which avoids any ring
        // indexing in the reference at the cost of memory.
        l.past.push_back(x);
        const std::size_t now = l.past.size() - 1;
        std::vector<double> z = l.bias;
        for (std::size_t o = 0; o < cout; ++o) {
          for (std::size_t i = 0; i < c; ++i) {
            for (std::size_t t = 0; t < k; ++t) {
              // The last tap belongs to the newest frame. With kernel 3 and dilation 4, the taps
              // 0, 1 and 2 read 8, 4 and 0 steps back.
              const std::size_t back = (k - 1 - t) * a.dilations[li];
              // Frames before the first step count as silence and add nothing. The test also keeps
              // the unsigned subtraction below from wrapping.
              if (back > now) continue;
              z[o] += l.taps[(o * c + i) * k + t] * l.past[now - back][i];
            }
          }
          // The mix-in uses the raw sample in every array, not the output of the array before.
          z[o] += l.mix[o] * s;
        }
        std::vector<double> act(c);
        for (std::size_t i = 0; i < c; ++i) {
          act[i] = ref_activation(a.activation, z[i]);
          if (a.gated) act[i] *= ref_sigmoid(z[c + i]);
          // The head collects the activation itself, before the 1x1 product and the residual sum
          // below.
          head_sum[i] += act[i];
        }
        std::vector<double> next(c);
        for (std::size_t o = 0; o < c; ++o) {
          // The residual path: the layer's input is added to its 1x1 output.
          next[o] = x[o] + l.c11b[o];
          for (std::size_t i = 0; i < c; ++i) next[o] += l.c11[o * c + i] * act[i];
        }
        x = next;
      }
      head_prev.assign(a.head_size, 0.0);
      for (std::size_t o = 0; o < a.head_size; ++o) {
        head_prev[o] = r.head_b[o];
        for (std::size_t i = 0; i < c; ++i) head_prev[o] += r.head[o * c + i] * head_sum[i];
      }
      array_in = x;
    }
    return head_scale_ * head_prev[0];
  }

 private:
  struct Layer {
    std::vector<double> taps, bias, mix, c11, c11b;
    std::vector<std::vector<double>> past;
  };
  struct Arr {
    std::vector<double> rechannel, head, head_b;
    std::vector<Layer> layers;
  };
  std::vector<ArraySpec> specs_;
  std::vector<Arr> arrays_;
  double head_scale_ = 0;
};

// One frame for the current sample, plus (kernel - 1) x dilation for each layer. Kernel 3 with
// dilations 1, 2 and 4 gives 1 + 2 x 7 = 15.
inline std::uint64_t receptive_field(const std::vector<ArraySpec>& arrays) {
  std::uint64_t r = 1;
  for (const auto& a : arrays) {
    for (auto d : a.dilations) r += (a.kernel_size - 1) * d;
  }
  return r;
}

// The standard WaveNet: 16 then 8 channels, kernel 3, dilations 1 .. 512 in each.
inline std::vector<ArraySpec> standard_wavenet() {
  std::vector<std::size_t> d;
  for (std::size_t v = 1; v <= 512; v *= 2) d.push_back(v);
  return {ArraySpec{1, 16, 8, 3, d, "Tanh", false, false}, ArraySpec{16, 8, 1, 3, d, "Tanh", false, true}};
}

// Each layer has its gate matrix, the gate biases, then the initial hidden and cell values; the
// head and its bias follow once. One layer of 16 units needs 1088 + 64 + 32 + 17 = 1201 weights.
inline std::vector<float> lstm_weights(std::size_t layers, std::size_t h, unsigned seed) {
  WeightMaker m(seed);
  for (std::size_t l = 0; l < layers; ++l) {
    const std::size_t in = l == 0 ? 1 : h;
    m.add(4 * h * (in + h), 1.0 / std::sqrt(double(in + h)));
    m.add(4 * h, 0.3);
    m.add(2 * h, 0.5);
  }
  m.add(h + 1, 0.5);
  return m.all;
}

inline Json lstm_config(std::size_t layers, std::size_t h) {
  return Json{{"num_layers", layers}, {"input_size", 1}, {"hidden_size", h}};
}

// The LSTM step in doubles from the file layout.
class RefLstm {
 public:
  RefLstm(std::size_t layers, std::size_t h, const std::vector<float>& w) : h_(h) {
    std::size_t p = 0;
    for (std::size_t l = 0; l < layers; ++l) {
      const std::size_t in = l == 0 ? 1 : h;
      Layer y;
      y.in = in;
      for (std::size_t i = 0; i < 4 * h * (in + h); ++i) y.w.push_back(w[p++]);
      for (std::size_t i = 0; i < 4 * h; ++i) y.b.push_back(w[p++]);
      for (std::size_t i = 0; i < h; ++i) y.h.push_back(w[p++]);
      for (std::size_t i = 0; i < h; ++i) y.c.push_back(w[p++]);
      layers_.push_back(std::move(y));
    }
    for (std::size_t i = 0; i < h; ++i) head_.push_back(w[p++]);
    head_b_ = w[p];
  }
  double step(double x) {
    std::vector<double> input{x};
    for (Layer& y : layers_) {
      std::vector<double> v = input;
      // The gates see the layer's input followed by its own hidden values from the previous step.
      v.insert(v.end(), y.h.begin(), y.h.end());
      std::vector<double> g = y.b;
      for (std::size_t r = 0; r < 4 * h_; ++r) {
        for (std::size_t c = 0; c < v.size(); ++c) g[r] += y.w[r * v.size() + c] * v[c];
      }
      for (std::size_t j = 0; j < h_; ++j) {
        // The rows come in four blocks of h: input gate, forget gate, candidate, output gate.
        const double i = ref_sigmoid(g[j]), f = ref_sigmoid(g[h_ + j]), gg = ref_tanh(g[2 * h_ + j]),
                     o = ref_sigmoid(g[3 * h_ + j]);
        // The cell is updated first, because the new hidden value on the next line is taken from
        // the new cell.
        y.c[j] = f * y.c[j] + gg * i;
        y.h[j] = ref_tanh(y.c[j]) * o;
      }
      input = y.h;
    }
    double s = head_b_;
    for (std::size_t j = 0; j < h_; ++j) s += head_[j] * input[j];
    return s;
  }

 private:
  struct Layer {
    std::size_t in;
    std::vector<double> w, b, h, c;
  };
  std::size_t h_;
  std::vector<Layer> layers_;
  std::vector<double> head_;
  double head_b_ = 0;
};

inline Capture make_capture(std::string arch, Json config, const std::vector<float>& weights, double rate = 48000.0) {
  Capture c;
  c.name = "test";
  c.architecture = std::move(arch);
  c.config = std::move(config);
  c.weights = encode_capture_weights(weights);
  c.sample_rate = rate;
  return c;
}

// A ".nam" text of the capture (weights as JSON numbers).
inline std::string nam_text(const std::string& arch, const Json& config, const std::vector<float>& weights,
                            const Json& extra = Json::object()) {
  // The extra keys go in first, so the architecture, config and weights given here win over keys
  // of the same name.
  Json doc = extra;
  doc["architecture"] = arch;
  doc["config"] = config;
  Json w = Json::array();
  // Widening a float to a double is exact, so the text carries the very value of the weight.
  for (float v : weights) w.push_back(static_cast<double>(v));
  doc["weights"] = w;
  return json::dump(doc);
}

// A guitar-like test signal: two decaying partials and some noise, peak about 0.5.
inline std::vector<float> test_signal(std::size_t n, double rate, unsigned seed = 7) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> noise(-0.05, 0.05);
  std::vector<float> x(n);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = double(i) / rate;
    // The 110 Hz partial falls by a factor of e^3 each second, while the 1234 Hz one keeps its
    // level, so there is signal to compare right to the end.
    x[i] = static_cast<float>(0.4 * std::exp(-3 * t) * std::sin(2 * M_PI * 110 * t) + 0.1 * std::sin(2 * M_PI * 1234 * t) +
                              noise(rng));
  }
  return x;
}

// 10 log10 of the error energy over the reference energy.
inline double error_db(const std::vector<float>& got, const std::vector<double>& want) {
  double e = 0, r = 0;
  for (std::size_t i = 0; i < want.size(); ++i) {
    e += (got[i] - want[i]) * (got[i] - want[i]);
    r += want[i] * want[i];
  }
  return 10 * std::log10(e / r);
}

}  // namespace brovane::dolvek::nam_fixture
