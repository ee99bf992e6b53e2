#include "engine/devices/modulation/lfo_kernels.hpp"

#include <cmath>

namespace brovane::kernels {
namespace {

using f64x2 = double __attribute__((vector_size(16)));
using i64x2 = std::int64_t __attribute__((vector_size(16)));
using f32x2 = float __attribute__((vector_size(8)));

// Below this every double is a whole number apart from its fraction bits, so adding and
// taking away 2^52 rounds it to the nearest whole number exactly.
constexpr double kWhole = 4503599627370496.0;

// Whole cycles per frame change no phase; what is left keeps the products small.
double fraction_step(const LfoBlock& block) { return block.increment - std::floor(block.increment); }

}  // namespace

void lfo_phase_run_scalar(const LfoBlock& block, std::uint64_t first, float* out, std::size_t m) {
  const double step = fraction_step(block);
  for (std::size_t j = 0; j < m; ++j) {
    double p = block.start_phase + static_cast<double>(first + j) * step;
    p -= static_cast<double>(static_cast<std::int64_t>(p));
    const float f = static_cast<float>(p);
    out[j] = f < 1.0f ? f : 0.0f;
  }
}

// Four frames per step. The phases are not negative, so their whole part is the nearest
// whole number, less one where that lies above: the same as the truncation above while
// the phases stay below 2^51 (beyond that the scalar form runs).
void lfo_phase_run(const LfoBlock& block, std::uint64_t first, float* out, std::size_t m) {
  const double step = fraction_step(block);
  const double last = block.start_phase + static_cast<double>(first + m) * step;
  if (!(block.start_phase >= 0.0) || !(last < kWhole / 2.0)) {
    lfo_phase_run_scalar(block, first, out, m);
    return;
  }
  const double base = static_cast<double>(first);
  f64x2 low = f64x2{base, base + 1.0};
  f64x2 high = f64x2{base + 2.0, base + 3.0};
  const double start = block.start_phase;
  const f64x2 one{1.0, 1.0};
  const auto fraction = [start, step, one](f64x2 index) {
    const f64x2 p = start + index * step;
    f64x2 t = (p + kWhole) - kWhole;
    t -= (f64x2)((i64x2)(t > p) & (i64x2)one);
    return __builtin_convertvector(p - t, f32x2);
  };
  std::size_t j = 0;
  for (; j + 4 <= m; j += 4) {
    const simd::f32x4 f = __builtin_shufflevector(fraction(low), fraction(high), 0, 1, 2, 3);
    simd::store4(out + j, f < 1.0f ? f : simd::splat(0.0f));
    low += 4.0;
    high += 4.0;
  }
  if (j < m) lfo_phase_run_scalar(block, first + j, out + j, m - j);
}

}  // namespace brovane::kernels
