#pragma once
// The equalizer's settings as its parameter rows describe them: the ten fields of each
// band and the four global values. A key the map lacks, or a value that is not finite,
// takes the row default.
#include <array>
#include <cstddef>

#include "engine/catalog/eq_params.hpp"
#include "engine/devices/eq/eq_filter.hpp"
#include "engine/param_map.hpp"

namespace brovane {

// Band fields in row order.
enum EqField : std::size_t {
  kEqOn = 0,
  kEqType = 1,
  kEqFreq = 2,
  kEqGain = 3,
  kEqQ = 4,
  kEqSlope = 5,
  kEqPlaceField = 6,
  kEqDynThresh = 7,
  kEqDynRange = 8,
  kEqBypass = 9,
};

// Row indexes of the global values.
inline constexpr std::size_t kEqOutputRow = 0;
inline constexpr std::size_t kEqAutoGainRow = 1;
inline constexpr std::size_t kEqScaleRow = 2;
inline constexpr std::size_t kEqSoloRow = 3;

// Every row's value, by row index.
using EqRowValues = std::array<double, kEqParamCount>;

// The value of every row: the map's where it is finite, else the row default. One walk
// over the map in id order (no allocation).
void eq_read_rows(const ParamMap& params, EqRowValues& out);

// The band (index 0 .. 23) from row values: type and place rounded half away from zero
// and clamped (NaN gives 0), on and bypass above 0.5, the slope snapped, freq and q
// raised to their row minimum (so that they glide on a logarithm), the rest as given.
EqBand eq_band_from_rows(const EqRowValues& values, std::size_t band);

// The same read straight from a map (the panel's reading of the bands it draws).
EqBand eq_band_from_params(const ParamMap& params, std::size_t band);

// An integer setting in [lo, hi] from a value: rounded half away from zero, NaN gives lo.
unsigned eq_round_clamp(double v, unsigned lo, unsigned hi);

}  // namespace brovane
