#pragma once
// The equalizer's per-frame band pass over one chunk: the crossfade, the detector of a
// dynamic band and the section cascade. A band on both channels runs its two channels in
// the two lanes of a 64-bit vector; eq_run_band_scalar is its one-lane twin (the same
// arithmetic, so the same bits).
#include <cstddef>

#include "engine/catalog/eq_params.hpp"
#include "engine/devices/eq/eq_band_state.hpp"

namespace brovane {

// Runs band `b` over frames [from, to) of the wet pair in place, with its chunk decisions
// (mix_target, env_coeff) already made; `dynamic` says whether its detector runs.
void eq_run_band(EqBandState& b, bool dynamic, double fade_step, double* wet_l, double* wet_r,
                 std::size_t from, std::size_t to);
void eq_run_band_scalar(EqBandState& b, bool dynamic, double fade_step, double* wet_l,
                        double* wet_r, std::size_t from, std::size_t to);

// Consecutive bands on both channels over frames [0, n) of the wet pair, as a wavefront:
// band k runs frame i at step i + k, so the recursions of neighbouring bands overlap
// while each band still sees the previous band's output in frame order. The same bits as
// eq_run_band_scalar on each band in turn. At most kEqBandCount bands.
void eq_run_stereo_bands(EqBandState* const* bands, std::size_t count, double fade_step,
                         double* wet_l, double* wet_r, std::size_t n);

}  // namespace brovane
