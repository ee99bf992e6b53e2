#pragma once
// The equalizer's per-frame band pass over one chunk: the crossfade, the detector of a
// dynamic band and the section cascade. A band on both channels runs its two channels in
// the two lanes of a 64-bit vector; eq_run_band_scalar is its one-lane twin (the same
// arithmetic, so the same bits).
#include <cstddef>

#include "engine/devices/eq/eq_band_state.hpp"

namespace brovane {

// Runs band `b` over frames [from, to) of the wet pair in place, with its chunk decisions
// (mix_target, env_coeff) already made; `dynamic` says whether its detector runs.
void eq_run_band(EqBandState& b, bool dynamic, double fade_step, double* wet_l, double* wet_r,
                 std::size_t from, std::size_t to);
void eq_run_band_scalar(EqBandState& b, bool dynamic, double fade_step, double* wet_l,
                        double* wet_r, std::size_t from, std::size_t to);

}  // namespace brovane
