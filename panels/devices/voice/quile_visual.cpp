// The vocoder panel's middle: the voice bands rising from the divider, the shaped
// carrier hanging below it with five fading echoes, the frequency grid, the gate and
// consonant lamps, and (wide) the grid of the twelve notes.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/numeric.hpp"
#include "panels/devices/voice/quile_colours.hpp"
#include "panels/devices/voice/quile_mark.hpp"
#include "panels/devices/voice/quile_panel.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {
namespace {

using namespace quile_colour;

constexpr std::array<float, 7> kGridHz = {100, 200, 500, 1000, 2000, 5000, 10000};
constexpr Rgba kQuileVisualGridLine = Rgba::premultiplied(21, 27, 41, 204);
constexpr Rgba kVoiceLabel = Rgba::premultiplied(129, 137, 151, 178);
constexpr Rgba kCarrierLabel = Rgba::premultiplied(196, 97, 192, 229);

// Clamping comes before the cast because converting an out-of-range double to an 8-bit integer is
// undefined. The fraction is dropped, so 21.7 becomes 21.
std::uint8_t quile_visual_alpha_of(double a) { return static_cast<std::uint8_t>(std::clamp(a, 0.0, 255.0)); }

// Frequencies on the plot's log axis, held to -8 % .. 108 % of its width.
struct FrequencyAxis {
  float x0, w, lo, span;  // span = ln(hi / lo)
  // Equal ratios take equal widths: with lo 100 and hi 10000, 1000 Hz lands at half of w. The
  // clamp lets a formant-shifted band slide a little past the plot's edge but no further.
  float x(float f) const { return x0 + w * std::clamp(std::log(f / lo) / span, -0.08f, 1.08f); }
};

void grid_label(float hz, char (&buf)[8]) {
  if (hz >= 1000.0f) {
    std::snprintf(buf, sizeof buf, "%dk", static_cast<int>(hz / 1000.0f));
  } else {
    std::snprintf(buf, sizeof buf, "%d", static_cast<int>(hz));
  }
}

// Draws each band twice around the divider: the voice level upward at the band's own frequency,
// the carrier and its echoes downward at that frequency moved by the formant shift. The caller
// must have checked the axis and the formant first, since the logarithms and powers here rely on a
// finite span.
void bands(Painter& p, const QuilePanelState& s, const QuileMeterFrame& m, const FrequencyAxis& axis, float ty,
           float by, float divider, float formant) {
  const int nb = m.bands;
  // The shift is in semitones: 12 doubles the frequency, 0 leaves it and -12 halves it.
  const float factor = std::exp2(formant / 12.0f);
  const float ratio = std::exp(axis.span);
  // Two points are left between neighbours, so 20 bands over 420 points are 19 wide. The floor of
  // 2 keeps crowded bands visible, at the price of overlap.
  const float bw = std::max(axis.w / static_cast<float>(nb) - 2.0f, 2.0f);
  const float half = bw / 2.0f;
  // The 4 points taken off make a full-scale voice bar stop 3 points below ty.
  const float upper = divider + 0.5f - ty - 4.0f;
  const float lh = by - (divider + 0.5f);
  for (int e = 0; e < nb; ++e) {
    const auto i = static_cast<std::size_t>(e);
    // The half step puts the bar at the middle of its logarithmic slice: with 20 bands from 100 to
    // 10000 Hz, band 0 sits near 112 Hz.
    const float fe = axis.lo * std::pow(ratio, (static_cast<float>(e) + 0.5f) / static_cast<float>(nb));
    // A single band would divide 0 by 0 here, so it takes its index, 0, as the palette position.
    const Rgba ce = quile_palette(nb > 1 ? static_cast<float>(e) / static_cast<float>(nb - 1) : static_cast<float>(e));
    const float v = s.voice_levels[i];
    const float xv = axis.x(fe);
    // At least one point is drawn, so a silent band still shows a line above the divider.
    p.rect_filled({xv - half, divider - 0.5f - std::max(v * upper, 1.0f), xv + half, divider - 0.5f}, 1.0f,
                  at_alpha(kSung, quile_visual_alpha_of((0.55 * v + 0.3) * 255.0)));
    const float xc = axis.x(fe * factor);
    // Counting down paints the faintest echo first and leaves the stronger ones on top: alpha is 9
    // for r = 4 and 21 for r = 0. Each step also starts 7 % of the lower height further down. With
    // lh 100, a full-scale echo at r = 4 ends 98.5 below the divider, still above by.
    for (int r = static_cast<int>(kQuileEchoes) - 1; r >= 0; --r) {
      const float he = 0.62f * lh * m.echoes[static_cast<std::size_t>(r)][i];
      // Written as a negated comparison so that a NaN height is skipped along with the tiny ones.
      if (!(he > 1.5f)) continue;
      const float y = divider + 1.5f + 0.07f * lh * static_cast<float>(r + 1);
      p.rect_filled({xc - half, y, xc + half, y + he}, 1.0f, at_alpha(ce, quile_visual_alpha_of(255.0 * (0.085 - 0.012 * r))));
    }
    const float c = s.carrier_levels[i];
    const float hc = 0.62f * lh * c;
    if (hc > 0.5f) {
      p.rect_filled({xc - half, divider + 1.5f, xc + half, divider + 1.5f + hc}, 1.0f,
                    at_alpha(ce, quile_visual_alpha_of((0.45 * c + 0.55) * 255.0)));
    } else {
      // A band with next to no carrier keeps a dim stub two points high, so its place and colour
      // can still be seen.
      p.rect_filled({xc - half, divider + 1.5f, xc + half, divider + 3.5f}, 0.0f, at_alpha(ce, 89));
    }
  }
}

}  // namespace

