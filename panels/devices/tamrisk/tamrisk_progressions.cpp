// The progression list: genre chips and a search choosing which embedded progressions
// are listed, each written out in the panel's key, with a play button (an audition
// through the running instance) and a pointer to the workstation.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include <nlohmann/json.hpp>

#include "engine/build_config.hpp"
#include "engine/devices/tamrisk/library/list_filters.hpp"
#include "engine/devices/tamrisk/library/progressions.hpp"
#include "engine/devices/tamrisk/library/voicing_settings.hpp"
#include "engine/devices/tamrisk/readers.hpp"
#include "engine/devices/tamrisk/theory/chords.hpp"
#include "engine/devices/tamrisk/theory/keys.hpp"
#include "engine/devices/tamrisk/theory/notes.hpp"
#include "panels/devices/tamrisk/tamrisk_panel.hpp"
#include "panels/kit/text.hpp"
#include "panels/ui/text_field.hpp"
#include "panels/widgets/buttons.hpp"
#include "panels/widgets/links.hpp"

namespace brovane {

namespace {

// The normalised form is kept beside the shown text so that each frame compares strings without
// normalising every genre again.
struct ProgressionChip {
  std::string text;
  std::string normalized;
};

// Built on first use and then shared. The vector is deliberately never destroyed, so it stays
// valid during program exit whatever order other statics are torn down in. "all" always comes
// first.
const std::vector<ProgressionChip>& progression_genre_chips() {
  static const std::vector<ProgressionChip>& chips = *new std::vector<ProgressionChip>([] {
    std::vector<ProgressionChip> out{{"all", tamrisk::normalize_genre("all")}};
    for (std::string& g : tamrisk::all_genres()) {
      // Must be made before the next line moves g away.
      std::string n = tamrisk::normalize_genre(g);
      out.push_back({std::move(g), std::move(n)});
    }
    return out;
  }());
  return chips;
}

// Works byte by byte; the unsigned char parameter keeps bytes above 127 from reaching tolower as
// negative values.
std::string progression_lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// The row's numerals and rhythm, and its chords in the panel's key, made once per key.
const std::pair<std::string, std::string>& progression_texts(TamriskPanelState& state, const tamrisk::Progression& prog,
                                                             const tamrisk::Key& key) {
  // The cache has one slot for each progression, filled when its row is first needed. A new scale
  // or tonic, or a changed number of progressions, empties it. The check uses the view's scale and
  // tonic rather than the key argument, so callers must pass a key made from those same two
  // values.
  const auto& all = tamrisk::progressions();
  const auto cache_key = std::pair<std::uint64_t, std::uint8_t>(state.view.scale, state.view.tonic_pc);
  if (state.progression_texts_key != cache_key || state.progression_texts.size() != all.size()) {
    state.progression_texts.assign(all.size(), std::nullopt);
    state.progression_texts_key = cache_key;
  }
  // The slot number is the distance from the start of the table, so prog must refer to an element
  // of progressions() itself; a copy would give a meaningless index.
  auto& slot = state.progression_texts[static_cast<std::size_t>(&prog - all.data())];
  if (!slot) {
    std::string detail = tamrisk::progression_chord_text(prog);
    if (prog.rhythm != nullptr) detail += "  \u00b7  " + progression_lower(prog.rhythm->label);
    std::string chords;
    // The chords are resolved against relative_key of the progression's own key and the panel's
    // key, so the symbols follow the panel's key.
    for (const auto& [chord, beats] : tamrisk::resolve_progression(prog, tamrisk::relative_key(prog.key, key))) {
      if (!chords.empty()) chords += "  ";
      chords += tamrisk::chord_symbol_text(chord);
    }
    slot.emplace(std::move(detail), std::move(chords));
  }
  // The reference points into the state's cache and lasts only until the cache is emptied, so use
  // it at once rather than keep it.
  return *slot;
}

}  // namespace

// The host of a web address: "https://brovane.com/x" gives "brovane.com".
std::string site_host(std::string_view address) {
  // The scheme has to go first, or its own colon would end the host. After that a port, path,
  // query or fragment is cut off: "a.b:80/c" gives "a.b". Text with none of these is returned
  // whole.
  if (const auto scheme = address.find("://"); scheme != std::string_view::npos) address.remove_prefix(scheme + 3);
  const auto end = address.find_first_of("/:?#");
  return std::string(address.substr(0, end));
}

// The panel's key: the set view's scale and tonic, the tonic spelled with flats when the
// key (or, for a minor-third scale, its relative major) prefers them.
tamrisk::Key panel_key(std::uint64_t scale, int tonic_pc) {
  tamrisk::Key key;
  key.scale = std::min<std::uint64_t>(scale, 11);
  // Adding 12 after the first remainder brings negative input into range: -1 becomes 11.
  const int t = ((tonic_pc % 12) + 12) % 12;
  // C minor (0) has its relative major at 3, E flat, so it is spelled with flats; A minor (9)
  // wraps round to 0, C, and uses sharps. Pitch class 6 counts as a flat key.
  const int major = tamrisk::SCALES[key.scale].has_step(3) ? (t + 3) % 12 : t;
  const bool flats = major == 1 || major == 3 || major == 5 || major == 6 || major == 8 || major == 10;
  key.tonic = flats ? tamrisk::flat_spelling(t) : tamrisk::sharp_spelling(t);
  return key;
}

void tamrisk_progression_list(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view track,
                              TamriskPanelState& state) {
  if (!(rect.width() > 0.0f) || !(rect.height() > 0.0f)) return;
  Painter& p = ui.painter();
  const float L = rect.left, P0 = rect.top, XR = rect.right;
  const Rect c = section_card(p, rect, "PROGRESSIONS", tmk::kGreen);
  // Until a chip is clicked the list follows the current chord set's genre; after that the choice
  // stays, even when the set changes.
  const std::string& effective = state.progression_genre ? *state.progression_genre : state.view.genre;
  const std::string effective_norm = tamrisk::normalize_genre(effective);

  const auto& chips = progression_genre_chips();
  // Measuring text is repeated only when the font set or the number of chips changes.
  if (state.progression_chip_fonts != p.fonts() || state.progression_chip_widths.size() != chips.size()) {
    state.progression_chip_widths.clear();
    for (const ProgressionChip& chip : chips) state.progression_chip_widths.push_back(filter_chip_width(p, chip.text));
    state.progression_chip_fonts = p.fonts();
  }
  float x = L + 130.0f;
  for (std::size_t c = 0; c < chips.size(); ++c) {
    const ProgressionChip& chip = chips[c];
    const float w = state.progression_chip_widths[c];
    // Stops at the first chip that would run into the search field, which starts 200 px from the
    // right edge. Later chips are not shown, even if a shorter one would fit.
    if (x + w > XR - 208.0f) break;
    const bool selected = (chip.text == "all" && effective == "all") || chip.normalized == effective_norm;
    const Response resp = filter_chip(ui, {x, P0 + 4.0f, x + w, P0 + 20.0f}, ui.make_id("tmk_pg", chip.text), chip.text,
                                      selected, Rgba::hex(0x3c6656));
    if (resp.clicked) {
      state.progression_genre = chip.text;
      // The old scroll position belongs to a different list, so the new one starts at the top.
      state.progression_scroll = 0.0f;
    }
    x += w + 4.0f;
  }
  const Rect field{XR - 200.0f, P0 + 3.0f, XR - 8.0f, P0 + 21.0f};
  if (field.left >= L + 110.0f) {
    text_field(ui, field, ui.make_id("tmk_progsearch"), state.progression_search, "Search: ii-V, royal road, sad \u2026");
  }

  // A search with words in it sets the genre aside and looks through all progressions. Clearing it
  // brings the genre filter back, since the choice itself is untouched.
  const bool searching = has_words(state.progression_search);
  std::optional<std::string_view> genre;
  if (effective != "all" && !searching) genre = effective;
  std::optional<std::string_view> search;
  if (searching) search = state.progression_search;
  const auto& all = tamrisk::progressions();
  // The key holds its own copies of the strings. A view into the search field would change along
  // with the text being typed, and the comparison could then miss the edit.
  const auto listed_key = std::pair<std::optional<std::string>, std::optional<std::string>>(
      genre ? std::optional<std::string>(*genre) : std::nullopt,
      search ? std::optional<std::string>(*search) : std::nullopt);
  if (state.progression_listed_key != listed_key) {
    // Indices are kept between frames and turned into pointers afresh below, so filtering runs
    // only when the genre or search changes.
    state.progression_listed.clear();
    for (std::size_t i = 0; i < all.size(); ++i) {
      if (tamrisk::progression_matches(all[i], genre, std::nullopt, search)) state.progression_listed.push_back(i);
    }
    state.progression_listed_key = listed_key;
  }
  std::vector<const tamrisk::Progression*> listed;
  listed.reserve(state.progression_listed.size());
  for (const std::size_t i : state.progression_listed) listed.push_back(&all[i]);

  const Rect area = c;
  const float G = area.width();
  if (!(G > 0.0f) || !(area.height() > 0.0f)) return;
  if (listed.empty()) {
    tmk_label(p, area.center().x, area.center().y, Align2::centre_centre(), "No progressions match", 11.0f, tmk::kDim);
    return;
  }
  // One column for each full 420 px, between one and three. A width of 900 gives two columns of
  // (900 - 6) / 2 = 447, and seven progressions then round up to four rows.
  const std::size_t cols = std::clamp<std::size_t>(static_cast<std::size_t>(G / 420.0f), 1, 3);
  const float w = (G - 6.0f * static_cast<float>(cols - 1)) / static_cast<float>(cols);
  const std::size_t rows = (listed.size() + cols - 1) / cols;
  // Each row takes 44 px: 40 for the card and 4 for the gap. This comes before the rows are placed
  // because their position depends on progression_scroll.
  scroll_list(ui, area, 44.0f * static_cast<float>(rows), state.progression_scroll);
  if (!(w > 0.0f)) return;
  const tamrisk::Key key = panel_key(state.view.scale, state.view.tonic_pc);
  Ui list = ui.child(area, "tmk_prog_list");
  Painter& lp = list.painter();
  const std::string host = site_host(build_config::kVendorSite);
  for (std::size_t k = 0; k < listed.size(); ++k) {
    const float y = area.top + 44.0f * static_cast<float>(k / cols) - state.progression_scroll;
    // Rows wholly outside the area are skipped before any text is made, so the cache fills only
    // for rows that come into view.
    if (y + 40.0f <= area.top || y >= area.bottom) continue;
    const tamrisk::Progression& prog = *listed[k];
    const float rx = area.left + static_cast<float>(k % cols) * (w + 6.0f), xr = rx + w, m = y + 20.0f;
    const bool playing = state.playing_progression == prog.name;
    lp.rect_filled({rx, y, xr, y + 40.0f}, 3.0f, playing ? Rgba::hex(0x344d46) : tmk::kControl);
    // Leaves 84 px at the right for the play and link buttons.
    const float text_right = xr - 84.0f;
    if (text_right - (rx + 8.0f) > 1.0f && lp.fonts() != nullptr) {
      const auto& [detail, chords] = progression_texts(state, prog, key);
      // The name laid out once: painted, and its width tells whether the numerals fit.
      TextRun name_run;
      name_run.text = prog.name;
      name_run.size = 11.5f;
      name_run.colour = tmk::kText;
      const Galley name = layout_text(*lp.fonts(), one_row_within(name_run, text_right - (rx + 8.0f)));
      lp.galley({rx + 8.0f, y + 9.0f - name.size.y / 2.0f}, name, tmk::kText);
      const float name_w = name.size.x;
      // The numerals are drawn only if at least 70 px remain beyond the name; otherwise the name
      // has the line to itself.
      if (text_right - (rx + 8.0f) > name_w + 70.0f) {
        label_elided(lp, {rx + 8.0f + name_w + 8.0f, y + 1.0f, text_right, y + 18.0f}, detail, 9.5f, tmk::kDim);
      }
      label_elided(lp, {rx + 8.0f, y + 18.0f, text_right, y + 40.0f}, chords, 11.0f, Rgba::hex(0x92c9b1));
    }
    const Rect play{xr - 78.0f, m - 10.0f, xr - 56.0f, m + 10.0f};
    // The buttons appear only while the play button's centre is inside the area, so a row mostly
    // scrolled away does not take clicks beyond the list. Skipping here drops the link button too,
    // as both sit at the same height.
    if (play.left < rx || !area.contains(play.center())) continue;
    const Response pr = list.interact(play, list.make_id("tmk_ppl", prog.name), Sense::clicks());
    chip_button(list, play, pr, playing ? "\u25a0" : "\u25b6", playing, tmk::kGreen);
    if (pr.hovered) list.tooltip("Hear it through the track's instrument");
    if (pr.clicked) {
      // A single name records what is playing, so starting another progression replaces it and the
      // earlier row's button returns to its play sign.
      if (playing) {
        editor.run_command("tamrisk_audition", nlohmann::json{{"track", std::string(track)}, {"stop", true}});
        state.playing_progression.reset();
      } else {
        editor.run_command("tamrisk_audition", nlohmann::json{{"track", std::string(track)}, {"progression", prog.name}});
        state.playing_progression = prog.name;
      }
    }
    const Rect link{xr - 52.0f, m - 10.0f, xr - 6.0f, m + 10.0f};
    const Response lr = list.interact(link, list.make_id("tmk_pw", prog.name), Sense::clicks());
    chip_button(list, link, lr, "Brovane \u2197", false, tmk::kDim);
    if (lr.hovered) list.tooltip("Writing a progression to a clip happens in Brovane, the free DAW: open " + host);
    // Opens the site only; nothing is sent to the editor, and the progression being played is not
    // affected.
    if (lr.clicked) open_url(build_config::kVendorSite);
  }
}

}  // namespace brovane
