/*
 * Runs the network kernels on the instruction set picked at run time. The same kernel source is
 * included into the namespaces scalar, sse2 and avx2, each of which first declares the vector
 * type, the lane count and the small helpers that the shared text builds on. NAM_ON_PATH asks
 * nam_simd_in_use on each call and returns the named kernel from the namespace for that path. The
 * running state lives in the network passed in, so calls on one network have to follow the order
 * of the samples.
 */
#include "engine/devices/dolvek/nam/nam_net.hpp"

#include <algorithm>
#include <cstring>
#include <type_traits>
#include <utility>

#include "engine/dsp/simd/f32x4.hpp"
#include "engine/dsp/simd/f32x8.hpp"
#include "engine/dsp/simd/simd_path.hpp"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

// Vectors wider than the baseline's registers are passed only between inlined functions
// of one path, so no call crosses a boundary compiled differently.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic ignored "-Wpsabi"
#endif

namespace brovane::dolvek {
namespace {

namespace scalar {
using V = float;
// One lane turns the shared kernel text into plain scalar code. These names have to be declared
// before the include, which picks them up from the enclosing namespace.
constexpr std::size_t kLanes = 1;
[[gnu::always_inline]] inline float vload(const float* p) { return *p; }
[[gnu::always_inline]] inline void vstore(float* p, float v) { *p = v; }
[[gnu::always_inline]] inline float vsplat(float x) { return x; }
// A single lane is its own reverse, so the kernels need no special case for it.
[[gnu::always_inline]] inline float vreverse(float x) { return x; }
#include "engine/devices/dolvek/nam/nam_kernels.inl"
}  // namespace scalar

namespace sse2 {
using V = simd::f32x4;
// Has to equal the number of floats in V, as a load or a store moves that many at once.
constexpr std::size_t kLanes = 4;
[[gnu::always_inline]] inline V vload(const float* p) { return simd::load4(p); }
[[gnu::always_inline]] inline void vstore(float* p, V v) { simd::store4(p, v); }
[[gnu::always_inline]] inline V vsplat(float x) { return simd::splat(x); }
#if defined(__clang__)
// Clang and GCC spell this shuffle differently; both turn the lanes a b c d into d c b a.
[[gnu::always_inline]] inline V vreverse(V v) { return __builtin_shufflevector(v, v, 3, 2, 1, 0); }
#else
[[gnu::always_inline]] inline V vreverse(V v) { return __builtin_shuffle(v, simd::i32x4{3, 2, 1, 0}); }
#endif
#include "engine/devices/dolvek/nam/nam_kernels.inl"
}  // namespace sse2

#if defined(__x86_64__) && defined(__GNUC__)
#if defined(__clang__)
#pragma clang attribute push(__attribute__((target("avx2"))), apply_to = function)
#else
#pragma GCC push_options
#pragma GCC target("avx2")
#endif
namespace avx2 {
using V = simd::f32x8;
// Functions in this region may be compiled to AVX2 instructions, which fault on a processor
// without them, so they must be reached only through a path check.
constexpr std::size_t kLanes = 8;
#if defined(__clang__)
// clang refuses the shared helpers' 256-bit arguments outside this target region.
[[gnu::always_inline]] inline V vload(const float* p) {
  // Going through memcpy puts no alignment demand on p.
  V v;
  std::memcpy(&v, p, sizeof v);
  return v;
}
[[gnu::always_inline]] inline void vstore(float* p, V v) { std::memcpy(p, &v, sizeof v); }
#else
[[gnu::always_inline]] inline V vload(const float* p) { return simd::load8(p); }
[[gnu::always_inline]] inline void vstore(float* p, V v) { simd::store8(p, v); }
#endif
// A broadcast instruction (the lane-by-lane initializer becomes a chain of inserts).
[[gnu::always_inline]] inline V vsplat(float x) { return _mm256_set1_ps(x); }
#if defined(__clang__)
[[gnu::always_inline]] inline V vreverse(V v) { return __builtin_shufflevector(v, v, 7, 6, 5, 4, 3, 2, 1, 0); }
#else
[[gnu::always_inline]] inline V vreverse(V v) { return __builtin_shuffle(v, simd::i32x8{7, 6, 5, 4, 3, 2, 1, 0}); }
#endif
#include "engine/devices/dolvek/nam/nam_kernels.inl"
}  // namespace avx2
#if defined(__clang__)
#pragma clang attribute pop
#else
#pragma GCC pop_options
#endif
// Defined only where the avx2 namespace exists; the switches below test it before they name
// anything in there.
#define BROVANE_NAM_AVX2 1
#endif

// Calls the same entry of the path in use.
#if defined(BROVANE_NAM_AVX2)
#define NAM_ON_PATH(call)                       \
  switch (nam_simd_in_use()) {                  \
    case SimdPath::Avx512:                      \
    case SimdPath::Avx2: return avx2::call;     \
    case SimdPath::Sse2: return sse2::call;     \
    case SimdPath::Scalar: return scalar::call; \
  }                                             \
  return scalar::call
#else
// Without the AVX2 kernels, the default sends every path other than Sse2 to the scalar ones.
#define NAM_ON_PATH(call)                   \
  switch (nam_simd_in_use()) {              \
    case SimdPath::Sse2: return sse2::call; \
    default: return scalar::call;           \
  }
#endif

}  // namespace

// Runs the in-place kernel on a run of one value. x is the function's own copy, so the caller's
// value stays as it was.
float nam_activation_scalar(NamActivation kind, float x) {
  scalar::activation_run(kind, &x, 1);
  return x;
}

// Overwrites the values in place.
void nam_activation(NamActivation kind, std::span<float> values) {
  NAM_ON_PATH(activation_run(kind, values.data(), values.size()));
}

void nam_matvec(const float* m, std::size_t rows, std::size_t cols, const float* in, float* out) {
  NAM_ON_PATH(matvec(m, rows, cols, in, out));
}

void nam_tanh_tile(const float* const* mats, std::size_t nmats, std::size_t rows, std::size_t cols,
                   const float* const (*src)[kNamTile], const float* bias, float* const* out) {
  NAM_ON_PATH(tanh_tile(mats, nmats, rows, cols, src, bias, out));
}

void nam_residual_tile(float* const* st, const float* const* y, float* const* frames, const float* skip,
                       std::size_t w, float* sums) {
  NAM_ON_PATH(residual_tile(st, y, frames, skip, w, sums));
}

void nam_tanh_conv(const float* const* mats, std::size_t nmats, std::size_t rows, std::size_t cols,
                   const float* const* src, const float* bias, float* out) {
  NAM_ON_PATH(tanh_conv(mats, nmats, rows, cols, src, bias, out));
}

float nam_residual(float* st, const float* y, float* frame, const float* skip, std::size_t w, float sum) {
  NAM_ON_PATH(residual_one(st, y, frame, skip, w, sum));
}

// The macro takes a single argument, so commas in a call must stay inside its parentheses; a
// second template argument here would be split off as another macro argument.
float run_wavenet(NamWaveNet& net, float sample) { NAM_ON_PATH(wavenet_step<true>(net, sample)); }

void run_wavenet_silent(NamWaveNet& net) { NAM_ON_PATH(wavenet_silent(net)); }

namespace {
// Goes strictly in order, because each step changes the state that the next one reads. in[i] is
// read before out[i] is written, so both may be the same buffer, and n = 0 writes nothing.
template <class Step>
void block_of(Step step, const float* in, float* out, std::size_t n) {
  for (std::size_t i = 0; i < n; ++i) out[i] = step(in[i]);
}
}  // namespace

void run_wavenet_block(NamWaveNet& net, const float* in, float* out, std::size_t n) {
  NAM_ON_PATH(wavenet_block(net, in, out, n));
}

float nam_lstm_step(NamLstm& lstm, float x) { NAM_ON_PATH(lstm_step(lstm, x)); }

void nam_lstm_block(NamLstm& lstm, const float* in, float* out, std::size_t n) {
  // The path is looked up once for the whole block, not once per sample as repeated calls to
  // nam_lstm_step would do.
  switch (nam_simd_in_use()) {
#if defined(BROVANE_NAM_AVX2)
    case SimdPath::Avx2: return block_of([&](float x) { return avx2::lstm_step(lstm, x); }, in, out, n);
#endif
    case SimdPath::Sse2: return block_of([&](float x) { return sse2::lstm_step(lstm, x); }, in, out, n);
    default: return block_of([&](float x) { return scalar::lstm_step(lstm, x); }, in, out, n);
  }
}

// Single samples use the scalar kernel whatever path is in use; only the block form below is
// dispatched.
float nam_linear_step(NamLinear& linear, float x) { return scalar::linear_step(linear, x); }

void nam_linear_block(NamLinear& linear, const float* in, float* out, std::size_t n) {
  NAM_ON_PATH(linear_block(linear, in, out, n));
}

}  // namespace brovane::dolvek
