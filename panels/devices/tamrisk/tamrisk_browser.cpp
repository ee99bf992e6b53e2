// The chord set browser: search, mood chips and a genre column choosing which of the
// embedded sets the scrolling card grid shows; a card click sets the instance's set.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/devices/tamrisk/library/chord_sets.hpp"
#include "engine/devices/tamrisk/library/list_filters.hpp"
#include "engine/devices/tamrisk/readers.hpp"
#include "engine/devices/tamrisk/theory/chords.hpp"
#include "engine/devices/tamrisk/theory/keys.hpp"
#include "panels/devices/tamrisk/tamrisk_panel.hpp"
#include "panels/kit/text.hpp"
#include "panels/ui/text_field.hpp"
#include "panels/widgets/buttons.hpp"

namespace brovane {

namespace {

constexpr std::array<std::string_view, 12> kBrowserMoods = {"happy",    "sad",      "dark",   "dreamy",
                                                            "tense",    "uplifting", "romantic", "nostalgic",
                                                            "smooth",   "warm",     "euphoric", "hypnotic"};

// Works byte by byte. The lambda takes an unsigned char because toupper is undefined for negative
// values, which a plain char above 127 can be.
std::string browser_upper(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return out;
}

// Built on the first call and never freed, so the returned reference stays good even while other
// statics are being destroyed.
const std::vector<std::string>& browser_genres() {
  static const std::vector<std::string>& genres = *new std::vector<std::string>(tamrisk::set_genres(tamrisk::chord_sets()));
  return genres;
}

// Each set's seven main chords in its own key, joined by two spaces (made once).
const std::string& browser_main_chords(std::size_t set_index) {
  // One text per set in the order of chord_sets(), so an index into that list is also an index
  // here.
  static const std::vector<std::string>& texts = *new std::vector<std::string>([] {
    std::vector<std::string> out;
    for (const tamrisk::ChordSet& set : tamrisk::chord_sets()) {
      const tamrisk::ResolvedSet resolved = tamrisk::resolve_chord_set(set);
      std::string chords;
      for (std::size_t i = 0; i < resolved.main.size(); ++i) {
        if (i > 0) chords += "  ";
        chords += tamrisk::chord_symbol_text(resolved.main[i]);
      }
      out.push_back(std::move(chords));
    }
    return out;
  }());
  // An index past the end gets this lasting empty string, since the function returns a reference
  // and a local one would dangle.
  static const std::string& none = *new std::string;
  return set_index < texts.size() ? texts[set_index] : none;
}

// Holds views only: the mood points into kBrowserMoods and the search into the panel's text, so a
// filter must not outlive the call that built it or an edit of that text. Genre is not part of it;
// callers compare the genre themselves, which lets one filter serve the count of every genre row
// and the grid.
struct BrowserFilter {
  std::optional<std::string_view> mood;
  std::optional<std::string_view> search;
  bool passes(const tamrisk::ChordSet& set) const { return tamrisk::set_matches(set, std::nullopt, mood, search); }
};

// `set` must be an element of chord_sets() itself and not a copy, because its address gives the
// index of its chord text. `position` is the place in the filtered list and is used only for the
// widget id.
void browser_set_card(EditorSurface& editor, Ui& grid, const Rect& r, std::size_t position, const tamrisk::ChordSet& set,
                   std::string_view track, TamriskPanelState& state) {
  Painter& p = grid.painter();
  const Response resp = grid.interact(r, grid.make_id("tmk_set", static_cast<std::uint64_t>(position), set.name),
                                      Sense::clicks());
  // The highlight follows the set named in the panel's view, not the click: a click only sends the
  // command, and the card lights once the view's slug matches.
  const bool active = tamrisk::name_slug(set.name) == state.view.slug;
  p.rect_filled(r, 4.0f, active ? tmk::kOpen : resp.hovered ? tmk::kHovered : tmk::kControl);
  if (active) p.rect_stroke(r, 4.0f, Stroke{1.0f, tmk::kAmber}, StrokeAlign::Inside);
  const float x = r.left, y = r.top, xr = r.right;
  const Rect name = draw_weighted_text(p, x + 9.0f, y + 12.0f, Align2::left_centre(), set.name, 12.5f, 510.0f, tmk::kText);
  std::string moods;
  for (std::size_t i = 0; i < set.moods.size(); ++i) {
    if (i > 0) moods += ' ';
    moods += set.moods[i];
  }
  const std::string line = set.genre + "  \u00b7  " + tamrisk::key_text(set.key) + "  \u00b7  " + moods;
  // A long set name can push the left edge of the genre line past the card's right edge, so boxes
  // of one point or less are skipped.
  const auto elided = [&](const Rect& box, std::string_view text, float size, Rgba colour) {
    if (box.width() > 1.0f) label_elided(p, box, text, size, colour);
  };
  elided({name.right + 8.0f, y + 4.0f, xr - 6.0f, y + 20.0f}, line, 9.5f, tmk::kDim);
  elided({x + 9.0f, y + 21.0f, xr - 6.0f, y + 38.0f}, set.about, 10.5f, tmk::kSecondary);
  const auto& sets = tamrisk::chord_sets();
  // The distance from the first element is the set's index; with a copied set this subtraction
  // would be undefined.
  elided({x + 9.0f, y + 39.0f, xr - 6.0f, y + 64.0f}, browser_main_chords(static_cast<std::size_t>(&set - sets.data())),
         11.0f, Rgba::hex(0x86c3d2));
  // The command goes out on each click, and a click that is also a double click closes the browser
  // after sending it.
  if (resp.clicked) {
    editor.run_command("tamrisk_set", nlohmann::json{{"track", std::string(track)}, {"set", set.name}});
    if (resp.double_clicked) state.browser_open = false;
  }
}

}  // namespace

// The search field and the mood chips run before the filter is built, so their changes reach the
// counts and cards of the same call. The genre row is read before the column handles clicks, so a
// newly clicked genre reaches the grid on the next call.
void tamrisk_set_browser(EditorSurface& editor, Ui& ui, const Rect& body, std::string_view track,
                         TamriskPanelState& state) {
  Painter& p = ui.painter();
  const float L = body.left, T = body.top, XR = body.right;
  const Rect c = section_card(p, body, "CHORD SETS", tmk::kAmber);
  const float X0 = c.left, Y0 = c.top, X1 = c.right, Y1 = c.bottom;

  const Rect search{L + 110.0f, T + 3.0f, L + 330.0f, T + 21.0f};
  // The field is dropped unless 70 points stay free on its right for the Close button, which takes
  // a body at least 400 points wide.
  if (search.right <= XR - 70.0f) {
    text_field(ui, search, ui.make_id("tmk_setsearch"), state.set_search, "Search name, genre, mood");
  }
  const Rect close{XR - 66.0f, T + 3.0f, XR - 8.0f, T + 21.0f};
  if (close.left >= L) {
    const Response resp = ui.interact(close, ui.make_id("tmk_close"), Sense::clicks());
    chip_button(ui, close, resp, "Close", false, tmk::kAmber);
    if (resp.clicked) state.browser_open = false;
  }
  float x = L + 344.0f;
  for (std::size_t k = 0; k < kBrowserMoods.size(); ++k) {
    const float w = filter_chip_width(p, kBrowserMoods[k]);
    // The first chip that would come within 10 points of the Close button ends the row, even if a
    // later one is narrower. A chosen mood whose chip is not drawn still filters.
    if (x + w > XR - 76.0f) break;
    const bool chosen = state.mood_choice == k;
    const Response resp = filter_chip(ui, {x, T + 4.0f, x + w, T + 20.0f}, ui.make_id("tmk_mood", static_cast<int>(k)),
                                      kBrowserMoods[k], chosen, Rgba::hex(0x7d643b));
    if (resp.clicked) {
      // Clicking the chosen chip clears the mood. The scroll goes back to the top because the list
      // of matches changes length.
      state.mood_choice = chosen ? std::nullopt : std::optional<std::size_t>(k);
      state.set_scroll = 0.0f;
    }
    x += w + 4.0f;
  }

  BrowserFilter filter;
  // The stored index is checked before use; one outside the table means no mood filter.
  if (state.mood_choice && *state.mood_choice < kBrowserMoods.size()) filter.mood = kBrowserMoods[*state.mood_choice];
  if (has_words(state.set_search)) filter.search = state.set_search;
  const auto& sets = tamrisk::chord_sets();
  const auto& genres = browser_genres();
  // Row 0 is "all" and row i stands for genres[i - 1], so genres.size() is still a valid row. A
  // stored row beyond it is shown as "all" without changing the state.
  const std::size_t genre_row = state.set_genre_row <= genres.size() ? state.set_genre_row : 0;

  // Genre column.
  const std::size_t rows = genres.size() + 1;
  if (Y1 > Y0 && X1 > X0) {
    // Rows share the height but stay between 14 and 22 points. In 300 points, 11 rows would get
    // 26.9 and are held to 22; 30 rows would get 9.9, are raised to 14, and the bottom check below
    // then stops after 21 of them.
    const float h = std::clamp((Y1 - Y0 - 4.0f) / static_cast<float>(rows), 14.0f, 22.0f);
    for (std::size_t i = 0; i < rows; ++i) {
      const Rect r{X0, Y0 + static_cast<float>(i) * h, std::min(X0 + 120.0f, X1), Y0 + static_cast<float>(i + 1) * h - 2.0f};
      if (r.bottom > Y1 || !(r.width() > 0.0f)) break;
      const std::string_view genre = i == 0 ? std::string_view("all") : std::string_view(genres[i - 1]);
      std::size_t count = 0;
      // The count applies mood and search but not the chosen genre, so each row tells how many
      // cards choosing it would show.
      for (const auto& set : sets) count += (i == 0 || set.genre == genre) && filter.passes(set) ? 1 : 0;
      const Response resp = ui.interact(r, ui.make_id("tmk_gen", static_cast<int>(i)), Sense::clicks());
      const bool chosen = i == genre_row;
      if (chosen) {
        p.rect_filled(r, 3.0f, Rgba::hex(0x625238));
      } else if (resp.hovered) {
        p.rect_filled(r, 3.0f, tmk::kControl);
      }
      const Rgba colour = chosen ? tmk::kText : count == 0 ? tmk::kDim : tmk::kSecondary;
      tmk_label(p, X0 + 8.0f, r.center().y, Align2::left_centre(), browser_upper(genre), 9.5f, colour);
      tmk_label(p, X0 + 112.0f, r.center().y, Align2::right_centre(), std::to_string(count), 9.5f, tmk::kDim);
      if (resp.clicked) {
        state.set_genre_row = i;
        state.set_scroll = 0.0f;
      }
    }
  }

  // Card grid.
  std::vector<const tamrisk::ChordSet*> matching;
  // Pointers into chord_sets() are kept, not copies, as browser_set_card needs the original
  // address.
  for (const auto& set : sets) {
    if ((genre_row == 0 || set.genre == genres[genre_row - 1]) && filter.passes(set)) matching.push_back(&set);
  }
  const Rect grid{X0 + 130.0f, Y0, X1, Y1};
  const float G = grid.width();
  if (G > 0.0f && grid.height() > 0.0f) {
    // One column for each full 300 points and at least one: a width of 700 gives two columns of
    // (700 - 6) / 2 = 347. Seven matches then round up to four rows, 280 points of content.
    const std::size_t cols = std::max<std::size_t>(1, static_cast<std::size_t>(G / 300.0f));
    const float w = (G - 6.0f * static_cast<float>(cols - 1)) / static_cast<float>(cols);
    const std::size_t grid_rows = (matching.size() + cols - 1) / cols;
    // Runs before the cards are placed, so that their tops use the offset as it stands after this
    // call.
    scroll_list(ui, grid, 70.0f * static_cast<float>(grid_rows), state.set_scroll);
    Ui area = ui.child(grid, "tmk_grid");
    for (std::size_t k = 0; k < matching.size() && w > 0.0f; ++k) {
      const float top = Y0 + 70.0f * static_cast<float>(k / cols) - state.set_scroll;
      // Rows are 70 points apart, a 64 point card and a 6 point gap. Cards wholly outside the grid
      // are skipped; those cut by an edge are still drawn.
      if (top + 64.0f <= Y0 || top >= Y1) continue;
      const float left = grid.left + static_cast<float>(k % cols) * (w + 6.0f);
      browser_set_card(editor, area, {left, top, left + w, top + 64.0f}, k, *matching[k], track, state);
    }
  }
  label_at(p, L + 97.0f, T + 12.5f, Align2::right_centre(), std::to_string(matching.size()), tmk::kDim);
}

}  // namespace brovane
