#pragma once
// The equalizer panel's band edits: band fields as parameter ids in one JSON change,
// applied through the editor as one parameter change (or inside an open drag).
#include <cstddef>
#include <optional>
#include <span>
#include <utility>

#include <nlohmann/json.hpp>

#include "panels/editor_surface.hpp"

namespace brovane {

// The panel's own state that band edits touch.
struct EqPanelSelection {
  std::optional<std::size_t> band;  // index of the selected band
};

// Puts field `field` (0 on .. 9 bypass) of band `band` (0 .. 23) into `object` as a JSON
// number, or null when the value is not finite; an entry already there is replaced.
void eq_band_key(std::size_t band, nlohmann::ordered_json& object, std::size_t field, double value);

// Applies a JSON object of parameter ids and values as one edit: null entries are
// skipped.
void eq_apply_json_edits(EditorSurface& editor, const nlohmann::ordered_json& object, bool keep_open);

// Turns the band off (switch, bypass and dynamic range to 0, and solo_band to 0 when it
// soloed this band) in one change, and clears the selection when it named the band.
void eq_remove_band(EditorSurface& editor, EqPanelSelection& selection, std::size_t band);

// Sets several fields of one band, in order, in one change (kept open for a drag).
void eq_set_band_fields(EditorSurface& editor, std::size_t band,
                        std::span<const std::pair<std::size_t, double>> fields, bool keep_open);

}  // namespace brovane
