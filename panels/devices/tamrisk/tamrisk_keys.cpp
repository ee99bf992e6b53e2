// The trigger strip: two octaves of keys from base_note with the chord of every key, or
// the sixteen pads from note 36, and the layout, outside-key and octave controls.
#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "panels/devices/tamrisk/tamrisk_panel.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/buttons.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

namespace {

constexpr std::array<std::string_view, 2> kKeysLayouts = {"Keys", "Pads"};
constexpr std::array<std::string_view, 3> kKeysOutside = {"Others: ignored", "Others: pass", "Others: in key"};
// Indexed by semitones above C, true for the black keys.
constexpr std::array<bool, 12> kKeysBlackShape = {false, true, false, true, false, false,
                                                  true,  false, true, false, true, false};
// The place of each semitone among the keys of its own colour: white keys count 0 to 6 and black
// keys 0 to 4, so F sharp at position 6 is black key 2.
constexpr std::array<int, 12> kKeysShapeIndex = {0, 0, 1, 1, 2, 3, 2, 4, 3, 5, 4, 6};

// The note must not be negative, since the remainder would then be negative and wrap to a huge
// index.
bool keys_black_note(int note) { return kKeysBlackShape[static_cast<std::size_t>(note % 12)]; }

// Turns a distance of 0 to 23 semitones from the base note into a slot: white keys fill 0 to 6 and
// 7 to 13, black keys 14 to 18 and 19 to 23. For d = 18 the remainder is 6, a black key with index
// 2 in the upper octave, so slot 21. Colour is judged here from the distance and in the strip from
// the note; the two agree when the base note is a multiple of 12.
std::uint8_t keys_slot(int d) {
  const int m = d % 12;
  const int index = kKeysShapeIndex[static_cast<std::size_t>(m)];
  const bool upper = d >= 12;
  if (!kKeysBlackShape[static_cast<std::size_t>(m)]) return static_cast<std::uint8_t>(upper ? 7 + index : index);
  return static_cast<std::uint8_t>(upper ? 19 + index : 14 + index);
}

// Zero, negative values and NaN all give 0. The value is held to 1e6 before the cast, as
// converting a double too large for the integer type is undefined; `top` then limits the result.
std::size_t keys_rounded(double v, std::size_t top) {
  const double r = std::round(v);
  if (!(r > 0.0)) return 0;
  return std::min<std::size_t>(static_cast<std::size_t>(std::min(r, 1e6)), top);
}

// Gives null when the view has no row for the slot, and callers then draw the key or pad without a
// chord symbol. The pointer goes into the state's rows, so it is good only until they change.
const tamrisk::ChordMapRow* keys_row(const TamriskPanelState& s, std::size_t slot) {
  return slot < s.view.rows.size() ? &s.view.rows[slot] : nullptr;
}

// Works from the right edge to the left and leaves out what does not fit: the layout switch needs
// 108 points, the outside-key list 232 in all and the octave buttons 260 and 282.
void keys_title_controls(EditorSurface& editor, Ui& ui, const Rect& card, TamriskPanelState& state) {
  const float R = card.right, top = card.top + 4.0f, bottom = card.top + 21.0f;
  const Rect layout{R - 108.0f, top, R - 8.0f, bottom};
  if (layout.left < card.left) return;
  (void)param_segmented(editor, ui, layout, "layout", kKeysLayouts, tmk::kBlue);
  const Rect outside{layout.left - 6.0f - 118.0f, top, layout.left - 6.0f, bottom};
  if (outside.left < card.left) return;
  const std::size_t out = keys_rounded(editor.get_param("outside"), 2);
  if (const auto k = dropdown_select(ui, outside, ui.make_id("tmk_outside"), kKeysOutside, out)) {
    set_params_json(editor, nlohmann::json{{"outside", *k}}, false);
  }
  // The pads always start at note 36, so the octave buttons would have no effect on them.
  if (state.view.layout_pads) return;
  const float L = outside.left;
  for (int i = 0; i < 2; ++i) {
    const Rect r = i == 0 ? Rect{L - 50.0f, top, L - 30.0f, bottom} : Rect{L - 28.0f, top, L - 8.0f, bottom};
    // Skips one button and not the loop, because the right one can fit where the left does not, as
    // on a card 270 points wide.
    if (r.left < card.left) continue;
    const Response resp = ui.interact(r, ui.make_id("tmk_oct", i), Sense::clicks());
    chip_button(ui, r, resp, i == 0 ? "\u2212" : "+", false, tmk::kBlue);
    if (resp.hovered) ui.tooltip("Move the trigger keys an octave");
    if (resp.clicked) {
      const int base = state.view.base_note;
      // The limit of 96 keeps both octaves inside the 128 notes, the top key being 96 + 23 = 119.
      // Steps of 12 between 0 and 96 also keep a base that starts on a C on a C.
      const int v = std::clamp(i == 0 ? base - 12 : base + 12, 0, 96);
      set_params_json(editor, nlohmann::json{{"base_note", v}}, false);
    }
  }
}

void keys_pads_layout(Painter& p, const Rect& c, const TamriskPanelState& state, const std::array<bool, 128>& keys) {
  const float cw = (c.width() - 12.0f) / 4.0f, ch = (c.height() - 12.0f) / 4.0f;
  if (!(cw > 0.0f) || !(ch > 0.0f)) return;
  for (int pad = 0; pad < 16; ++pad) {
    // Rows are counted from the bottom, so pad 0 is at the lower left and pad 15 at the upper
    // right.
    const int col = pad % 4, row = 3 - pad / 4;
    const float x = c.left + static_cast<float>(col) * (cw + 4.0f);
    const float y = c.top + static_cast<float>(row) * (ch + 4.0f);
    const Rect r{x, y, x + cw, y + ch};
    // Uses the slot numbers of keys_slot: pads 0 to 6 take the white keys of the first octave,
    // pads 7 to 11 its black keys in slots 14 to 18, and pads 12 to 15 the first four white keys
    // of the second octave, slots 7 to 10.
    const std::size_t slot = pad < 7 ? pad : pad < 12 ? pad + 7 : pad - 5;
    // A pad lights while its own note is on in `keys`, or while the glow of its slot is above one
    // half.
    const bool lit = keys[static_cast<std::size_t>(36 + pad)] || state.glow[slot] > 0.5f;
    p.rect_filled(r, 3.0f, lit ? Rgba::hex(0x407e8c) : Rgba::hex(0x2a2e33));
    p.rect_stroke(r, 3.0f, Stroke{1.0f, tmk::kOutline}, StrokeAlign::Inside);
    if (const tamrisk::ChordMapRow* row_of = keys_row(state, slot)) {
      label_fit(p, r.center().x, r.center().y, Align2::centre_centre(), row_of->symbol, 12.0f, 9.0f, cw - 8.0f,
                tmk::kText);
    }
    mono_text(p, {r.left + 5.0f, r.top + 8.0f}, Align2::left_centre(), note_label(36 + pad), 8.5f, tmk::kDim);
  }
}

}  // namespace

