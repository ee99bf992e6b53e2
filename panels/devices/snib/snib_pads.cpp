// Snib's pads: one per slice in a grid, flashing with the slices' peaks from the tap; a
// click plays the slice, a right-click reverses it.
#include <algorithm>
#include <cmath>

#include "engine/commands/snib_command.hpp"
#include "engine/devices/snib/snib_engine.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/numeric.hpp"
#include "panels/devices/snib/snib_panel.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

using namespace snib_ui;

// Pads fill the grid row by row: with 12 columns, index 14 is in row 1, column 2. A grid without
// columns puts every index at the top left instead of dividing by zero.
Rect SnibPadGrid::pad(std::size_t i) const {
  const std::size_t c = columns == 0 ? 0 : i % columns;
  const std::size_t r = columns == 0 ? 0 : i / columns;
  const float x = left + static_cast<float>(c) * (cw + 4.0f);
  const float y = top + static_cast<float>(r) * (ch + 4.0f);
  return {x, y, x + cw, y + ch};
}

SnibPadGrid snib_pad_grid(std::size_t n, float x0, float x1, float top, float bottom) {
  SnibPadGrid g;
  if (n == 0) return g;
  // Up to 16 slices share one row, sized for at least 8 so that a few pads do not stretch across
  // the panel. More go into two rows with the larger half first: 25 gives 13 columns, while 17
  // gives 9, raised to 12.
  g.columns = n <= 16 ? std::max<std::size_t>(8, n) : std::max<std::size_t>(12, n - n / 2);
  g.rows = (n + g.columns - 1) / g.columns;
  // Only the gaps between pads are taken off: 8 columns in a width of 348 leave (348 - 28) / 8 =
  // 40 each.
  g.cw = ((x1 - x0) - 4.0f * static_cast<float>(g.columns - 1)) / static_cast<float>(g.columns);
  g.ch = ((bottom - top) - 4.0f * static_cast<float>(g.rows - 1)) / static_cast<float>(g.rows);
  g.left = x0;
  g.top = top;
  return g;
}

Rgba snib_pad_fill(float flash) {
  auto channel = [flash](float base, float span) {
    return static_cast<std::uint8_t>(std::clamp(std::round(base + span * flash), 0.0f, 255.0f));
  };
  // A flash of 0 gives (18, 21, 26), the colour of kBox, and a flash of 1 gives (255, 122, 61),
  // that of kOrange.
  return Rgba::premultiplied(channel(18.0f, 237.0f), channel(21.0f, 101.0f), channel(26.0f, 35.0f), 255);
}

void snib_update_levels(EditorSurface& editor, SnibPanelState& state, std::size_t n, float dt) {
  // Existing levels survive a change in the number of slices, and added pads start dark.
  state.pad_levels.resize(n, 0.0f);
  // A dt that is not finite counts as 0 and a long one as 0.1, so a single call takes at most 0.25
  // off a level.
  const float decay = std::min(std::isfinite(dt) ? std::max(dt, 0.0f) : 0.0f, 0.1f) * 2.5f;
  MeterTap* tap = editor.exchangeable_meter_tap();
  for (std::size_t i = 0; i < n; ++i) {
    float hit = 0.0f;
    if (i < snib::kSliceTapSlots && tap != nullptr) {
      // Reading a peak puts 0 in its place, so a peak is seen by one call only and a second reader
      // of the same slots would miss it.
      const float peak = tap->exchange_level(snib::kTapSliceLevels + i, 0.0f);
      // A peak of one third already lights the pad fully.
      hit = std::isfinite(peak) ? std::min(std::max(peak, 0.0f) * 3.0f, 1.0f) : 0.0f;
    }
    float& level = state.pad_levels[i];
    // A level jumps up to a louder hit at once and otherwise falls in a straight line to 0. Slices
    // beyond the tap's slots, or without a tap, have no hit and only fall.
    level = level < hit ? hit : std::max(level - decay, 0.0f);
  }
}

