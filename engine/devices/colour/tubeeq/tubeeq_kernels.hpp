#pragma once
// The tube EQ's tube stage over a run: the vector form and its `_scalar` twin, with the
// same operations (the same bits).
#include <cstddef>

namespace brovane::kernels {

// In place: y[i] += 0.22 d m^2 - 0.05 d m^3 with m = clamp(y, -1.5, 1.5) and d = drive[i]
// (levels below 1e-10 count as 0: their terms are far below the denormal offsets).
// Returns the largest |added term| (0 for an empty run).
float tube_stage_block(float* y, const float* drive, std::size_t n);
float tube_stage_block_scalar(float* y, const float* drive, std::size_t n);

}  // namespace brovane::kernels
