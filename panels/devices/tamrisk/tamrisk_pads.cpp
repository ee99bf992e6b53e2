// The pad grid: the seven main and five colour pads with their glow, the next-chord
// marks and press-and-hold auditions.
#include <algorithm>
#include <cmath>
#include <string>

#include "panels/devices/tamrisk/tamrisk_panel.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

constexpr Rgba kPadsMainAccent = Rgba::hex(0x4fb3c8);
constexpr Rgba kPadsColourAccent = Rgba::hex(0x9a7bd8);
constexpr Rgba kPadsDivider = Rgba::hex(0x2c3035);

// A tag that matches none of the four gets the neutral grey.
Rgba pads_origin_colour(std::string_view tag) {
  if (tag == "borrowed") return Rgba::hex(0x4fb3c8);
  if (tag == "secondary") return Rgba::hex(0xc97a3a);
  if (tag == "chromatic") return Rgba::hex(0xe06a5e);
  if (tag == "passing") return Rgba::hex(0x9a7bd8);
  return Rgba::hex(0x6e757f);
}

// slot indexes the chord rows and the glow array, while number is the label counted from 1 within
// the pad's own group.
struct PadsPlace {
  std::uint8_t slot;
  Rect rect;
  bool main;
  int number;
};

}  // namespace

void tamrisk_pad_grid(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view track,
                      TamriskPanelState& state, bool compact) {
  const float W = rect.width(), H = rect.height();
  if (!(W > 0.0f) || !(H > 0.0f)) return;
  Painter& p = ui.painter();
  std::array<PadsPlace, 12> places{};
  const float x0 = rect.left, y0 = rect.top;
  // A narrow grid stacks the main pads above the colour pads. Seven pads have six 5 px gaps (30)
  // and five have four (20), so a width of 730 gives main pads of 100 and colour pads of 142.
  if (W < 900.0f) {
    const float mw = (W - 30.0f) / 7.0f, cw = (W - 20.0f) / 5.0f, rh = (H - 5.0f) / 2.0f;
    for (int i = 0; i < 7; ++i) {
      const float x = x0 + static_cast<float>(i) * (mw + 5.0f);
      places[i] = {static_cast<std::uint8_t>(i), {x, y0, x + mw, y0 + rh}, true, i + 1};
    }
    for (int i = 0; i < 5; ++i) {
      const float x = x0 + static_cast<float>(i) * (cw + 5.0f);
      // Colour pads use slots 14 to 18; slots 7 to 13 get no pad here. tmk_refresh_suggestions
      // maps its indices the same way, so the two must change together.
      places[7 + i] = {static_cast<std::uint8_t>(14 + i), {x, y0 + rh + 5.0f, x + cw, y0 + 2.0f * rh + 5.0f}, false, i + 1};
    }
  } else {
    // One row: seven pads of 1.25 u and five of u make 13.75 u, and the gaps take 7 * 5 + 9 + 4 *
    // 5 = 64. At a width of 944, u is 64 and a main pad is 80, and the last colour pad ends
    // exactly at the right edge.
    const float u = (W - 64.0f) / 13.75f;
    const float mw = 1.25f * u;
    for (int i = 0; i < 7; ++i) {
      const float x = x0 + static_cast<float>(i) * (mw + 5.0f);
      places[i] = {static_cast<std::uint8_t>(i), {x, y0, x + mw, y0 + H}, true, i + 1};
    }
    const float c0 = x0 + 7.0f * (mw + 5.0f) + 9.0f;
    for (int i = 0; i < 5; ++i) {
      const float x = c0 + static_cast<float>(i) * (u + 5.0f);
      places[7 + i] = {static_cast<std::uint8_t>(14 + i), {x, y0, x + u, y0 + H}, false, i + 1};
    }
    if (!compact) {
      // The main pads end at 7 mw + 30 and the colour pads begin at 7 mw + 44, so 37 is the middle
      // of that gap.
      const float dx = x0 + 7.0f * mw + 37.0f;
      if (H > 20.0f) p.line_segment({dx, y0 + 10.0f}, {dx, rect.bottom - 10.0f}, Stroke{1.0f, kPadsDivider});
    }
  }

  const auto& rows = state.view.rows;
  for (const PadsPlace& pad : places) {
    const Rect& r = pad.rect;
    const float pw = r.width(), ph = r.height();
    // A slot with no chord row is left out entirely, which also keeps the row lookup below in
    // range.
    if (pad.slot >= rows.size() || !(pw > 0.0f) || !(ph > 0.0f)) continue;
    const tamrisk::ChordMapRow& row = rows[pad.slot];
    const Rgba accent = pad.main ? kPadsMainAccent : kPadsColourAccent;
    const float g = state.glow[pad.slot];

    const Response resp = ui.interact(r, ui.make_id("tmk_pad", static_cast<int>(pad.slot)), Sense::click_and_drag());
    key_audition(editor, resp, track, state, pad.slot);

    // The accent's share runs from 0.1 at rest to 0.65 at full glow, so a pad keeps a hint of its
    // group's colour when silent.
    const float t = 0.55f * g + 0.1f;
    const Rgba base = resp.hovered ? Rgba::hex(0x363b42) : Rgba::hex(0x2a2e33);
    p.rect_filled(r, 5.0f, move_toward(base, accent, t));

    // The position in the list is the rank: 0 is the first choice, with the stronger outline and
    // "NEXT", and later ones get "OR". The first entry for this slot wins.
    std::optional<std::size_t> suggested;
    for (std::size_t i = 0; i < state.suggestions.size(); ++i) {
      if (state.suggestions[i].slot == pad.slot) {
        suggested = i;
        break;
      }
    }
    // Only one outline is drawn, and a glowing pad's comes before a suggestion's. With the panel's
    // fade of 0.82 a frame, a released pad passes 0.82, 0.67 and 0.55 before 0.45 lets the
    // suggestion outline back in.
    if (g > 0.5f) {
      p.rect_stroke(r, 5.0f, Stroke{1.5f, lighten_toward_white(accent, 0.3f)}, StrokeAlign::Inside);
    } else if (suggested) {
      const bool first = *suggested == 0;
      const Rgba c = at_alpha(Rgba::hex(0x58b98a), first ? 242 : 153);
      p.rect_stroke(r, 5.0f, Stroke{first ? 2.0f : 1.3f, c}, StrokeAlign::Inside);
    } else {
      p.rect_stroke(r, 5.0f, Stroke{1.0f, Rgba::hex(0x0a0b0c)}, StrokeAlign::Inside);
    }

    const std::string number = pad.main ? std::to_string(pad.number) : "C" + std::to_string(pad.number);
    label_at(p, r.left + 8.0f, r.top + 11.0f, Align2::left_centre(), number, move_toward(accent, Rgba::hex(0xd9dce1), 0.3f));
    // On a pad of 76 px or less the numeral is dropped, leaving the top line to the pad's number.
    if (pw > 76.0f) {
      label_fit(p, r.right - 8.0f, r.top + 11.0f, Align2::right_centre(), row.numeral, 10.0f, 8.0f, 0.55f * pw,
                Rgba::hex(0x9aa0a9));
    }
    const float dy = compact ? 3.0f : 1.0f;
    label_fit(p, (r.left + r.right) / 2.0f, (r.top + r.bottom) / 2.0f + dy, Align2::centre_centre(), row.symbol,
              compact ? 15.0f : 19.0f, 10.5f, pw - 12.0f, g > 0.5f ? Rgba::hex(0xffffff) : Rgba::hex(0xd9dce1));
    // Compact pads show the bottom line only when taller than 70 px. The compact two-row grid can
    // just reach that: 150 px of height gives rows of (150 - 5) / 2 = 72.5.
    if ((!compact || ph > 70.0f) && pw > 60.0f) {
      mono_text(p, {r.left + 8.0f, r.bottom - 10.0f}, Align2::left_centre(), note_label(row.trigger), 9.0f,
                Rgba::hex(0x6e757f));
      p.circle_filled({r.right - 10.0f, r.bottom - 10.0f}, 3.0f, pads_origin_colour(row.tag));
      if (suggested) {
        label_at(p, r.right - 18.0f, r.bottom - 10.0f, Align2::right_centre(), *suggested == 0 ? "NEXT" : "OR",
                 Rgba::hex(0x58b98a));
      }
    }
    if (resp.hovered) {
      std::string names;
      for (std::size_t i = 0; i < row.note_names.size(); ++i) {
        if (i > 0) names += ' ';
        names += row.note_names[i];
      }
      std::string tip = row.symbol + "  \u00b7  " + row.numeral + "  \u00b7  " + row.origin + "\n" + names +
                        "\nClick and hold to hear it through the track's instrument. Key " + note_label(row.trigger) + ".";
      // The reason is added here whatever the pad's size, so a pad too small for the "NEXT" or
      // "OR" mark still explains its outline.
      if (suggested) tip += "\nSuggested next (" + state.suggestions[*suggested].reason + ").";
      ui.tooltip(tip);
    }
  }
}

}  // namespace brovane
