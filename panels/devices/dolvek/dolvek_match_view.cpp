/*
 * Fills the match page with a spectrum plot on the left and a text column on the right. The entry
 * function at the end picks one of three columns from the rig view: a report, a loaded NAM
 * capture, or a start page when there is neither. Each column runs a y cursor downwards, adding
 * what paint_paragraph returns, so wrapped text pushes later items down. Clicks become editor
 * commands or a file request; the view itself is not changed here.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "panels/devices/dolvek/dolvek_controls.hpp"
#include "panels/devices/dolvek/dolvek_painters.hpp"
#include "panels/devices/dolvek/dolvek_panel.hpp"
#include "panels/devices/dolvek/dolvek_spectrum.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

constexpr std::string_view kMatchDot = "  \u00b7  ";

// Column bounds in absolute coordinates: x and r are the left and right edges, y0 and b the top
// and bottom.
struct MatchColumn {
  float x = 0, y0 = 0, r = 0, b = 0;
  float width() const { return r - x; }
};

void match_rule(Painter& p, const MatchColumn& col, float y) {
  const float ry = std::round(y) + 0.5f;
  p.line_segment({col.x, ry}, {col.r, ry}, Stroke{1.0f, dv::kDivider});
}

nlohmann::json match_args(std::string_view track) {
  nlohmann::json args = nlohmann::json::object();
  args["track"] = std::string(track);
  return args;
}

// The early return for blank or empty text is needed because substr throws when it starts at npos.
// For "  ab " the first kept index is 2 and the last 3, which gives a length of 2.
std::string match_trimmed(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\n\r\f\v";
  const std::size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  return std::string(text.substr(first, text.find_last_not_of(kBlanks) - first + 1));
}

void match_start_here(EditorSurface& editor, Ui& ui, const MatchColumn& col, std::string_view track,
                      const DolvekPanelState& state, std::string_view word) {
  Painter& p = ui.painter();
  const float x = col.x, w = col.width();
  float y = col.y0 + 2.0f;
  y += paint_paragraph(p, x, y, w, "Play your " + std::string(word) + " through the tone of a record.", 17.0f,
                       dv::kText) + 18.0f;
  const std::array<std::array<std::string, 3>, 2> steps = {{
      {"1", "Capture a record's tone in Brovane",
       "Brovane, the free DAW, learns the " + std::string(word) + " tone of any song; saved rigs show up here."},
      {"2", "Or load a NAM capture",
       "Any .nam amp, pedal or full-rig capture plays here, with the tone knobs around it: \"Load .nam file\u2026\" "
       "under Load a capture, top right."},
  }};
  for (const auto& step : steps) {
    p.circle_stroke({x + 8.0f, y + 9.0f}, 8.0f, Stroke{1.0f, Rgba::premultiplied(70, 103, 106, 114)});
    paint_dolvek_text(p, {x + 8.0f, y + 9.0f}, Align2::centre_centre(), step[0], 9.5f, dv::kAccent,
                      FontFamily::Monospace);
    paint_dolvek_text(p, {x + 28.0f, y + 9.0f}, Align2::left_centre(), step[1], 12.5f, dv::kText);
    y += 22.0f;
    y += paint_paragraph(p, x + 28.0f, y, w - 28.0f, step[2], 10.5f, dv::kMuted) + 14.0f;
  }
  y += 4.0f;
  match_rule(p, col, y);
  y += 18.0f;
  paint_caption(p, {x, y + 3.0f}, Align2::left_centre(), "OR PLAY A STARTING RIG", dv::kCaption);
  y += 18.0f;
  // The rig list may be absent; the page then ends with the caption and no chips.
  if (!state.rigs) return;
  float cx = x;
  std::size_t chip = 0;
  for (const RigRow& row : *state.rigs) {
    // Only rigs that are not the user's own and match the current instrument are offered. Skipped
    // rows do not advance chip, so the button numbers run without gaps.
    if (row.user || row.instrument != word) continue;
    const std::string label = dolvek_chip_label(row.name);
    const float cw = measure_text(p, label, FontFamily::Proportional, 11.0f, 0.0f) + 20.0f;
    // Wraps to a new row unless the chip is the first in its row; without that test a chip wider
    // than the column would leave an empty row above it.
    if (cx > x && cx + cw > col.r) {
      cx = x;
      y += 26.0f;
    }
    // Chips that would pass the column's bottom are left out, with no sign that more exist.
    if (y + 22.0f > col.b) break;
    const bool selected = row.name == state.rig.name;
    const Response r = dolvek_row_button(ui, {cx, y, cx + cw, y + 22.0f}, "dv_start", chip, label, selected, true);
    if (r.hovered && !row.about.empty()) ui.tooltip(row.about);
    // A click on the loaded rig is ignored, so it is not loaded a second time. The command gets
    // the full name, not the shortened label.
    if (r.clicked && !selected) {
      nlohmann::json args = match_args(track);
      args["rig"] = row.name;
      editor.run_command("dolvek_load", args);
    }
    cx += cw + 6.0f;
    ++chip;
  }
}

void match_nam_capture(EditorSurface& editor, Ui& ui, const MatchColumn& col, std::string_view track,
                       DolvekPanelState& state, std::string_view word) {
  Painter& p = ui.painter();
  const RigView& view = state.rig;
  const float x = col.x, w = col.width();
  float y = col.y0 + 2.0f;
  y += paint_paragraph(p, x, y, w, view.name, 17.0f, dv::kText) + 8.0f;
  y += paint_paragraph(p, x, y, w, view.nam_summary.value_or(""), 10.5f, dv::kMuted) + 10.0f;
  y += paint_paragraph(p, x, y, w,
                       "A NAM capture plays in place of Dolvek's amp. Gain drives it harder or softer, Tightness opens "
                       "a low cut ahead of it, and the tone knobs and cabinet sit after it.",
                       10.5f, dv::kCaption) + 18.0f;
  paint_caption(p, {x, y + 3.0f}, Align2::left_centre(), "CABINET AFTER THE CAPTURE", dv::kCaption);
  y += 16.0f;
  static constexpr std::array<std::string_view, 2> kCabChoices = {"Add Dolvek's", "None (in the capture)"};
  // Tab 0 means the added cabinet and tab 1 none. The order must agree in the choices, in the
  // selected index and in the "cab" argument below.
  const DolvekTabsResult tabs =
      dolvek_tabs(ui, {x, y, x + std::min(w, 260.0f), y + 24.0f}, "dv_nam_cab", kCabChoices, view.cab_added ? 0 : 1, true);
  if (tabs.changed) {
    // Switching the cabinet renders the capture again: off the UI thread.
    nlohmann::json args = match_args(track);
    args["cab"] = tabs.index == 0;
    editor.run_command_async("dolvek_load", "dv_load_nam", args);
  }
  // Both uses of y on the right read the old value, since the assignment comes last. The 30 covers
  // the 24 high tabs and a gap of 6.
  y = y + 30.0f +
      paint_paragraph(p, x, y + 30.0f, w,
                      "Amp-only and preamp captures want a cabinet; full-rig captures already have one.", 10.0f,
                      dv::kCaption) +
      18.0f;
  if (dolvek_text_button(ui, {x, y, x + 130.0f, y + 22.0f}, "dv_nam_again", "Load another .nam\u2026", false, true)
          .clicked) {
    pick_nam_file(editor, state, word);
  }
}

// Needs a view whose report is set, as it is dereferenced at once; dolvek_match_view checks this
// before the call.
void match_report(Ui& ui, const MatchColumn& col, const DolvekPanelState& state, std::string_view word) {
  Painter& p = ui.painter();
  const RigView& view = state.rig;
  const dolvek::Report& report = *view.report;
  const float x = col.x, R = col.r, B = col.b;
  float y = col.y0;
  paint_caption(p, {x, y + 6.0f}, Align2::left_centre(), "HOW CLOSE", dv::kCaption);
  if (report.scored) {
    const Rect score = paint_weighted_text(p, {x - 2.0f, y + 40.0f}, Align2::left_centre(), fixed_text(report.score, 0),
                                           44.0f, 400.0f, dv::kText);
    paint_dolvek_text(p, {score.right + 8.0f, y + 50.0f}, Align2::left_centre(), "of 100", 11.0f, dv::kCaption);
  } else {
    draw_weighted_text(p, x - 1.0f, y + 34.0f, Align2::left_centre(), "Not scored", 22.0f, 400.0f, dv::kText);
    paint_dolvek_text(p, {x, y + 56.0f}, Align2::left_centre(), "judge it by ear with A/B", 10.5f, dv::kCaption);
  }

  // The second half starts midway but at least 150 in, to leave room for the score. A 290 wide
  // column would give 145, so 150 is used and 140 remain; a 380 wide one gives 190.
  const float cx = x + std::max((R - x) * 0.5f, 150.0f);
  paint_caption(p, {cx, y + 6.0f}, Align2::left_centre(), "CONFIDENCE", dv::kCaption);
  // Handled as a fraction: 0.62 is painted in the accent colour, being at least 0.45, and printed
  // as 62 %.
  const double confidence = report.confidence;
  paint_progress_line(p, {cx, y + 30.0f, cx + std::min(R - cx, 150.0f), y + 36.0f}, confidence,
                      confidence >= 0.45 ? dv::kAccent : dv::kWarning);
  paint_paragraph(p, cx, y + 44.0f, R - cx,
                  std::string(confidence_label(confidence)) + ": " + fixed_text(confidence * 100.0, 0) +
                      " % of what was read was the " + std::string(word),
                  10.5f, dv::kMuted);

  // The rule sits at a fixed offset, whatever height the confidence paragraph took, so that text,
  // which starts at 44, has 40 to fit in.
  match_rule(p, col, y + 84.0f);
  y += 102.0f;
  paint_caption(p, {x, y + 3.0f}, Align2::left_centre(), "WHAT IS PLAYING", dv::kCaption);
  y += 16.0f;
  // A learned rig gets an accent dot with a faint disc painted first, beneath it; a plain voicing
  // gets a muted dot.
  if (view.learned != RigLearned::none) {
    p.circle_filled({x + 3.0f, y + 8.5f}, 5.0f, Rgba::premultiplied(18, 27, 28, 30));
    p.circle_filled({x + 3.0f, y + 8.5f}, 2.2f, dv::kAccent);
  } else {
    p.circle_filled({x + 3.0f, y + 8.5f}, 2.2f, dv::kMuted);
  }
  const auto [title, body] = explain_rig_match(view, word);
  const float tw = R - x - 16.0f;
  y += paint_paragraph(p, x + 16.0f, y, tw, title, 12.5f, dv::kText) + 4.0f;
  y += paint_paragraph(p, x + 16.0f, y, tw, match_trimmed(body), 10.5f, dv::kMuted) + 6.0f;
  y += paint_paragraph(p, x + 16.0f, y, tw, dolvek_match_details(report), 10.0f, dv::kCaption) + 14.0f;

  // The limits need more than 30 of free height for their heading, so a long explanation above can
  // push the whole section out.
  if (!(y < B - 30.0f) || report.limits.empty()) return;
  match_rule(p, col, y);
  y += 18.0f;
  paint_caption(p, {x, y + 3.0f}, Align2::left_centre(), "WHAT LIMITS IT", dv::kCaption);
  y += 16.0f;
  const std::vector<std::string> lines = format_rig_limits(report.limits);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    TextRun run;
    run.text = lines[i];
    run.size = 10.5f;
    run.line_height = 1.42f * 10.5f;
    run.wrap_width = std::max(tw, 10.0f);
    // Measured before painting to learn whether the line fits, so size and wrap width must stay
    // equal to those given to paint_paragraph below. Without fonts, or for an empty line, the
    // height is 0.
    const float h = p.fonts() != nullptr && !lines[i].empty() ? layout_text(*p.fonts(), run).size.y : 0.0f;
    // The first line that does not fit ends the list. The count includes that line: with five
    // lines and i = 3 it reads "2 more", and hovering it shows both in full, a blank line between
    // them.
    if (y + h > B) {
      const Rect more = paint_dolvek_text(p, {x + 16.0f, y + 6.0f}, Align2::left_centre(),
                                          std::to_string(lines.size() - i) + " more", 10.0f, dv::kCaption);
      if (ui.interact(more, ui.make_id("dv_limits_more"), Sense::hover()).hovered) {
        std::string tip;
        for (std::size_t k = i; k < lines.size(); ++k) {
          if (k > i) tip += "\n\n";
          tip += lines[k];
        }
        ui.tooltip(tip);
      }
      return;
    }
    p.line_segment({x, y + 7.5f}, {x + 6.0f, y + 7.5f}, Stroke{1.0f, dv::kCaption});
    paint_paragraph(p, x + 16.0f, y, tw, lines[i], 10.5f, dv::kMuted);
    y += h + 7.0f;
  }
}

}  // namespace

// About a third of the view within bounds: 1000 gives 340, 800 would give 272 and is raised to
// 290, and 1200 would give 408 and is cut to 380.
float dolvek_match_column_width(float view_width) { return std::clamp(view_width * 0.34f, 290.0f, 380.0f); }

std::string dolvek_chip_label(std::string_view name) {
  // Each suffix is tried once, in this order, so "X bass guitar" becomes "X" while "X guitar bass"
  // becomes "X guitar".
  for (const std::string_view suffix : {std::string_view(" guitar"), std::string_view(" bass")}) {
    if (name.ends_with(suffix)) name.remove_suffix(suffix.size());
  }
  return std::string(name);
}

std::string dolvek_match_details(const dolvek::Report& report) {
  std::string isolation;
  if (report.isolation == "exposed") {
    isolation = "taken as it is";
  } else if (report.isolation == "model") {
    isolation = "isolated by the separation model";
  } else if (!report.isolation.empty()) {
    // A word other than the two known ones is shown as it stands; an empty one adds nothing.
    isolation = "isolated by " + report.isolation;
  }
  std::string line = isolation;
  for (const std::string& part : {fixed_text(report.used_seconds, 1) + " s used",
                                  std::string(report.fitted_with == "di" ? "fitted with your DI"
                                                                         : "fitted with built-in string signals")}) {
    // The dot goes in only after existing text, so a report without isolation starts with the
    // seconds used.
    if (!line.empty()) line += kMatchDot;
    line += part;
  }
  return line;
}

// Draws one page within rect. State is passed on as mutable because the NAM column's file request
// stores the instrument in it.
void dolvek_match_view(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view track,
                       DolvekPanelState& state) {
  if (!(rect.width() > 0.0f) || !(rect.height() > 0.0f)) return;
  const RigView& view = state.rig;
  const std::string_view word = rig_instrument_word(view);
  // Tests in the same order as the branches at the end, so the caption names the page that is
  // drawn; a view with both a report and a NAM summary counts as a report.
  const char* caption = view.report ? "MATCH" : view.nam_summary ? "NAM CAPTURE" : "START HERE";
  Ui area = ui.child(rect, "dv_match");
  paint_caption(area.painter(), {rect.left, rect.top + 6.0f}, Align2::left_centre(), caption, dv::kCaption);

  const float w = dolvek_match_column_width(rect.width());
  // A gap of 40 separates plot and column: a width of 1000 leaves 620 for the plot. At 330 or less
  // nothing is left and only the column is drawn.
  const Rect plot{rect.left, rect.top + 22.0f, rect.right - w - 40.0f, rect.bottom};
  if (plot.width() > 0.0f && plot.height() > 0.0f) draw_rig_spectrum(area.painter(), plot, view, false);

  // In a view narrower than the column's width, the column starts at the left edge instead of
  // running out of rect.
  const MatchColumn col{std::max(rect.right - w, rect.left), rect.top + 22.0f, rect.right, rect.bottom};
  if (col.width() <= 0.0f || col.b <= col.y0) return;
  Ui column = area.child({col.x, col.y0, col.r, col.b}, "dv_match_column");
  if (view.report) {
    match_report(column, col, state, word);
  } else if (view.nam_summary) {
    match_nam_capture(editor, column, col, track, state, word);
  } else {
    match_start_here(editor, column, col, track, state, word);
  }
}

}  // namespace brovane
