/*
 * Draws one frame of a wavetable chooser for an oscillator and writes the choice back to the
 * parameters. The tables are sorted into category lists once, on first use, and one row-height
 * rule serves both the scroll range and the drawing, so the two agree. A frame first handles
 * closing, then clamps the scroll, draws the visible part of the grid while noting what was
 * hovered or clicked, shows the details, and last sends the edit. The picker target and scroll
 * offset live in the panel state, and closing resets both.
 */
#include "panels/devices/zarv/browser/zarv_picker.hpp"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <optional>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/devices/zarv/zarv_params.hpp"
#include "panels/devices/zarv/browser/zarv_browser_layout.hpp"
#include "panels/devices/zarv/synth/zarv_oscillator_display.hpp"
#include "panels/devices/zarv/synth/zarv_synth_layout.hpp"
#include "panels/devices/zarv/synth/zarv_table_names.hpp"
#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/devices/zarv/zarv_widgets.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

namespace {

constexpr std::size_t kTableCount = 163;
constexpr std::size_t kUserFirstTable = 160;
constexpr std::array<std::string_view, kPickerCategoryCount> kPickHeadings = {
    "ANALOG", "SYNC", "DIGITAL", "SPECTRAL", "EVOLVING", "VOCAL", "FM",
    "GROWL",  "METALLIC", "ORGAN", "NOISE", "CHIPTUNE", "USER"};
constexpr std::array<std::string_view, 3> kPickNotes = {"WAVETABLE FOR OSCILLATOR 1", "WAVETABLE FOR OSCILLATOR 2",
                                                        "WAVETABLE FOR OSCILLATOR 3"};
constexpr std::array<std::string_view, 3> kPickTableIds = {"osc1_table", "osc2_table", "osc3_table"};
constexpr std::array<std::string_view, 3> kPickOnIds = {"osc1_on", "osc2_on", "osc3_on"};

using PickCategories = std::array<std::vector<std::uint16_t>, kPickerCategoryCount>;

// Tables below 160 are grouped by the category word they report; one whose word is unknown, or is
// "user", lands in no list. The last list is filled by index alone, with 160, 161 and 162,
// whatever those slots report. The static is built on the first call and does not change
// afterwards, which lets callers keep spans into it.
const PickCategories& zpick_categories() {
  static const PickCategories lists = [] {
    PickCategories out;
    for (std::size_t i = 0; i < kUserFirstTable; ++i) {
      const auto k = std::find(PICKER_CATEGORIES.begin(), PICKER_CATEGORIES.end() - 1, zarv_table_category(i));
      if (k != PICKER_CATEGORIES.end() - 1) out[static_cast<std::size_t>(k - PICKER_CATEGORIES.begin())].push_back(static_cast<std::uint16_t>(i));
    }
    for (std::size_t i = kUserFirstTable; i < kTableCount; ++i) out.back().push_back(static_cast<std::uint16_t>(i));
    return out;
  }();
  return lists;
}

// A row is as tall as its longest category: 18 for the heading, 18 a table and 10 of gap. With 12
// tables in the longest list that is 28 + 216 = 244. The last row may hold fewer categories, hence
// the limit on k.
float zpick_row_height(std::size_t row, std::size_t columns) {
  std::size_t m = 0;
  for (std::size_t k = row * columns; k < std::min((row + 1) * columns, kPickerCategoryCount); ++k) {
    m = std::max(m, zpick_categories()[k].size());
  }
  return 28.0f + 18.0f * static_cast<float>(m);
}

void zpick_close(ZarvPanelState& state) {
  state.picker_target.reset();
  state.picker_scroll = 0.0f;
}

// "ANALOG  ·  48 FRAMES" without an allocation.
std::string_view zpick_category_line(std::array<char, 48>& buffer, std::size_t table, std::size_t frames) {
  const auto k = std::find(PICKER_CATEGORIES.begin(), PICKER_CATEGORIES.end(), zarv_table_category(table));
  const std::string_view word = k != PICKER_CATEGORIES.end() ? kPickHeadings[static_cast<std::size_t>(k - PICKER_CATEGORIES.begin())] : "";
  char* out = std::copy(word.begin(), word.end(), buffer.data());
  constexpr std::string_view dot = "  \u00b7  ", tail = " FRAMES";
  out = std::copy(dot.begin(), dot.end(), out);
  // The end handed to to_chars keeps room for the tail. The longest heading has 8 bytes and the
  // separator 6, as the middle dot takes two in UTF-8, so even a 20-digit count gives 8 + 6 + 20 +
  // 7 = 41 of the 48 bytes.
  out = std::to_chars(out, buffer.data() + buffer.size() - tail.size(), frames).ptr;
  out = std::copy(tail.begin(), tail.end(), out);
  // The view points into the caller's buffer, which must outlive its use.
  return {buffer.data(), static_cast<std::size_t>(out - buffer.data())};
}

void zpick_preview_pane(ZarvPanelState& state, Ui& ui, const Rect& content, std::size_t table, Rgba colour) {
  Painter& p = ui.painter();
  const float x1 = content.right, y0 = content.top;
  const Rect pane{x1 - 300.0f, y0, x1, y0 + 170.0f};
  p.rect_filled(pane, 4.0f, zv::kWell);
  const zarv::WavetablePreviewPtr preview = zarv_table_preview(state, table);
  const std::size_t frames = preview->frames;
  const std::uint64_t key = LayerKey("pickview").number(table).number(frames).rounded(pane).value();
  draw_layer(p, table_preview_layer(state.layers, ui, zarv_layer_id("pickview", 0), key, pane, *preview, 0, colour, true));
  p.rect_stroke(pane, 4.0f, Stroke{1.0f, zv::kStroke}, StrokeAlign::Inside);
  text_at(p, {pane.left, y0 + 188.0f}, Align2::left_centre(), zarv_table_name(state, table), 15.0f, zv::kText);
  std::array<char, 48> line{};
  paint_spaced_text(p, {pane.left, y0 + 208.0f}, Align2::left_centre(), zpick_category_line(line, table, frames), 8.8f,
                    1.6f, at_alpha(colour, 229));
  paint_paragraph(p, pane.left, y0 + 222.0f, 300.0f, zarv_table_description(table), 11.5f, zv::kSecondary);
}

}  // namespace

