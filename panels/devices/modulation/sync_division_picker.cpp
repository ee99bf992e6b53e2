/*
 * Reads a synced length in beats back into a division and a feel, shows them as two segmented rows
 * and writes their product when a segment is picked. The parameter is the only store, so
 * recognise_sync has to recover from the product what was chosen. A click is applied against the
 * choice recognised at the start of the same call.
 */
#include "panels/devices/modulation/sync_division_picker.hpp"

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

SyncChoice recognise_sync(std::span<const BeatChoice> table, double sync) {
  SyncChoice out;
  // NaN also lands here, fails the inner test and leaves both fields empty.
  if (!(sync > 0.0)) {
    if (!table.empty() && sync <= 0.0) out.division = 0;
    return out;
  }
  for (std::size_t i = 0; i < table.size(); ++i) {
    const double d = table[i].beats;
    if (!(d > 0.0)) continue;
    for (std::size_t f = 0; f < kFeelFactors.size(); ++f) {
      // With an entry of 1 beat, 1.5 reads as dotted, and a stored 0.667 still matches the triplet
      // 2/3.
      if (std::fabs(kFeelFactors[f] * d - sync) < kSyncMatch) {
        out.division = i;
        out.feel = f;
        return out;
      }
    }
  }
  return out;
}

PickerRows sync_picker_rows(const Rect& r) {
  // A height of 40 gives rows of 17, at 0 to 17 and 22 to 39.
  const float m = std::min((r.height() - 6.0f) / 2.0f, 20.0f);
  return {{r.left, r.top, r.right, r.top + m}, {r.left, r.top + m + 5.0f, r.right, r.top + 2.0f * m + 5.0f}};
}

void sync_division_picker(EditorSurface& editor, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                          std::string_view sync_id, std::span<const BeatChoice> table, double largest,
                          Rgba accent, std::optional<FreeRateWrite> free_rate) {
  const double s = editor.get_param(sync_id);
  const SyncChoice choice = recognise_sync(table, s);
  const PickerRows rows = sync_picker_rows(rect);
  const std::string key(sync_id);

  std::vector<std::string_view> labels;
  labels.reserve(table.size());
  for (const BeatChoice& d : table) labels.push_back(d.label);
  // labels.size() is one past the last segment and stands for no recognised division.
  const auto picked = segmented_row(ui, rows.divisions, ui.make_id("sync_n", snapshot.scope, sync_id), labels,
                                    choice.division.value_or(labels.size()), accent);
  const Rgba feel_colour = s > 0.0 ? accent : fx_colour::kCaption;
  const auto feel = segmented_row(ui, rows.feels, ui.make_id("sync_m", snapshot.scope, sync_id), kFeelLabels,
                                  choice.feel.value_or(kFeelLabels.size()), feel_colour);

  // A picked division takes precedence should both rows report a pick in one call.
  if (picked) {
    const double d = table[*picked].beats;
    nlohmann::json write = nlohmann::json::object();
    if (!(d > 0.0)) {
      write[key] = 0.0;
      if (free_rate) write[std::string(free_rate->id)] = free_rate->value;
    } else {
      // Without a recognised feel the division is written straight. With `largest` at 4 and dotted
      // lit, picking 4 beats gives 6, so the plain 4 is written.
      const double u = d * kFeelFactors[choice.feel.value_or(0)];
      write[key] = u > largest ? d : u;
    }
    set_params_json(editor, write, false);
  } else if (feel && choice.division && table[*choice.division].beats > 0.0) {
    const double u = table[*choice.division].beats * kFeelFactors[*feel];
    // A feel that passes the limit writes nothing, unlike a division, which falls back to its
    // plain value.
    if (u <= largest) set_params_json(editor, nlohmann::json{{key, u}}, false);
  }
}

}  // namespace brovane
