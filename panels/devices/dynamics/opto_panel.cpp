/*
 * Lays out and draws one frame of the leveller's editor from the top down: meter and history in
 * the middle column, a large knob on each side, then the knob row. Readings come from the tap's
 * readouts (0 the reduction, 1 the cell memory, 2 the release time, 3 the held dB), while settings
 * are read and written through the editor. Live text needs a live, undimmed panel and a tap;
 * otherwise fixed text is drawn.
 */
#include "panels/devices/dynamics/opto_panel.hpp"

#include <algorithm>
#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "panels/devices/dynamics/classic_layout.hpp"
#include "panels/fx/dynamics/level_history.hpp"
#include "panels/kit/frames.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/widgets/param_knob.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

namespace {

constexpr std::array<std::string_view, 2> kModes = {"Compress", "Limit"};

// "HOLDING {:.1} dB · LETS GO OVER {:.1} s"
std::string holding_text(float held_db, float release_s) {
  std::string out = "HOLDING ";
  append_fixed(out, held_db, 1);
  out += " dB \u00b7 LETS GO OVER ";
  append_fixed(out, release_s, 1);
  out += " s";
  return out;
}

}  // namespace

void opto_panel(EditorSurface& editor, bool live, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                const MeterTap* tap) {
  if (rect.is_empty()) return;
  Painter& p = ui.painter();
  const bool lit = live && !snapshot.dimmed;
  const Rgba accent = snapshot.dimmed ? kClassicGrey : kOptoAccent;
  const PanelLayout l = fx_panel_layout(p, rect, 1);
  const ClassicColumns cols = classic_layout(p, l);

  // Meter and history.
  const float gr = tap_readout(tap, 0);
  std::string tag_text;
  std::optional<MeterTag> tag;
  // The tag appears above 0.3 dB of reduction only, so a nearly idle cell shows none.
  if (tap != nullptr && lit && gr > 0.3f) {
    tag_text = holding_text(tap_readout(tap, 3), tap_readout(tap, 2));
    tag = MeterTag{tag_text, kOptoAccent};
  }
  const Rect h = classic_meter(p, cols.middle, "GAIN REDUCTION", gr, 18.0f, lit, tag);
  if (!h.is_empty()) level_history(p, h, tap, -48.0f, false);

  classic_side_knob(editor, ui, cols.left, cols.knob, "peak_reduction", "PEAK REDUCTION", "HOW HARD", accent);
  classic_side_knob(editor, ui, cols.right, cols.knob, "gain_db", "GAIN", "MAKE-UP", accent);

  // Knob row.
  const Rect& k = l.band;
  // Without room for the knob row the meter and side knobs are already drawn, and only the row is
  // left out.
  if (k.is_empty()) return;
  const float d = l.knob_size;
  const Rect choice = classic_row_control(l, k.left + 10.0f, l.wide ? 190.0f : 140.0f);
  const std::size_t mode = editor.get_param("limit") > 0.5 ? 1 : 0;
  if (const auto pick = classic_choice(ui, choice, ui.make_id("seg", snapshot.scope, "opto_mode"), kModes, mode,
                                       accent, "MODE")) {
    set_params_json(editor, nlohmann::json{{"limit", static_cast<double>(*pick)}}, false);
  }

  const float box_w = l.wide ? 150.0f : 96.0f;
  const bool status_lit = lit && tap != nullptr;
  // Negative memory counts as 0. The text maps 0 to 1 onto 1 to 5 s, so 0.5 reads "release 3.0 s",
  // and anything above 1 stays at 5.0 s.
  const float memory = std::max(tap_readout(tap, 1), 0.0f);
  std::string release = "release 1-5 s";
  if (status_lit) {
    release = "release ";
    append_fixed(release, 1.0f + 4.0f * std::min(memory, 1.0f), 1);
    release += " s";
  }
  classic_status_box(p, k, box_w, "CELL MEMORY", memory, status_lit, accent, release);

  const float left = choice.right + 12.0f;
  const float right = k.right - box_w - 8.0f;
  if (right > left) {
    // Each knob gets the middle of its half until the spacing reaches 62 + d: with d = 40, a gap
    // of 160 puts them 80 apart, and a gap of 300 stops at 102.
    const float sp = std::min((right - left) / 2.0f, 62.0f + d);
    const float cx = (left + right) / 2.0f;
    const float y = k.top + 10.0f + d / 2.0f;
    param_knob(editor, ui, cx - sp / 2.0f, y, d, "warmth", "WARMTH", accent);
    param_knob(editor, ui, cx + sp / 2.0f, y, d, "mix", "MIX", accent);
  }
}

}  // namespace brovane
