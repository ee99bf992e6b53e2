// The VOICING, PLAYING and ARPEGGIATOR boxes: every control bound to a parameter.
#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/devices/tamrisk/readers.hpp"
#include "engine/numeric.hpp"
#include "panels/devices/tamrisk/tamrisk_panel.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_knob.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

namespace {

// The position in this list is the value written to "voicing", so reordering it changes what
// stored values mean, and the count of 8 passed in voicing_box must follow its length.
constexpr std::array<std::string_view, 8> kControlsStyles = {"Producer", "Close", "Open",  "Spread",
                                                             "Drop 2",   "Drop 3", "Shell", "Quartal"};
// The first entry stands for the value -1, so the parameter is always one less than the position
// here.
constexpr std::array<std::string_view, 4> kControlsBass = {"Set", "Off", "\u22121", "\u22122"};
constexpr std::array<std::string_view, 5> kControlsComplexity = {"Triad", "7th", "Set", "+1", "+2"};
constexpr std::array<std::string_view, 6> kControlsTop = {"Any", "Root", "3rd", "5th", "7th", "Tension"};
// The value for each label of kControlsTop at the same position; the two lists must stay in step.
constexpr std::array<double, 6> kControlsTopValues = {0, 1, 3, 5, 7, 9};
constexpr std::array<std::string_view, 3> kControlsStrum = {"Up", "Down", "Alt"};
constexpr std::array<std::string_view, 7> kControlsArp = {"Off", "Up", "Down", "Up-dn", "Rand", "Chord", "Rhythm"};
constexpr std::array<std::string_view, 6> kControlsRates = {"1/4", "1/8", "1/8T", "1/16", "1/16T", "1/32"};
// Lengths in beats for kControlsRates at the same position. A "T" rate is two thirds of the plain
// one: 1/8 is 0.5 and 1/8T is 1/3.
constexpr std::array<double, 6> kControlsRateBeats = {1.0, 0.5, 1.0 / 3.0, 0.25, 1.0 / 6.0, 0.125};
// The pattern list: the rhythm table's labels in row order.
std::array<std::string_view, 20> controls_patterns() {
  // The size is fixed, so the rhythm table must have at least 20 rows. The result holds views of
  // the labels, not copies.
  std::array<std::string_view, 20> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = tamrisk::RHYTHMS[i].label;
  return out;
}

// The nearest whole number (halves away from zero), as a signed value.
std::int64_t controls_nearest(double v) { return saturating_cast<std::int64_t>(round_half_away(v)); }

// Rounds first and clamps after: with a count of 8, a value of 7.6 becomes 8 and then 7, and -2
// becomes 0. The count must be at least 1, or the upper bound would lie below the lower one.
std::size_t controls_index(double v, std::size_t count) {
  return static_cast<std::size_t>(std::clamp<std::int64_t>(controls_nearest(v), 0, static_cast<std::int64_t>(count) - 1));
}

std::string controls_whole(double v) { return std::to_string(controls_nearest(v)); }

void controls_caption(Painter& p, float x, float y, std::string_view text) {
  label_at(p, x, y, Align2::left_centre(), text, tmk::kDim);
}

// Lays out two halves with a 12 point gap, each row at a fixed distance from the top. The
// selectors show the value read in this call, and a parameter is written only when the user makes
// a choice.
void voicing_box(EditorSurface& editor, Ui& ui, const Rect& c) {
  Painter& p = ui.painter();
  const float x0 = c.left, y0 = c.top, cw = c.width();
  const float half = (cw - 12.0f) * 0.5f;
  // Written as a negated comparison so that a NaN width is turned away as well.
  if (!(half > 0.0f)) return;
  controls_caption(p, x0, y0 + 4.0f, "STYLE");
  if (const auto k = dropdown_select(ui, {x0, y0 + 12.0f, x0 + half, y0 + 32.0f}, ui.make_id("tmk_style"),
                                     kControlsStyles, controls_index(editor.get_param("voicing"), 8))) {
    set_params_json(editor, nlohmann::json{{"voicing", *k}}, false);
  }
  const float bx = x0 + half + 12.0f;
  controls_caption(p, bx, y0 + 4.0f, "BASS");
  const std::int64_t bass = controls_nearest(editor.get_param("bass"));
  // Moves the range from -1 up to an index from 0: -1 shows "Set", 0 shows "Off" and 2 the last
  // segment. The negative case is handled before the cast, which would otherwise wrap to a huge
  // index.
  const std::size_t bass_shown = bass < 0 ? 0 : static_cast<std::size_t>(std::min<std::int64_t>(bass + 1, 99));
  if (const auto k = segmented_row(ui, {bx, y0 + 12.0f, bx + half, y0 + 32.0f}, ui.make_id("tmk_bass"), kControlsBass,
                                   bass_shown, tmk::kBlue)) {
    // Undoes the shift above, so the first segment writes -1.
    set_params_json(editor, nlohmann::json{{"bass", static_cast<int>(*k) - 1}}, false);
  }
  controls_caption(p, x0, y0 + 42.0f, "COMPLEXITY");
  (void)param_segmented(editor, ui, {x0, y0 + 50.0f, x0 + half, y0 + 70.0f}, "complexity", kControlsComplexity,
                        tmk::kBlue);
  controls_caption(p, bx, y0 + 42.0f, "ON TOP");
  // After rounding both sides are whole numbers, so the test below means equality: 4.6 becomes 5
  // and shows "5th", while 2 matches nothing and shows "Any".
  const double top = static_cast<double>(controls_nearest(editor.get_param("top")));
  std::size_t top_shown = 0;
  for (std::size_t i = 0; i < kControlsTopValues.size(); ++i) {
    if (std::fabs(kControlsTopValues[i] - top) < 0.5) {
      top_shown = i;
      break;
    }
  }
  const Rect top_rect{bx, y0 + 50.0f, bx + 0.55f * half, y0 + 70.0f};
  if (const auto k = dropdown_select(ui, top_rect, ui.make_id("tmk_top"), kControlsTop, top_shown)) {
    set_params_json(editor, nlohmann::json{{"top", kControlsTopValues[*k]}}, false);
  }
  // Takes the rest of the half after the dropdown and a 6 point gap: with a half of 100 the
  // dropdown is 55 wide and this toggle 39, ending flush with the column.
  const Rect lead{top_rect.right + 6.0f, y0 + 50.0f, top_rect.right + 6.0f + 0.45f * half - 6.0f, y0 + 70.0f};
  if (lead.width() > 0.0f) (void)param_toggle(editor, ui, lead, "lead", "Lead", tmk::kBlue);
  (void)param_knob(editor, ui, x0 + 0.25f * cw, y0 + 86.0f, 22.0f, "voices", "VOICES", tmk::kBlue,
                   [](double v) { return v < 0.5 ? std::string("set") : controls_whole(v); });
  (void)param_knob(editor, ui, x0 + 0.75f * cw, y0 + 86.0f, 22.0f, "register", "REGISTER", tmk::kBlue,
                   [](double v) {
                     // Below 36 the knob reads "set" in place of a note name. Above it the
                     // fraction is cut off, so 60.9 is labelled as note 60, and the clamp keeps
                     // the cast to int in range.
                     if (v < 36.0) return std::string("set");
                     return note_label(static_cast<int>(std::clamp(v, 0.0, 255.0)));
                   });
}

// The strum direction takes the left half and the latch the right half less 8 points, with a row
// of five knobs below. The latch is left out when no width remains for it.
void playing_box(EditorSurface& editor, Ui& ui, const Rect& c) {
  Painter& p = ui.painter();
  const float x0 = c.left, y0 = c.top, cw = c.width();
  if (!(cw > 0.0f)) return;
  controls_caption(p, x0, y0 + 4.0f, "STRUM");
  (void)param_segmented(editor, ui, {x0, y0 + 12.0f, x0 + 0.5f * cw, y0 + 32.0f}, "strum_dir", kControlsStrum,
                        tmk::kAmber);
  const Rect latch{x0 + 0.5f * cw + 8.0f, y0 + 12.0f, c.right, y0 + 32.0f};
  if (latch.width() > 0.0f) (void)param_toggle(editor, ui, latch, "latch", "Hold / latch", tmk::kAmber);
  struct Knob {
    std::string_view id, label;
    // Left empty for the knobs that bring no text of their own; of the five only velocity has one,
    // showing "played" below 0.5.
    ValueFormatter format;
  };
  const std::array<Knob, 5> knobs = {
      Knob{"strum_ms", "STRUM", {}},
      Knob{"velocity", "VELOCITY", [](double v) { return v < 0.5 ? std::string("played") : controls_whole(v); }},
      Knob{"accent", "ACCENT", {}},
      Knob{"humanize_ms", "HUMAN T", {}},
      Knob{"humanize_vel", "HUMAN V", {}}};
  for (std::size_t k = 0; k < knobs.size(); ++k) {
    // Centres each knob in one of five equal cells: a width of 500 puts them at 50, 150, 250, 350
    // and 450.
    const float cx = x0 + (cw / 5.0f) * (static_cast<float>(k) + 0.5f);
    (void)param_knob(editor, ui, cx, y0 + 62.0f, 24.0f, knobs[k].id, knobs[k].label, tmk::kAmber, knobs[k].format);
  }
}

void arp_box(EditorSurface& editor, Ui& ui, const Rect& c) {
  Painter& p = ui.painter();
  const float x0 = c.left, y0 = c.top, x1 = c.right, cw = c.width();
  if (!(cw > 0.0f)) return;
  // This is the width of the rate dropdown, not an edge: 60 percent of half the box after 8 points
  // are taken off. A box of 208 gives 60, and the pattern list gets the remaining 142 after its 6
  // point gap.
  const float r = (cw - 8.0f) * 0.5f * 0.6f;
  (void)param_segmented(editor, ui, {x0, y0 + 4.0f, x1, y0 + 24.0f}, "arp", kControlsArp, tmk::kViolet);
  const double rate = editor.get_param("arp_rate");
  // Shown as "1/16" when the stored rate matches no entry. This affects the display only; the
  // parameter keeps its value until a rate is picked.
  std::size_t rate_shown = 3;
  for (std::size_t i = 0; i < kControlsRateBeats.size(); ++i) {
    // The tolerance lets a third or a sixth that was stored with fewer digits still match: 0.3333
    // is 0.00003 away from 1/3.
    if (std::fabs(kControlsRateBeats[i] - rate) < 0.001) {
      rate_shown = i;
      break;
    }
  }
  if (r > 0.0f) {
    if (const auto k = dropdown_select(ui, {x0, y0 + 30.0f, x0 + r, y0 + 50.0f}, ui.make_id("tmk_rate"),
                                       kControlsRates, rate_shown)) {
      set_params_json(editor, nlohmann::json{{"arp_rate", kControlsRateBeats[*k]}}, false);
    }
  }
  const Rect pattern{x0 + r + 6.0f, y0 + 30.0f, x1, y0 + 50.0f};
  if (pattern.width() > 0.0f) {
    // Filled on the first call and reused after that, so the labels it points to must last as long
    // as the program.
    static const std::array<std::string_view, 20> patterns = controls_patterns();
    if (const auto k = dropdown_select(ui, pattern, ui.make_id("tmk_pat"), patterns,
                                       controls_index(editor.get_param("arp_pattern"), 20))) {
      // Choosing a pattern also sets "arp" to 6, the place of "Rhythm" in kControlsArp, in the
      // same write.
      set_params_json(editor, nlohmann::json{{"arp_pattern", *k}, {"arp", 6}}, false);
    }
  }
  (void)param_knob(editor, ui, x0 + 0.3f * cw, y0 + 72.0f, 22.0f, "arp_octaves", "OCTAVES", tmk::kViolet,
                   [](double v) { return controls_whole(v) + " oct"; });
  (void)param_knob(editor, ui, x0 + 0.7f * cw, y0 + 72.0f, 22.0f, "arp_gate", "GATE", tmk::kViolet,
                   [](double v) { return controls_whole(100.0 * v) + "%"; });
  // Drawn last so that the shade covers the controls, starting 3 points under the mode row to
  // leave that row clear. It is only paint: the controls below have already run, so a pattern can
  // be picked while the arpeggiator is off and turns it on.
  if (editor.get_param("arp") < 0.5 && c.bottom > y0 + 27.0f) {
    p.rect_filled({x0, y0 + 27.0f, x1, c.bottom}, 3.0f, at_alpha(tmk::kCard, 140));
  }
}

}  // namespace

// Each column is handled by itself, so one without room is skipped and the others still appear.
// The order of the titles and accents must match the box chosen by index below.
void tamrisk_controls(EditorSurface& editor, Ui& ui, const std::array<Rect, 3>& columns) {
  Painter& p = ui.painter();
  constexpr std::array<std::string_view, 3> titles = {"VOICING", "PLAYING", "ARPEGGIATOR"};
  constexpr std::array<Rgba, 3> accents = {tmk::kBlue, tmk::kAmber, tmk::kViolet};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!(columns[i].width() > 0.0f) || !(columns[i].height() > 0.0f)) continue;
    const Rect c = section_card(p, columns[i], titles[i], accents[i]);
    // The content area inside the card can be empty even when the column is not; the card is then
    // drawn without controls.
    if (!(c.width() > 0.0f) || !(c.height() > 0.0f)) continue;
    if (i == 0) voicing_box(editor, ui, c);
    if (i == 1) playing_box(editor, ui, c);
    if (i == 2) arp_box(editor, ui, c);
  }
}

}  // namespace brovane
