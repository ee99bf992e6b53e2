/*
 * Lays out one row from both ends: the KEY caption from the left and, in the extended form, the
 * range, listen and high-pass controls from the right. The external sidechain switch and its note
 * share the gap between, so the right side is placed first.
 */
#include "panels/fx/dynamics/key_strip.hpp"

#include <algorithm>

#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

void sidechain_key_strip(EditorSurface& editor, Ui& ui, const Rect& r, bool has_source, bool extended) {
  if (r.is_empty()) return;
  Painter& p = ui.painter();
  const float m = (r.top + r.bottom) / 2.0f;
  const Rect key = label_at(p, r.left + 2.0f, m, Align2::left_centre(), "KEY",
                            has_source ? kKeyColour : fx_colour::kCaption);
  const float kx = key.right;

  // Right limit for the switch and note; the extended controls move it to 10 px left of their
  // leftmost caption.
  float lim = r.right;
  if (extended) {
    Rect range{r.right - 58.0f, r.top, r.right - 2.0f, r.bottom};
    param_field(editor, ui, range, "range_db", "", UnitKind::Db);
    const Rect range_caption = label_at(p, r.right - 63.0f, m, Align2::right_centre(), "RANGE", fx_colour::kCaption);
    const float a = range_caption.left - 10.0f;
    param_toggle(editor, ui, {a - 50.0f, r.top, a, r.bottom}, "key_listen", "Listen", kKeyColour);
    Rect hpf{a - 112.0f, r.top, a - 58.0f, r.bottom};
    param_field(editor, ui, hpf, "key_hpf_hz", "", UnitKind::Hz);
    const Rect hpf_caption = label_at(p, a - 117.0f, m, Align2::right_centre(), "HPF", fx_colour::kCaption);
    lim = hpf_caption.left - 10.0f;
  }

  // The switch is at most 150 px wide and shrinks to end at lim. With no gap left, t equals lim,
  // so the note's test below fails too.
  const float t = std::min(lim, kx + 158.0f);
  if (t > kx + 8.0f) {
    param_toggle(editor, ui, {kx + 8.0f, r.top, t, r.bottom}, "sc_external", "External sidechain", kKeyColour);
  }
  // The note never runs into the controls on its right: where it does not fit, it is
  // left out.
  constexpr std::string_view kNote = "FROM THE HOST'S SIDECHAIN INPUT";
  if (editor.get_param("sc_external") > 0.5 &&
      t + 10.0f + measure_text(p, kNote, FontFamily::Proportional, kCaptionSize, kCaptionSpacing) <= lim) {
    label_at(p, t + 10.0f, m, Align2::left_centre(), kNote, fx_colour::kCaption);
  }
}

}  // namespace brovane