// Paints from back to front: background, grid, bands, then the divider, captions and lamps over
// them, and the frame last so that its edge stays whole. Those outer parts are drawn even when
// there is nothing to plot.
void quile_visual(Painter& p, const QuileLayout& l, const QuilePanelState& s, const QuileMeterFrame& m,
                  const QuileChoices& c, float low_hz, float high_hz, float formant) {
  const Rect& r = l.visual;
  const float vt = r.top, vb = r.bottom, vr = r.right;
  p.rect_filled(r, 4.0f, kVisual);
  const float ty = vt + 8.0f, by = vb - 16.0f;
  // Rounded to a whole coordinate so that the one-point line at divider + 0.5 covers a single row
  // instead of blurring over two.
  const float divider = std::round(ty + (by - ty) * 0.44f);
  const float x0 = l.left + 12.0f, w = (vr - 12.0f) - x0;
  const float lo = low_hz, hi = high_hz;
  const FrequencyAxis axis{x0, w, lo, std::log(hi / lo)};
  // Without room for a plot, or without a usable band range, nothing is plotted.
  const bool room = by - ty > 0.0f && w > 0.0f && lo > 0.0f && hi > lo && std::isfinite(axis.span) &&
                    std::isfinite(formant);
  if (room) {
    for (const float f : kGridHz) {
      // Grid lines within about 5 % of either end are left out: with lo at 100 the 100 Hz line
      // fails, as it is not above 105.
      if (!(f > 1.05f * lo && f < 0.95f * hi)) continue;
      const float gx = std::round(axis.x(f)) + 0.5f;
      p.line_segment({gx, ty}, {gx, by}, Stroke{1.0f, kQuileVisualGridLine});
      char label[8];
      grid_label(f, label);
      mono_text(p, {gx, vb - 8.0f}, Align2::centre_centre(), label, 8.0f, kDim);
    }
    bands(p, s, m, axis, ty, by, divider, formant);
  }
  p.line_segment({l.left, divider + 0.5f}, {vr, divider + 0.5f}, Stroke{1.0f, kDivider});
  spaced_caption(p, l.left + 12.0f, vt + 14.0f, kCaptionLeftMiddle, "VOICE", kVoiceLabel);
  spaced_caption(p, l.left + 12.0f, vb - 26.0f, kCaptionLeftMiddle,
                 c.external ? "CARRIER INPUT, SHAPED" : "SYNTH, SHAPED", kCarrierLabel);
  const struct {
    std::string_view text;
    Rgba colour;
    bool lit;
  } lamps[] = {{"GATE OPEN", kGate, m.gate}, {"CONSONANT", kConsonant, m.consonant}};
  float ex = vr - 12.0f;
  const float ly = vt + 14.0f;
  // Lamps are laid out from right to left. Each caption's measured left edge places its dot and
  // then the right end of the next caption, so the first entry is the rightmost.
  for (const auto& lamp : lamps) {
    const Rect t = spaced_caption(p, ex, ly, kCaptionRightMiddle, lamp.text, lamp.lit ? lamp.colour : kDim);
    p.circle_filled({t.left - 7.0f, ly}, 2.5f, lamp.lit ? lamp.colour : kDivider);
    ex = t.left - 22.0f;
  }
  p.rect_stroke(r, 4.0f, Stroke{1.0f, kFrame}, StrokeAlign::Inside);
}

