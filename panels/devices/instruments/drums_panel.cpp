/*
 * Draws the drum kit editor and advances the pads' glow by one step each time it runs. drums_panel
 * first merges the meter tap's levels into the view's display slots through drum_pad_glow, then
 * lays out the rectangle and paints the kit choice, the pads and two knob rows. Pad index k
 * addresses the tap level, the display slot, PAD_ROLES and the rectangle alike. Sound reaches the
 * pads only through the tap, while the kit choice and the knobs work on the editor's parameters.
 */
#include "panels/devices/instruments/drums_panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "engine/devices/instruments/drums/pad_roles.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/param_knob.hpp"

namespace brovane {

namespace {

constexpr Rgba kPadRest = Rgba::hex(0x2a2e33);
constexpr Rgba kPadEdge = Rgba::hex(0x0a0b0c);
constexpr Rgba kTextOnAccent = Rgba::hex(0x17140e);
constexpr Rgba kRowSeparator = Rgba::hex(0x2c3035);
// Below this glow one frame's fall no longer moves a colour byte of the pad (the
// border's widest span, 217 levels, times 0.5 x 2.2 g stays under half a level).
constexpr float kGlowVisible = 0.002f;

struct DrumsPanelKnobEntry {
  std::string_view id;
  std::string_view caption;
};
constexpr std::array<DrumsPanelKnobEntry, 5> kKitKnobs = {{
    {"tune_st", "TUNE"},
    {"decay", "DECAY"},
    {"tone", "TONE"},
    {"drive", "DRIVE"},
    {"gain_db", "LEVEL"},
}};
constexpr std::array<DrumsPanelKnobEntry, 6> kLevelKnobs = {{
    {"kick_db", "KICK"},
    {"snare_db", "SNARE"},
    {"hats_db", "HATS"},
    {"toms_db", "TOMS"},
    {"cymbals_db", "CYMBALS"},
    {"perc_db", "PERC"},
}};
// The position in this list is the value of the "kit" parameter: a click on the third entry stores
// 2, so reordering changes what saved values select.
constexpr std::array<std::string_view, 4> kKits = {"Studio", "Deep", "Electro", "Dusty"};

// draw_pad indexes PAD_ROLES with the pad number, so the panel's count has to equal the engine's.
static_assert(kDrumPads == kDrumCount);

// Glow is scaled by 2.2 and capped, so a pad is at full colour from about 0.45 upwards. The text
// turns dark once n passes 0.55, a glow of 0.25, to stay readable on the accent. Pads lower than
// 30 px drop the note line and centre the label.
void draw_pad(Painter& p, const Rect& k, std::size_t pad, float glow, Rgba accent) {
  if (k.is_empty()) return;
  const float n = std::clamp(2.2f * glow, 0.0f, 1.0f);
  p.rect_filled(k, 3.0f, mix_colour(kPadRest, accent, 0.1f + 0.75f * n));
  p.rect_stroke(k, 3.0f, Stroke{1.0f, mix_colour(kPadEdge, accent, 0.25f + 0.5f * n)}, StrokeAlign::Inside);
  const bool bright = n > 0.55f;
  const Rgba name = bright ? kTextOnAccent : fx_colour::kPrimary;
  const PadRole& role = PAD_ROLES[pad];
  if (k.height() >= 30.0f) {
    label_elided(p, {k.left + 6.0f, k.top + 2.0f, k.right - 3.0f, k.top + 20.0f}, role.label, 11.0f, name);
    mono_text(p, {k.left + 6.0f, k.bottom - 9.0f}, Align2::left_centre(), drum_note_text(role.note), 9.0f,
              bright ? kTextOnAccent : fx_colour::kCaption);
  } else {
    label_elided(p, {k.left + 5.0f, k.top, k.right - 5.0f, k.bottom}, role.label, 10.5f, name);
  }
}

template <std::size_t N>
void knob_row(EditorSurface& editor, Ui& ui, const std::array<DrumsPanelKnobEntry, N>& knobs, float xc, float width, float y,
              float size, Rgba colour) {
  const float n = static_cast<float>(N);
  // Columns share the width but stop growing at 62 px plus the knob size, which keeps the row
  // together around xc. Five 44 px knobs in 600 px get 106 px each, not 120, and the first sits at
  // xc - 212.
  const float q = std::min(width / n, 62.0f + size);
  for (std::size_t i = 0; i < N; ++i) {
    const float x = xc - 0.5f * n * q + (static_cast<float>(i) + 0.5f) * q;
    param_knob(editor, ui, x, y, size, knobs[i].id, knobs[i].caption, colour);
  }
}

}  // namespace

DrumsLayout drums_layout(const Rect& r) {
  DrumsLayout l;
  l.knob_area = std::clamp(0.52f * r.height(), 150.0f, 200.0f);
  l.box = {r.left + 10.0f, r.top + 10.0f, r.right - 10.0f, r.bottom - l.knob_area - 6.0f};
  const float j = l.box.bottom + 12.0f;
  // What remains for both knob sizes after captions and separator. A 280 px high panel has a 150
  // px knob area and 60 px of room, giving knobs of 33.6 and 26.4 px.
  const float room = r.bottom - 4.0f - j - 80.0f;
  l.large_knob = std::min(44.0f, std::max(24.0f, 0.56f * room));
  l.small_knob = std::min(34.0f, std::max(20.0f, room - l.large_knob));
  l.fits = !l.box.is_empty();
  return l;
}

Rect drum_pad_rect(const Rect& a, std::size_t k) {
  const float cw = (a.width() - 16.0f) / 6.0f;
  // The 44 px are 36 above the pads for the kit row and 8 below them.
  const float ch = (a.height() - 44.0f) / 2.0f;
  const float col = static_cast<float>(k % 6);
  const float row = static_cast<float>(k / 6);
  const float left = a.left + 8.0f + col * cw;
  // The row is inverted because y grows downwards: pad 7 is column 1 of row 1 and lands in the
  // upper row.
  const float top = a.top + 36.0f + (1.0f - row) * ch;
  return Rect{left, top, left + cw, top + ch}.shrink(2.5f);
}

// The note must not be negative, since its remainder indexes the table. 42 gives remainder 6 and
// 42 / 12 - 1 = 2, so "F#2".
std::string drum_note_text(int note) {
  static constexpr std::array<std::string_view, 12> kNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                              "F#", "G",  "G#", "A",  "A#", "B"};
  std::string out(kNames[static_cast<std::size_t>(note % 12)]);
  out += std::to_string(note / 12 - 1);
  return out;
}

