/*
 * Draws the preset browser and acts on its input in one pass per call, with ZarvPanelState holding
 * what lasts between calls. The library is built when needed, then sidebar, search field, dropdown
 * and tag chips change its filter, and the filtered rows feed the list. Selection and scroll refer
 * to filtered rows, so code that changes the filter also resets them. Clicks inside the list are
 * collected first and applied after its loop. The detail pane follows the list, and the audition
 * queue runs last so that a request made in this call can go out at once.
 */
#include "panels/devices/zarv/browser/zarv_browser.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/devices/zarv/library/json_patch.hpp"
#include "engine/devices/zarv/library/param_text.hpp"
#include "engine/devices/zarv/wavetable/wavetable_store.hpp"
#include "engine/text/unicode.hpp"
#include "panels/devices/zarv/browser/zarv_browser_layout.hpp"
#include "panels/devices/zarv/browser/zarv_recent.hpp"
#include "panels/devices/zarv/synth/zarv_oscillator_display.hpp"
#include "panels/devices/zarv/synth/zarv_table_names.hpp"
#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/kit/text.hpp"
#include "panels/ui/text_field.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

using Source = ZarvLibraryFilter::Source;
// Put before a preset's name to make the sound_preview id, so a preset called Glass is sent as
// preset:zarv:Glass.
constexpr std::string_view kPrefix = "preset:zarv:";

// The selection is a position in the filtered list, so it is dropped before the rows change;
// otherwise the same number would point at another preset.
void zbrowse_refilter(ZarvBrowserState& b) {
  b.list_scroll = 0.0f;
  b.library.selection.reset();
  filter_zarv_library(b.library);
}

// The field has no margin and takes default colours for its fill and outline, because zbrowse_well
// paints the box and the callers inset the field's rectangle themselves.
TextFieldStyle zbrowse_field_style(float size) {
  TextFieldStyle s;
  s.font_size = size;
  s.margin_x = 0.0f;
  s.fill = Rgba{};
  s.hover_fill = Rgba{};
  s.outline = Rgba{};
  s.focus_outline = Rgba{};
  s.text = zv::kText;
  s.hint = zv::kDim;
  s.selection = zv::kStrokeHovered;
  return s;
}

std::string zbrowse_upper(std::string_view s) { return to_upper_full(s); }

// One frame's browser keys: step is in rows, positive downwards, and adds up, so Down and PageDown
// in the same frame give 11.
struct ZbrowseKeys {
  int step = 0;
  bool enter = false, escape = false;
};

// Taken out of the frame's input, so neither text field sees them.
ZbrowseKeys zbrowse_keys(Ui& ui) {
  ZbrowseKeys k;
  // With the command modifier held nothing is taken, and the keys stay in the input for whatever
  // reads it next.
  if (ui.modifiers().command) return k;
  if (ui.take_key(Key::Down)) k.step += 1;
  if (ui.take_key(Key::Up)) k.step -= 1;
  if (ui.take_key(Key::PageDown)) k.step += 10;
  if (ui.take_key(Key::PageUp)) k.step -= 10;
  // Both Enter keys are taken before they are combined; testing them in one short-circuiting
  // expression could leave the second one in the input for a text field.
  const bool enter = ui.take_key(Key::Enter);
  k.enter = ui.take_key(Key::KeypadEnter) || enter;
  k.escape = ui.take_key(Key::Escape);
  return k;
}

void zbrowse_well(Painter& p, const Rect& r) {
  p.rect_filled(r, 5.0f, zv::kWell);
  p.rect_stroke(r, 5.0f, Stroke{1.0f, zv::kStrokeHovered}, StrokeAlign::Inside);
}

