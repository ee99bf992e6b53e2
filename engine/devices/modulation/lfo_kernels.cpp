#include "engine/devices/modulation/lfo_kernels.hpp"

#include <cmath>

namespace brovane::kernels {

void lfo_phase_run(const LfoBlock& block, std::uint64_t first, float* out, std::size_t m) {
  // Whole cycles per frame change no phase; what is left keeps the products small.
  const double step = block.increment - std::floor(block.increment);
  for (std::size_t j = 0; j < m; ++j) {
    double p = block.start_phase + static_cast<double>(first + j) * step;
    p -= static_cast<double>(static_cast<std::int64_t>(p));
    const float f = static_cast<float>(p);
    out[j] = f < 1.0f ? f : 0.0f;
  }
}

}  // namespace brovane::kernels
