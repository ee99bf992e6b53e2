#pragma once
// The de-esser's element-wise passes: vector forms and their one-float-at-a-time
// `_scalar` twins, which give the same bits.
#include <cstddef>

namespace brovane {

// out[i] = min(max(20 log10(max(envelope[i], 1e-9)) - threshold_db, 0), amount_db): the
// reduction the detector envelope asks for. out may be envelope.
void reduction_target_block(const float* envelope, float* out, std::size_t n, float threshold_db,
                            float amount_db);
void reduction_target_block_scalar(const float* envelope, float* out, std::size_t n,
                                   float threshold_db, float amount_db);

// With g = 10^(-reduction[i] / 20): x = x + (x - low)(g - 1) for both channels in place,
// the input minus its low band scaled by g, the low band untouched; g = 1 gives x back
// exactly.
void split_gain_block(float* left, float* right, const float* low_l, const float* low_r,
                      const float* reduction, std::size_t n);
void split_gain_block_scalar(float* left, float* right, const float* low_l, const float* low_r,
                             const float* reduction, std::size_t n);

}  // namespace brovane
