#pragma once
// The multiband compressor's passes over one chunk of band signals: vector forms and
// their one-float-at-a-time `_scalar` twins, which give the same bits. The targets and
// the output are element-wise; only the three reduction recursions are sequential, and
// they run side by side in the lanes of one vector.
#include <array>
#include <cstddef>

namespace brovane::multiband_kernels {

inline constexpr std::size_t kBands = 3;  // low, mid, high

// out[i] = a[i] + b[i]; out may be either input.
void add_block(const float* a, const float* b, float* out, std::size_t n);
void add_block_scalar(const float* a, const float* b, float* out, std::size_t n);

// out[i] = slope x max(20 log10(max(det[i], 1e-9)) - threshold_db, 0), the hard-knee
// reduction in dB a detector value asks for (slope = 1 - 1 / ratio); out may be det.
void reduction_target_block(const float* det, float* out, std::size_t n, float threshold_db,
                            float slope);
void reduction_target_block_scalar(const float* det, float* out, std::size_t n,
                                   float threshold_db, float slope);

// For each band b and frame i: state[b] = t + (state[b] - t) x c with t = target[b][i]
// and c = attack when t > state[b], else release; out[b][i] = state[b]. A reduction
// below the denormal guard (or not finite) becomes 0. out[b] may be target[b].
void reduction_run(std::array<float, kBands>& state, const std::array<const float*, kBands>& target,
                   const std::array<float*, kBands>& out, float attack, float release,
                   std::size_t n);
void reduction_run_scalar(std::array<float, kBands>& state,
                          const std::array<const float*, kBands>& target,
                          const std::array<float*, kBands>& out, float attack, float release,
                          std::size_t n);

// The three bands of both channels.
struct BandRuns {
  std::array<const float*, kBands> left;
  std::array<const float*, kBands> right;
};

// With g_b = 10^(-reduction[b][i] / 20) x gain[b]: out = 0 + low g_low + mid g_mid +
// high g_high, for each channel. The outputs may be any of the band runs.
void band_sum_block(const BandRuns& bands, const std::array<const float*, kBands>& reduction,
                    const std::array<float, kBands>& gain, float* out_l, float* out_r,
                    std::size_t n);
void band_sum_block_scalar(const BandRuns& bands,
                           const std::array<const float*, kBands>& reduction,
                           const std::array<float, kBands>& gain, float* out_l, float* out_r,
                           std::size_t n);

}  // namespace brovane::multiband_kernels
