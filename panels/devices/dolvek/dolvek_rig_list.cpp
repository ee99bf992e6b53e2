/*
 * Draws the rig column in two parts: a fixed row for naming and saving the playing rig, and below
 * it a scrolling list with saved rigs first and starting rigs second. Rows come from state.rigs,
 * which the panel fills from command replies; until then a waiting text stands in. Clicks only
 * send commands, and the highlight follows state.rig rather than the click. The drawing steps and
 * dolvek_rig_list_content_height share their row and heading heights and must change together, as
 * the scroll limit rests on them.
 */
#include <algorithm>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "panels/devices/dolvek/dolvek_controls.hpp"
#include "panels/devices/dolvek/dolvek_painters.hpp"
#include "panels/devices/dolvek/dolvek_panel.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/ui/text_field.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

constexpr float kRigRowHeight = 34.0f;
constexpr float kRigRowPitch = 38.0f;

std::string rig_list_trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  // Once a first non-blank exists, the search from the end must find one too, so the length is at
  // least 1: " Lead " gives 4 - 1 + 1 = 4.
  return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

// Changes ASCII letters only, so the bytes of multi-byte UTF-8 characters pass through whole.
std::string rig_list_capitals(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

void rig_list_save_row(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view track,
                       DolvekPanelState& state) {
  Painter& p = ui.painter();
  const float x0 = rect.left, y0 = rect.top, x1 = rect.right;
  TextFieldStyle style;
  style.font_size = 11.5f;
  style.margin_x = 0.0f;
  style.fill = Rgba::transparent();
  style.hover_fill = Rgba::transparent();
  style.outline = Rgba::transparent();
  style.focus_outline = Rgba::transparent();
  style.text = dv::kText;
  style.hint = dv::kCaption;
  const Rect field{x0, y0, x1 - 74.0f, y0 + 22.0f};
  if (field.width() > 0.0f) {
    text_field(ui, field, ui.make_id("dv_save_as"), state.save_as, "Save as: " + state.rig.name, style);
    const float ly = std::round(y0 + 22.0f) + 0.5f;
    p.line_segment({x0, ly}, {x1 - 74.0f, ly}, Stroke{1.0f, dv::kDivider});
  }
  const Response save = dolvek_text_button(ui, {x1 - 56.0f, y0, x1, y0 + 22.0f}, "dv_save", "Save", false, true);
  if (save.hovered) {
    ui.tooltip("Keep this rig, with its knob settings, for any project. Saving under an existing name replaces it. "
               "The record's audio stays with this project.");
  }
  if (save.clicked) {
    std::string name = rig_list_trimmed(state.save_as);
    // A blank field saves under the playing rig's own name, the one the hint shows. The field
    // isn't cleared here: panel_take_replies does that once the save has succeeded.
    if (name.empty()) name = state.rig.name;
    nlohmann::json args = nlohmann::json::object();
    args["track"] = std::string(track);
    args["name"] = name;
    editor.run_command_async("dolvek_save", "dv_save", args);
  }
}

void rig_list_row(EditorSurface& editor, Ui& ui, const Rect& area, float y, std::size_t index, const RigRow& row,
                  std::string_view track, const DolvekPanelState& state) {
  const float x0 = area.left, x1 = area.right;
  // Clicks count only on the visible part, so a row scrolled partly under the save row can't be
  // hit there. The box below keeps the full height, so the fill doesn't shrink at the list's edge.
  const Rect clipped = Rect{x0, y, x1, y + kRigRowHeight}.intersect(area);
  Ui rui = ui.child(clipped, "dv_rig_row", static_cast<std::uint64_t>(index));
  Painter& p = rui.painter();
  const Response r = ui.interact(clipped, ui.make_id("dv_rig", static_cast<std::uint64_t>(index)), Sense::clicks());
  const bool playing = row.name == state.rig.name;
  const Rect box{x0, y, x1, y + kRigRowHeight};
  if (playing) {
    p.rect_filled(box, 2.0f, at_alpha(dv::kAccent, 8));
    p.line_segment({x0 + 0.5f, y + 6.0f}, {x0 + 0.5f, y + 28.0f}, Stroke{1.0f, dv::kAccent});
  } else if (r.hovered) {
    p.rect_filled(box, 2.0f, at_alpha(dv::kText, 6));
  }
  // Laid out from the right edge inwards: the score, its caption and the instrument are each
  // placed from the left edge of the one before, and the name gets what remains. Without a score
  // the instrument moves to the edge.
  float e = x1 - 8.0f;
  if (row.score) {
    const Rect number = paint_dolvek_text(p, {e, y + 17.0f}, Align2::right_centre(), fixed_text(*row.score, 0), 11.5f,
                                          dv::kMuted);
    const Rect caption =
        paint_caption(p, {number.left - 6.0f, y + 17.0f}, Align2::right_centre(), "MATCH", dv::kDimCaption);
    e = caption.left - 10.0f;
  }
  const Rect inst =
      paint_caption(p, {e, y + 17.0f}, Align2::right_centre(), rig_list_capitals(row.instrument), dv::kCaption);
  const float f = std::min(inst.left - 10.0f, x1);
  if (f > x0 + 12.0f) {
    label_elided(p, {x0 + 12.0f, y, f, y + 19.0f}, row.name, 12.0f, playing ? dv::kAccent : dv::kText);
    label_elided(p, {x0 + 12.0f, y + 16.0f, f, y + 34.0f}, row.about, 10.0f, dv::kCaption);
  }
  if (r.hovered) ui.tooltip("Click to load this rig into the device. One undo step.");
  if (r.clicked) {
    nlohmann::json args = nlohmann::json::object();
    args["track"] = std::string(track);
    args["rig"] = row.name;
    editor.run_command("dolvek_load", args);
  }
}

}  // namespace

