// The PADS card: the kit's pads as a 4 x 4 grid of tiles per bank of sixteen, a click
// selects and plays a pad, a file dropped on a tile replaces its sample.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine/devices/thrumel/mod/controls.hpp"
#include "panels/devices/thrumel/thrumel_panel.hpp"
#include "panels/kit/text.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/widgets/choices.hpp"

namespace brovane {

namespace {

// Paints one bank of tiles and handles what lands on them. pad_grid settles the bank first, then
// for each pad reads its shown values and flash level, draws the tile from these and reacts to a
// click by selecting the pad and running thrumel_audition. A file drop is only resolved after the
// loop, since the tile under the pointer is found while the tiles are drawn. The helpers above it
// only compute colours or paint, and expect a flash level already held to 0 to 1.
constexpr std::size_t kTpgSolo = 18;  // PAD_CONTROLS row "solo"
constexpr Rgba kTileDark = Rgba::hex(0x17140e);
constexpr Rgba kSelectedOutline = Rgba::hex(0xf2ddb7);
constexpr Rgba kSoloBadge = Rgba::hex(0xd9b83c);

// Linear blend, where k = 0 gives the base and 1 the accent: 40 towards 200 at 0.5 is 120.
std::uint8_t tpg_channel(float base, float accent, float k) {
  return static_cast<std::uint8_t>(std::clamp(std::round(base + (accent - base) * k), 0.0f, 255.0f));
}

// Even a full flash goes only 72 percent of the way to the accent colour.
Rgba tpg_fill(bool hovered, float level) {
  const Rgba base = hovered ? tml::kNameHovered : tml::kNameButton;
  const float k = level * 0.72f;
  return Rgba{tpg_channel(base.r, tml::kAccent.r, k), tpg_channel(base.g, tml::kAccent.g, k),
              tpg_channel(base.b, tml::kAccent.b, k), 255};
}

// Fades from (72, 63, 44) at rest to (200, 151, 62) at full level. The channels are not clamped
// here, so a level well above 1 would overflow a byte.
Rgba tpg_outline(float level) {
  const float a = level * 0.6f + 0.2f;
  return Rgba{static_cast<std::uint8_t>(std::round(a * 212.0f + 30.0f)),
              static_cast<std::uint8_t>(std::round(a * 148.0f + 33.0f)),
              static_cast<std::uint8_t>(std::round(a * 30.0f + 38.0f)), 255};
}

// Draws a row of dots per layer and a dot per round-robin hit, capped at five rows of six. The
// last layer is the bottom row, and with more than five layers it is the first ones that drop out.
// Rows share a left edge set by the widest layer, so shorter rows end early.
void tpg_layer_dots(Painter& p, const Rect& t, const thrumel::PadDef& pad, bool lit) {
  std::size_t widest = 0;
  for (const thrumel::LayerDef& l : pad.layers) widest = std::max(widest, l.rr.size());
  const float m = pad.layers.empty() ? 5.0f : 5.0f * static_cast<float>(std::min<std::size_t>(widest, 6));
  const std::size_t rows = std::min<std::size_t>(pad.layers.size(), 5);
  const Rgba colour = lit ? Rgba{0x11, 0x0f, 0x0a, 0xbf} : Rgba{0x58, 0x5e, 0x66, 0xcc};
  for (std::size_t j = 0; j < rows; ++j) {
    const thrumel::LayerDef& layer = pad.layers[pad.layers.size() - 1 - j];
    const float y = (t.bottom - 13.0f) + static_cast<float>(rows - 1) * 2.5f - 5.0f * static_cast<float>(j);
    for (std::size_t k = 0; k < std::min<std::size_t>(layer.rr.size(), 6); ++k) {
      p.circle_filled({t.right - 9.0f - m + 5.0f * static_cast<float>(k) + 1.5f, y}, 1.5f, colour);
    }
  }
}

void tpg_badges(Painter& p, const Rect& t, bool solo, bool mute) {
  float right = t.right - 8.0f;
  const std::pair<bool, std::pair<std::string_view, Rgba>> badges[] = {{solo, {"S", kSoloBadge}},
                                                                        {mute, {"M", tml::kMuteAccent}}};
  for (const auto& [shown, look] : badges) {
    if (!shown) continue;
    const Rect b{right - 13.0f, t.top + 5.0f, right, t.top + 18.0f};
    p.rect_filled(b, 2.0f, look.second);
    tm_label(p, b.center().x, b.center().y, Align2::centre_centre(), look.first, 9.0f, kTileDark);
    // Moves on only after a badge was drawn, so a lone M takes the corner that S would have had.
    right -= 16.0f;
  }
}

}  // namespace

bool pad_has_user_sample(const thrumel::State& s, std::uint8_t note) {
  return std::any_of(s.samples.begin(), s.samples.end(), [note](const thrumel::Assign& a) { return a.note == note; });
}

// Maps the height of the click to a velocity from 40 at the bottom edge to 127 at the top; the
// exact middle gives 83.5, rounded to 84. Without a pointer position or a tile height it falls
// back to 110.
int pad_click_velocity(float top, float bottom, std::optional<float> y) {
  if (!y || !(bottom > top)) return 110;
  const float f = std::clamp((bottom - *y) / (bottom - top), 0.0f, 1.0f);
  return static_cast<int>(std::lround(f * 87.0f + 40.0f));
}

std::string pad_hover_text(const thrumel::PadDef& pad) {
  const std::size_t n = pad.layers.size();
  return pad.name + " \u00b7 note " + std::to_string(pad.note) + " \u00b7 " + std::to_string(n) + " layer" +
         (n == 1 ? "" : "s") + " \u00b7 click to play (higher on the pad = harder), drop an audio file to replace";
}

// Returns true when it took dropped files, which includes a drop in a gap or on an empty slot,
// where nothing is assigned. A drop outside the content area returns false and leaves the files
// for others to take.
bool pad_grid(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const Rect& rect, std::string_view track,
              std::span<const thrumel::PadDef> pads, std::uint8_t selected) {
  Painter& p = ui.painter();
  const std::size_t n = pads.size();
  const Rect content = section_frame(p, rect, "PADS  \u00b7  " + std::to_string(n));
  // Rounds up, so 17 pads make two banks; an empty kit still has one, drawn as sixteen bare
  // outlines.
  const std::size_t banks = std::max<std::size_t>((n + 15) / 16, 1);
  // The bank is kept in the panel state and can outlast a larger kit, so it is checked before it
  // is used as an offset.
  if (state.bank >= banks) state.bank = 0;
  if (banks > 1) {
    std::vector<std::string> letters;
    for (std::size_t b = 0; b < banks; ++b) letters.emplace_back(1, static_cast<char>('A' + b));
    // These views point into `letters`, which must be complete before they are taken and must
    // outlive the row call: growing the vector would move the strings.
    std::vector<std::string_view> labels(letters.begin(), letters.end());
    const float w = 26.0f * static_cast<float>(banks);
    const Rect row{rect.right - 10.0f - w, rect.top + 4.0f, rect.right - 10.0f, rect.top + 22.0f};
    if (const auto picked = segmented_row(ui, row, ui.make_id("tm_bank"), labels, state.bank, tml::kAccent)) {
      state.bank = static_cast<std::uint8_t>(*picked);
    }
  }
  // The 18 pixels are the three gaps of 6 between four tiles.
  const float w = (content.width() - 18.0f) / 4.0f, h = (content.height() - 18.0f) / 4.0f;
  const std::optional<Vec2> pointer = ui.pointer();
  // Covers the hover phase and the frame of the drop itself; the drop needs a target found in that
  // same frame. It also implies a pointer, which is what allows the dereference in the tile loop.
  const bool drop_possible = pointer && (editor.files_dragged_over() || editor.has_dropped_files());
  std::optional<std::uint8_t> target;
  const std::size_t first = 16 * static_cast<std::size_t>(state.bank);
  const bool tiles = w > 0.0f && h > 0.0f;
  for (std::size_t i = 0; i < 16 && tiles; ++i) {
    const float x = content.left + static_cast<float>(i % 4) * (w + 6.0f);
    // Rows count from the bottom: tile 0 is bottom left, tile 3 bottom right and tile 15 top
    // right.
    const float y = content.top + static_cast<float>(3 - i / 4) * (h + 6.0f);
    const Rect t{x, y, x + w, y + h};
    if (first + i >= n) {
      p.rect_stroke(t, 3.0f, Stroke{1.0f, tml::kOutline}, StrokeAlign::Inside);
      continue;
    }
    const thrumel::PadDef& pad = pads[first + i];
    const std::size_t slot = pad.note;  // the per-note lists hold notes 0..127
    // The id follows the note and not the position, so the same tile place in another bank is a
    // different widget.
    const Response r = ui.interact(t, ui.make_id("tm_pad", pad.note), Sense::clicks());
    const thrumel::PadValues v = pad_shown_values(state, pad.note);
    const bool solo = v[kTpgSolo] > 0.5, mute = v[thrumel::kPadMute] > 0.5;
    // Mute wins over solo; a pad that is neither is still dimmed while another one is soloed.
    const bool silenced = mute || (state.view.any_solo && !solo);
    const float raw_level = slot < state.pad_flash.size() && slot < 128 ? state.pad_flash[slot] : 0.0f;
    // NaN has to go before the clamp, which would let it through to the byte casts of the colours.
    const float level = std::isfinite(raw_level) ? std::clamp(raw_level, 0.0f, 1.0f) : 0.0f;
    p.rect_filled(t, 3.0f, tpg_fill(r.hovered, level));
    p.rect_filled({t.left + 1.0f, t.bottom - 2.0f, t.right - 1.0f, t.bottom - 1.0f}, 0.0f,
                  silenced ? Rgba{0x24, 0x1b, 0x0a, 0x26} : Rgba{0x85, 0x63, 0x25, 0x8c});
    const bool is_target = drop_possible && t.contains(*pointer);
    if (is_target) {
      target = pad.note;
      p.rect_stroke(t, 3.0f, Stroke{2.0f, tml::kAccent}, StrokeAlign::Inside);
    } else if (pad.note == selected) {
      p.rect_stroke(t, 3.0f, Stroke{1.5f, kSelectedOutline}, StrokeAlign::Inside);
    } else {
      p.rect_stroke(t, 3.0f, Stroke{1.0f, tpg_outline(level)}, StrokeAlign::Inside);
    }
    // Past this level the fill is bright enough that text and dots switch to dark.
    const bool lit = level > 0.55f;
    const Rgba name_colour = lit ? kTileDark : silenced ? tml::kDim : tml::kText;
    const Rect name_box{t.left + 8.0f, t.top + 3.0f, t.right - 6.0f, t.top + 22.0f};
    // Tiles narrower than 52 pixels have room for the name only.
    if (w >= 52.0f) {
      label_elided(p, name_box, pad.name, 12.0f, name_colour);
      tm_label(p, t.left + 8.0f, t.bottom - 13.0f, Align2::left_centre(),
               midi_note_text(pad.note) + " " + std::to_string(pad.note), 9.0f, lit ? kTileDark : tml::kDim);
      tpg_layer_dots(p, t, pad, lit);
      tpg_badges(p, t, solo, mute);
      if (w > 90.0f && pad_has_user_sample(state.view.state, pad.note)) {
        label_at(p, t.left + 8.0f, t.top + 30.0f, Align2::left_centre(), "YOUR SAMPLE", Rgba{0xd9, 0xa3, 0x3d, 0xe5});
      }
      if (is_target) {
        tm_label(p, t.center().x, t.center().y + 4.0f, Align2::centre_centre(), "DROP TO REPLACE", 11.0f,
                 tml::kAccent);
      }
    } else {
      label_elided(p, name_box, pad.name, 10.5f, name_colour);
    }
    if (r.clicked) {
      state.selected_note = pad.note;
      // The picked cell is a layer and hit index within the old pad, so it can't carry over to the
      // new one.
      state.selected_cell.reset();
      if (slot < 128 && slot < state.pad_clicked_at.size()) state.pad_clicked_at[slot] = editor.now();
      nlohmann::json args = nlohmann::json::object();
      args["track"] = std::string(track);
      args["pad"] = pad.note;
      args["velocity"] = pad_click_velocity(t.top, t.bottom, pointer ? std::optional<float>(pointer->y) : std::nullopt);
      editor.run_command("thrumel_audition", args);
    }
    if (r.hovered) ui.tooltip(pad_hover_text(pad));
  }
  if (!editor.has_dropped_files() || !pointer || !content.contains(*pointer)) return false;
  // Taken only once the pointer is known to be inside the content area. If several files were
  // dropped, the first is used.
  const std::optional<std::vector<std::string>> files = editor.take_dropped_files();
  if (target && files && !files->empty()) {
    state.selected_note = *target;
    state.selected_cell.reset();
    nlohmann::json args = nlohmann::json::object();
    args["track"] = std::string(track);
    args["pad"] = *target;
    args["file"] = files->front();
    editor.run_command("thrumel_sample_assign", args);
  }
  return true;
}

}  // namespace brovane
