/*
 * Turns the factory bank and the user's preset folder into one list of entries, filters it and
 * draws it as a grid of clickable cards. Each frame first refreshes the user list, then gathers
 * pointers to matching entries, then narrows them by category; counts, tags and cards are all
 * drawn from those pointers. GlornBrowserState holds the entries and filters between frames, so
 * neither entry vector may change while the pointers are in use. Loading, auditioning and saving
 * presets go out as editor commands, while favourites are written straight to their file.
 */
#include "panels/devices/glorn/glorn_browser.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <system_error>

#include <nlohmann/json.hpp>

#include "panels/devices/glorn/glorn_controls.hpp"
#include "panels/devices/glorn/glorn_look.hpp"
#include "panels/kit/search_words.hpp"
#include "panels/kit/text.hpp"
#include "panels/ui/text_field.hpp"
#include "platform/files.hpp"

namespace brovane {

namespace {

using namespace glorn_ui;

constexpr Rgba kGlornUserGreen = Rgba::hex(0x58b98a);

// The category is part of a factory preset's search text, so typing "bass" also finds presets
// filed there without the word in their name. User presets are searched without a category.
std::string glorn_factory_search(const GlornPreset& p) {
  return search_text_of({p.name, p.about, p.category, joined_words(p.tags)});
}

std::string glorn_user_search(const UserPreset& p) { return search_text_of({p.name, p.about, joined_words(p.tags)}); }

// The cache is keyed on the span's address and size, so a bank changed in place at the same size
// keeps its old entries. A rebuild invalidates pointers handed out earlier.
const std::vector<GlornBrowserEntry>& glorn_factory_entries(GlornBrowserState& state) {
  if (state.factory_built_from != state.factory.data() || state.factory_entries.size() != state.factory.size()) {
    state.factory_entries.clear();
    for (const GlornPreset& p : state.factory) {
      state.factory_entries.push_back({p.name, p.about, p.category, p.tags, false, glorn_factory_search(p)});
    }
    state.factory_built_from = state.factory.data();
  }
  return state.factory_entries;
}

// A failed read gives nullopt, and two nullopts compare equal, so a missing folder is not listed
// again on every frame.
std::optional<std::filesystem::file_time_type> glorn_folder_stamp(const std::filesystem::path& folder) {
  std::error_code ec;
  const auto t = std::filesystem::last_write_time(folder, ec);
  if (ec) return std::nullopt;
  return t;
}

void glorn_refresh_users(GlornBrowserState& state) {
  if (state.listed && glorn_folder_stamp(state.user_folder) == state.user_stamp) return;
  state.user_folder = preset_dir("glorn");
  // The stamp is taken before the listing, so a preset added while the list is being read moves
  // the time past the stored one and can trigger another listing. Clearing users invalidates entry
  // pointers gathered earlier.
  state.user_stamp = glorn_folder_stamp(state.user_folder);
  state.users.clear();
  for (const UserPreset& p : list_user_presets("glorn")) {
    state.users.push_back({p.name, p.about, "user", p.tags, true, glorn_user_search(p)});
  }
  state.listed = true;
  ++state.listings;
}

// Favourites are kept by exact name, so a user preset and a factory preset with the same name
// share one star.
bool glorn_is_favourite(const std::vector<std::string>& favourites, std::string_view name) {
  return std::find(favourites.begin(), favourites.end(), name) != favourites.end();
}

// The rows before the category filter.
std::vector<const GlornBrowserEntry*> glorn_browser_rows(GlornBrowserState& state) {
  const std::vector<std::string> words = glorn_search_words(state.search);
  const std::vector<std::string>& favourites = load_glorn_favourites(state);
  std::vector<const GlornBrowserEntry*> rows;
  // An entry must pass all three filters. What is kept is the address of an element in state.users
  // or state.factory_entries, not a copy.
  auto keep = [&](const GlornBrowserEntry& e) {
    if (!all_words_in(words, e.search)) return;
    if (state.tag_filter && std::find(e.tags.begin(), e.tags.end(), *state.tag_filter) == e.tags.end()) return;
    if (state.favourites_only && !glorn_is_favourite(favourites, e.name)) return;
    rows.push_back(&e);
  };
  // User presets come first, and later steps keep this order, so they also lead the grid.
  for (const GlornBrowserEntry& e : state.users) keep(e);
  for (const GlornBrowserEntry& e : glorn_factory_entries(state)) keep(e);
  return rows;
}

// Indexes 0 and 1 are special cases; the rest compare names with the table. "user" works this way
// because glorn_refresh_users gives its entries that category. An index past the table matches
// nothing.
bool glorn_in_category(const GlornBrowserEntry& e, std::size_t category, const std::vector<std::string>& favourites) {
  if (category == 0) return true;
  if (category == 1) return glorn_is_favourite(favourites, e.name);
  return category < std::size(GLORN_BROWSER_CATEGORIES) && e.category == GLORN_BROWSER_CATEGORIES[category];
}

std::vector<const GlornBrowserEntry*> glorn_category_cards(const std::vector<const GlornBrowserEntry*>& rows,
                                                          std::size_t category, const std::vector<std::string>& favourites) {
  std::vector<const GlornBrowserEntry*> cards;
  for (const GlornBrowserEntry* e : rows) {
    if (glorn_in_category(*e, category, favourites)) cards.push_back(e);
  }
  return cards;
}

TextFieldStyle glorn_field_style() {
  TextFieldStyle s;
  s.font_size = 11.5f;
  s.fill = kWell;
  s.hover_fill = kHeaderBand;
  s.outline = kOutline;
  s.focus_outline = kAccent;
  s.text = kText;
  s.hint = kCaption;
  s.selection = kOpen;
  return s;
}

// For "  Fat Lead " the first and last kept positions are 2 and 9, giving 9 - 2 + 1 = 8
// characters. Text of nothing but white space gives an empty string.
std::string glorn_trimmed(std::string_view s) {
  const auto b = s.find_first_not_of(" \t\r\n\f\v");
  if (b == std::string_view::npos) return {};
  const auto e = s.find_last_not_of(" \t\r\n\f\v");
  return std::string(s.substr(b, e - b + 1));
}

}  // namespace

std::vector<std::string> glorn_search_words(std::string_view search) { return preset_search_words(search); }

bool glorn_factory_preset_matches(std::span<const std::string> words, const GlornPreset& preset) {
  return all_words_in(words, glorn_factory_search(preset));
}

bool glorn_user_preset_matches(std::span<const std::string> words, const UserPreset& preset) {
  return all_words_in(words, glorn_user_search(preset));
}

std::filesystem::path glorn_favourites_path() { return preset_dir("glorn") / kGlornFavouritesFile; }

// The result is cached even when it is empty, so the file is read at most once per state. After
// that the list in memory is what counts.
const std::vector<std::string>& load_glorn_favourites(GlornBrowserState& state) {
  if (!state.favourites) {
    const auto text = platform::read_text_file(glorn_favourites_path(), kGlornFavouritesMaxBytes);
    state.favourites = text ? parse_favourites(*text) : std::vector<std::string>{};
  }
  return *state.favourites;
}

// Without a loaded list there is nothing to write, and returning early keeps the existing file.
void save_glorn_favourites(GlornBrowserState& state) {
  if (!state.favourites) return;
  const std::filesystem::path path = glorn_favourites_path();
  std::error_code ec;
  // The folder may not exist yet when the first star is set. An error here is ignored, since the
  // write below then fails quietly too.
  std::filesystem::create_directories(path.parent_path(), ec);
  std::string text;
  for (std::size_t i = 0; i < state.favourites->size(); ++i) {
    if (i > 0) text += '\n';
    text += (*state.favourites)[i];
  }
  (void)platform::replace_file(path, text, ".txt.tmp");  // failures are silent; the old file stays
}

std::vector<const GlornBrowserEntry*> glorn_browser_cards(GlornBrowserState& state) {
  glorn_refresh_users(state);
  return glorn_category_cards(glorn_browser_rows(state), state.category, load_glorn_favourites(state));
}

// A width of 800 gives 3 columns and 200 still gives 1, so callers can divide by the result. With
// 1.0f as the first argument, std::max also turns a NaN width into 1.
std::size_t glorn_browser_columns(float width) {
  return static_cast<std::size_t>(std::max(1.0f, std::floor(width / 250.0f)));
}

// Draws the header, categories, tags and grid in that order. Star and tag clicks are only noted
// while drawing and applied at the end, so the lists being walked stay unchanged during the frame.
void glorn_preset_browser(EditorSurface& editor, Ui& ui, const Rect& r, std::string_view track,
                          GlornBrowserState& state, bool& open, std::string_view current) {
  Painter& p = ui.painter();
  const Rect in = glorn_section_frame(p, r, "PRESETS", kAccent);
  if (state.audition == 2) state.audition = 1;
  // Taken before the AUDITION button is handled, so toggling it affects card clicks from the next
  // frame on.
  const bool audition_at_start = state.audition == 1;
  glorn_refresh_users(state);
  const std::vector<std::string>& favourites = load_glorn_favourites(state);
  const float hy0 = r.top + 4.0f, hy1 = r.top + 24.0f;

  const std::string search_before = state.search;
  text_field(ui, {r.left + 96.0f, hy0, r.left + 336.0f, hy1}, ui.make_id("qb_search"), state.search,
             "Search names, tags, sounds", glorn_field_style());
  // A new search gives a different list, so the old scroll position no longer means anything.
  if (state.search != search_before) state.scroll = 0.0f;

  if (glorn_lamp_button(ui, {r.right - 72.0f, hy0, r.right - 10.0f, hy1}, "qb_close", "Close", false, kAccent).clicked) {
    open = false;
  }
  const Response aud = glorn_lamp_button(ui, {r.right - 176.0f, hy0, r.right - 80.0f, hy1}, "qb_aud", "AUDITION",
                                         state.audition == 1, kAmber);
  if (aud.hovered) ui.tooltip("Play a short phrase of each preset as you pick it");
  if (aud.clicked) state.audition = state.audition == 1 ? 0 : 1;
  if (glorn_lamp_button(ui, {r.right - 274.0f, hy0, r.right - 184.0f, hy1}, "qb_onlyfav", "\u2605 ONLY",
                        state.favourites_only, kAmber)
          .clicked) {
    state.favourites_only = !state.favourites_only;
  }
  // The save controls reach 524 in from the right edge. At a width of 981 the name field starts at
  // 457, clear of the search field, which ends at 336, and the count text at 348.
  if (r.width() > 980.0f) {
    text_field(ui, {r.right - 524.0f, hy0, r.right - 354.0f, hy1}, ui.make_id("qb_savename"), state.save_name,
               "Name your sound", glorn_field_style());
    const Response save = glorn_lamp_button(ui, {r.right - 350.0f, hy0, r.right - 284.0f, hy1}, "qb_save", "SAVE",
                                            false, kGlornUserGreen);
    if (save.hovered) ui.tooltip("Save the current sound as a user preset, available in every project");
    const std::string name = glorn_trimmed(state.save_name);
    if (save.clicked && !name.empty()) {
      editor.run_command("glorn_preset_save", nlohmann::json{{"track", std::string(track)}, {"name", name}});
      state.save_name.clear();
      state.category = 1;
      // Forces a new listing even if the folder's time has not visibly moved. It must happen
      // before the rows are gathered, because listing replaces the entries they point to.
      state.listed = false;
      glorn_refresh_users(state);
    }
  }

  // Rows and cards.
  const std::vector<const GlornBrowserEntry*> rows = glorn_browser_rows(state);
  // Rows stay separate from cards because the category counts need the list before the category
  // filter.
  const std::vector<const GlornBrowserEntry*> cards = glorn_category_cards(rows, state.category, favourites);
  label_at(p, r.left + 348.0f, r.top + 14.0f, Align2::left_centre(), std::to_string(cards.size()) + " SHOWN", kCaption);

  // Categories.
  const float ch = std::clamp((in.height() - 4.0f) / 14.0f, 16.0f, 28.0f);
  for (std::size_t l = 0; l < std::size(GLORN_BROWSER_CATEGORIES); ++l) {
    // The 14 categories share the height: 312 gives (312 - 4) / 14 = 22 per row, of which 3 is the
    // gap below the cell.
    const Rect cell{in.left, in.top + static_cast<float>(l) * ch, in.left + 150.0f, in.top + static_cast<float>(l) * ch + ch - 3.0f};
    const Response resp = ui.interact(cell, ui.make_id("qb_cat", l), Sense::clicks());
    std::size_t n = 0;
    for (const GlornBrowserEntry* e : rows) n += glorn_in_category(*e, l, favourites) ? 1 : 0;
    Rgba label = n > 0 ? kDim : kCaption;
    if (l == state.category) {
      p.rect_filled(cell, 4.0f, Rgba::hex(0x663122));
      p.rect_filled({cell.left, cell.top, cell.left + 3.0f, cell.bottom}, 1.0f, kAccent);
      label = kText;
    } else if (resp.hovered) {
      p.rect_filled(cell, 4.0f, kHeaderBand);
    }
    const float cy = (cell.top + cell.bottom) / 2.0f;
    label_at(p, cell.left + 10.0f, cy, Align2::left_centre(), GLORN_BROWSER_CATEGORIES[l], label);
    mono_text(p, {cell.left + 142.0f, cy}, Align2::right_centre(), std::to_string(n), 9.5f, kCaption);
    // This frame's cards are already chosen, so the new category fills the grid on the next frame.
    // The tag is dropped because the new category may have no preset that carries it.
    if (resp.clicked) {
      state.category = l;
      state.scroll = 0.0f;
      state.tag_filter.reset();
    }
  }

  // Tags over the cards.
  std::map<std::string_view, std::size_t> counted;
  // The map's keys are views into the entries' own tag strings, which stay in place for the whole
  // call.
  for (const GlornBrowserEntry* e : cards) {
    for (const std::string& t : e->tags) ++counted[t];
  }
  std::vector<std::pair<std::string_view, std::size_t>> tags(counted.begin(), counted.end());
  // The map delivers tags alphabetically and the stable sort keeps that order among equals: bass
  // 3, dark 5, warm 3 becomes dark, bass, warm.
  std::stable_sort(tags.begin(), tags.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  float tx = in.left + 162.0f;
  std::optional<std::string> tag_pick;
  bool tag_clear = false;
  if (state.tag_filter) {
    const std::string text = *state.tag_filter + "  \u00d7";
    const float w = measure_text(p, *state.tag_filter, 10.5f) + 30.0f;
    if (glorn_lamp_button(ui, {tx, in.top, tx + w, in.top + 20.0f}, "qb_tag_on", text, true, kAccent).clicked) tag_clear = true;
    tx += w + 6.0f;
  }
  std::size_t chips = 0;
  for (const auto& [tag, count] : tags) {
    if (chips == 24) break;
    if (state.tag_filter && tag == *state.tag_filter) continue;
    const float w = measure_text(p, tag, 10.5f) + 16.0f;
    // Stops at the first chip that does not fit instead of trying narrower ones, so a rarer tag
    // never takes a commoner one's place.
    if (tx + w > in.right) break;
    const Rect chip{tx, in.top, tx + w, in.top + 20.0f};
    const Response resp = ui.interact(chip, ui.make_id("qb_tag", tag), Sense::clicks());
    p.rect_filled(chip, 10.0f, resp.hovered ? kHeaderBand : kWell);
    p.rect_stroke(chip, 10.0f, Stroke{1.0f, kOutline}, StrokeAlign::Inside);
    text_at(p, chip.center(), Align2::centre_centre(), tag, 10.5f, resp.hovered ? kText : kDim);
    if (resp.clicked) tag_pick = std::string(tag);
    tx += w + 5.0f;
    ++chips;
  }

  // The grid.
  const float gx0 = in.left + 162.0f, top = in.top + 28.0f;
  const Rect grid{gx0, top, in.right, in.bottom};
  const std::size_t columns = glorn_browser_columns(in.right - gx0);
  const float cw = (in.right - gx0 - 6.0f) / static_cast<float>(columns);
  if (const auto ptr = ui.pointer(); ptr && grid.contains(*ptr)) state.scroll -= ui.scroll_delta();
  // Rounds up: 10 cards in 3 columns make (10 + 2) / 3 = 4 rows, or 192 high. In a grid 150 high
  // the overflow is 42, the furthest the cards can scroll.
  const std::size_t row_count = (cards.size() + columns - 1) / columns;
  const float overflow = static_cast<float>(row_count) * 48.0f - (in.bottom - top);
  const float hi = std::isnan(overflow) ? INFINITY : std::max(overflow, 0.0f);
  state.scroll = std::clamp(state.scroll, std::isnan(overflow) ? 0.0f : std::min(overflow, 0.0f), hi);
  Ui gui = ui.child(grid, "qb_grid");
  Painter& gp = gui.painter();
  std::optional<std::string> star_pick;
  for (std::size_t i = 0; i < cards.size(); ++i) {
    const GlornBrowserEntry& e = *cards[i];
    const float x = gx0 + static_cast<float>(i % columns) * cw;
    const float y = top + static_cast<float>(i / columns) * 48.0f - state.scroll;
    // Cards wholly above or below the grid are skipped before any widget is made, so they cost no
    // drawing and take no clicks.
    if (y > in.bottom || y + 43.0f < top) continue;
    const Rect card{x, y, x + cw - 6.0f, y + 43.0f};
    // The user flag is part of the id, so a user preset and a factory preset of the same name
    // remain separate widgets.
    const Response resp = gui.interact(card, gui.make_id("qb_pre", e.name, e.user), Sense::clicks());
    if (e.name == current) {
      gp.rect(card, 5.0f, Rgba::hex(0x592d20), Stroke{1.0f, kAccent}, StrokeAlign::Inside);
    } else {
      gp.rect(card, 5.0f, resp.hovered ? kHeaderBand : kWell, Stroke{1.0f, kOutline}, StrokeAlign::Inside);
    }
    const Rect star{card.right - 24.0f, y + 4.0f, card.right - 4.0f, y + 22.0f};
    const Response sresp = gui.interact(star, gui.make_id("qb_star", e.name), Sense::clicks());
    const bool fav = glorn_is_favourite(favourites, e.name);
    text_at(gp, star.center(), Align2::centre_centre(), fav ? "\u2605" : "\u2606", 12.0f,
            fav ? kAmber : sresp.hovered ? kDim : kCaption);
    if (sresp.clicked) star_pick = e.name;
    label_elided(gp, {x + 10.0f, y + 3.0f, card.right - 28.0f, y + 20.0f}, e.name, 12.0f, kText);
    const std::string_view about = e.user && e.about.empty() ? std::string_view("your preset") : std::string_view(e.about);
    label_elided(gp, {x + 10.0f, y + 19.0f, card.right - 8.0f, y + 32.0f}, about, 9.5f, e.user ? kGlornUserGreen : kDim);
    std::string details = e.category + "  \u00b7  ";
    for (std::size_t t = 0; t < std::min<std::size_t>(e.tags.size(), 4); ++t) {
      if (t > 0) details += " \u00b7 ";
      details += e.tags[t];
    }
    label_elided(gp, {x + 10.0f, y + 31.0f, card.right - 8.0f, y + 43.0f}, details, 8.5f, kCaption);
    // The star lies inside the card, so a click there could count for both. The check keeps
    // starring from also loading the preset. The load command goes out before the audition.
    if (resp.clicked && !sresp.clicked) {
      editor.run_command("glorn_patch", nlohmann::json{{"track", std::string(track)}, {"preset", e.name}, {"from", "panel"}});
      if (audition_at_start) editor.run_command("glorn_audition", nlohmann::json{{"preset", e.name}});
      if (resp.double_clicked) open = false;
    }
  }

  if (star_pick) {
    // The list was loaded at the top of this function, so the optional holds a value. A newly
    // starred name goes to the end, and the file is rewritten at once.
    auto& list = *state.favourites;
    const auto it = std::find(list.begin(), list.end(), *star_pick);
    if (it != list.end()) {
      list.erase(it);
    } else {
      list.push_back(*star_pick);
    }
    save_glorn_favourites(state);
  }
  // Clearing comes first, so a tag picked in the same frame wins.
  if (tag_clear) state.tag_filter.reset();
  if (tag_pick) {
    state.tag_filter = *tag_pick;
    state.scroll = 0.0f;
  }
}

}  // namespace brovane