void zbrowse_sidebar(Ui& ui, ZarvPanelState& state, const Rect& rect) {
  Painter& p = ui.painter();
  const Rect content = paint_section_card(p, rect, "", "LIBRARY", zv::kAccent);
  // The height is shared out over 27 row heights after 30 points for the heading: 600 points give
  // 570 / 27 = 21.1 a row, while very short or tall cards stop at 17 and 24.
  const float h = std::clamp((content.height() - 30.0f) / 27.0f, 17.0f, 24.0f);
  float y = content.top;
  zarv_category_row(ui, state, content, y, h, {Source::All}, "All presets");
  zarv_category_row(ui, state, content, y, h, {Source::Fav}, "Favourites");
  zarv_category_row(ui, state, content, y, h, {Source::Recent}, "Recent");
  zarv_category_row(ui, state, content, y, h, {Source::User}, "Yours");
  y += 8.0f;
  paint_spaced_text(p, {content.left, y + 4.0f}, Align2::left_centre(), "CATEGORIES", 8.8f, 1.6f, zv::kDim);
  y += 14.0f;
  // The filter carries the category's index and the capital letter is put on a copy, so the names
  // in the table stay as the entries spell them.
  for (std::size_t i = 0; i < kZarvCategoryCount; ++i) {
    std::string label(ZARV_PRESET_CATEGORIES[i]);
    if (!label.empty() && label[0] >= 'a' && label[0] <= 'z') label[0] = static_cast<char>(label[0] - 'a' + 'A');
    zarv_category_row(ui, state, content, y, h, {Source::Factory, static_cast<std::uint8_t>(i)}, label);
  }
}

// The preset the detail pane shows: the selected row, else the loaded preset's entry.
const ZarvLibraryEntry* zbrowse_shown(const ZarvPanelState& state) {
  const ZarvLibrary& lib = state.browser.library;
  // Two lookups: the selection picks a place in the filtered list, and that place holds the index
  // of the entry. The range check covers a selection left over from a longer list.
  if (lib.selection && *lib.selection < lib.filtered.size()) return &lib.entries[lib.filtered[*lib.selection]];
  // The first entry with the name wins. The library puts factory presets before the user's, so a
  // factory preset is shown when both share a name.
  for (const ZarvLibraryEntry& e : lib.entries) {
    if (e.name == state.preset_name) return &e;
  }
  return nullptr;
}

// Being a favourite outranks hovering, so a lit star keeps its colour under the pointer.
Rgba zbrowse_star_colour(bool favourite, bool hovered, Rgba rest) {
  return favourite ? zv::kCream : hovered ? zv::kSecondary : rest;
}

// The shown preset's first table in a well, with its caption; returns the box. Tables of
// the instrument's own (160 and up) show built-in table 159.
Rect zbrowse_table_box(Ui& ui, ZarvPanelState& state, const Rect& column, float T, std::uint64_t table) {
  Painter& p = ui.painter();
  // Measured from the pane's top T and not from the box's own top, so a longer description moves
  // the box without resizing it. With T at 40 and the bottom at 600 it is 0.34 * 486 = 165 points.
  const float height = std::clamp(0.34f * (column.bottom - 74.0f - T), 90.0f, 170.0f);
  const Rect box{column.left, column.top, column.right, column.top + height};
  // The limit is applied in 64 bits before the cast, so a huge table number also ends at 159 where
  // size_t is narrower.
  const std::size_t shown = static_cast<std::size_t>(std::min<std::uint64_t>(table, 159));
  const zarv::WavetablePreviewPtr preview = zarv::wavetable_catalogue(shown);
  p.rect_filled(box, 4.0f, zv::kWell);
  if (preview) {
    // The layer's key is made from the table shown and the rounded box, so a different table or a
    // resized box gives a different key.
    const std::uint64_t key = LayerKey("pick").number(shown).rounded(box).value();
    draw_layer(p, table_preview_layer(state.layers, ui, zarv_layer_id("pdetail", 0), key, box, *preview, 0, zv::kAccent, true));
  }
  p.rect_stroke(box, 4.0f, Stroke{1.0f, zv::kStroke}, StrokeAlign::Inside);
  std::string caption = "OSC 1  \u00b7  ";
  caption += zbrowse_upper(zarv_table_name(state, shown));
  caption += "  \u00b7  ";
  caption += std::to_string(preview ? preview->frames : 0);
  caption += " FRAMES";
  paint_spaced_text(p, {box.left + 8.0f, box.bottom - 10.0f}, Align2::left_centre(), caption, 8.8f, 1.6f, zv::kDim);
  return box;
}

