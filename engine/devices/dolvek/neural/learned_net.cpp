/*
 * Checks a stored network record, decodes its weights and runs the network one sample or a tile of
 * samples at a time. check_learned_arch yields a DecodedLearned; build_learned_net reorders its
 * weights into input-major matrices, steps the network on zeros and keeps the state it reaches,
 * which reset_learned_net later puts back. learned_net_step and learned_net_block take the GRU
 * path when the net holds a GruLayout and the convolution path otherwise. Between steps the
 * convolutions remember through position and one ring per layer, the GRU through its state vector.
 * The steps rely on the size limits that check_learned_arch enforces.
 */
#include "engine/devices/dolvek/neural/learned_net.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>

#include "engine/devices/dolvek/nam/nam_net.hpp"
#include "engine/text/base64.hpp"

namespace brovane::dolvek {
namespace learned_net_detail {

constexpr std::uint32_t kMaxWidth = 64;
// The steps keep the scaled features in arrays of 8 floats, and in_gain and the warm-up's zeros
// are 8 long too, so a higher bound means enlarging all of them.
constexpr std::uint32_t kMaxInputs = 8;
// Sizes the per-tap pointer arrays on the stack of tcn_step and tcn_tile.
constexpr std::uint32_t kMaxKernel = 8;
constexpr std::size_t kMaxDilations = 16;
constexpr std::uint32_t kMaxDilation = 4096;
constexpr std::uint32_t kMinCabTaps = 16;
constexpr std::uint32_t kMaxCabTaps = 8192;
constexpr std::uint64_t kGruWarmup = 4096;

// The smallest power of two that holds the newest frame and the (kernel - 1) x dilation before it,
// so that a position wraps with a mask. Kernel 3 with dilation 8 needs 17 frames and gets 32.
// Kernel must be at least 1, or the subtraction wraps.
std::uint64_t learned_ring_frames(std::uint64_t kernel, std::uint64_t dilation) {
  std::uint64_t p = 1;
  while (p < (kernel - 1) * dilation + 1) p *= 2;
  return p;
}

// The bounds also keep the products in learned_weight_count far from overflow, so this test has to
// come before any size is computed.
bool learned_arch_fits(const Arch& a, bool solo) {
  if (a.width < 1 || a.width > kMaxWidth || a.inputs < 1 || a.inputs > kMaxInputs) return false;
  // The chain feeds one feature alone, two beside the stages.
  if (a.inputs > (solo ? 1u : 2u)) return false;
  if (a.kind == ArchKind::tcn) {
    if (a.kernel < 1 || a.kernel > kMaxKernel) return false;
    if (a.dilations.empty() || a.dilations.size() > kMaxDilations) return false;
    for (std::uint32_t d : a.dilations) {
      if (d < 1 || d > kMaxDilation) return false;
    }
  }
  return true;
}

// Assembles the value lowest byte first, so the result does not depend on the host's byte order. i
// counts floats, not bytes.
float learned_float_at(const std::vector<std::uint8_t>& bytes, std::size_t i) {
  std::uint32_t u = 0;
  for (int b = 0; b < 4; ++b) u |= std::uint32_t{bytes[i * 4 + b]} << (8 * b);
  float f = 0.0f;
  std::memcpy(&f, &u, 4);
  return f;
}

// A W-wide run from `src` at `p`; advances p.
std::vector<float> learned_take(const std::vector<float>& src, std::size_t& p, std::size_t n) {
  std::vector<float> out(src.begin() + static_cast<std::ptrdiff_t>(p), src.begin() + static_cast<std::ptrdiff_t>(p + n));
  p += n;
  return out;
}

// Writes net.inputs values whatever count is: a missing feature becomes 0, and features past
// net.inputs are ignored.
void learned_scale_features(const LearnedNet& net, const float* features, std::size_t count, float* x) {
  for (std::size_t j = 0; j < net.inputs; ++j) x[j] = (j < count ? features[j] : 0.0f) * net.in_gain[j];
}

float tcn_step(LearnedNet& net, const float* features, std::size_t count) {
  const std::size_t w = net.width;
  float x[8];
  learned_scale_features(net, features, count, x);
  float* state = net.state.data();
  // nam_matvec adds onto its output, so the bias has to be in place first.
  std::copy(net.in_bias.begin(), net.in_bias.end(), state);
  nam_matvec(net.in_proj.data(), w, net.inputs, x, state);
  float out = net.out_bias;
  // Advanced before the layers run, so position names the frame being computed and a delay of
  // `back` is found at position - back. Soon after a reset that difference wraps below zero; the
  // mask still gives the right slot because the ring length is a power of two.
  net.position += 1;
  float* y = net.scratch.data();
  const float* taps[kMaxKernel];
  const float* frames[kMaxKernel];
  for (TcnLayer& layer : net.layers) {
    float* ring = layer.history.data();
    // The newest tap reads the stream itself; the ring takes it once the older frames
    // are read.
    const std::size_t k_size = layer.tap_delays.size();
    for (std::size_t k = 0; k < k_size; ++k) {
      const std::uint64_t back = layer.tap_delays[k];
      taps[k] = layer.conv.data() + k * w * w;
      frames[k] = back == 0 ? state : ring + ((net.position - back) & layer.history_mask) * w;
    }
    nam_tanh_conv(taps, k_size, w, w, frames, layer.bias.data(), y);
    // Stores the layer's input in the ring before y is added to the stream for the next layer. The
    // slot overwritten held a frame one whole ring length old, further back than any tap reaches.
    out = nam_residual(state, y, ring + (net.position & layer.history_mask) * w, layer.skip.data(), w, out);
  }
  return out;
}

// kNamTile steps side by side, layer by layer: each sample's sums in the step's order.
// A tap reading a frame of this tile takes it from that sample's stream; older frames come
// from the ring, which takes this tile's frames once every sample has read what it needs.
void tcn_tile(LearnedNet& net, const float* features, std::size_t count, float* y_out) {
  constexpr std::size_t kT = kNamTile;
  const std::size_t w = net.width;
  float* st[kT];
  float* ys[kT];
  float out[kT];
  for (std::size_t t = 0; t < kT; ++t) {
    st[t] = net.tile.data() + t * w;
    ys[t] = net.tile.data() + (kT + t) * w;
    float x[8];
    learned_scale_features(net, features + t * count, count, x);
    std::copy(net.in_bias.begin(), net.in_bias.end(), st[t]);
    nam_matvec(net.in_proj.data(), w, net.inputs, x, st[t]);
    out[t] = net.out_bias;
  }
  // The position tcn_step would give sample 0 of the tile; sample t belongs to p0 + t.
  const std::uint64_t p0 = net.position + 1;
  net.position += kT;
  const float* taps[kMaxKernel];
  const float* src[kMaxKernel][kT];
  for (TcnLayer& layer : net.layers) {
    float* ring = layer.history.data();
    const std::size_t k_size = layer.tap_delays.size();
    for (std::size_t k = 0; k < k_size; ++k) {
      taps[k] = layer.conv.data() + k * w * w;
      const std::uint64_t back = layer.tap_delays[k];
      for (std::size_t t = 0; t < kT; ++t) {
        // st holds this layer's inputs until nam_residual_tile changes it below. With p0 = 101 and
        // t = 2 (frame 103), a delay of 1 takes frame 102 from st[1], and a delay of 4 takes frame
        // 99 from the ring.
        src[k][t] = back <= t ? st[t - back] : ring + ((p0 + t - back) & layer.history_mask) * w;
      }
    }
    nam_tanh_tile(taps, k_size, w, w, src, layer.bias.data(), ys);
    float* frames[kT];
    for (std::size_t t = 0; t < kT; ++t) frames[t] = ring + ((p0 + t) & layer.history_mask) * w;
    nam_residual_tile(st, ys, frames, layer.skip.data(), w, out);
  }
  for (std::size_t t = 0; t < kT; ++t) y_out[t] = out[t];
}

// The reset gate r scales the hidden sum after the matrix product rather than the state before it,
// so one product over 3W rows serves all three gates.
float gru_step(LearnedNet& net, const float* features, std::size_t count) {
  const GruLayout& g = *net.gru;
  const std::size_t w = net.width;
  const float* wt = net.gru_weights.data();
  float x[8];
  learned_scale_features(net, features, count, x);
  // xs: gate biases plus the input sums; hs: the hidden sums, the n gate's with its bias.
  float* xs = net.gates.data();
  float* hs = xs + 3 * w;
  std::copy(wt + g.gate_bias, wt + g.gate_bias + 3 * w, xs);
  nam_matvec(wt + g.input_weights, 3 * w, net.inputs, x, xs);
  std::fill(hs, hs + 2 * w, 0.0f);
  // This bias lies inside the sum that r scales, so it cannot be folded into the gate biases in
  // xs.
  std::copy(wt + g.hidden_n_bias, wt + g.hidden_n_bias + w, hs + 2 * w);
  const float* h = net.state.data();
  nam_matvec(wt + g.hidden_weights, 3 * w, w, h, hs);
  // r and z through the sigmoid, then n.
  for (std::size_t i = 0; i < 2 * w; ++i) xs[i] = xs[i] + hs[i];
  nam_activation(NamActivation::Sigmoid, std::span<float>(xs, 2 * w));
  for (std::size_t i = 0; i < w; ++i) xs[2 * w + i] = xs[2 * w + i] + xs[i] * hs[2 * w + i];
  nam_activation(NamActivation::Tanh, std::span<float>(xs + 2 * w, w));
  float out = wt[g.out_bias];
  float* next = net.scratch.data();
  const float* ro = wt + g.readout;
  for (std::size_t i = 0; i < w; ++i) {
    const float z = xs[w + i];
    // z is the share of the old state that is kept: h = 0.4, n = -0.4 and z = 0.75 give 0.3 - 0.1
    // = 0.2.
    float v = z * h[i] + (1.0f - z) * xs[2 * w + i];
    // Cuts a decaying state to zero before it reaches denormal floats, which many processors
    // handle slowly.
    if (std::fabs(v) < 1e-18f) v = 0.0f;
    next[i] = v;
    out += v * ro[i];
  }
  // Exchanges the buffers without copying. h and next point into them, so this comes after their
  // last use.
  net.state.swap(net.scratch);
  return out;
}

}  // namespace learned_net_detail

using namespace learned_net_detail;

// A tcn of width 8 with 1 input, kernel 3 and 2 dilations has U = 1 + 26 x 2 + 1 = 54, hence 433
// values; a gru of width 8 with 1 input has U = 32, hence 257.
std::size_t learned_weight_count(const Arch& a) {
  const std::size_t w = a.width, i = a.inputs, k = a.kernel, l = a.dilations.size();
  const std::size_t u = a.kind == ArchKind::tcn ? i + (w * k + 2) * l + 1 : 3 * i + 3 * w + 5;
  return w * u + 1;
}

// For a tcn this is one step more than the receptive field, so the last output no longer depends
// on the zeroed rings: kernel 3 with dilations 1, 2, 4 gives 2 + 14 = 16. A gru feeds its state
// back without such a limit, so it gets a fixed count.
std::uint64_t learned_warmup_steps(const Arch& a) {
  if (a.kind == ArchKind::gru) return kGruWarmup;
  std::uint64_t steps = 2;
  for (std::uint32_t d : a.dilations) steps += (std::uint64_t{a.kernel} - 1) * d;
  return steps;
}

std::optional<DecodedLearned> check_learned_arch(const Learned& learned) {
  const Arch& a = learned.arch;
  if (!learned_arch_fits(a, learned.solo)) return std::nullopt;
  if (learned.in_gain.size() != a.inputs) return std::nullopt;
  for (float g : learned.in_gain) {
    if (!std::isfinite(g)) return std::nullopt;
  }
  if (learned.cab_taps < kMinCabTaps || learned.cab_taps > kMaxCabTaps) return std::nullopt;
  // The exact length matters because build_learned_net indexes the weights by the arch alone. 433
  // network values with 16 cabinet taps make 449 floats, or 1796 bytes.
  const std::size_t total = learned_weight_count(a) + learned.cab_taps;
  // The length first, so that a long text is never decoded for nothing.
  const auto size = base64_decoded_size(learned.weights);
  if (!size || *size != 4 * total) return std::nullopt;
  const auto bytes = base64_decode(learned.weights);
  if (!bytes || bytes->size() != 4 * total) return std::nullopt;
  DecodedLearned d;
  d.weights.resize(total);
  for (std::size_t i = 0; i < total; ++i) {
    d.weights[i] = learned_float_at(*bytes, i);
    if (!std::isfinite(d.weights[i])) return std::nullopt;
  }
  d.arch = a;
  d.in_gain = learned.in_gain;
  d.cab_taps = learned.cab_taps;
  d.solo = learned.solo;
  return d;
}

LearnedNet build_learned_net(const DecodedLearned& d) {
  const Arch& a = d.arch;
  LearnedNet net;
  const std::size_t w = a.width, in = a.inputs;
  net.width = w;
  net.inputs = in;
  net.kind = a.kind;
  net.solo = d.solo;
  for (std::size_t j = 0; j < in && j < net.in_gain.size(); ++j) net.in_gain[j] = d.in_gain[j];
  net.state.assign(w, 0.0f);
  net.scratch.assign(w, 0.0f);
  const std::vector<float>& v = d.weights;
  if (a.kind == ArchKind::tcn) {
    // Stored row per channel; kept input-major.
    net.in_proj.assign(in * w, 0.0f);
    for (std::size_t i = 0; i < w; ++i) {
      for (std::size_t j = 0; j < in; ++j) net.in_proj[j * w + i] = v[i * in + j];
    }
    std::size_t p = w * in;
    net.in_bias = learned_take(v, p, w);
    const std::size_t k = a.kernel;
    for (std::uint32_t dil : a.dilations) {
      TcnLayer layer;
      // Stored out, in, tap; kept tap, in, out.
      layer.conv.assign(k * w * w, 0.0f);
      for (std::size_t o = 0; o < w; ++o) {
        for (std::size_t c = 0; c < w; ++c) {
          // With w = 2 and k = 3, the weight of out 1, in 0, tap 2 moves from p + 8 to index 9.
          for (std::size_t t = 0; t < k; ++t) layer.conv[t * w * w + c * w + o] = v[p + o * w * k + c * k + t];
        }
      }
      p += w * w * k;
      layer.bias = learned_take(v, p, w);
      layer.tap_delays.resize(k);
      // Tap 0 is the oldest: k = 3 with dilation 4 gives delays 8, 4, 0.
      for (std::size_t t = 0; t < k; ++t) layer.tap_delays[t] = (k - 1 - t) * dil;
      const std::uint64_t frames = learned_ring_frames(k, dil);
      layer.history.assign(frames * w, 0.0f);
      layer.history_mask = frames - 1;
      net.layers.push_back(std::move(layer));
    }
    // The skip weights are stored together after the last layer's bias, so they need a second
    // pass.
    for (TcnLayer& layer : net.layers) layer.skip = learned_take(v, p, w);
    net.out_bias = v[p];
    // The first kNamTile runs of w hold the residual streams, the second kNamTile the layer
    // outputs.
    net.tile.assign(2 * kNamTile * w, 0.0f);
  } else {
    GruLayout g;
    // Offsets into the stored order, which gru_weights keeps. For in = 1 and w = 8 they are 0, 24,
    // 216, 240, 248 and 256, the last being the final network value.
    g.input_weights = 0;
    g.hidden_weights = 3 * in * w;
    g.gate_bias = 3 * w * (in + w);
    g.hidden_n_bias = g.gate_bias + 3 * w;
    g.readout = g.gate_bias + 4 * w;
    g.out_bias = g.gate_bias + 5 * w;
    // Copies everything first, so biases and read-out are already in place; the loops then rewrite
    // only the two matrices, reading from v and not from the array being changed.
    net.gru_weights.assign(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(learned_weight_count(a)));
    // Stored (gate, unit) rows per input; kept input-major, the rows of one input in a run.
    for (std::size_t row = 0; row < 3 * w; ++row) {
      for (std::size_t j = 0; j < in; ++j) net.gru_weights[g.input_weights + j * 3 * w + row] = v[row * in + j];
      for (std::size_t c = 0; c < w; ++c) {
        net.gru_weights[g.hidden_weights + c * 3 * w + row] = v[g.hidden_weights + row * w + c];
      }
    }
    net.gates.assign(6 * w, 0.0f);
    net.gru = g;
  }
  const float zeros[8] = {};
  float last = 0.0f;
  // Runs after gru is set, since learned_net_step chooses its path by it.
  for (std::uint64_t s = learned_warmup_steps(a); s > 0; --s) last = learned_net_step(net, zeros, in);
  net.silence_offset = last;
  if (a.kind == ArchKind::gru) {
    net.warm_state = net.state;
  } else {
    for (const TcnLayer& layer : net.layers) {
      const std::uint64_t frames = layer.history_mask + 1;
      for (std::uint64_t j = 0; j < frames; ++j) {
        // Frames are saved by age, newest first, which frees the copy from the position the
        // warm-up ended on.
        const float* f = layer.history.data() + ((net.position - j) & layer.history_mask) * w;
        net.warm_state.insert(net.warm_state.end(), f, f + w);
      }
    }
  }
  return net;
}

float learned_net_step(LearnedNet& net, const float* features, std::size_t count) {
  return net.gru ? gru_step(net, features, count) : tcn_step(net, features, count);
}

// Whole tiles first, then single steps for the rest: a tcn with n = 20 runs two tiles and 4 steps.
// A gru takes single steps throughout.
void learned_net_block(LearnedNet& net, const float* features, std::size_t count, float* out, std::size_t n) {
  std::size_t i = 0;
  if (!net.gru) {
    for (; i + kNamTile <= n; i += kNamTile) tcn_tile(net, features + i * count, count, out + i);
  }
  for (; i < n; ++i) out[i] = learned_net_step(net, features + i * count, count);
}

void reset_learned_net(LearnedNet& net) {
  if (net.gru) {
    std::copy(net.warm_state.begin(), net.warm_state.end(), net.state.begin());
    return;
  }
  // Position 0 becomes the newest frame, so age j goes to slot (0 - j) & mask: in a ring of 32,
  // age 1 lands in slot 31. The tcn's stream needs no restoring, as each step starts it afresh
  // from in_bias.
  net.position = 0;
  const std::size_t w = net.width;
  std::size_t at = 0;
  for (TcnLayer& layer : net.layers) {
    const std::uint64_t frames = layer.history_mask + 1;
    for (std::uint64_t j = 0; j < frames; ++j) {
      std::copy_n(net.warm_state.begin() + static_cast<std::ptrdiff_t>(at), w,
                  layer.history.begin() + static_cast<std::ptrdiff_t>(((0 - j) & layer.history_mask) * w));
      at += w;
    }
  }
}

// Leaves dst untouched on a mismatch. Weights, warm state and silence_offset stay dst's own.
void copy_learned_state(LearnedNet& dst, const LearnedNet& src) {
  if (dst.kind != src.kind || dst.width != src.width || dst.layers.size() != src.layers.size()) return;
  // Ring slots have meaning only relative to position, so the two travel together.
  dst.position = src.position;
  if (dst.state.size() == src.state.size()) std::copy(src.state.begin(), src.state.end(), dst.state.begin());
  for (std::size_t l = 0; l < dst.layers.size(); ++l) {
    if (dst.layers[l].history.size() == src.layers[l].history.size()) {
      std::copy(src.layers[l].history.begin(), src.layers[l].history.end(), dst.layers[l].history.begin());
    }
  }
}

}  // namespace brovane::dolvek
