#pragma once
// The classic bank's block passes. Over a run no longer than its shortest comb and
// all-pass, every delay reads only samples written before the run, so each comb's reads
// and writes are whole runs: the eight comb states recurse frame by frame in the lanes of
// one vector (the runs transposed in and out), the all-passes and the comb sums work
// frame-wise. Each pass has a `_scalar` twin with the same operations in the same order
// (the same bits).
#include <cstddef>

#include "engine/devices/space/reverb/space_reverb_kernels.hpp"
#include "engine/dsp/simd/f32x8.hpp"

namespace brovane::kernels {

// Longest run of the comb passes.
inline constexpr std::size_t kCombRun = 128;

// The eight combs over m <= kCombRun frames. reads[k * kCombRun + j] is comb k's value at
// frame j; per frame state = flush(state x dc + (1 - dc) x y), the comb's new value is
// flush(state x fb + in[j]) (to writes, laid out as reads) and sums[j] adds the eight y in
// comb order.
void classic_combs_run(const float* reads, const float* in, float fb, float dc,
                       simd::f32x8& state, float* writes, float* sums, std::size_t m);
void classic_combs_run_scalar(const float* reads, const float* in, float fb, float dc,
                              Lanes8& state, float* writes, float* sums, std::size_t m);

// One all-pass over a run of its ring (the run's m cells, read before written): per frame
// v = cell; cell = flush(v x 0.5 + a[j]); a[j] = v - a[j].
void classic_allpass_run(float* cells, float* a, std::size_t m);
void classic_allpass_run_scalar(float* cells, float* a, std::size_t m);

}  // namespace brovane::kernels
