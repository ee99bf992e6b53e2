/*
 * Turns a parameter map into typed equalizer settings. eq_read_rows fills an array with one value
 * per row, and eq_band_from_rows builds a band from such an array. eq_band_from_params shares that
 * second step but looks up only the rows of its own band.
 */
#include "engine/devices/eq/eq_settings.hpp"

#include <algorithm>
#include <cmath>

#include "engine/numeric.hpp"

namespace brovane {
namespace {

// Row indexes sorted by id (byte order), so that the map and the rows are walked together.
struct SortedRows {
  std::array<std::size_t, kEqParamCount> order{};
  SortedRows() {
    for (std::size_t i = 0; i < kEqParamCount; ++i) order[i] = i;
    std::sort(order.begin(), order.end(),
              [](std::size_t a, std::size_t b) { return EQ_PARAMS[a].id < EQ_PARAMS[b].id; });
  }
};

const SortedRows& sorted_rows() {
  // Sorted once, on the first call; later calls only read it.
  static const SortedRows rows;
  return rows;
}

double finite_or_default(double v, std::size_t row) {
  return std::isfinite(v) ? v : EQ_PARAMS[row].default_value;
}

}  // namespace

unsigned eq_round_clamp(double v, unsigned lo, unsigned hi) {
  // The cast saturates before the clamp, so 1e30 with hi = 7 gives 7 instead of an overflowing
  // conversion.
  const long long r = saturating_cast<long long>(round_half_away(v));
  return static_cast<unsigned>(std::clamp<long long>(r, lo, hi));
}

void eq_read_rows(const ParamMap& params, EqRowValues& out) {
  const SortedRows& sorted = sorted_rows();
  auto it = params.begin();
  // The map iterator only moves forward, which works because both sides are in ascending id order;
  // map keys that no row names are stepped over.
  for (std::size_t row : sorted.order) {
    const std::string_view id = EQ_PARAMS[row].id;
    while (it != params.end() && std::string_view(it->first) < id) ++it;
    const bool found = it != params.end() && std::string_view(it->first) == id;
    out[row] = finite_or_default(found ? it->second : EQ_PARAMS[row].default_value, row);
  }
}

EqBand eq_band_from_rows(const EqRowValues& v, std::size_t band) {
  auto at = [&](std::size_t field) { return v[eq_band_row(band, field)]; };
  auto row_min = [&](std::size_t field) { return EQ_PARAMS[eq_band_row(band, field)].min; };
  EqBand b;
  b.on = at(kEqOn) > 0.5;
  b.type = static_cast<EqBandType>(eq_round_clamp(at(kEqType), 0, 7));
  b.freq = std::max(at(kEqFreq), row_min(kEqFreq));
  b.gain = at(kEqGain);
  b.q = std::max(at(kEqQ), row_min(kEqQ));
  b.slope = eq_snap_slope(at(kEqSlope));
  b.place = static_cast<EqPlace>(eq_round_clamp(at(kEqPlaceField), 0, 4));
  b.dyn_thresh = at(kEqDynThresh);
  b.dyn_range = at(kEqDynRange);
  b.bypass = at(kEqBypass) > 0.5;
  return b;
}

EqBand eq_band_from_params(const ParamMap& params, std::size_t band) {
  // Rows of other bands stay 0, which is harmless because eq_band_from_rows reads only the rows of
  // the band asked for.
  EqRowValues values{};
  for (std::size_t field = 0; field < kEqRowsPerBand; ++field) {
    const std::size_t row = eq_band_row(band, field);
    values[row] = finite_or_default(param_or(params, EQ_PARAMS[row].id, EQ_PARAMS[row].default_value), row);
  }
  return eq_band_from_rows(values, band);
}

}  // namespace brovane
