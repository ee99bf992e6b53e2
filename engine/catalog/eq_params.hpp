#pragma once
// The equalizer's parameter rows: four global rows (output_db, auto_gain, scale,
// solo_band), then for each band N = 1..24 its ten rows bN_on, bN_type, bN_freq,
// bN_gain, bN_q, bN_slope, bN_place, bN_dyn_thresh, bN_dyn_range, bN_bypass.
#include <cstddef>

#include "engine/builtin_spec.hpp"

namespace brovane {

inline constexpr std::size_t kEqBandCount = 24;
inline constexpr std::size_t kEqGlobalRows = 4;
inline constexpr std::size_t kEqRowsPerBand = 10;
inline constexpr std::size_t kEqParamCount = kEqGlobalRows + kEqBandCount * kEqRowsPerBand;

// Row of band `band` (0-based) and field `field` (0 = on ... 9 = bypass).
constexpr std::size_t eq_band_row(std::size_t band, std::size_t field) {
  return kEqGlobalRows + band * kEqRowsPerBand + field;
}

// Constant-initialised: safe to read at any time.
extern const ParamSpec EQ_PARAMS[kEqParamCount];

}  // namespace brovane