// Lays the pane out from both ends: title, description, table, macros and tags run down from the
// top, while the buttons and the save section are placed up from the bottom. The save section is
// drawn even when there is no preset to show.
void zbrowse_detail(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const Rect& rect, std::string_view track) {
  Painter& p = ui.painter();
  const Rect c = paint_section_card(p, rect, "", "PRESET", zv::kAccent);
  const float X = c.left, R = c.right, T = c.top, B = c.bottom;
  if (const ZarvLibraryEntry* e = zbrowse_shown(state)) {
    const std::string name = e->name;  // a toggle below may refilter
    const Rect title = text_at(p, {X, T + 14.0f}, Align2::left_centre(), name, 18.0f, zv::kText);
    // The star follows the end of the title, and its click area of 22 by 22 points is larger than
    // the drawn star.
    const Vec2 sc{title.right + 16.0f, T + 14.0f};
    const Response star = ui.interact({sc.x - 11.0f, sc.y - 11.0f, sc.x + 11.0f, sc.y + 11.0f}, ui.make_id("zarv_dfav"),
                                      Sense::clicks());
    const bool fav = zarv_is_favourite(state.browser.library, name);
    paint_favourite_star(p, sc, 7.5f, fav, zbrowse_star_colour(fav, star.hovered, zv::kDim));
    paint_spaced_text(p, {X, T + 32.0f}, Align2::left_centre(), zbrowse_upper(e->category), 8.8f, 1.6f,
                      e->user ? zv::kCream : zv::kAccent);
    const float text_height =
        paint_paragraph(p, X, T + 46.0f, R - X, e->about.empty() ? "Your own preset." : e->about, 12.0f, zv::kSecondary);
    const Rect box = zbrowse_table_box(ui, state, {X, T + 46.0f + text_height + 10.0f, R, B}, T, e->table);
    float y = box.bottom + 12.0f;
    if (!e->user) {
      ZarvBrowserState& b = state.browser;
      // Reading the labels means reading the whole factory patch, so they are kept with the name
      // they belong to and read again when another factory preset is shown.
      if (b.macros_of != name) {
        b.macro_labels = zarv_factory_macro_labels(name);
        b.macros_of = name;
      }
      paint_spaced_text(p, {X, box.bottom + 16.0f}, Align2::left_centre(), "MACROS", 8.8f, 1.6f, zv::kDim);
      // Holds one digit and its terminator; the loop replaces the digit, which works for up to
      // nine rows.
      char number[2] = {'1', '\0'};
      for (std::size_t i = 0; i < 4; ++i) {
        const float top = box.bottom + 30.0f + 17.0f * static_cast<float>(i);
        number[0] = static_cast<char>('1' + i);
        mono_text(p, {X, top + 8.0f}, Align2::left_centre(), number, 10.0f, zv::kCream);
        const std::string& label = b.macro_labels[i];
        label_elided(p, {X + 16.0f, top, R, top + 16.0f}, label.empty() ? std::string_view("\u2014") : label, 11.0f,
                     zv::kSecondary);
        // After the fourth row this leaves y at 103 points below the table box, where the tags
        // begin. User presets skip the block and their tags start 12 below the box.
        y = top + 16.0f + 6.0f;
      }
    }
    // The tags are left out unless they clear the buttons, whose top is at B - 104. With B at 600,
    // y has to be below 468.
    if (!e->tags.empty() && B - 114.0f > y + 18.0f) {
      std::string tags;
      for (const std::string_view t : unicode_words(e->tags)) {
        if (!tags.empty()) tags += "  ";
        tags += t;
      }
      label_elided(p, {X, y, R, y + 16.0f}, tags, 10.5f, zv::kDim);
    }
    // Two equal buttons with a gap of 8: a pane 310 wide gives 151 to each.
    const float bw = (R - X - 8.0f) / 2.0f;
    const Response load = zarv_button(ui, {X, B - 104.0f, X + bw, B - 76.0f}, ui.make_id("zarv_dload"), "Load", true);
    if (load.hovered) ui.tooltip("Put it on the track (Enter or double-click). One undo step.");
    const Response play =
        zarv_button(ui, {X + bw + 8.0f, B - 104.0f, R, B - 76.0f}, ui.make_id("zarv_dplay"), "\u25b6  Audition", false);
    if (play.hovered) ui.tooltip("Hear it through the preview output; the track does not change");
    // The clicks are handled after the last use of e, which points into the library's entries.
    // From here on the copied name is used, so these calls may change the library.
    if (star.clicked) toggle_zarv_favourite(editor, state, name, !fav);
    if (load.clicked) load_zarv_preset(editor, state, track, name);
    // Due at once, so zbrowse_queue, which runs later in the same call, can send it unless an
    // audition is still pending. It replaces a request that was waiting.
    if (play.clicked) state.browser.queued_audition = ZarvQueuedAudition{name, editor.now()};
  }
  // The save section.
  const float rule = std::round(B - 68.0f) + 0.5f;
  p.line_segment({X, rule}, {R, rule}, Stroke{1.0f, zv::kStroke});
  paint_spaced_text(p, {X, B - 56.0f}, Align2::left_centre(), "SAVE THIS SOUND", 8.8f, 1.6f, zv::kDim);
  const Rect box{X, B - 44.0f, R - 78.0f, B - 18.0f};
  zbrowse_well(p, box);
  text_field(ui, {box.left + 8.0f, box.top + 4.0f, box.right - 8.0f, box.bottom - 4.0f}, ui.make_id("zarv_savename"),
             state.browser.save_name, "Name for your preset", zbrowse_field_style(11.5f));
  // The trimmed text decides whether Save is enabled and is also the name sent, so a name of
  // spaces alone cannot be saved.
  const std::string trimmed(trim_unicode_whitespace(state.browser.save_name));
  const Response save = zarv_button(ui, {R - 70.0f, box.top, R, box.bottom}, ui.make_id("zarv_save"), "Save", !trimmed.empty());
  if (save.hovered) ui.tooltip("Save the current sound as a user preset, available in every project");
  if (save.clicked && !trimmed.empty()) {
    nlohmann::json args = nlohmann::json::object();
    args["track"] = std::string(track);
    args["name"] = trimmed;
    // A refused save keeps the name, the filter and the library.
    const std::optional<CommandReply> reply = editor.run_command("synth_preset_save", args);
    if (reply && reply->ok()) {
      state.browser.save_name.clear();
      // Clearing the flag makes the next call rebuild the library, which picks up the new preset.
      // The filter switches to the user's presets so that it is listed, subject to any search text
      // still in the field.
      state.browser.library.built = false;
      state.browser.library.filter = {Source::User};
    }
  }
}

