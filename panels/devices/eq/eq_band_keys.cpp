/*
 * Collects edits as a JSON object keyed by parameter id, then sends its numbers to the editor in
 * one call. Setting fields and removing a band both take this path, so a field given twice keeps
 * its last value.
 */
#include "panels/devices/eq/eq_band_keys.hpp"

#include <cmath>
#include <string>
#include <vector>

#include "engine/catalog/eq_params.hpp"
#include "engine/devices/eq/eq_settings.hpp"
#include "engine/numeric.hpp"

namespace brovane {

void eq_band_key(std::size_t band, nlohmann::ordered_json& object, std::size_t field, double value) {
  const std::string id(EQ_PARAMS[eq_band_row(band, field)].id);
  // A value that is not finite becomes null, which eq_apply_json_edits skips, leaving that
  // parameter as it was.
  object[id] = std::isfinite(value) ? nlohmann::ordered_json(value) : nlohmann::ordered_json(nullptr);
}

void eq_apply_json_edits(EditorSurface& editor, const nlohmann::ordered_json& object, bool keep_open) {
  std::vector<ParamEdit> edits;
  for (auto it = object.begin(); it != object.end(); ++it) {
    if (!it.value().is_number()) continue;
    edits.push_back({it.key(), it.value().get<double>()});
  }
  // With nothing usable left, the editor is not called.
  if (!edits.empty()) editor.edit_params(edits, keep_open);
}

void eq_remove_band(EditorSurface& editor, EqPanelSelection& selection, std::size_t band) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (std::size_t field : {std::size_t{kEqOn}, std::size_t{kEqBypass}, std::size_t{kEqDynRange}}) {
    eq_band_key(band, object, field, 0.0);
  }
  // Listening to the removed band ends in the same edit. The parameter is rounded before it is
  // compared with the number counted from 1.
  if (round_half_away(editor.get_param("solo_band")) == static_cast<double>(band + 1)) {
    object["solo_band"] = 0.0;
  }
  eq_apply_json_edits(editor, object, false);
  // Other bands keep their index, so a selection elsewhere stays valid.
  if (selection.band == band) selection.band.reset();
}

void eq_set_band_fields(EditorSurface& editor, std::size_t band,
                        std::span<const std::pair<std::size_t, double>> fields, bool keep_open) {
  nlohmann::ordered_json object = nlohmann::ordered_json::object();
  for (const auto& [field, value] : fields) eq_band_key(band, object, field, value);
  eq_apply_json_edits(editor, object, keep_open);
}

}  // namespace brovane