// A rising readout takes over at once, while a falling one is smoothed. From 1.0 with a silent tap
// the glow reaches about 0.0018 on the 42nd frame, below kGlowVisible.
float drum_pad_glow(float glow, float readout) {
  const float level = std::isfinite(readout) ? readout : 0.0f;
  const float held = std::isfinite(glow) ? glow * kPadGlowFall : 0.0f;
  return std::max(level, held);
}

void drums_panel(EditorSurface& editor, Ui& ui, const Rect& rect, bool grey, EditorViewState& view) {
  const MeterTap* tap = view.meter_tap.get();
  bool fading = false;
  // The glows advance before the early return below, so they keep fading even when the panel is
  // too small to draw. Without a tap the readout is 0 and old glows die away.
  for (std::size_t k = 0; k < kDrumPads; ++k) {
    const float g = drum_pad_glow(view.display[k], tap != nullptr ? tap->level(k) : 0.0f);
    view.display[k] = g;
    fading = fading || g > kGlowVisible;
  }
  if (fading) ui.request_repaint();

  const DrumsLayout l = drums_layout(rect);
  if (rect.is_empty() || !l.fits) return;
  Painter& p = ui.painter();
  const Rgba accent = grey ? fx_colour::kCaption : kDrumsAccent;
  const Rect& a = l.box;

  paint_graph_bg(p, a);
  label_at(p, a.left + 10.0f, a.top + 17.0f, Align2::left_centre(), "KIT", fx_colour::kCaption);
  const Rect kit_row{a.left + 40.0f, a.top + 7.0f, std::min(a.right - 8.0f, a.left + 344.0f), a.top + 27.0f};
  if (!kit_row.is_empty()) {
    const float kit = std::round(static_cast<float>(editor.get_param("kit")));
    // A NaN or negative value fails the comparison and selects entry 0; the cap keeps the
    // conversion to an integer in range.
    const std::size_t selected = kit > 0.0f ? static_cast<std::size_t>(std::min(kit, 1e6f)) : 0;
    if (const auto clicked = segmented_row(ui, kit_row, ui.make_id("seg", "plugin", "kit"), kKits, selected, accent)) {
      edit_param(editor, "kit", static_cast<double>(*clicked), false);
    }
  }
  for (std::size_t k = 0; k < kDrumPads; ++k) draw_pad(p, drum_pad_rect(a, k), k, view.display[k], accent);
  paint_well(p, a);

  const float j = a.bottom + 12.0f;
  const float w = a.width();
  const float xc = (a.left + a.right) / 2.0f;
  const float m = l.large_knob, s = l.small_knob;
  knob_row(editor, ui, kKitKnobs, xc, w, j + 2.0f + m / 2.0f, m, accent);
  p.line_segment({a.left, j + m + 38.0f}, {a.right, j + m + 38.0f}, Stroke{1.0f, kRowSeparator});
  // The lower row starts 44 px below the large knobs' top plus their size, 6 px under the
  // separator.
  const float v = j + m + 44.0f;
  knob_row(editor, ui, kLevelKnobs, xc, w, v + 2.0f + s / 2.0f, s, fx_colour::kSecondary);
}

}  // namespace brovane
