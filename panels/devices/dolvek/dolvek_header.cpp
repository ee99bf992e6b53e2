/*
 * Lays out the panel's top row from both ends towards the middle. The A/B selector, the LISTEN
 * caption and the note are placed from the right and move a shared limit leftwards; the mark, the
 * rig name and the instrument follow from the left, and the description gets what remains. The
 * three text helpers derive their wording from the rig view alone. Choosing a side only sends a
 * command: the selected tab is read back from the "ab" parameter on each draw.
 */
#include <array>
#include <string>

#include <nlohmann/json.hpp>

#include "panels/devices/dolvek/dolvek_controls.hpp"
#include "panels/devices/dolvek/dolvek_mark.hpp"
#include "panels/devices/dolvek/dolvek_painters.hpp"
#include "panels/devices/dolvek/dolvek_panel.hpp"
#include "panels/kit/text.hpp"

namespace brovane {

// The order of the tests matters: a NAM summary wins over a report, and the report is dereferenced
// only after the test that it exists.
std::string dolvek_rig_description(const RigView& view) {
  if (view.nam_summary) return "NAM capture  \u00b7  " + view.capture_name;
  if (!view.report) return view.voicing_name + " voicing  \u00b7  a starting rig, nothing captured yet";
  if (view.learned == RigLearned::by_model) return "Learned amp  \u00b7  captured from " + view.report->source;
  return view.voicing_name + " voicing  \u00b7  captured from " + view.report->source;
}

std::string_view dolvek_ab_tooltip(const RigView& view) {
  if (view.has_target) {
    return "Hear the section the rig was captured from in place of your track, at the same loudness, then switch "
           "back.";
  }
  if (!view.report) return "Nothing captured yet: capture a tone to compare your track with the record.";
  return "This rig was loaded, not captured in this project, so there is no record to compare with.";
}

std::string_view dolvek_ab_note(const RigView& view) {
  if (view.has_target) return {};
  return view.report ? "no record to compare: this rig was loaded" : "nothing to compare yet";
}

void dolvek_header(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view track,
                   const DolvekPanelState& state, bool compact) {
  const RigView& view = state.rig;
  Painter& p = ui.painter();
  const float cy = (rect.top + rect.bottom) / 2.0f;
  const std::string word(rig_instrument_word(view));

  const float selector_w = compact ? 120.0f : 300.0f;
  const Rect ab{rect.right - selector_w, rect.top + 3.0f, rect.right, rect.top + 27.0f};
  const std::string first = compact ? std::string("Rig") : "My " + word + " through the rig";
  const std::array<std::string_view, 2> options = {first, compact ? "Record" : "The record"};
  const std::size_t selected = editor.get_param("ab") > 0.5 ? 1 : 0;
  // The tooltip's area lies under the tabs, so the tabs keep the pointer.
  (void)ui.interact(ab, ui.make_id("dv_ab_tip"), Sense::hover());
  // Without a target the tabs are disabled, so changed stays false and no command can be sent; no
  // tab is shown as chosen either, whatever "ab" holds.
  const DolvekTabsResult tabs = dolvek_tabs(ui, ab, "dv_ab", options, selected, view.has_target);
  if (tabs.changed) {
    nlohmann::json args = nlohmann::json::object();
    args["track"] = std::string(track);
    args["target"] = tabs.index == 1;
    editor.run_command("dolvek_ab", args);
  }
  // Tested against the pointer's position, because the tabs lie on top of the tooltip's area and
  // take the hover from it.
  if (const auto ptr = ui.pointer(); ptr && ab.contains(*ptr)) ui.tooltip(dolvek_ab_tooltip(view));

  // The right limit for the texts on the left. Each item painted from the right moves it to that
  // item's left edge less a gap of 18.
  float j = rect.right - selector_w - 16.0f;
  if (!compact) {
    const Rect listen = paint_caption(p, {j, cy}, Align2::right_centre(), "LISTEN", dv::kCaption);
    j = listen.left - 18.0f;
    if (!view.has_target) {
      const Rect note = paint_dolvek_text(p, {j, cy}, Align2::right_centre(), dolvek_ab_note(view), 10.5f,
                                          dv::kCaption);
      j = note.left - 18.0f;
    }
  }

  const float s = compact ? 11.0f : 16.0f;
  load_drelmax_mark(ui, p, {rect.left, cy - s, rect.left + 2.0f * s, cy + s});

  const float x = rect.left + 2.0f * s + (compact ? 10.0f : 14.0f);
  const float size = compact ? 13.0f : 15.5f;
  // The name's width is capped at 340, or 180 when compact, and by the limit. It turns negative
  // when the limit lies left of x, hence the guard before the elided label and the clamp to 0
  // further down.
  const float a = std::min(x + (compact ? 180.0f : 340.0f), j) - x;
  const float measured = measure_text(p, view.name, FontFamily::Proportional, size, 0.0f);
  if (measured >= a) {
    if (a > 1.0f) label_elided(p, {x, rect.top, x + a, rect.bottom}, view.name, size, dv::kText);
  } else {
    paint_weighted_text(p, {x, cy}, Align2::left_centre(), view.name, size, 510.0f, dv::kText);
  }
  if (compact) return;
  const float n = std::max(std::min(measured, a), 0.0f);
  std::string caps = word;
  // This shift is right for 'a' to 'z' only, such as 98 to 66 for 'b', so the instrument word must
  // be plain lowercase letters.
  for (char& ch : caps) ch = static_cast<char>(ch - 'a' + 'A');
  const Rect inst = paint_caption(p, {x + n + 16.0f, cy + 0.5f}, Align2::left_centre(), caps, dv::kAccent);
  const float from = inst.right + 14.0f;
  // With 80 or less left, the description is dropped rather than cut to a few letters.
  if (j - from > 80.0f) {
    label_elided(p, {from, rect.top, j, rect.bottom}, dolvek_rig_description(view), 11.0f, dv::kCaption);
  }
}

}  // namespace brovane