// Sends the queued audition once it is due and no other is pending. The queue holds one request,
// so a newer one takes the place of an older one.
void zbrowse_queue(EditorSurface& editor, Ui& ui, ZarvPanelState& state) {
  std::optional<ZarvQueuedAudition>& queued = state.browser.queued_audition;
  if (!queued) return;
  // The request stays queued, and a repaint is asked for so that a later frame tries again even
  // without input.
  if (queued->due > editor.now() || state.audition_pending) {
    ui.request_repaint();
    return;
  }
  nlohmann::json args = nlohmann::json::object();
  // The name is read before the reset below, because queued refers to the optional itself and the
  // reset destroys the string.
  args["id"] = std::string(kPrefix) + queued->name;
  args["level_db"] = -8;
  queued.reset();
  state.audition_pending = true;
  state.audition_playing = true;
  editor.run_command_async("sound_preview", "zarv_audition", args);
}

}  // namespace

void zarv_category_row(Ui& ui, ZarvPanelState& state, const Rect& content, float& y, float h, ZarvLibraryFilter filter,
                       std::string_view label) {
  Painter& p = ui.painter();
  ZarvBrowserState& b = state.browser;
  // The row is 2 points shorter than the step h, which leaves a gap between neighbouring rows.
  const Rect row{content.left - 4.0f, y, content.right + 4.0f, y + h - 2.0f};
  y += h;
  // The filter's text tells the rows apart: each category includes its number, as in Factory(3).
  const Response r = ui.interact(row, ui.make_id("zarv_cat", filter.debug_text()), Sense::clicks());
  // The count ignores the search text, so it tells how much the source holds and not how many rows
  // a click would list.
  const std::size_t n = count_zarv_library(b.library, filter);
  const bool selected = b.library.filter == filter;
  if (selected) {
    p.rect_filled(row, 4.0f, at_alpha(zv::kAccent, 30));
    p.rect_filled({row.left, row.top, row.left + 2.0f, row.bottom}, 1.0f, zv::kAccent);
  } else if (r.hovered) {
    p.rect_filled(row, 4.0f, zv::kBox);
  }
  text_at(p, {row.left + 10.0f, row.center().y}, Align2::left_centre(), label, 11.5f,
          selected ? zv::kText : n > 0 ? zv::kSecondary : zv::kDim);
  mono_text(p, {row.right - 8.0f, row.center().y}, Align2::right_centre(), std::to_string(n), 9.5f, zv::kDim);
  if (r.clicked) {
    // Setting the filter is enough here: the browser calls filter_zarv_library after the sidebar,
    // which sees the changed filter and rebuilds the rows in the same call.
    b.library.filter = filter;
    b.list_scroll = 0.0f;
    b.library.selection.reset();
  }
}