std::span<const std::uint16_t> zarv_picker_tables(std::size_t category) {
  if (category >= kPickerCategoryCount) return {};
  return zpick_categories()[category];
}

float zarv_picker_content_height(std::size_t columns) {
  // Zero columns would keep r * columns at 0 and the loop below would not end. With 5 columns the
  // rows start at categories 0, 5 and 10, the last holding three.
  columns = std::max<std::size_t>(columns, 1);
  float h = 0.0f;
  for (std::size_t r = 0; r * columns < kPickerCategoryCount; ++r) h += zpick_row_height(r, columns);
  return h;
}

void zarv_wavetable_picker(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const Rect& rect, std::size_t osc) {
  if (osc >= 3) return;
  Painter& p = ui.painter();
  const Rgba c = zv::kOscColours[osc];
  const Rect content = paint_section_card(p, rect, "01", kPickNotes[osc], c);
  const float x0 = content.left, y0 = content.top, x1 = content.right, y1 = content.bottom;

  const Response done = zarv_button(ui, {rect.right - 82.0f, rect.top + 4.0f, rect.right - 10.0f, rect.top + 26.0f},
                                    ui.make_id("zarv_pclose"), "Done", false);
  const Modifiers& mods = ui.modifiers();
  const bool plain = !mods.shift && !mods.alt && !mods.command;
  // Done is tested first, so a click on it leaves the Escape key untaken, as does holding Shift,
  // Alt or Command. Returning here skips the grid, so no choice can follow a close in the same
  // frame.
  if (done.clicked || (plain && ui.take_key(Key::Escape))) {
    zpick_close(state);
    return;
  }

  const std::size_t row_base = zarv::kOscFirstRow + zarv::kOscRowCount * osc;
  const std::size_t selected = zarv_unsigned_index(get_zarv_param(editor, row_base + 1));

  const ZarvPickerGrid grid = zarv_picker_grid(x0, x1);
  const float R = grid.right;
  const float w = grid.column_width;
  const float H = zarv_picker_content_height(grid.columns);
  const Rect area{x0, y0, R, y1};
  if (const auto ptr = ui.pointer(); ptr && area.contains(*ptr)) state.picker_scroll -= ui.scroll_delta();
  // Clamped each frame and not just after scrolling, because a new width can change the column
  // count and with it the content height.
  state.picker_scroll = zarv_clamped_scroll(state.picker_scroll, H, y1 - y0);

  Ui grid_ui = ui.child(area, "zarv_pgrid");
  Painter& gp = grid_ui.painter();
  std::optional<std::size_t> hovered, chosen;
  bool close = false;
  float T = y0 - state.picker_scroll;
  for (std::size_t row = 0; row * grid.columns < kPickerCategoryCount; ++row) {
    const float row_height = zpick_row_height(row, grid.columns);
    // Rows below the area end the loop, while rows above it are skipped but still add their height
    // to T, which keeps later rows in place.
    if (T > y1) break;
    if (T + row_height >= y0) {
      for (std::size_t k = row * grid.columns; k < std::min((row + 1) * grid.columns, kPickerCategoryCount); ++k) {
        const float L = x0 + static_cast<float>(k - row * grid.columns) * w;
        paint_spaced_text(gp, {L + 6.0f, T + 8.0f}, Align2::left_centre(), kPickHeadings[k], 8.8f, 1.6f, at_alpha(c, 229));
        const std::span<const std::uint16_t> tables = zarv_picker_tables(k);
        for (std::size_t j = 0; j < tables.size(); ++j) {
          const float Y = T + 18.0f + 18.0f * static_cast<float>(j);
          if (Y + 17.0f < y0 || Y > y1) continue;
          const std::size_t index = tables[j];
          const Rect entry{L, Y, L + w - 8.0f, Y + 17.0f};
          const Response r = grid_ui.interact(entry, ui.make_id("zarv_tab", index), Sense::clicks());
          const bool is_selected = index == selected;
          if (is_selected) {
            gp.rect_filled(entry, 3.0f, at_alpha(c, 45));
          } else if (r.hovered) {
            gp.rect_filled(entry, 3.0f, zv::kBoxHovered);
          }
          label_elided(gp, {L + 6.0f, Y, L + w - 8.0f, Y + 17.0f}, zarv_table_name(state, index), 11.0f,
                       is_selected ? zv::kText : zv::kSecondary);
          if (r.hovered) hovered = index;
          // The choice is just recorded here and applied after the grid is drawn; a double-click
          // also closes the picker.
          if (r.clicked) {
            chosen = index;
            close = close || r.double_clicked;
          }
        }
      }
    }
    T += row_height;
  }

  const std::size_t shown = hovered.value_or(selected);
  if (grid.preview) {
    zpick_preview_pane(state, ui, content, shown, c);
  } else {
    // Without the pane, the description goes in the title strip. It ends 92 from the right edge,
    // clear of the Done button that starts at 82.
    label_elided(p, {rect.left + 330.0f, rect.top + 4.0f, rect.right - 92.0f, rect.top + 26.0f},
                 zarv_table_description(shown), 11.0f, zv::kSecondary);
  }

  if (chosen) {
    // Table and on switch go in one edit, so choosing a table for an oscillator that is off also
    // turns it on.
    nlohmann::json edit = nlohmann::json::object();
    edit[std::string(kPickTableIds[osc])] = *chosen;
    edit[std::string(kPickOnIds[osc])] = 1;
    set_params_json(editor, edit, false);
    if (close) zpick_close(state);
  }
}

}  // namespace brovane