float dolvek_rig_list_content_height(const std::vector<RigRow>& rows) {
  const auto user = static_cast<std::size_t>(std::count_if(rows.begin(), rows.end(), [](const RigRow& r) { return r.user; }));
  // The 48 is two 24 px headings, and the 26 below is the note shown when nothing is saved; an
  // empty list still counts as one row. Five rows with one saved give 5 * 38 + 48 = 238.
  float h = static_cast<float>(std::max<std::size_t>(rows.size(), 1)) * kRigRowPitch + 48.0f;
  if (user == 0) h += 26.0f;
  return h;
}

void dolvek_rig_list(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view track,
                     DolvekPanelState& state) {
  if (!(rect.width() > 0.0f)) return;
  rig_list_save_row(editor, ui, rect, track, state);
  const Rect area{rect.left, rect.top + 38.0f, rect.right, rect.bottom};
  if (area.is_empty()) return;
  Ui list = ui.child(area, "dv_rig_list");
  Painter& p = list.painter();
  if (!state.rigs) {
    paint_dolvek_text(p, area.center(), Align2::centre_centre(), "Reading rigs\u2026", 11.0f, dv::kCaption);
    return;
  }
  const std::vector<RigRow>& rows = *state.rigs;
  const float h = dolvek_rig_list_content_height(rows);
  if (const auto ptr = ui.pointer(); ptr && area.contains(*ptr)) state.rig_scroll -= ui.scroll_delta();
  // The extra 12 px covers the 4 px added after each section, which the content height leaves out.
  // With a height of 238 and a 200 px area the scroll ends at 50.
  state.rig_scroll = std::clamp(state.rig_scroll, 0.0f, std::max(0.0f, h + 12.0f - area.height()));
  // NaN comes through the clamp and would survive each later subtraction, so it is reset here.
  if (std::isnan(state.rig_scroll)) state.rig_scroll = 0.0f;

  const bool any_user = std::any_of(rows.begin(), rows.end(), [](const RigRow& r) { return r.user; });
  float y = area.top - state.rig_scroll;
  for (const bool user : {true, false}) {
    paint_caption(p, {area.left, y + 9.0f}, Align2::left_centre(), user ? "YOUR RIGS" : "STARTING RIGS",
                  dv::kDimCaption);
    y += 24.0f;
    if (user && !any_user) {
      paint_dolvek_text(p, {area.left, y + 7.0f}, Align2::left_centre(),
                        "None saved yet. A captured tone saved here loads in any project.", 10.5f, dv::kCaption);
      y += 26.0f;
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].user != user) continue;
      // Rows out of view are skipped but y still moves on. The index passed is the row's place in
      // the whole list, so its ids stay the same while scrolling.
      if (!(y > area.bottom) && !(y + kRigRowHeight < area.top)) {
        rig_list_row(editor, list, area, y, i, rows[i], track, state);
      }
      y += kRigRowPitch;
    }
    y += 4.0f;
  }
}

}  // namespace brovane
