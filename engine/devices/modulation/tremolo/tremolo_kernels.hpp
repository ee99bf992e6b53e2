#pragma once
// The tremolo's block passes, vector forms and their `_scalar` twins (same bits).
#include <cstddef>

#include "engine/devices/modulation/tremolo/tremolo.hpp"

namespace brovane::kernels {

// Target gains 1 - depth (0.5 - 0.5 w) of the shape's wave w, left at phase[i] and right
// at frac(phase[i] + offset[i]); a target that is not finite reads 1. With `right` null
// only the left targets are written (and `offset` is not read).
void tremolo_targets(TremoloShape shape, const float* phase, const float* offset,
                     const float* depth, float* left, float* right, std::size_t m);
void tremolo_targets_scalar(TremoloShape shape, const float* phase, const float* offset,
                            const float* depth, float* left, float* right, std::size_t m);

// x[i] *= mix[i] gain[i] + (1 - mix[i]).
void tremolo_apply(float* x, const float* gain, const float* mix, std::size_t m);
void tremolo_apply_scalar(float* x, const float* gain, const float* mix, std::size_t m);

// Both channels through one gain run: tremolo_apply on each.
void tremolo_apply_both(float* left, float* right, const float* gain, const float* mix,
                        std::size_t m);
void tremolo_apply_both_scalar(float* left, float* right, const float* gain, const float* mix,
                               std::size_t m);

}  // namespace brovane::kernels