void zarv_preset_browser(EditorSurface& editor, Ui& ui, ZarvPanelState& state, const Rect& rect,
                         std::string_view track, bool compact) {
  ZarvBrowserState& b = state.browser;
  ZarvLibrary& lib = b.library;
  // Runs on the first call and again after a save has cleared the flag. The library is filtered
  // before the search for the loaded preset, since the selection must be a row of the filtered
  // list. If the filter hides that preset, nothing is selected.
  if (!lib.built) {
    build_zarv_library(lib);
    b.focus_search = true;
    filter_zarv_library(lib);
    lib.selection.reset();
    for (std::size_t j = 0; j < lib.filtered.size(); ++j) {
      if (lib.entries[lib.filtered[j]].name == state.preset_name) {
        lib.selection = j;
        b.list_scroll = zarv_open_scroll(j);
        break;
      }
    }
  }
  request_zarv_favourites(editor, state);
  const ZarvBrowserColumns cols = zarv_browser_columns(rect, compact);
  Painter& p = ui.painter();
  const Rect main = cols.main;
  const Rect mc = paint_section_card(p, main, "", "", zv::kAccent);
  if (cols.sidebar) zbrowse_sidebar(ui, state, *cols.sidebar);

  // Search field (the keyboard is read before it).
  const ZbrowseKeys keys = zbrowse_keys(ui);
  // The field takes 42 percent of the column within 160 to 360 points: a column of 600 gives 252.
  const float sw = std::clamp(0.42f * main.width(), 160.0f, 360.0f);
  const Rect search{main.left + 10.0f, main.top + 6.0f, main.left + 10.0f + sw, main.top + 32.0f};
  zbrowse_well(p, search);
  const float mid = search.center().y;
  p.circle_stroke({search.left + 12.0f, mid - 1.0f}, 4.5f, Stroke{1.2f, zv::kDim});
  p.line_segment({search.left + 15.5f, mid + 2.5f}, {search.left + 19.0f, mid + 6.0f}, Stroke{1.2f, zv::kDim});
  const WidgetId search_id = ui.make_id("zarv_search");
  // The focus is requested before the field is drawn and the flag is cleared after it, so opening
  // the browser focuses the field once and does not pull focus back on later frames.
  if (b.focus_search) ui.request_text_focus(search_id);
  const TextFieldResult field =
      text_field(ui, {search.left + 26.0f, search.top + 4.0f, search.right - 6.0f, search.bottom - 3.0f},
                 search_id, lib.search_text, "Search name, tag or sound\u2026", zbrowse_field_style(12.0f));
  b.focus_search = false;
  // The field edits the search text in place, so the old row number is dropped before the filter
  // below applies the new text.
  if (field.changed) {
    b.list_scroll = 0.0f;
    lib.selection.reset();
  }
  // Called each time, but it returns early while its key is unchanged. This one call serves both a
  // sidebar click and typed text.
  filter_zarv_library(lib);

  if (compact) {
    // The order matters: the first four items are converted to and from Source by their number,
    // and the categories follow from 4. Category 2 is item 6, and choosing item 6 gives 6 - 4 = 2.
    std::vector<std::string_view> items = {"All", "Favourites", "Recent", "Yours"};
    for (const std::string_view w : ZARV_PRESET_CATEGORIES) items.push_back(w);
    const std::size_t chosen = lib.filter.source == Source::Factory ? 4u + lib.filter.category
                                                                    : static_cast<std::size_t>(lib.filter.source);
    if (const auto k = dropdown_box(ui, {search.right + 12.0f, main.top + 8.0f, search.right + 112.0f, main.top + 30.0f},
                                    ui.make_id("zarv_ccat"), items, chosen, zv::kText)) {
      lib.filter = *k >= 4 ? ZarvLibraryFilter{Source::Factory, static_cast<std::uint8_t>(*k - 4)}
                           : ZarvLibraryFilter{static_cast<Source>(*k)};
      // The filter has already run in this call, so it has to run again for the count and the list
      // below to show the new choice.
      zbrowse_refilter(b);
    }
  }
  paint_spaced_text(p, {search.right + 12.0f + (compact ? 108.0f : 0.0f), mid}, Align2::left_centre(),
                    std::to_string(lib.filtered.size()) + " SHOWN", 8.8f, 1.6f, zv::kDim);
  if (cols.audition) {
    const Response r = zarv_toggle_button(ui, {mc.right - 112.0f, main.top + 8.0f, mc.right, main.top + 30.0f},
                                          ui.make_id("zarv_auto"), "AUDITION", b.audition_switch, zv::kLit);
    if (r.hovered) {
      ui.tooltip("Play each preset as you select it (click or the arrow keys). Enter or double-click loads it.");
    }
    if (r.clicked) b.audition_switch = !b.audition_switch;
  }
  // Leaving is just noted here and acted on further down, after Enter has been handled, so Enter
  // and Escape in the same frame load the preset and then close.
  bool close = keys.escape;
  if (cols.done) {
    const Response r = zarv_button(ui, {main.right - 202.0f, main.top + 8.0f, main.right - 130.0f, main.top + 30.0f},
                                   ui.make_id("zarv_bclose"), "Done", false);
    if (r.hovered) ui.tooltip("Back to the instrument (Esc)");
    close = close || r.clicked;
  }

  // Tag chips.
  float list_top = search.bottom + 10.0f;
  if (!compact && !lib.tag_list.empty()) {
    float x = search.left;
    const float top = search.bottom + 8.0f;
    // A copy of the tag, because refiltering replaces the tag list that the loop is walking; the
    // change waits until the loop is over.
    std::optional<std::string> picked;
    for (const auto& [tag, count] : lib.tag_list) {
      const std::string n = std::to_string(count);
      const float w = measure_text(p, tag, 10.5f) + measure_text(p, n, FontFamily::Monospace, 8.5f, 0.0f) + 26.0f;
      // The tags come most frequent first, so stopping at the first chip that does not fit drops
      // the rarer ones.
      if (x + w > mc.right) break;
      const Rect chip{x, top, x + w, top + 20.0f};
      const Response r = ui.interact(chip, ui.make_id("zarv_tag", tag), Sense::clicks());
      p.rect_filled(chip, 10.0f, r.hovered ? zv::kBoxHovered : zv::kBox);
      text_at(p, {chip.left + 9.0f, chip.center().y}, Align2::left_centre(), tag, 10.5f, zv::kSecondary);
      mono_text(p, {chip.right - 8.0f, chip.center().y}, Align2::right_centre(), n, 8.5f, zv::kDim);
      if (r.hovered) ui.tooltip("Add this tag to the search");
      if (r.clicked) picked = tag;
      x = chip.right + 6.0f;
    }
    if (picked) {
      // A space is added unless the field is blank: bass and a click on warm give "bass warm".
      if (!trim_unicode_whitespace(lib.search_text).empty()) lib.search_text += ' ';
      lib.search_text += *picked;
      zbrowse_refilter(b);
    }
    // The chips take 8 to 28 points below the search field, which leaves 8 above the list.
    list_top = search.bottom + 36.0f;
  }

  // The list.
  const std::size_t rows = lib.filtered.size();
  // The height of one row with its gap. zarv_open_scroll has the same 44 written into it, so the
  // two have to change together.
  const float Z = compact ? 38.0f : 44.0f;
  const Rect list{mc.left - 2.0f, list_top, mc.right + 2.0f, mc.bottom};
  const float V = list.height();
  const float C = static_cast<float>(rows) * Z;
  // The furthest the list can scroll; 0 when all rows fit.
  const float M = std::max(0.0f, C - V);
  // The step comes before the Enter check, so Down and Enter in the same frame load the row just
  // reached.
  zarv_list_step(lib.selection, b.list_scroll, keys.step, rows, Z, V);
  if (keys.enter && lib.selection && *lib.selection < rows) {
    load_zarv_preset(editor, state, track, lib.entries[lib.filtered[*lib.selection]].name);
  }
  // Returning here skips the list, the detail pane and the audition queue for this frame.
  if (close) {
    leave_zarv_presets(editor, state);
    return;
  }
  // The wheel counts while the pointer is over the list. The clamp follows all changes to the
  // scroll, and it also pulls the offset back when filtering has shortened the list.
  if (const auto ptr = ui.pointer(); ptr && list.contains(*ptr)) b.list_scroll -= ui.scroll_delta();
  b.list_scroll = zarv_clamped_scroll(b.list_scroll, C, V);

  Ui list_ui = ui.child(list, "zarv_list");
  Painter& lp = list_ui.painter();
  // Clicks are remembered in the loop and applied after it, because toggling a star or loading a
  // preset may change the lists the loop is reading.
  std::optional<std::string> star_toggle;
  std::optional<std::size_t> clicked_row;
  bool double_clicked = false;
  // Rows outside the view are skipped. With a scroll of 100, a view of 300 and rows of 44, first
  // is 2 and last is 10, so rows 2 to 9 are drawn. The clamp above keeps the offset from being
  // negative, which the cast needs.
  const std::size_t first = static_cast<std::size_t>(std::floor(b.list_scroll / Z));
  const std::size_t last = std::min(static_cast<std::size_t>(std::ceil((b.list_scroll + V) / Z)), rows);
  for (std::size_t k = first; k < last; ++k) {
    const ZarvLibraryEntry& e = lib.entries[lib.filtered[k]];
    const float y = list.top + static_cast<float>(k) * Z - b.list_scroll;
    const Rect row{list.left, y, list.right - 8.0f, y + Z - 3.0f};
    // The id comes from the name and the user flag and not from the row number, so a row keeps it
    // when the list is scrolled or filtered, and a factory and a user preset of the same name
    // differ.
    const Response r = list_ui.interact(row, ui.make_id("zarv_pre", e.name, e.user), Sense::clicks());
    const bool selected = lib.selection == k;
    if (selected) {
      lp.rect(row, 5.0f, at_alpha(zv::kAccent, 33), Stroke{1.0f, at_alpha(zv::kAccent, 140)}, StrokeAlign::Inside);
    } else if (r.hovered) {
      lp.rect_filled(row, 5.0f, zv::kBoxHovered);
    } else if (k % 2 == 0) {
      lp.rect_filled(row, 5.0f, at_alpha(zv::kBox, 140));
    }
    const Vec2 sc{row.left + 16.0f, row.center().y};
    const Response star = list_ui.interact({sc.x - 11.0f, sc.y - 11.0f, sc.x + 11.0f, sc.y + 11.0f},
                                           ui.make_id("zarv_pstar", e.name), Sense::clicks());
    const bool fav = zarv_is_favourite(lib, e.name);
    paint_favourite_star(lp, sc, 6.5f, fav, zbrowse_star_colour(fav, star.hovered, Rgba::hex(0x2c454c)));
    const bool loaded = e.name == state.preset_name;
    // Outside compact mode 90 points stay free on the right for the category and the LOADED mark.
    const float name_right = row.right - 10.0f - (compact ? 0.0f : 90.0f);
    label_elided(lp, {row.left + 32.0f, y + 2.0f, name_right, y + (compact ? 19.0f : 21.0f)}, e.name, 12.5f,
                 loaded ? Rgba::hex(0x77e4dc) : zv::kText);
    const bool your = e.user && e.about.empty();
    label_elided(lp, {row.left + 32.0f, y + (compact ? 18.0f : 21.0f), name_right, row.bottom},
                 your ? "your preset" : e.about, 10.5f, e.user ? zv::kCream : zv::kSecondary);
    if (!compact) {
      paint_spaced_text(lp, {row.right - 10.0f, y + 12.0f}, Align2::right_centre(), zbrowse_upper(e.category), 8.8f, 1.6f,
                        e.user ? zv::kCream : at_alpha(zv::kAccent, 178));
      if (loaded) {
        paint_spaced_text(lp, {row.right - 10.0f, y + 29.0f}, Align2::right_centre(), "LOADED", 8.8f, 1.6f, zv::kLit);
      }
    }
    // The star lies inside the row, so it is tested first and a click on it does not also select
    // the preset.
    if (star.clicked) {
      star_toggle = e.name;
    } else if (r.double_clicked || r.clicked) {
      clicked_row = k;
      double_clicked = double_clicked || r.double_clicked;
    }
  }
  // One action is applied per frame, the star before the row. The remembered row is still valid in
  // the other branch because the favourites were not touched.
  if (star_toggle) {
    toggle_zarv_favourite(editor, state, *star_toggle, !zarv_is_favourite(lib, *star_toggle));
  } else if (clicked_row) {
    lib.selection = *clicked_row;
    if (double_clicked) load_zarv_preset(editor, state, track, lib.entries[lib.filtered[*clicked_row]].name);
  }
  if (rows == 0) {
    const std::string_view message = lib.filter.source == Source::Fav      ? "No favourites yet: click the star on a preset."
                                     : lib.filter.source == Source::Recent ? "Presets you load show up here."
                                     : lib.filter.source == Source::User   ? "Save a sound below to make it yours."
                                                                           : "Nothing matches. Try fewer words.";
    text_at(p, {list.center().x, list.top + 40.0f}, {Align::Centre, Align::Centre}, message, 11.5f, zv::kDim);
  }
  // The thumb is to the track as the view is to the content: a view of 300 over 1200 gives 75, and
  // at scroll 450 of 900 it sits 112.5 down. The condition also keeps M from being a zero divisor.
  if (M > 0.0f) {
    p.rect_filled({list.right - 4.0f, list.top, list.right, list.bottom}, 2.0f, zv::kWell);
    const float th = std::max(24.0f, V * V / C);
    const float ty = list.top + (V - th) * b.list_scroll / M;
    p.rect_filled({list.right - 4.0f, ty, list.right, ty + th}, 2.0f, zv::kStrokeHovered);
  }
  if (cols.detail) zbrowse_detail(editor, ui, state, *cols.detail, track);
  zbrowse_queue(editor, ui, state);
}

// Reads the named factory preset into a scratch parameter map and takes its four macro labels from
// there. If the patch cannot be read, all four stay empty, and the detail pane draws a dash for
// each.
std::array<std::string, 4> zarv_factory_macro_labels(std::string_view name) {
  std::array<std::string, 4> labels;
  const zarv::FactoryBank& bank = zarv::factory_bank();
  ParamMap patch;
  const auto read = zarv::read_json_patch(bank, patch, nlohmann::ordered_json{{"preset", name}});
  if (!read || read.value() == nullptr) return labels;
  for (std::size_t i = 0; i < labels.size(); ++i) labels[i] = zarv::macro_label(patch, i);
  return labels;
}

}  // namespace brovane
