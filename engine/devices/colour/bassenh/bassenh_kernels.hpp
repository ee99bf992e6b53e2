#pragma once
// The bass enhancer's harmonics over a run: the vector form and its `_scalar` twin, with
// the same operations (the same bits).
#include <cstddef>

namespace brovane::kernels {

// h[i] from the mono low band m[i] and its envelope e[i]: where e > 1e-5, with
// x = clamp(m / max(e, 1e-6), -1, 1), (0.9 T2(x) + 0.55 T3(x) + 0.25 T4(x)) e + 1e-20
// (Chebyshev polynomials: a sine of amplitude e gives its 2nd, 3rd and 4th harmonics);
// elsewhere 1e-20. h may be m or e.
void bass_harmonics_block(const float* m, const float* e, float* h, std::size_t n);
void bass_harmonics_block_scalar(const float* m, const float* e, float* h, std::size_t n);

}  // namespace brovane::kernels
