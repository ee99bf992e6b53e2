/*
 * Lays out and runs the two knob rows under a modulation graph. The first row holds the sync
 * picker, then a RATE knob that edits either sync or rate_hz, then the panel's large knobs; the
 * second row holds the small ones. Positions are worked out from the frame on each call, and
 * values are read from the editor, so nothing is stored here.
 */
#include "panels/devices/modulation/rate_sync_control.hpp"

#include <algorithm>
#include <cmath>

#include "engine/tempo/tempo_map.hpp"
#include "panels/devices/modulation/note_value_knob.hpp"
#include "panels/devices/space/sorted_unique_values.hpp"
#include "panels/fx/knob_formatters.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/unit_kind.hpp"

namespace brovane {

double effective_rate_hz(EditorSurface& editor, const FxContext* musical, double position_s) {
  const double sync = editor.get_param("sync");
  // Written as a negation so that a sync that is not a number also takes the free rate.
  if (!(sync > 0.0)) return editor.get_param("rate_hz");
  double tempo = 120.0;
  if (musical != nullptr) {
    const TempoMap map = build_tempo_map(musical->tempo, musical->time_signature_num, musical->time_signature_den,
                                         musical->tempo_points, musical->meter_changes);
    tempo = tempo_at(map, position_s);
  }
  // Sync is the length of one cycle in beats: at 120 beats per minute, 1 gives 2 Hz and 4 gives
  // 0.5 Hz. Without a musical context the tempo is taken as 120.
  return tempo / 60.0 / sync;
}

Rect rate_picker_rect(const PanelFrame& layout) {
  const Rect& r = layout.first_row;
  const float f = layout.wide ? 0.36f : 0.44f;
  // The share of the row is capped at 330 points: a wide layout of 1000 would give 360 and gets
  // 330, a narrow one of 500 gets 220.
  return {r.left + 10.0f, r.top + 16.0f, r.left + 10.0f + std::min(r.width() * f, 330.0f), r.bottom - 8.0f};
}

Rect rate_sync_control(const FxPanelContext& ctx, Ui& ui, const PanelFrame& layout, const PanelSnapshot& snapshot,
                       Rgba accent, std::span<const BeatChoice> table, std::span<const ModKnob> row1,
                       std::span<const ModKnob> row2, float fraction) {
  EditorSurface& editor = *ctx.ctx;
  Painter& p = ui.painter();
  const Rect& r1 = layout.first_row;
  const double rate = effective_rate_hz(editor, ctx.musical.get(), ctx.position_s);

  label_at(p, r1.left + 11.0f, r1.top + 7.0f, Align2::left_centre(), "TEMPO SYNC", fx_colour::kCaption);
  const Rect picker = rate_picker_rect(layout);
  const ParamSpec* rate_row = find_param_row(snapshot.plugin_id, "rate_hz");
  const double most = rate_row != nullptr ? rate_row->max : 10.0;
  // The picker receives the rate now in force, held to the range of rate_hz. Finiteness is tested
  // first because clamp would let a NaN through.
  const double free_value = std::isfinite(rate) ? std::clamp(rate, kFreeRateMin, most) : kFreeRateMin;
  sync_division_picker(editor, ui, picker, snapshot, "sync", table, kLargestSync, accent,
                       FreeRateWrite{"rate_hz", free_value});

  const float dl = layout.large_knob;
  const float cy1 = r1.top + 6.0f + dl / 2.0f;
  const float u = picker.right + 10.0f;
  // One slot more than row1 holds, for the RATE knob.
  const float n = static_cast<float>(row1.size() + 1);
  const float pitch = std::min((r1.right - u) / n, 90.0f + dl);
  // Centres the block in the space right of the picker. With u = 250, a right edge of 850, knobs
  // of 60 and two entries in row1, the pitch is min(200, 150) = 150, the block starts at 325 and
  // the knobs sit at 400, 550 and 700.
  const float start = u + ((r1.right - u) - pitch * n) / 2.0f;
  const float rate_x = start + 0.5f * pitch;
  // Sync is read again after the picker has run, so a choice it has already stored decides which
  // knob appears. The synced knob edits sync and leaves rate_hz alone.
  if (editor.get_param("sync") > 0.0) {
    const std::vector<double> notes = sorted_unique_values(table, kLargestSync);
    note_value_knob(editor, ui, rate_x, cy1, dl, snapshot, "sync", "RATE", accent, notes);
  } else {
    space_knob(editor, ui, rate_x, cy1, dl, snapshot, "rate_hz", "RATE", accent, KnobMapping::Log, format_rate_hz,
               KnobStyle::Large);
  }
  for (std::size_t i = 0; i < row1.size(); ++i) {
    const ModKnob& k = row1[i];
    // The offset is 1.5 rather than 0.5 because RATE holds the first slot.
    space_knob(editor, ui, start + (static_cast<float>(i) + 1.5f) * pitch, cy1, dl, snapshot, k.id, k.label, accent,
               k.mapping, k.text, KnobStyle::Large);
  }

  const Rect& r2 = layout.second_row;
  const float ds = layout.small_knob;
  const float cy2 = r2.top + 6.0f + ds / 2.0f;
  const float y = r2.left + fraction * r2.width();
  const float count = static_cast<float>(row2.size());
  // An empty row would divide by a count of zero.
  if (!row2.empty()) {
    const float q = std::min((r2.right - y) / count, 70.0f + ds);
    // Centres the knobs between y and the right edge: from 0 to 800 with four knobs of 40, the
    // pitch is 110, the left end 180 and the first centre 235.
    const float left = (r2.right + y) / 2.0f - q * count / 2.0f;
    for (std::size_t i = 0; i < row2.size(); ++i) {
      const ModKnob& k = row2[i];
      space_knob(editor, ui, left + (static_cast<float>(i) + 0.5f) * q, cy2, ds, snapshot, k.id, k.label, accent,
                 k.mapping, k.text, KnobStyle::Small);
    }
  }
  // With a small fraction the right edge falls left of the left edge, so callers should test for
  // an empty area before drawing in it.
  return {r2.left + 10.0f, r2.top + 6.0f, y - 6.0f, r2.bottom - 6.0f};
}

}  // namespace brovane