// Lays the twelve pitch classes out in three columns and four rows, starting from the key note,
// and marks which are permitted, sounding and sung. With an external carrier every cell counts as
// lit and none as sounding.
void quile_note_grid(Painter& p, const QuileLayout& l, const QuileMeterFrame& m, const QuileChoices& c) {
  const Rect& v = l.visual;
  const bool in_key_heading = c.notes != 2 && !c.external;
  spaced_caption(p, v.right + 14.0f, v.top + 6.0f, kCaptionLeftMiddle, in_key_heading ? "NOTES IN KEY" : "NOTES",
                 kDim);
  const float gx0 = v.right + 14.0f, cw = (l.right - gx0) / 3.0f;
  const float gy0 = v.top + 18.0f, ch = std::min((v.bottom - gy0) / 4.0f, 34.0f);
  const bool sung = m.sung > 1.0f;
  // The sung pitch is rounded to its nearest note and reduced to a pitch class: 57.3 becomes 57,
  // then 9, which is A. The value -1 matches no cell.
  const int sung_pc = sung ? ((saturating_cast<int>(std::round(m.sung)) % 12) + 12) % 12 : -1;
  for (int g = 0; g < 12; ++g) {
    // The key note takes the first cell and the rest follow by semitone: with key 9, cell 3 shows
    // pitch class 0.
    const int pc = (c.key + g) % 12;
    const Rect cell = Rect::from_min_size({gx0 + cw * static_cast<float>(g % 3), gy0 + ch * static_cast<float>(g / 3)},
                                          {cw - 4.0f, ch - 4.0f});
    const bool lit = c.in_key[static_cast<std::size_t>(pc)] || c.notes == 2 || c.external;
    // Bit pc of the mask stands for that pitch class: 529 has bits 0, 4 and 9 set.
    const bool active = ((m.sounding >> pc) & 1u) != 0 && !c.external;
    const Rgba cg = quile_palette(static_cast<float>(g) / 11.0f);
    p.rect_filled(cell, 3.0f, active ? at_alpha(cg, 216) : lit ? kLitCell : kBackground);
    p.rect_stroke(cell, 3.0f, Stroke{1.0f, active ? cg : lit ? kDivider : kFrame}, StrokeAlign::Inside);
    TextRun run;
    run.text = kQuileNoteNames[static_cast<std::size_t>(pc)];
    run.size = 11.0f;
    run.colour = active ? kBackground : lit ? kDescription : kDim;
    p.text(cell.center(), Align2::centre_centre(), run);
    if (pc == sung_pc) {
      p.rect_filled({cell.left + 4.0f, cell.top + 2.0f, cell.right - 4.0f, cell.top + 4.0f}, 1.0f, kSung);
    }
  }
}

}  // namespace brovane
