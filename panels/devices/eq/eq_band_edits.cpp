/*
 * Turns one click into the parameter values it implies, judged against the band's present state.
 * Band edits leave through eq_set_band_fields, which sends the fields of one click together;
 * listening is a single parameter for the whole EQ and goes out by itself.
 */
#include "panels/devices/eq/eq_band_edits.hpp"

#include <cmath>
#include <utility>
#include <vector>

#include "engine/devices/eq/eq_param_edit.hpp"
#include "engine/devices/eq/eq_settings.hpp"
#include "panels/devices/eq/eq_band_keys.hpp"
#include "panels/devices/eq/eq_graph_map.hpp"

namespace brovane {

int eq_type_family(EqBandType t) {
  switch (t) {
    case EqBandType::Bell:
    case EqBandType::Notch:
    case EqBandType::BandPass: return 0;
    case EqBandType::Tilt: return 1;
    default: return 2;
  }
}

std::size_t eq_slope_index(double slope) {
  for (std::size_t i = 0; i < kEqSlopes.size(); ++i) {
    if (slope == kEqSlopes[i]) return i;
  }
  return 1;
}

void eq_set_band_type(EditorSurface& editor, std::size_t band, const EqBand& b, EqBandType type) {
  if (type == b.type) return;
  std::vector<std::pair<std::size_t, double>> edits = {{kEqType, static_cast<double>(type)}};
  // Q carries over within a family: bell to notch keeps it, bell to low shelf writes the shelf's
  // default.
  if (eq_type_family(type) != eq_type_family(b.type)) {
    edits.emplace_back(kEqQ, EQ_DEFAULT_Q[static_cast<std::size_t>(type)]);
  }
  // Going from one cut to the other keeps the slope already chosen.
  if (!eq_type_is_cut(b.type) && eq_type_is_cut(type)) edits.emplace_back(kEqSlope, 24.0);
  eq_set_band_fields(editor, band, edits, false);
}

void eq_toggle_bypass(EditorSurface& editor, std::size_t band, const EqBand& b) {
  // Both directions also switch the band on.
  const std::pair<std::size_t, double> edits[] = {{kEqBypass, b.bypass ? 0.0 : 1.0}, {kEqOn, 1.0}};
  eq_set_band_fields(editor, band, edits, false);
}

void eq_toggle_dynamic(EditorSurface& editor, std::size_t band, const EqBand& b) {
  // A range within 0.05 dB of zero counts as off, so -0.03 turns dynamics on at -6.
  eq_write_band_field(editor, band, kEqDynRange, std::fabs(b.dyn_range) > 0.05 ? 0.0 : -6.0);
}

void eq_toggle_listen(EditorSurface& editor, std::size_t band, double solo) {
  // solo_band counts from 1 because 0 means no band: index 2 is written as 3.
  const double n = static_cast<double>(band + 1);
  edit_param(editor, "solo_band", solo == n ? 0.0 : n, false);
}

void eq_write_band_field(EditorSurface& editor, std::size_t band, std::size_t field, double value) {
  const std::pair<std::size_t, double> edit[] = {{field, value}};
  eq_set_band_fields(editor, band, edit, false);
}

}  // namespace brovane