// Draws the card and its title controls, then either the pads or the keyboard. The keyboard takes
// two passes, white keys and then black, so that the black ones cover the white ones they overlap.
// Each key hands its response to key_audition with its slot, not its note.
void tamrisk_keys_strip(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view track,
                        TamriskPanelState& state, const std::array<bool, 128>& keys, bool compact) {
  if (!(rect.width() > 0.0f) || !(rect.height() > 0.0f)) return;
  Painter& p = ui.painter();
  const int base = state.view.base_note;
  const std::string title = state.view.layout_pads
                                ? std::string("PADS  \u00b7  16 FROM C1")
                                : "KEYS  \u00b7  " + note_label(base) + "\u2013" + note_label(base + 23);
  const Rect c = section_card(p, rect, title, tmk::kBlue);
  // Comes before the check on the content area, so the controls stay usable when the card has no
  // room for keys.
  if (!compact || rect.width() > 560.0f) keys_title_controls(editor, ui, rect, state);
  if (!(c.width() > 0.0f) || !(c.height() > 0.0f)) return;
  if (state.view.layout_pads) {
    keys_pads_layout(p, c, state, keys);
    return;
  }

  const float band = compact ? 16.0f : 20.0f;
  const float top = c.top + band;
  const float Hk = c.bottom - top;
  // `keys` has 128 entries, so the strip is cut at note 127 when the base note is above 104.
  const int last = std::min(base + 23, 127);
  int whites = 0;
  // White keys are counted first because they share the full width equally; a full strip of 24
  // notes has 14 of them.
  for (int n = base; n <= last; ++n) whites += keys_black_note(n) ? 0 : 1;
  if (whites == 0 || !(Hk > 0.0f)) return;
  const float o = c.width() / static_cast<float>(whites);
  if (!(o > 1.0f)) return;
  int held_trigger = -1;  // the trigger note of the slot held with the mouse
  // The held slot is turned into its trigger note so that the pressed key lights even when `keys`
  // does not show that note. A slot without a row leaves -1, which matches no key.
  if (state.held) {
    if (const tamrisk::ChordMapRow* row = keys_row(state, state.held->slot)) held_trigger = row->trigger;
  }
  const auto lit = [&](int note) { return keys[static_cast<std::size_t>(note)] || held_trigger == note; };

  int k = 0;
  for (int note = base; note <= last; ++note) {
    if (keys_black_note(note)) continue;
    const int d = note - base;
    const std::uint8_t slot = keys_slot(d);
    const float x = c.left + static_cast<float>(k) * o;
    const Rect r{x, top, x + o - 1.0f, c.bottom};
    ++k;
    p.rect_filled(r, CornerRadii(0.0f, 0.0f, 3.0f, 3.0f),
                  lit(note) ? Rgba::hex(0x8bc3d1) : d < 12 ? Rgba::hex(0xd4d7dc) : Rgba::hex(0xc4c8ce));
    const float cx = x + o / 2.0f;
    if (const tamrisk::ChordMapRow* row = keys_row(state, slot)) {
      label_fit(p, cx, c.bottom - 30.0f, Align2::centre_centre(), row->symbol, 11.0f, 7.5f, o - 4.0f,
                Rgba::hex(0x1a1c20));
    }
    // White keys have slots 0 to 13, so the remainder gives 1 to 7 in both octaves: slot 9 shows
    // 3.
    label_at(p, cx, c.bottom - 14.0f, Align2::centre_centre(), std::to_string(slot % 7 + 1),
             d < 12 ? Rgba::hex(0x3a6f80) : Rgba::hex(0x555a63));
    if (!compact && note % 12 == 0) {
      mono_text(p, {x + 3.0f, top + 7.0f + 0.58f * Hk}, Align2::left_centre(), note_label(note), 8.0f,
                Rgba::hex(0x60646b));
    }
    const Response resp = ui.interact(r, ui.make_id("tmk_key", note), Sense::click_and_drag());
    key_audition(editor, resp, track, state, slot);
  }

  // Black keys take 56 percent of the height but leave 40 points at the foot for the symbol and
  // number of the white keys, and never drop below 30 percent. A height of 100 gives 56, 80 gives
  // 40, and 50 gives 15.
  const float bh = std::max(0.3f * Hk, std::min(0.56f * Hk, Hk - 40.0f));
  for (int note = base; note <= last; ++note) {
    if (!keys_black_note(note)) continue;
    const int d = note - base;
    const std::uint8_t slot = keys_slot(d);
    int below = 0;
    for (int n = base; n < note; ++n) below += keys_black_note(n) ? 0 : 1;
    // `below` counts the white keys to the left, so the black key is centred on the edge between
    // two of them; the half point puts it in the middle of the one point gap white keys leave at
    // their right.
    const float cx = c.left + static_cast<float>(below) * o - 0.5f;
    const Rect r{cx - 0.31f * o, top, cx + 0.31f * o, top + bh};
    p.rect_filled(r, CornerRadii(0.0f, 0.0f, 2.0f, 2.0f), lit(note) ? Rgba::hex(0x745fa1) : Rgba::hex(0x1c1d21));
    float cw = std::min(1.3f * o, 2.0f * o - 4.0f);
    // On narrow keys the chip is held under one key width: at 40 points 1.3 o would be 52 and the
    // cap makes it 38, two points clear of a neighbour one white key away.
    if (o < 50.0f) cw = std::min(cw, o - 2.0f);
    // The chip sits in the band above the keys: a band of 20 puts its middle 9 points below the
    // top and makes it 16 high.
    const float mid = c.top + band / 2.0f - 1.0f, half = (band - 4.0f) / 2.0f;
    if (cw > 0.0f) {
      const Rect chip{cx - cw / 2.0f, mid - half, cx + cw / 2.0f, mid + half};
      p.rect_filled(chip, 3.0f, lit(note) ? Rgba::hex(0x625586) : Rgba::hex(0x343143));
      if (const tamrisk::ChordMapRow* row = keys_row(state, slot)) {
        label_fit(p, cx, chip.center().y, Align2::centre_centre(), row->symbol, 10.0f, 7.0f, cw - 4.0f, tmk::kText);
      }
    }
    const Response resp = ui.interact(r, ui.make_id("tmk_bkey", note), Sense::click_and_drag());
    key_audition(editor, resp, track, state, slot);
  }
  if (!compact) {
    // Twelve semitones hold seven white keys, so this is where the second octave starts. It is
    // drawn last to lie over the keys.
    const float x = c.left + 7.0f * o;
    p.line_segment({x, top}, {x, c.bottom}, Stroke{1.5f, at_alpha(tmk::kBlue, 178)});
  }
}

}  // namespace brovane
