/*
 * Turns a parameter map into the values the filters are designed from. The map is read through the
 * device's rows into a settings struct; the three index fields then become frequencies from their
 * lists, and the width is held to its range. Drive and output stay in the settings and have no
 * place among the bands.
 */
#include "engine/devices/colour/tubeeq/tubeeq_settings.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "engine/devices/row_settings.hpp"

namespace brovane {
namespace {

constexpr RowField<TubeEqSettings> kTubeeqFields[] = {
    {"low_freq", &TubeEqSettings::low_freq},
    {"low_boost_db", &TubeEqSettings::low_boost_db},
    {"low_atten_db", &TubeEqSettings::low_atten_db},
    {"high_freq", &TubeEqSettings::high_freq},
    {"high_boost_db", &TubeEqSettings::high_boost_db},
    {"high_bw", &TubeEqSettings::high_bw},
    {"high_atten_freq", &TubeEqSettings::high_atten_freq},
    {"high_atten_db", &TubeEqSettings::high_atten_db},
    {"drive", &TubeEqSettings::drive},
    {"output_db", &TubeEqSettings::output_db},
};

// In the three-entry list an index of 1.5 rounds to 2 and gives the last entry, as does anything
// larger.
template <std::size_t N>
float pick(const std::array<float, N>& list, float index) {
  const float i = std::round(index);
  // Written as a negation so that NaN, like zero and negatives, takes the first entry and does not
  // reach the cast.
  if (!(i > 0.0f)) return list[0];
  return i >= static_cast<float>(N - 1) ? list[N - 1] : list[static_cast<std::size_t>(i)];
}

}  // namespace

std::span<const ParamSpec> tubeeq_rows() { return device_rows("tubeeq"); }

TubeEqSettings read_tubeeq_settings(const ParamMap& params, std::span<const ParamSpec> rows) {
  return read_row_settings(params, rows, kTubeeqFields);
}

TubeEqBands tube_eq_bands(const TubeEqSettings& s) {
  return {pick(TUBE_EQ_LOW_FREQS, s.low_freq),     s.low_boost_db,
          s.low_atten_db,                          pick(TUBE_EQ_HIGH_FREQS, s.high_freq),
          s.high_boost_db,                         std::clamp(s.high_bw, 0.0f, 1.0f),
          pick(TUBE_EQ_ATTEN_FREQS, s.high_atten_freq), s.high_atten_db};
}

TubeEqBands tube_eq_read_bands(const ParamMap& params) {
  return tube_eq_bands(read_tubeeq_settings(params, tubeeq_rows()));
}

}  // namespace brovane
