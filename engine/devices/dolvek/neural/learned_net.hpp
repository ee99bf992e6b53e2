#pragma once
// A rig's learned amp network at run time: the stored record checked and decoded, the
// network built and warmed up on silence, one step per sample and the return to the warm
// state. Two kinds: "tcn" (input projection, dilated causal convolutions with tanh and a
// residual stream, a read-out of every layer) and "gru" (one GRU layer and a read-out).
// All arithmetic is 32-bit float; the step allocates nothing.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "engine/devices/dolvek/rig/rig_learned.hpp"

namespace brovane::dolvek {

// A record that passed check_learned_arch: its weights as floats, the network part first
// and the cabinet taps (cab_taps values, time order) after it.
struct DecodedLearned {
  Arch arch;
  std::vector<float> in_gain;
  std::uint32_t cab_taps = 0;
  bool solo = false;
  std::vector<float> weights;
};

// The network part's value count: W U + 1, U = I + (W K + 2) L + 1 (tcn) or
// 3 I + 3 W + 5 (gru).
std::size_t learned_weight_count(const Arch& arch);

// The record decoded, or none when any check fails: width 1 .. 64, inputs 1 .. 8 and no
// more than the mode feeds (1 solo, else 2), for tcn kernel 1 .. 8 and 1 .. 16 dilations
// of 1 .. 4096, one finite gain per input, 16 .. 8192 cabinet taps, strict Base64 (any
// trailing "=") of exactly that many finite little-endian floats.
std::optional<DecodedLearned> check_learned_arch(const Learned& learned);

struct TcnLayer {
  std::vector<std::uint64_t> tap_delays;  // K: tap k reads the frame (K - 1 - k) d steps back
  // K matrices of W x W, input-major (the W out-channel weights of in-channel c in a run),
  // so that each tap is one product with one ring frame.
  std::vector<float> conv;
  std::vector<float> bias;
  std::vector<float> skip;
  std::vector<float> history;  // P frames of W values
  std::uint64_t history_mask = 0;
};

struct GruLayout {
  std::size_t input_weights = 0;   // 3W x I, input-major: gates r, z, n of feature j in a run
  std::size_t hidden_weights = 0;  // 3W x W, input-major
  std::size_t gate_bias = 0;       // 3W
  std::size_t hidden_n_bias = 0;   // W
  std::size_t readout = 0;         // W
  std::size_t out_bias = 0;        // 1
};

struct LearnedNet {
  std::optional<GruLayout> gru;  // present exactly for a gru
  std::vector<float> in_proj;    // tcn: I x W, input-major
  std::vector<float> in_bias;
  std::vector<TcnLayer> layers;
  std::vector<float> state;    // gru: hidden state; tcn: the residual stream
  std::vector<float> scratch;  // gru: the new hidden state; tcn: a layer's outputs
  std::vector<float> gates;    // gru: 6W working values (input and hidden sums)
  std::vector<float> tile;     // tcn: the block entry's residual streams and layer outputs
  std::vector<float> gru_weights;
  std::vector<float> warm_state;
  std::size_t width = 0;
  std::size_t inputs = 0;
  std::array<float, 8> in_gain{1, 1, 1, 1, 1, 1, 1, 1};
  std::uint64_t position = 0;
  float out_bias = 0.0f;
  float silence_offset = 0.0f;
  ArchKind kind = ArchKind::tcn;
  bool solo = false;
};

// The network of a checked record, warmed up on silence with its warm state taken.
// Allocates.
LearnedNet build_learned_net(const DecodedLearned& decoded);

// The silent steps of the warm-up: 4096 for gru, 2 + the sum of (K - 1) d for tcn.
std::uint64_t learned_warmup_steps(const Arch& arch);

// One step on `count` features (features past count read as 0); the raw output, which
// still holds silence_offset.
float learned_net_step(LearnedNet& net, const float* features, std::size_t count);

// n steps, sample i's `count` features at features + i x count, out[i] its raw output:
// the bits of n learned_net_step calls. The tcn runs several samples side by side, layer
// by layer.
void learned_net_block(LearnedNet& net, const float* features, std::size_t count, float* out, std::size_t n);

// Back to the warm state.
void reset_learned_net(LearnedNet& net);

// The running state of src into dst when both are of the same kind, width and layer
// count (ring by ring where the lengths match).
void copy_learned_state(LearnedNet& dst, const LearnedNet& src);

}  // namespace brovane::dolvek
