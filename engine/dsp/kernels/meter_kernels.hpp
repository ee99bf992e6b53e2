#pragma once
// Batched offers to a meter tap's short lanes.
#include <cstddef>

#include "engine/dsp/tap.hpp"

namespace brovane::kernels {

// The same as tap_offer(writer, lane, v[i]) for i = 0 .. n-1, in order: the same values
// pushed to the ring and the same accumulator afterwards. Peak lanes fold whole periods at
// once.
void offer_run(MeterTapWriter& writer, std::size_t lane, const float* v, std::size_t n);
void offer_run_scalar(MeterTapWriter& writer, std::size_t lane, const float* v, std::size_t n);

}  // namespace brovane::kernels