void audition_snib_slice(EditorSurface& editor, std::string_view target, const PanelSnapshot& snapshot,
                         std::size_t i, int keymap) {
  // Key map 1 leaves the selected slice alone, in line with snib_pads, which highlights no pad in
  // that mode.
  if (keymap == 0 || keymap == 2) set_params_json(editor, {{"slice", static_cast<double>(i)}}, false);
  nlohmann::json args = nlohmann::json::object();
  args["target"] = std::string(target);
  // Key map 2 plays by note and not by slice index. The note is the slice's own pitch, rounded;
  // when the state text is absent or unreadable, the index is out of range or the slice has no
  // pitch, the root parameter is used.
  if (keymap == 2) {
    std::optional<int> note;
    if (snapshot.state_text) {
      const auto read = snib::read_snib_state(*snapshot.state_text);
      if (read.ok() && i < read.value().slices.size() && read.value().slices[i].pitch) {
        note = saturating_cast<int>(std::round(*read.value().slices[i].pitch));
      }
    }
    args["note"] = note ? *note : saturating_cast<int>(editor.get_param("root"));
  } else {
    args["slice"] = i;
  }
  editor.run_command("snib_audition", args);
}

void snib_pads(EditorSurface& editor, Ui& ui, const SnibFrame& f, const PanelSnapshot& snapshot,
               const SnibPanelState& state) {
  if (f.n == 0) return;
  const SnibLayout& l = f.l;
  const SnibPadGrid g = snib_pad_grid(f.n, l.x0, l.x1, l.pads_top, l.pads_bottom);
  Painter& p = ui.painter();
  // Key map 2 gives the pads no key names, and narrow pads have no room for one beside the number.
  const bool key_names = g.cw >= 46.0f && (f.keymap == 0 || f.keymap == 1);
  for (std::size_t i = 0; i < f.n; ++i) {
    // f.n must not exceed the number of slices in the state, since the index is used as it is.
    const snib::Slice& s = f.state->slices[i];
    const Rect r = g.pad(i);
    // pad_levels may be shorter than the slice list until snib_update_levels has run for the new
    // count; a pad without a level stays unlit.
    const float level = i < state.pad_levels.size() ? state.pad_levels[i] : 0.0f;
    const float flash = f.grey ? 0.0f : level * 0.85f;
    const bool highlighted = f.keymap != 1 && i == f.sel;
    // Past half level the texts switch to the background colour to stay readable on the bright
    // fill.
    const bool dark = level > 0.5f;
    p.rect_filled(r, 4.0f, snib_pad_fill(flash));
    p.rect_stroke(r, 4.0f, highlighted ? Stroke{1.5f, kOrange} : Stroke{1.0f, kOutline}, StrokeAlign::Centre);
    mono_text(p, {r.left + 6.0f, r.top + 9.0f}, Align2::left_centre(), std::to_string(i + 1), 10.5f,
              dark ? kBackground : highlighted ? kOrange : kBright);
    if (key_names) {
      // The first pad is key 36, named C2. The limit of 1000 keeps the cast to int in range.
      mono_text(p, {r.right - 5.0f, r.top + 9.0f}, Align2::right_centre(),
                snib_note_name(static_cast<int>(std::min<std::size_t>(36 + i, 1000))), 8.5f, dark ? kBackground : kDim);
    }
    // Lower pads have no room for a second line under the number, so they lose both the caption
    // and the reverse mark.
    if (g.ch > 34.0f) {
      const std::string caption = !s.name.empty() ? s.name : s.pitch ? snib_pitch_name(*s.pitch) : "\u00b7";
      text_at(p, {r.left + 6.0f, r.bottom - 9.0f}, Align2::left_centre(), caption, 10.0f, dark ? kBackground : kSoft);
      if (s.rev) mono_text(p, {r.right - 5.0f, r.bottom - 9.0f}, Align2::right_centre(), "REV", 8.0f, dark ? kBackground : kDim);
    }
    // The index is part of the id, so each pad keeps its own hover and click state.
    const Response resp = ui.interact(r, ui.make_id("snib_pad", snapshot.scope, i), Sense::clicks());
    if (resp.hovered) ui.tooltip("Click to hear (and pick it for the keys). Right-click to reverse it.");
    if (resp.clicked) {
      audition_snib_slice(editor, f.salt, snapshot, i, f.keymap);
    } else if (resp.secondary_clicked) {
      nlohmann::json args = nlohmann::json::object();
      args["target"] = std::string(f.salt);
      args["slice"] = i;
      // Sends the opposite of the slice's present flag, so a second right-click turns it forward
      // again once the state has followed.
      args["reverse"] = !s.rev;
      editor.run_command("snib_slice", args);
    }
  }
}

}  // namespace brovane
