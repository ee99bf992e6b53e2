// The "NOW PLAYING" card: the last chord's symbol, numeral and origin, a five-octave
// keyboard with the sounding notes lit and the chord's note names.
#include <algorithm>
#include <string>

#include "panels/devices/tamrisk/tamrisk_panel.hpp"
#include "panels/kit/text.hpp"

namespace brovane {

namespace {

// Octave position counts from C as 0, so note 61 gives 1 (a black key) and 64 gives 4 (a white
// one). Notes must not be negative, because the remainder would be negative too.
bool now_black_note(int note) {
  const int pc = note % 12;
  return pc == 1 || pc == 3 || pc == 6 || pc == 8 || pc == 10;
}

}  // namespace

void tamrisk_now_playing(Painter& p, const Rect& rect, const TamriskPanelState& state,
                         const std::array<bool, 128>& sounding, bool compact) {
  // Written as a negated "greater than" so that a NaN size is turned away as well as zero or less.
  if (!(rect.width() > 0.0f) || !(rect.height() > 0.0f)) return;
  const Rect c = section_card(p, rect, "NOW PLAYING", tmk::kAmber);
  if (!(c.width() > 0.0f) || !(c.height() > 0.0f)) return;
  const tamrisk::ChordMapRow* row = nullptr;
  // A remembered slot beyond the current rows leaves row null, and the card then shows the prompt
  // instead of a chord.
  if (state.active_slot && *state.active_slot < state.view.rows.size()) row = &state.view.rows[*state.active_slot];
  // Looks at all 128 notes, so the text brightens even for a note outside the drawn keyboard.
  const bool bright = std::any_of(sounding.begin(), sounding.end(), [](bool b) { return b; });

  std::string big = "\u2014", side = "Play a key or a pad", bottom;
  if (row != nullptr) {
    big = row->symbol;
    side = row->numeral + "  \u00b7  " + row->origin;
    for (std::size_t i = 0; i < row->note_names.size(); ++i) {
      if (i > 0) bottom += "  ";
      bottom += row->note_names[i];
    }
  }
  const float ty = c.top + (compact ? 10.0f : 16.0f);
  const Rect big_rect = draw_weighted_text(p, c.left + 2.0f, ty, Align2::left_centre(), big, compact ? 18.0f : 26.0f,
                                           600.0f, bright ? tmk::kText : tmk::kSecondary);
  const Rect side_rect{big_rect.right + 12.0f, ty - 9.0f, c.right, ty + 9.0f};
  if (side_rect.width() > 1.0f) label_elided(p, side_rect, side, 11.0f, tmk::kSecondary);

  const float kt = ty + (compact ? 14.0f : 22.0f);
  const float kb = c.bottom - (compact ? 16.0f : 22.0f);
  // Notes 36 to 96 hold 36 white keys: five octaves of seven, plus the C on top.
  const float w = c.width() / 36.0f;
  if (kb > kt && w > 1.0f) {
    int k = 0;
    // White keys go first because the black ones are painted over them. k counts white keys only,
    // so notes 36, 38 and 40 land at 0, 1 and 2.
    for (int note = 36; note <= 96; ++note) {
      if (now_black_note(note)) continue;
      const float x = c.left + static_cast<float>(k) * w;
      p.rect_filled({x, kt, x + w - 0.8f, kb}, CornerRadii(0.0f, 0.0f, 2.0f, 2.0f),
                    sounding[static_cast<std::size_t>(note)] ? tmk::kAmber : Rgba::hex(0xcfd2d7));
      // Only the Cs are numbered: note 60 gives 60 / 12 - 1 = 4.
      if (!compact && note % 12 == 0) {
        mono_text(p, {x + w / 2.0f, kb - 6.0f}, Align2::centre_centre(), std::to_string(note / 12 - 1), 7.5f,
                  Rgba::hex(0x70747b));
      }
      ++k;
    }
    // k now counts the white keys already passed, so k * w is the seam a black key straddles. Note
    // 37 has k = 1: it starts at 0.68 w and is 0.64 w wide, which centres it on w. Note 94 is the
    // last black key below the top C.
    k = 0;
    for (int note = 36; note <= 94; ++note) {
      if (!now_black_note(note)) {
        ++k;
        continue;
      }
      const float x = c.left + static_cast<float>(k) * w - 0.32f * w;
      p.rect_filled({x, kt, x + 0.64f * w, kt + 0.58f * (kb - kt)}, CornerRadii(0.0f, 0.0f, 1.0f, 1.0f),
                    sounding[static_cast<std::size_t>(note)] ? Rgba::hex(0xc18c3b) : Rgba::hex(0x1c1d21));
    }
  }
  const Rect bottom_rect{c.left + 2.0f, kb + 2.0f, c.right, c.bottom};
  if (bottom_rect.width() > 1.0f && bottom_rect.height() > 0.0f) {
    label_elided(p, bottom_rect, bottom, compact ? 10.0f : 11.5f, bright ? tmk::kText : tmk::kDim);
  }
}

}  // namespace brovane
