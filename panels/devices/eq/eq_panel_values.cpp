#include "panels/devices/eq/eq_panel_values.hpp"

#include <cmath>

#include "engine/dsp/tap.hpp"
#include "engine/numeric.hpp"

namespace brovane {

void eq_panel_values(const EditorSurface& editor, const PanelSnapshot& snapshot, const MeterTap* tap, bool live,
                     EqPanelValues& out) {
  for (std::size_t row = 0; row < kEqParamCount; ++row) {
    const ParamSpec& spec = EQ_PARAMS[row];
    double v = spec.default_value;
    if (snapshot.params.find(spec.id) != snapshot.params.end()) v = editor.get_param(spec.id);
    out.rows[row] = std::isfinite(v) ? v : spec.default_value;
  }
  out.scale = out.rows[kEqScaleRow];
  out.solo = round_half_away(out.rows[kEqSoloRow]);
  out.bands_on = 0;
  for (std::size_t b = 0; b < kEqPanelBands; ++b) {
    out.bands[b] = eq_band_from_rows(out.rows, b);
    if (out.bands[b].on) ++out.bands_on;
    const double d = tap != nullptr && live ? static_cast<double>(tap->level(b)) : 0.0;
    out.offsets[b] = std::isfinite(d) ? d : 0.0;
  }
}

std::optional<std::size_t> eq_band_if_on(const EqPanelValues& v, std::optional<std::size_t> band) {
  if (!band || *band >= kEqPanelBands || !v.bands[*band].on) return std::nullopt;
  return band;
}

}  // namespace brovane
