// The pad editor's velocity-layer card: the pad's layers along the velocity axis, their
// round-robin hits stacked as cells, and the switch between cycling hits and one hit.
#include <algorithm>
#include <cstdio>
#include <cmath>
#include <string>

#include "panels/devices/thrumel/thrumel_panel.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/choices.hpp"

namespace brovane {

namespace {

// Draws a column per velocity layer, cuts it into a cell per round-robin hit and lets a click pick
// and play a cell. The "hit" control drives the card: 0 means the hits cycle, and n from 1 up
// means that hit n is the one played, while cell indices count from 0. A click therefore stores
// the cell for display, writes the control only in one-hit mode, and then auditions. layer_column
// and the axis labels at the bottom use the same velocity scale and must change together.
constexpr std::size_t kTplHit = 38;  // PAD_CONTROLS row "hit"

std::uint8_t tpl_channel(double v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0, 255.0)); }

// `hit` counts from 1; without one the argument is left out, so the command names no particular
// hit. The click time is noted only for notes the list covers.
void tpl_audition(EditorSurface& editor, ThrumelPanelState& state, std::string_view track, std::uint8_t note,
                  int velocity, std::optional<std::uint32_t> hit) {
  nlohmann::json args = nlohmann::json::object();
  args["track"] = std::string(track);
  args["pad"] = note;
  args["velocity"] = velocity;
  if (hit) args["hit"] = *hit;
  editor.run_command("thrumel_audition", args);
  if (note < state.pad_clicked_at.size()) state.pad_clicked_at[note] = editor.now();
}

}  // namespace

// Later layers are brighter: with four layers f runs 0.305, 0.43, 0.555, 0.68. The weight dims a
// cell at rest but is ignored under the pointer, and a layer count of 0 is treated as 1 to keep
// the division valid.
Rgba layer_cell_fill(std::size_t layer, std::size_t layers, bool hovered, double weight) {
  const double f = (static_cast<double>(layer) + 1.0) * 0.5 / static_cast<double>(std::max<std::size_t>(layers, 1)) + 0.18;
  if (hovered) return {tpl_channel(0.6 * f * 209 + 33), tpl_channel(0.6 * f * 145 + 36), tpl_channel(0.6 * f * 27 + 41), 255};
  const double b = f * 0.5 * weight;
  return {tpl_channel(b * 219 + 23), tpl_channel(b * 156 + 25), tpl_channel(b * 39 + 29), 255};
}

// Spreads velocities 1 to 127 over the card less 8 pixels at each side. Half a step is added at
// both ends so that neighbours meet: layers 1-63 and 64-127 share the point 63.5, and the 1 pixel
// trims then leave a gap of 2. The outermost columns are held to the margins.
LayerColumn layer_column(float x0, float x1, double lo, double hi) {
  const float w = x1 - x0 - 16.0f;
  const auto x = [&](double v) { return x0 + 8.0f + static_cast<float>((v - 1.0) / 126.0) * w; };
  return {std::max(x(lo - 0.5), x0 + 8.0f) + 1.0f, std::min(x(hi + 0.5), x1 - 8.0f) - 1.0f};
}

