/*
 * Draws the kit browser and turns clicks in it into editor commands. Each frame kit_browser reads
 * the last JSON reply in state.kits_reply, narrows its rows by category and search words, and
 * draws the list, the details and the save box. Lists are asked for through request_kit_list,
 * which refuses a new request while state.kits_pending is set. The spans and row pointers used
 * while drawing borrow from kits_reply, so that reply must not be replaced until the frame is
 * drawn.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "engine/devices/thrumel/mod/controls.hpp"
#include "panels/devices/thrumel/thrumel_panel.hpp"
#include "panels/icons/icons.hpp"
#include "panels/kit/text.hpp"
#include "panels/ui/text_field.hpp"
#include "panels/widgets/buttons.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/search_field.hpp"

namespace brovane {

namespace {

using Json = nlohmann::ordered_json;

// The label is drawn, while the key is compared with a row's lower-cased category. The keys "all"
// and "user" are handled apart in filter_kit_rows.
struct KitCategory {
  std::string_view label;
  std::string_view key;
};
// state.category stores an index into this table, so changing the order changes what a stored
// index selects.
constexpr std::array<KitCategory, kKitCategoryCount> kKitCategories = {{{"All kits", "all"},
                                                                       {"Acoustic", "acoustic"},
                                                                       {"Electronic", "electronic"},
                                                                       {"Percussion", "percussion"},
                                                                       {"Lo-fi", "lofi"},
                                                                       {"Hybrid", "hybrid"},
                                                                       {"Yours", "user"}}};
// The index here is the value of state.tab, and kit_browser tests for 1 to mean the Download tab.
constexpr std::array<std::string_view, 2> kBrowserTabs = {"Installed", "Download"};
// Scroll limits, row positions and the skipping of hidden rows all use this height. The offsets
// inside a row reach down to 40, so a smaller value would make rows overlap.
constexpr float kRowHeight = 44.0f;

// A missing key, a value of another type or a row that is not an object gives an empty string, so
// callers draw and compare without checks of their own.
std::string tmb_text(const Json& row, std::string_view key) {
  if (!row.is_object()) return {};
  const auto it = row.find(std::string(key));
  return it != row.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// Integers are converted to double, and anything that is not a number reads as 0, which the
// progress bar has to allow for when it divides.
double tmb_number(const Json& row, std::string_view key) {
  if (!row.is_object()) return 0.0;
  const auto it = row.find(std::string(key));
  return it != row.end() && it->is_number() ? it->get<double>() : 0.0;
}

// Entries that are not strings are skipped and the rest keep their order.
std::vector<std::string> tmb_tags(const Json& row) {
  std::vector<std::string> out;
  if (!row.is_object()) return out;
  const auto it = row.find("tags");
  if (it == row.end() || !it->is_array()) return out;
  for (const Json& t : *it) {
    if (t.is_string()) out.push_back(t.get<std::string>());
  }
  return out;
}

// The span points into the reply's own array storage and copies nothing. It is valid until the
// reply is changed or destroyed. A missing reply or a value that is not an array gives an empty
// span.
std::span<const Json> tmb_array(const std::optional<Json>& reply, std::string_view key) {
  if (!reply || !reply->is_object()) return {};
  const auto it = reply->find(std::string(key));
  if (it == reply->end() || !it->is_array()) return {};
  const auto& array = it->get_ref<const Json::array_t&>();
  return {array.data(), array.size()};
}

// The separator depends on whether any text has been written yet, so empty leading parts leave no
// stray separator: "", "a", "b" joined with a space gives "a b".
std::string tmb_join(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (const std::string& s : parts) {
    if (!out.empty()) out += separator;
    out += s;
  }
  return out;
}

// Changes ASCII letters alone. The bytes of multi-byte UTF-8 characters lie outside a to z and
// pass through unchanged.
std::string tmb_upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The first "installing" row of the id.
const Json* tmb_installing(std::span<const Json> installing, std::string_view id) {
  for (const Json& r : installing) {
    if (tmb_text(r, "id") == id) return &r;
  }
  return nullptr;
}

// Shared by the double click on a row and the button under the list, so both act alike. Loading
// closes the browser, while installing leaves it open to show progress.
void tmb_activate(EditorSurface& editor, ThrumelPanelState& state, std::string_view track, const Json& row,
                  bool download_tab) {
  if (download_tab) {
    editor.run_command("thrumel_pack_install", nlohmann::json{{"id", tmb_text(row, "id")}, {"wait", false}});
    // The refreshed list can carry the new "installing" row, which is what starts the polling in
    // kit_browser. The request is dropped if another one is still pending.
    request_kit_list(editor, state, false);
  } else {
    editor.run_command("thrumel_kit_load", nlohmann::json{{"track", std::string(track)}, {"kit", tmb_text(row, "path")}});
    state.browser_open = false;
  }
}

}  // namespace

// A failed, unknown or missing stage counts as not running. That stops the polling and lets the
// Download button be pressed again.
bool install_row_running(const Json& row) {
  const std::string stage = tmb_text(row, "stage");
  return stage == "downloading" || stage == "verifying" || stage == "unpacking";
}

// Words are lower-cased here because filter_kit_rows searches text put through the same
// lower_text. Runs of white space give no empty words: "  Dusty   Kit " becomes "dusty" and "kit".
std::vector<std::string> search_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (const char c : thrumel::lower_text(text)) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v') {
      if (!word.empty()) words.push_back(std::move(word));
      // A moved-from string has an unspecified value, so it is cleared before the next word is
      // built.
      word.clear();
    } else {
      word += c;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// Returns pointers into rows, in their original order. A row must pass the category and contain
// all the words. With no words the category alone decides.
std::vector<const Json*> filter_kit_rows(std::span<const Json> rows, std::size_t category,
                                         std::span<const std::string> words) {
  std::vector<const Json*> out;
  // An index past the end is clamped to the last entry instead of reading outside the table.
  const std::string_view key = kKitCategories[std::min(category, kKitCategoryCount - 1)].key;
  for (const Json& row : rows) {
    const std::string cat = thrumel::lower_text(tmb_text(row, "category"));
    bool pass = key == "all";
    // This category looks at the boolean "user" flag and ignores the category text. A missing or
    // non-boolean flag keeps the row out.
    if (key == "user") {
      const auto it = row.is_object() ? row.find("user") : row.end();
      pass = row.is_object() && it != row.end() && it->is_boolean() && it->get<bool>();
    } else if (!pass) {
      pass = cat == key;
    }
    if (!pass) continue;
    if (!words.empty()) {
      // The fields are joined with spaces and a search word holds no spaces, so a match cannot run
      // across two fields. Matching is by substring: "vin" finds "vintage".
      const std::string hay = thrumel::lower_text(tmb_text(row, "name") + " " + cat + " " + tmb_join(tmb_tags(row), " ") +
                                                  " " + tmb_text(row, "about"));
      pass = std::all_of(words.begin(), words.end(), [&](const std::string& w) { return hay.find(w) != std::string::npos; });
    }
    if (pass) out.push_back(&row);
  }
  return out;
}

void request_kit_list(EditorSurface& editor, ThrumelPanelState& state, bool online) {
  // A request made while one is pending is dropped, not queued.
  if (state.kits_pending) return;
  state.kits_pending = true;
  // kit_browser measures its polling interval from this time.
  state.kits_asked_at = editor.now();
  editor.run_command_async("thrumel_kits", "tm_kits", nlohmann::json{{"online", online}});
}

// A licence without a credit is taken as a kit made for Brovane, and so is a kit with neither. A
// credit without a licence is shown unchanged.
std::string kit_credits_line(std::string_view credit, std::string_view licence) {
  if (!credit.empty() && !licence.empty()) return std::string(credit) + "  \u00b7  Licence " + std::string(licence);
  if (!licence.empty()) return "Licence " + std::string(licence) + "  \u00b7  made for Brovane";
  if (!credit.empty()) return std::string(credit);
  return "Made for Brovane";
}

// The pad count is shown only for a whole number that is not negative: 16 gives "16 pads", 1 gives
// "1 pad" and 2.5 gives no count. The size follows in any case, as "0 MB" when the row has none.
std::string kit_size_text(const Json& row, bool download_tab) {
  std::string out;
  if (row.is_object()) {
    const auto it = row.find("pads");
    if (it != row.end() && it->is_number()) {
      const double n = it->get<double>();
      if (n >= 0.0 && std::floor(n) == n) {
        const auto count = static_cast<unsigned long long>(n);
        out = std::to_string(count) + (count == 1 ? " pad" : " pads") + "  \u00b7  ";
      }
    }
  }
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.0f MB", tmb_number(row, download_tab ? "download_mb" : "disk_mb"));
  return out + buf;
}

// An empty loaded_kit_id means that no kit is loaded, which disables closing and hides the save
// box. The track is passed on unchanged to the load and save commands.
void kit_browser(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const Rect& rect, std::string_view track,
                 std::string_view loaded_kit_id) {
  // Written as negated comparisons so that NaN sizes are rejected along with zero and negative
  // ones.
  if (!(rect.width() > 0.0f) || !(rect.height() > 0.0f)) return;
  Painter& p = ui.painter();
  const float left = rect.left, top = rect.top, right = rect.right, bottom = rect.bottom;
  p.rect_filled(rect, 3.0f, tml::kSection);
  p.rect_stroke(rect, 3.0f, Stroke{1.0f, tml::kOutline}, StrokeAlign::Inside);
  draw_small_caps(p, left + 10.0f, top + 12.5f, Align2::left_centre(), "KITS", tml::kDim);

  // Poll while an install still runs; a failed row no longer counts.
  const std::span<const Json> installing = tmb_array(state.kits_reply, "installing");
  if (std::any_of(installing.begin(), installing.end(), [](const Json& r) { return install_row_running(r); })) {
    // Asks again at most about twice a second, and without going online.
    if (editor.now() > state.kits_asked_at + 0.5) request_kit_list(editor, state, false);
    // Keeps frames coming during an install, since the timer above is checked only when a frame is
    // drawn.
    ui.request_repaint();
  }

  {
    const Rect close{right - 64.0f, top + 4.0f, right - 8.0f, top + 22.0f};
    const Response r = ui.interact(close, ui.make_id("tm_browser_close"), Sense::clicks());
    chip_button(ui, close, r, "Close", false, tml::kAccent);
    // With no kit loaded the click has no effect and the browser stays open.
    if (r.clicked && !loaded_kit_id.empty()) state.browser_open = false;
  }
  if (const auto k = segmented_row(ui, {left + 158.0f, top + 24.0f, left + 378.0f, top + 46.0f}, ui.make_id("tm_tabs"),
                                   kBrowserTabs, state.tab, tml::kAccent)) {
    state.tab = static_cast<std::uint8_t>(*k);
    // The tabs list different rows, so a selection made in one is not carried into the other.
    state.selected_kit.reset();
    if (*k == 1 && !state.online_asked) {
      state.online_asked = true;
      request_kit_list(editor, state, true);
    }
  }
  search_field(ui, {left + 388.0f, top + 24.0f, right - 8.0f, top + 46.0f}, ui.make_id("tm_search"), state.search_text,
               "Search kits, tags\u2026");

  for (std::size_t n = 0; n < kKitCategoryCount; ++n) {
    // Rows are 24 high and placed 26 apart, so row 2 starts at top + 106.
    const float y = top + 54.0f + 26.0f * static_cast<float>(n);
    const Rect row{left + 8.0f, y, left + 148.0f, y + 24.0f};
    const Response r = ui.interact(row, ui.make_id("tm_cat", n), Sense::clicks());
    const bool selected = state.category == n;
    if (selected) {
      p.rect_filled(row, 3.0f, tml::kSelectedFill);
      p.rect_filled({left + 8.0f, y, left + 10.0f, y + 24.0f}, 0.0f, tml::kAccent);
    } else if (r.hovered) {
      p.rect_filled(row, 3.0f, tml::kHoverFill);
    }
    tm_label(p, left + 18.0f, y + 12.0f, Align2::left_centre(), kKitCategories[n].label, 11.5f,
             selected ? tml::kText : tml::kSecondary);
    // The list below is filtered after this, so a click changes the list in the same frame, while
    // the highlight above follows in the next one.
    if (r.clicked) state.category = static_cast<std::uint32_t>(n);
  }

  // The 80 units left free below hold the details and the button.
  const Rect well{left + 158.0f, top + 54.0f, right - 8.0f, bottom - 80.0f};
  const bool download_tab = state.tab == 1;
  const std::span<const Json> rows = tmb_array(state.kits_reply, download_tab ? "downloadable" : "installed");
  const std::vector<std::string> words = search_words(state.search_text);
  const std::vector<const Json*> shown = filter_kit_rows(rows, state.category, words);
  if (well.width() > 0.0f && well.height() > 0.0f) {
    p.rect_filled(well, 4.0f, tml::kWell);
    if (const auto ptr = ui.pointer(); ptr && well.contains(*ptr)) state.scroll -= ui.scroll_delta();
    const float content = kRowHeight * static_cast<float>(shown.size());
    const float visible = well.height();
    // Clamped again each frame because a new filter or tab can shorten the list. Ten rows take
    // 440, so a well 300 high allows a scroll of 0 to 140. A non-finite scroll is reset first, as
    // clamp would let NaN through.
    state.scroll = std::clamp(std::isfinite(state.scroll) ? state.scroll : 0.0f, 0.0f, std::max(content - visible, 0.0f));
    if (shown.empty()) {
      const std::string_view empty = state.kits_pending ? "Looking\u2026"
                                     : !download_tab   ? "No kits here yet. The Download tab lists packs."
                                                       : "Nothing to download right now. Packs appear here when the library is online.";
      tm_label(p, well.center().x, well.center().y, Align2::centre_centre(), empty, 11.5f, tml::kDim);
    }
    Ui list = ui.child(well, "tm_list");
    Painter& lp = list.painter();
    for (std::size_t i = 0; i < shown.size(); ++i) {
      const float y = well.top + kRowHeight * static_cast<float>(i) - state.scroll;
      // Rows wholly outside the well are skipped, and partly visible ones are still drawn. At a
      // scroll of 100, row 1 ends 12 above the well and is skipped, while row 2 starts 12 above it
      // and is kept.
      if (y + kRowHeight <= well.top || y >= well.bottom) continue;
      const Json& row = *shown[i];
      const std::string id = tmb_text(row, "id");
      const Rect rr{well.left + 1.0f, y, well.right - 1.0f, y + kRowHeight};
      // The id is built from the kit id and the tab, not from the row index, so it stays with the
      // kit when filtering moves its row.
      const Response r = list.interact(rr, ui.make_id("tm_row", id, state.tab), Sense::clicks());
      const bool loaded = !download_tab && id == loaded_kit_id;
      if (state.selected_kit && *state.selected_kit == id) {
        lp.rect_filled(rr, 0.0f, tml::kSelectedFill);
      } else if (r.hovered) {
        lp.rect_filled(rr, 0.0f, tml::kHoverFill);
      }
      lp.line_segment({rr.left, rr.bottom - 0.5f}, {rr.right, rr.bottom - 0.5f}, Stroke{1.0f, tml::kSection});
      lp.rect_filled({rr.left + 8.0f, y + 10.0f, rr.left + 11.0f, y + 34.0f}, 1.0f, tml::kAccent);
      // The returned rect places the category after the name, and the category's rect in turn
      // places the LOADED mark.
      const Rect name = tm_label(lp, rr.left + 20.0f, y + 14.0f, Align2::left_centre(), tmb_text(row, "name"), 12.5f, tml::kText);
      const Rect cat = label_at(lp, name.right + 10.0f, y + 14.0f, Align2::left_centre(), tmb_upper(tmb_text(row, "category")),
                                tml::kAccent);
      if (loaded) label_at(lp, cat.right + 10.0f, y + 14.0f, Align2::left_centre(), "LOADED", tml::kAccent);
      const Json* progress = tmb_installing(installing, id);
      std::string second;
      // The error of a failed install takes the place of the tags and description.
      if (progress != nullptr && tmb_text(*progress, "stage") == "failed") {
        second = tmb_text(*progress, "error");
      } else {
        const std::vector<std::string> tags = tmb_tags(row);
        second = tags.empty() ? tmb_text(row, "about") : tmb_join(tags, " \u00b7 ") + "  \u2014  " + tmb_text(row, "about");
      }
      const Rect line{rr.left + 20.0f, y + 24.0f, rr.right - 130.0f, y + 40.0f};
      if (line.width() > 1.0f) label_elided(lp, line, second, 10.5f, tml::kSecondary);
      tm_label(lp, rr.right - 12.0f, y + 14.0f, Align2::right_centre(), kit_size_text(row, download_tab), 9.5f, tml::kDim);
      if (progress != nullptr) {
        const Rect track_rect{rr.right - 122.0f, y + 26.0f, rr.right - 12.0f, y + 31.0f};
        lp.rect_filled(track_rect, 2.0f, Rgba::hex(0x17191d));
        // Raising the total to at least 1 avoids dividing by zero before a size is known. With 30
        // of 120 bytes the fraction is 0.25, which fills 27.5 of the 110 units.
        const double f = std::clamp(tmb_number(*progress, "bytes") / std::max(tmb_number(*progress, "total"), 1.0), 0.0, 1.0);
        lp.rect_filled({track_rect.left, track_rect.top, track_rect.left + 110.0f * static_cast<float>(f), track_rect.bottom},
                       2.0f, tml::kAccent);
      }
      // Stores a copy of the id, not a row pointer, so the selection survives a new reply.
      if (r.clicked) state.selected_kit = id;
      if (r.double_clicked) tmb_activate(editor, state, track, row, download_tab);
    }
    if (content > visible) {
      // The thumb takes the same share of the well as the well does of the content, but at least
      // 24. With 300 visible of 440 it is about 204.5 high, and at the full scroll of 140 its
      // lower edge meets the bottom of the well.
      const float h = std::max(visible * visible / content, 24.0f);
      const float t = well.top + (visible - h) * state.scroll / (content - visible);
      p.rect_filled({well.right - 4.0f, t, well.right, t + h}, 2.0f, Rgba::hex(0x212429));
    }
    p.rect_stroke(well, 4.0f, Stroke{1.0f, Rgba::hex(0x0a0b0c)}, StrokeAlign::Inside);
    p.rect_stroke(well.expand(1.0f), 5.0f, Stroke{1.0f, Rgba::hex(0x26292e)}, StrokeAlign::Inside);
  }

  // Details of the selected (else the loaded) kit.
  const float d = well.bottom + 8.0f;
  const Json* detail = nullptr;
  // Looks through the filtered rows, so a selected kit hidden by the search shows no details here.
  for (const Json* r : shown) {
    if (state.selected_kit && tmb_text(*r, "id") == *state.selected_kit) detail = r;
  }
  if (detail == nullptr && !download_tab && !loaded_kit_id.empty()) {
    for (const Json* r : shown) {
      if (tmb_text(*r, "id") == loaded_kit_id) detail = r;
    }
  }
  if (detail == nullptr) {
    tm_label(p, well.left, d + 14.0f, Align2::left_centre(), "Double-click a kit to load it. Credits and licences show here.",
             11.0f, tml::kDim);
  } else {
    const std::string id = tmb_text(*detail, "id");
    tm_label(p, well.left, d + 9.0f, Align2::left_centre(), tmb_text(*detail, "name"), 12.5f, tml::kText);
    const Rect about{well.left, d + 19.0f, right - 148.0f, d + 37.0f};
    if (about.width() > 1.0f) label_elided(p, about, tmb_text(*detail, "about"), 11.0f, tml::kSecondary);
    const Rect credits{well.left, d + 38.0f, right - 148.0f, d + 56.0f};
    if (credits.width() > 1.0f) {
      label_elided(p, credits, kit_credits_line(tmb_text(*detail, "credit"), tmb_text(*detail, "license")), 10.5f, tml::kDim);
    }
    const Json* progress = tmb_installing(installing, id);
    // A failed row does not count, so the same button can start the download again.
    const bool downloading = progress != nullptr && install_row_running(*progress);
    const std::string_view label = download_tab ? (downloading ? "Downloading\u2026" : "Download")
                                   : id == loaded_kit_id ? "Reload kit"
                                                         : "Load kit";
    // The kit id is part of the button's key, so kits do not share one button identity.
    const Response r = icon_text_button(ui, {right - 134.0f, d + 14.0f, right - 8.0f, d + 42.0f}, "tm_act", id, label,
                                        kNoIcon, 0, !downloading);
    if (r.clicked && !downloading) tmb_activate(editor, state, track, *detail, download_tab);
  }

  if (!download_tab && !loaded_kit_id.empty()) {
    label_at(p, left + 10.0f, bottom - 67.0f, Align2::left_centre(), "SAVE AS A KIT", tml::kDim);
    TextFieldStyle style;
    style.font_size = 11.0f;
    text_field(ui, {left + 8.0f, bottom - 60.0f, left + 148.0f, bottom - 38.0f}, ui.make_id("tm_save_name"), state.save_name,
               "Name", style);
    // An owned copy, so it stays intact when state.save_name is cleared below, before the command
    // uses it. A name of blanks alone trims to nothing and disables saving.
    const std::string name(thrumel::trim_text(state.save_name));
    const Response r = icon_text_button(ui, {left + 8.0f, bottom - 32.0f, left + 148.0f, bottom - 10.0f}, "tm_save",
                                        "Save kit", kNoIcon, 1, !name.empty());
    if (r.clicked && !name.empty()) {
      state.save_name.clear();
      editor.run_command_async("thrumel_kit_save", "tm_save", nlohmann::json{{"track", std::string(track)}, {"name", name}});
    }
  }
}

}  // namespace brovane
