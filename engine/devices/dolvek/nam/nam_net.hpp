#pragma once
// The playable forms of a Neural Amp Modeler capture (WaveNet, LSTM, Linear), their
// one-sample steps and the activations. Everything is 32-bit float; matrices are stored
// input-major (the rows that multiply input c are the run starting at c x rows), and a
// product adds the columns in increasing order, each product rounded before it is added,
// so every vector path gives the bits of the scalar one.
#include <cstddef>
#include <cstdint>
#include <span>
#include <variant>
#include <vector>

#include "engine/dsp/simd/simd_path.hpp"

namespace brovane::dolvek {

// The clamped rational tanh every network here uses.
inline float fast_tanh(float x) {
  float t = x < -4.97f ? -4.97f : x;
  t = t > 4.97f ? 4.97f : t;
  const float u = t * t;
  const float num = (((u + 378.0f) * u + 17325.0f) * u + 135135.0f) * t;
  const float den = ((28.0f * u + 3150.0f) * u + 62370.0f) * u + 135135.0f;
  float r = num / den;
  r = r < -1.0f ? -1.0f : r;
  return r > 1.0f ? 1.0f : r;
}

inline float fast_sigmoid(float x) { return 0.5f * fast_tanh(0.5f * x) + 0.5f; }

enum class NamActivation : std::uint8_t {
  Tanh = 0,
  Hardtanh = 1,
  ReLU = 2,
  LeakyReLU = 3,
  Sigmoid = 4,
  SiLU = 5,
  LeakyHardtanh = 6,
};

// One value through an activation (the scalar form the vector passes match).
float nam_activation_scalar(NamActivation kind, float x);
// Every value of the span through the activation, on the vector path in use.
void nam_activation(NamActivation kind, std::span<float> values);

// The path the networks take (simd_path, up to AVX2): Scalar runs one float at a time,
// SSE2 4 lanes and AVX2 8.
inline SimdPath nam_simd_in_use() { return simd_path_up_to(SimdPath::Avx2); }

// out[0 .. rows) += m . in[0 .. cols), m input-major, on the path in use; the kernel is
// chosen by the row count.
void nam_matvec(const float* m, std::size_t rows, std::size_t cols, const float* in, float* out);

// Samples the block entry runs side by side; the working vectors of a NamWaveNet hold this
// many rows of their width.
inline constexpr std::size_t kNamTile = 8;

// One sample of nam_tanh_tile: out = fast_tanh(bias + the products of mats[j] with
// src[j], j in order).
void nam_tanh_conv(const float* const* mats, std::size_t nmats, std::size_t rows, std::size_t cols,
                   const float* const* src, const float* bias, float* out);
// One sample of nam_residual_tile: frame = st, st += y; returns sum with skip[c] x y[c]
// added for c in increasing order.
float nam_residual(float* st, const float* y, float* frame, const float* skip, std::size_t w, float sum);

// For each of kNamTile samples t side by side: out[t][0 .. rows) = fast_tanh of bias plus
// the products of the nmats matrices (rows x cols each, input-major) with src[j][t], the
// matrices in turn: the bits of nam_matvec over the matrices then the activation.
void nam_tanh_tile(const float* const* mats, std::size_t nmats, std::size_t rows, std::size_t cols,
                   const float* const (*src)[kNamTile], const float* bias, float* const* out);

// For each of kNamTile samples t: frames[t][0 .. w) = st[t], st[t][c] += y[t][c], and
// sums[t] += skip[c] x y[t][c] for c in increasing order. Runs may not overlap.
void nam_residual_tile(float* const* st, const float* const* y, float* const* frames, const float* skip,
                       std::size_t w, float* sums);

struct NamLayer {
  std::vector<std::vector<float>> taps;  // kernel_size matrices, conv width x channels; tap 0 oldest
  std::vector<float> conv_bias;
  std::vector<float> mixin;
  std::vector<float> conv1x1;  // channels x channels
  std::vector<float> conv1x1_bias;
  std::vector<float> history;  // P frames of channels values
  std::uint64_t kernel_size = 1;
  std::uint64_t dilation = 1;
  std::uint64_t history_mask = 0;
};

struct NamLayerArray {
  std::vector<float> rechannel;  // channels x input_size
  std::vector<NamLayer> layers;
  std::vector<float> head_rechannel;  // head_size x channels
  std::vector<float> head_rechannel_bias;
  std::uint64_t channels = 0;
  std::uint64_t input_size = 1;
  std::uint64_t head_size = 1;
  bool gated = false;
  NamActivation activation = NamActivation::Tanh;
};

struct NamWaveNet {
  std::vector<NamLayerArray> layer_arrays;
  std::vector<float> layer_input;
  std::vector<float> layer_output;
  std::vector<float> conv_out;
  std::vector<float> head_sum;
  std::vector<float> head_out;
  std::vector<float> array_input;
  std::uint64_t sample_index = 0;
  std::uint64_t receptive_field = 1;
  float head_scale = 1.0f;
};

struct NamLstmLayer {
  std::vector<float> weights;  // 4H x (in + H): gates i, f, g, o
  std::vector<float> bias;
  std::vector<float> initial_hidden;
  std::vector<float> initial_cell;
  std::vector<float> state;  // [x; h]
  std::vector<float> cell;
  std::vector<float> gates;
  std::uint64_t input_size = 1;
  std::uint64_t hidden_size = 1;
};

struct NamLstm {
  std::vector<NamLstmLayer> layers;
  std::vector<float> head_weights;
  float head_bias = 0.0f;
};

struct NamLinear {
  std::vector<float> weights;  // tap k multiplies the input k samples back
  std::vector<float> history;  // doubled ring, 2 x taps
  std::uint64_t position = 0;
  float bias = 0.0f;
};

using NamNet = std::variant<NamWaveNet, NamLstm, NamLinear>;

// One step on the sample; the output sample. Allocation-free.
float run_wavenet(NamWaveNet& net, float sample);
// The same step on 0.0 without computing the output.
void run_wavenet_silent(NamWaveNet& net);
// n steps, out[i] the output of in[i]: the bits of n run_wavenet calls.
void run_wavenet_block(NamWaveNet& net, const float* in, float* out, std::size_t n);

float nam_lstm_step(NamLstm& lstm, float x);
float nam_linear_step(NamLinear& linear, float x);
// n steps each, the bits of the one-sample steps.
void nam_lstm_block(NamLstm& lstm, const float* in, float* out, std::size_t n);
void nam_linear_block(NamLinear& linear, const float* in, float* out, std::size_t n);

}  // namespace brovane::dolvek