void velocity_layer_card(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const Rect& card,
                         std::string_view track, const thrumel::PadDef& pad, const thrumel::PadValues& v,
                         const PickedCell& shown) {
  Painter& p = ui.painter();
  p.rect_filled(card, 3.0f, tml::kSection);
  p.rect_stroke(card, 3.0f, Stroke{1.0f, tml::kOutline}, StrokeAlign::Inside);
  std::size_t most = 0;
  for (const thrumel::LayerDef& l : pad.layers) most = std::max(most, l.rr.size());
  const long long mode = std::llround(v[kTplHit]);
  char caption[96];
  std::snprintf(caption, sizeof caption, "VELOCITY LAYERS  \u00b7  %zu \u00d7 %zu HITS", pad.layers.size(), most);
  draw_small_caps(p, card.left + 10.0f, card.top + 12.5f, Align2::left_centre(), caption, tml::kDim);
  // With a single hit per layer there is nothing to cycle, so the switch is left out.
  if (most >= 2) {
    const Rect sw{card.right - 178.0f, card.top + 3.0f, card.right - 8.0f, card.top + 21.0f};
    const std::string_view labels[] = {"Cycle hits", "One hit"};
    if (const auto picked = segmented_row(ui, sw, ui.make_id("tm_hitmode", pad.note), labels, mode != 0 ? 1 : 0,
                                          tml::kAccent)) {
      // Switching to one hit starts from the cell on show, converted to count from 1 and capped at
      // the largest layer: index 2 becomes 3, or 2 if no layer has more than two hits.
      const double hit = *picked == 0 ? 0.0 : static_cast<double>(std::min<std::size_t>(shown.hit + 1, most));
      send_pad_set(editor, track, pad.note, kTplHit, hit, std::nullopt);
      if (*picked == 1) tpl_audition(editor, state, track, pad.note, 110, std::nullopt);
    }
    // The hover text is read off the pointer: an area over the switch would take its clicks.
    if (const std::optional<Vec2> at = ui.pointer(); at && sw.contains(*at)) {
      ui.tooltip("Cycle hits: the pad plays its round robins in turn, like a drummer. One hit: it always plays the hit "
                 "you pick below (programmed beats, EDM, trap and hip-hop repeat one sample). Click a hit to hear it.");
    }
    tm_label(p, card.right - 186.0f, sw.center().y, Align2::right_centre(),
             mode == 0 ? "CLICK A HIT TO HEAR IT" : "CLICK A HIT TO PICK IT", 9.0f, tml::kDim);
  }
  const float top = card.top + 26.0f;
  for (std::size_t li = 0; li < pad.layers.size(); ++li) {
    const thrumel::LayerDef& layer = pad.layers[li];
    const LayerColumn col = layer_column(card.left, card.right, layer.vel[0], layer.vel[1]);
    // A layer without hits still gets one cell, which also keeps the divisor below from being
    // zero.
    const std::size_t m = std::max<std::size_t>(layer.rr.size(), 1);
    // Cells share 28 pixels with gaps of 2 between them: one hit is 28 high, two are 13, three are
    // 8. As the range text needs 11, it appears only in layers with up to two hits.
    const float h = (28.0f - 2.0f * static_cast<float>(m - 1)) / static_cast<float>(m);
    const bool room = h >= 11.0f && col.right - col.left > 54.0f;
    // A layer with fewer hits than the control asks for marks its last one: hit 5 in a layer of
    // three gives index 2. While cycling, the value is m, which no cell index reaches.
    const std::size_t played =
        mode > 0 ? std::min<std::size_t>(static_cast<std::size_t>(mode - 1), m - 1) : m;  // m: none
    for (std::size_t k = 0; k < m; ++k) {
      const float y = top + static_cast<float>(k) * (h + 2.0f);
      const Rect cell{col.left, y, col.right, y + h};
      const Response r = ui.interact(cell, ui.make_id("tm_cell", pad.note, li, k), Sense::clicks());
      const bool selected = shown.layer == li && shown.hit == k;
      // In one-hit mode the cells that won't play fade to about a third.
      const double weight = mode == 0 || k == played ? 1.0 : 0.35;
      p.rect_filled(cell, 2.0f, selected ? Rgba::hex(0xbb8e3a) : layer_cell_fill(li, pad.layers.size(), r.hovered, weight));
      if (selected) {
        p.rect_stroke(cell, 2.0f, Stroke{1.0f, Rgba::hex(0xf2f3f5)}, StrokeAlign::Inside);
      } else if (k == played) {
        p.rect_stroke(cell, 2.0f, Stroke{1.0f, tml::kAccent}, StrokeAlign::Inside);
      }
      const std::string range = std::to_string(layer.vel[0]) + "\u2013" + std::to_string(layer.vel[1]);
      if (k == 0 && room) {
        tm_label(p, col.left + 5.0f, cell.center().y, Align2::left_centre(), range, 8.5f,
                 selected ? Rgba::hex(0x17140e) : tml::kSecondary);
      }
      if (r.clicked) {
        state.selected_cell = PickedCell{static_cast<std::uint32_t>(li), static_cast<std::uint32_t>(k)};
        if (mode != 0) send_pad_set(editor, track, pad.note, kTplHit, static_cast<double>(k + 1), std::nullopt);
        // Plays at the layer's upper velocity, held to 127, so the sound comes from the layer that
        // was clicked.
        tpl_audition(editor, state, track, pad.note, std::min<int>(layer.vel[1], 127), static_cast<std::uint32_t>(k + 1));
      }
      if (r.hovered) {
        ui.tooltip("Layer " + std::to_string(li + 1) + " (velocity " + range + "), hit " + std::to_string(k + 1) +
                   " of " + std::to_string(m) + ": click to " + (mode == 0 ? "hear and show" : "pick and hear") + " it");
      }
    }
  }
  const float w = card.width() - 16.0f;
  for (int vel : {1, 32, 64, 96, 127}) {
    // Velocity 1 falls on the left margin, 64 in the middle and 127 on the right margin; the two
    // end labels are aligned inwards to stay on the card.
    const float x = card.left + 8.0f + static_cast<float>(vel - 1) / 126.0f * w;
    const Align2 align = vel == 1 ? Align2::left_centre() : vel == 127 ? Align2::right_centre() : Align2::centre_centre();
    tm_label(p, x, card.bottom - 10.0f, align, std::to_string(vel), 8.0f, tml::kDim);
  }
}

}  // namespace brovane
