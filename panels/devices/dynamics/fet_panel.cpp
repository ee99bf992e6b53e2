/*
 * Draws the compressor's panel and writes the user's edits back through the editor. fet_panel
 * computes the layout, then draws the meter with its level history, the side knobs, and the knob
 * row holding the ratio choice, the colour box and three more knobs. The parameter "all" drives
 * both the meter's tag and, through fet_ratio_cell, the selected cell. The small functions above
 * are pure, turning parameters or a tap readout into a cell, a fill or a word.
 */
#include "panels/devices/dynamics/fet_panel.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>

#include <nlohmann/json.hpp>

#include "panels/devices/dynamics/classic_layout.hpp"
#include "panels/fx/dynamics/level_history.hpp"
#include "panels/fx/knob_formatters.hpp"
#include "panels/kit/frames.hpp"
#include "panels/widgets/param_knob.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

namespace {

constexpr std::array<std::string_view, 5> kCells = {"4", "8", "12", "20", "ALL"};
constexpr std::size_t kAllCell = 4;

std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::lround(v)); }

}  // namespace

// The "all" switch wins over any ratio. Otherwise closeness is by quotient: a ratio of 10 picks
// 12, because 12/10 is smaller than 10/8.
std::size_t fet_ratio_cell(double ratio, double all) {
  if (all > 0.5) return kAllCell;
  return nearest_log_step(kFetRatios, ratio);
}

// NaN is replaced before the clamp, which would pass it on to lround. Halves round away from zero,
// so 0.5 gives 226, 136, 72.
Rgba fet_colour_fill(float v) {
  const float x = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
  return Rgba::from_straight(channel(227.0f - 3.0f * x), channel(165.0f - 59.0f * x), channel(69.0f + 5.0f * x), 255);
}

const char* fet_colour_word(float v, bool lit) {
  if (!lit) return "rises with GR";
  if (!(v >= 0.15f)) return "clean";  // NaN reads clean
  if (v < 0.45f) return "warm";
  if (v < 0.75f) return "gritty";
  return "crushed";
}

void fet_panel(EditorSurface& editor, bool live, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
               const MeterTap* tap) {
  if (rect.is_empty()) return;
  Painter& p = ui.painter();
  const bool lit = live && !snapshot.dimmed;
  const Rgba accent = snapshot.dimmed ? kClassicGrey : kFetAccent;
  const PanelLayout l = fx_panel_layout(p, rect, 1);
  const ClassicColumns cols = classic_layout(p, l);

  const double all = editor.get_param("all");
  std::optional<MeterTag> tag;
  if (all > 0.5) tag = MeterTag{"ALL RATIOS IN", accent};
  const Rect h = classic_meter(p, cols.middle, "GAIN REDUCTION", tap_readout(tap, 0), 24.0f, lit, tag);
  if (!h.is_empty()) level_history(p, h, tap, -48.0f, false);

  classic_side_knob(editor, ui, cols.left, cols.knob, "input_db", "INPUT", "DRIVE IN", accent);
  classic_side_knob(editor, ui, cols.right, cols.knob, "output_db", "OUTPUT", "LEVEL OUT", accent);

  const Rect& k = l.band;
  if (k.is_empty()) return;
  const float d = l.knob_size;
  const Rect choice = classic_row_control(l, k.left + 10.0f, l.wide ? 230.0f : 168.0f);
  const std::size_t cell = fet_ratio_cell(editor.get_param("ratio"), all);
  // A pick is written after the cell and the tag were worked out, so this frame still draws the
  // previous choice.
  if (const auto pick =
          classic_choice(ui, choice, ui.make_id("seg", snapshot.scope, "fet_ratio"), kCells, cell, accent, "RATIO")) {
    if (*pick == kAllCell) {
      set_params_json(editor, nlohmann::json{{"all", 1.0}}, false);
    } else {
      // Both parameters go together: with "all" left on, fet_ratio_cell would keep returning the
      // last cell whatever the ratio.
      set_params_json(editor, nlohmann::json{{"all", 0.0}, {"ratio", kFetRatios[*pick]}}, false);
    }
  }

  const float box_w = l.wide ? 120.0f : 74.0f;
  const bool status_lit = lit && tap != nullptr;
  const float colour = std::max(tap_readout(tap, 1), 0.0f);
  classic_status_box(p, k, box_w, "COLOUR", colour, status_lit, fet_colour_fill(colour),
                     fet_colour_word(colour, status_lit));

  const float left = choice.right + 12.0f;
  const float right = k.right - box_w - 8.0f;
  if (right > left) {
    const float y = k.top + 10.0f + d / 2.0f;
    // Centres of three equal cells between the choice and the box: from 100 to 400 they fall at
    // 150, 250 and 350.
    auto x = [&](int i) { return left + (right - left) * (static_cast<float>(i) + 0.5f) / 3.0f; };
    param_knob(editor, ui, x(0), y, d, "attack_us", "ATTACK", accent, format_microseconds);
    param_knob(editor, ui, x(1), y, d, "release_ms", "RELEASE", accent);
    param_knob(editor, ui, x(2), y, d, "mix", "MIX", accent);
  }
}

}  // namespace brovane
