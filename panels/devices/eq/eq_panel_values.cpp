/*
 * Gathers the values one panel frame works from into a reused record. The rows are filled first,
 * because the scale, solo and bands are all derived from them. Live offsets come separately from
 * the meter tap.
 */
#include "panels/devices/eq/eq_panel_values.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <string_view>

#include "engine/dsp/tap.hpp"
#include "engine/numeric.hpp"

namespace brovane {

namespace {

// The rows in the order of their ids, the order of the snapshot's map.
const std::array<std::uint16_t, kEqParamCount>& rows_by_id() {
  static const std::array<std::uint16_t, kEqParamCount> order = [] {
    std::array<std::uint16_t, kEqParamCount> o{};
    for (std::size_t i = 0; i < kEqParamCount; ++i) o[i] = static_cast<std::uint16_t>(i);
    std::sort(o.begin(), o.end(), [](std::uint16_t a, std::uint16_t b) { return EQ_PARAMS[a].id < EQ_PARAMS[b].id; });
    return o;
  }();
  return order;
}

}  // namespace

void eq_panel_values(const EditorSurface& editor, const PanelSnapshot& snapshot, const MeterTap* tap, bool live,
                     EqPanelValues& out) {
  // One walk through the snapshot's ids alongside the sorted rows.
  auto it = snapshot.params.begin();
  const auto end = snapshot.params.end();
  // Both sequences ascend by id, so the iterator only moves forward and one pass serves all rows.
  // Snapshot ids without a row are stepped over.
  for (const std::uint16_t row : rows_by_id()) {
    const ParamSpec& spec = EQ_PARAMS[row];
    while (it != end && std::string_view(it->first) < spec.id) ++it;
    double v = spec.default_value;
    if (it != end && std::string_view(it->first) == spec.id) v = editor.get_param(spec.id);
    // A value that is not finite falls back to the default, so it cannot spread into the bands or
    // the scale.
    out.rows[row] = std::isfinite(v) ? v : spec.default_value;
  }
  out.scale = out.rows[kEqScaleRow];
  out.solo = round_half_away(out.rows[kEqSoloRow]);
  out.bands_on = 0;
  for (std::size_t b = 0; b < kEqPanelBands; ++b) {
    out.bands[b] = eq_band_from_rows(out.rows, b);
    if (out.bands[b].on) ++out.bands_on;
    // Without a tap, or when not live, the offsets are 0 and dynamic bands rest at their set gain.
    const double d = tap != nullptr && live ? static_cast<double>(tap->level(b)) : 0.0;
    out.offsets[b] = std::isfinite(d) ? d : 0.0;
  }
}

std::optional<std::size_t> eq_band_if_on(const EqPanelValues& v, std::optional<std::size_t> band) {
  if (!band || *band >= kEqPanelBands || !v.bands[*band].on) return std::nullopt;
  return band;
}

}  // namespace brovane
