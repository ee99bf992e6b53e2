/*
 * Runs one frame of the device panel: it collects command replies, refreshes the state parsed from
 * the patch text, samples live meters and modulation rows, then draws the header and the selected
 * view. ZarvPanelState lasts between frames and carries the view, preset name, peaks, favourites
 * and drag, while ZarvLive is filled afresh each frame. Header clicks send commands or change the
 * view before the views are drawn, so a switch shows in the same frame. Drag clean-up comes after
 * the views, and the frame time is recorded last.
 */
#include "panels/devices/zarv/zarv_panel.hpp"
#include "panels/devices/zarv/synth/zarv_compact_view.hpp"
#include "panels/devices/zarv/synth/zarv_synth_view.hpp"
#include "panels/devices/zarv/synth/zarv_table_names.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <nlohmann/json.hpp>

#include "engine/assets/random.hpp"
#include "engine/devices/zarv/library/factory_presets.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/zarv/fx/zarv_fx_view.hpp"
#include "panels/devices/zarv/mod/zarv_mod_view.hpp"
#include "panels/devices/zarv/browser/zarv_browser.hpp"
#include "panels/devices/zarv/browser/zarv_recent.hpp"
#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/colour_mix.hpp"

namespace brovane {

namespace {

// The position is the source number used by the modulation rows and by live.sources, so the order
// must agree with zarv_source_label, zarv_source_colour and the macro offset 15 in read_zarv_live.
constexpr std::array<std::string_view, 23> kZarvSourceNames = {
    "none",   "env1",     "env2",       "env3",     "env4",       "lfo1",     "lfo2",   "lfo3",
    "lfo4",   "velocity", "keytrack",   "aftertouch", "modwheel", "pitchbend", "random", "macro1",
    "macro2", "macro3",   "macro4",     "chaos",    "follower",   "note_pressure", "note_slide"};

// Favourite ids carry this prefix: toggle_zarv_favourite adds it and collect_favourite_names
// strips it, so the lists in the panel state hold bare preset names.
constexpr std::string_view kZarvFavouritePrefix = "preset:zarv:";

float zpanel_finite(float v) { return std::isfinite(v) ? v : 0.0f; }

// Writes the lowest byte first by shifting, so the bytes that get hashed do not depend on the
// machine's byte order.
void zpanel_append_le64(unsigned char* out, std::uint64_t v) {
  for (int i = 0; i < 8; ++i) out[i] = static_cast<unsigned char>(v >> (8 * i));
}

// A picker left open belongs to the view being left, so its target is dropped with every change
// made through here.
void zpanel_set_view(ZarvPanelState& state, ZarvView view) {
  state.view = view;
  state.picker_target.reset();
}

// Picks up answers to commands sent in earlier frames. A failed favourites reply leaves the
// current list alone; a good one replaces it and drops the filter key, as toggle_zarv_favourite
// does. An audition stops pending whether it worked or not, so a failure cannot leave it waiting.
void zpanel_take_replies(EditorSurface& editor, ZarvPanelState& state) {
  if (std::optional<CommandReply> favs = editor.take_reply("zarv_favs")) {
    if (favs->ok()) {
      state.browser.library.favourites = collect_favourite_names(favs->value());
      state.browser.library.filter_key.reset();
    }
  }
  if (std::optional<CommandReply> audition = editor.take_reply("zarv_audition")) {
    state.audition_pending = false;
    if (!audition->ok()) editor.set_status(audition->message(), true);
  }
}

// Returns the first factory preset with exactly this name. No match means the header treats the
// sound as the user's own, or as Init.
std::optional<std::size_t> zpanel_factory_index(std::string_view name) {
  const std::span<const zarv::FactoryPreset> presets = zarv::factory_presets();
  for (std::size_t i = 0; i < presets.size(); ++i) {
    if (presets[i].name == name) return i;
  }
  return std::nullopt;
}

// Changes ASCII letters only, leaving the bytes of multi-byte UTF-8 characters intact.
std::string zpanel_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Only sends the command. The shown name follows later, when refresh_zarv_state_cache reads it
// from the changed state text.
void zpanel_send_preset(EditorSurface& editor, std::string_view track, std::string_view name) {
  nlohmann::json args = nlohmann::json::object();
  args["track"] = std::string(track);
  args["preset"] = std::string(name);
  editor.run_command("synth_patch", args);
}

// Steps 1 to 12 of the header; the view switch and mode controls included.
void zpanel_header(EditorSurface& editor, Ui& ui, const ZarvHeaderLayout& g, std::string_view track,
                   ZarvPanelState& state, const ZarvLive& live) {
  Painter& p = ui.painter();
  const float cy = g.cy;
  // The clock moves in steps of 0.05 s, so the mark's time advances by 0.0175 per step.
  load_zarv_mark(ui, p, g.mark, static_cast<float>(live.clock * 0.35));
  // x is the running left edge of the header's free space; K below is the running right edge. Each
  // group moves one of them inwards, and the preset caption gets what remains.
  float x = g.mark.right + 8.0f;
  if (!g.compact && g.wide) {
    const Rect word = paint_spaced_text(p, {g.mark.right + 8.0f, cy}, Align2::left_centre(), "ZARV", 11.0f, 3.2f, zv::kText);
    x = word.right + 16.0f;
  }

  const std::span<const zarv::FactoryPreset> presets = zarv::factory_presets();
  const std::optional<std::size_t> found = zpanel_factory_index(state.preset_name);
  for (std::size_t k = 0; k < 2; ++k) {
    const Rect r{x + 27.0f * static_cast<float>(k), cy - 12.0f, x + 27.0f * static_cast<float>(k) + 24.0f, cy + 12.0f};
    const Response step = zarv_button(ui, r, ui.make_id("zarv_step", k), k == 0 ? "\u2039" : "\u203a", false);
    if (step.hovered) ui.tooltip(k == 0 ? "Previous preset" : "Next preset");
    if (step.clicked) {
      // With a preset that is not in the factory list, found is empty and either arrow loads the
      // first factory preset.
      if (const std::optional<std::size_t> target = zarv_step_index(found, presets.size(), k == 0)) {
        zpanel_send_preset(editor, track, presets[*target].name);
      }
    }
  }
  // Two buttons at a pitch of 27, the same pitch as in the loop above.
  x += 54.0f;

  const bool in_presets = state.view == ZarvView::Presets;
  const float w = zarv_preset_box_width(g, x);
  const Rect box{x + 2.0f, cy - 13.0f, x + 2.0f + w, cy + 13.0f};
  const Response pr = ui.interact(box, ui.make_id("zarv_preset"), Sense::clicks());
  p.rect_filled(box, 5.0f, in_presets ? at_alpha(zv::kAccent, 30) : (pr.hovered ? zv::kBoxHovered : zv::kBox));
  p.rect_stroke(box, 5.0f, Stroke{1.0f, in_presets ? at_alpha(zv::kAccent, 153) : zv::kStroke}, StrokeAlign::Inside);
  label_elided(p, {box.left + 10.0f, box.top, box.right - 18.0f, box.bottom}, state.preset_name,
               g.compact ? 12.0f : 13.5f, zv::kText);
  const float bc = box.center().y;
  const Vec2 chevron[3] = {{box.right - 13.5f, bc - 1.5f}, {box.right - 10.0f, bc + 2.0f}, {box.right - 6.5f, bc - 1.5f}};
  p.polyline(chevron, Stroke{1.0f, zv::kSecondary});
  if (pr.hovered) ui.tooltip("Browse presets: search, favourites, audition with the arrow keys");
  if (pr.clicked) {
    if (!in_presets) {
      enter_zarv_presets(state);
    } else {
      leave_zarv_presets(editor, state);
    }
  }

  const Rect star{box.right + 6.0f, cy - 11.0f, box.right + 28.0f, cy + 11.0f};
  const Response sr = ui.interact(star, ui.make_id("zarv_fav"), Sense::clicks());
  // The favourites are fetched on the first hover over the star instead of when the panel opens;
  // later hovers send nothing.
  if (sr.hovered) request_zarv_favourites(editor, state);
  const bool favourite =
      zarv_is_favourite(state.browser.library, state.preset_name);
  paint_favourite_star(p, star.center(), 7.0f, favourite,
                       favourite ? zv::kCream : (sr.hovered ? zv::kSecondary : zv::kDim));
  if (sr.hovered) ui.tooltip(favourite ? "Remove from favourites" : "Add to favourites");
  if (sr.clicked) toggle_zarv_favourite(editor, state, state.preset_name, !favourite);
  const float caption_x = star.right + 12.0f;

  // Two bars, 7 high and 10 apart, fill from the left. The peaks were already decayed by
  // read_zarv_live in this frame.
  for (std::size_t k = 0; k < 2; ++k) {
    const float y = cy - 9.0f + 10.0f * static_cast<float>(k);
    const Rect track_rect{g.right - 46.0f, y, g.right, y + 7.0f};
    p.rect_filled(track_rect, 2.0f, zv::kWell);
    const float f = zarv_meter_fraction(state.peaks[k]);
    if (f > 0.0f) {
      p.rect_filled({track_rect.left, y, track_rect.left + 46.0f * f, y + 7.0f}, 2.0f, zarv_meter_colour(state.peaks[k]));
    }
  }
  float K = g.right - 46.0f - 12.0f;

  static constexpr std::array<std::string_view, 3> kCompactViews = {"SYNTH", "MOD", "FX"};
  static constexpr std::array<std::string_view, 4> kViews = {"SYNTH", "MOD", "FX", "PRESETS"};
  const float W = g.right - g.left;
  if (g.compact) {
    // The compact strip has no PRESETS tab, so the view's number would have no matching label
    // there. In that view the strip is hidden and the preset box is the way back.
    if (W > 560.0f && !in_presets) {
      const Rect strip{K - 156.0f, cy - 12.0f, K, cy + 12.0f};
      if (const auto pick = zarv_tab_strip(ui, strip, ui.make_id("zarv_views_c", track), kCompactViews,
                                           static_cast<std::size_t>(state.view), {})) {
        zpanel_set_view(state, static_cast<ZarvView>(*pick));
      }
      K = strip.left - 10.0f;
    }
  } else {
    if (g.wide) {
      const Rect cpu = mono_text(p, {K, cy}, Align2::right_centre(), fixed_text(live.cpu * 100.0, 1) + "%", 10.0f,
                                 zv::kSecondary);
      const Rect cpu_caption =
          paint_spaced_text(p, {cpu.left - 5.0f, cy}, Align2::right_centre(), "CPU", 8.8f, 1.6f, zv::kDim);
      const double voices_param = editor.get_param("voices");
      // Non-finite and non-positive values become 0 before the conversion to int, and the clamp
      // then shows at least one dot: 0 gives 1, 7.9 gives 7 and 40 gives 16.
      const double whole = std::isfinite(voices_param) && voices_param > 0.0 ? std::trunc(voices_param) : 0.0;
      const int n = static_cast<int>(std::clamp(whole, 1.0, 16.0));
      const float base = cpu_caption.left - 14.0f;
      // Dots end at base: the last centre is base - 3 and the first is base - 6n + 3. Those with
      // an index below the sounding voice count are lit, so 2 voices light the two leftmost.
      for (int j = 0; j < n; ++j) {
        p.circle_filled({base - static_cast<float>(n - j) * 6.0f + 3.0f, cy}, 2.0f,
                        static_cast<float>(j) < live.voices ? zv::kLit : zv::kStrokeHovered);
      }
      const Rect voices = paint_spaced_text(p, {base - 6.0f * static_cast<float>(n) - 6.0f, cy}, Align2::right_centre(),
                                            "VOICES", 8.8f, 1.6f, zv::kDim);
      K = voices.left - 16.0f;
    }
    static constexpr std::array<std::string_view, 3> kModes = {"Poly", "Mono", "Legato"};
    const Rect mode{K - g.mode_width, cy - 12.0f, K, cy + 12.0f};
    const double mode_value = std::round(editor.get_param("mode"));
    // NaN fails the comparison, so it selects the first mode, as negative values do.
    const std::size_t selected = mode_value > 0.0 ? static_cast<std::size_t>(mode_value) : 0;
    if (const auto pick = zarv_segmented(ui, mode, ui.make_id("zarv_mode", track), kModes, selected, zv::kAccent)) {
      edit_param(editor, "mode", static_cast<double>(*pick), false);
    }
    const float R = mode.left - 20.0f;
    const float a = R - caption_x;
    // Space between the caption start and the mode control, less a reserve for the caption. In a
    // panel 800 wide and 500 high, a is 298 and raw 290, which the clamp cuts to 230. NaN is
    // tested separately because std::clamp would pass it through.
    const float raw = g.wide ? a - 140.0f : a - 8.0f;
    const float lo = g.wide ? 230.0f : 150.0f;
    const float hi = g.wide ? 320.0f : 230.0f;
    const float width = std::isnan(raw) ? lo : std::clamp(raw, lo, hi);
    const Rect views{R - width, cy - 13.0f, R, cy + 13.0f};
    if (const auto pick = zarv_tab_strip(ui, views, ui.make_id("zarv_views", track), kViews,
                                         static_cast<std::size_t>(state.view), {})) {
      // Tab positions double as ZarvView values, so the order of the labels must match the enum.
      // PRESETS goes through enter_zarv_presets, which remembers the view to return to.
      if (*pick == 3) {
        enter_zarv_presets(state);
      } else {
        // Leaving first stops a playing audition and restores the previous view; the next line
        // then overrides that view with the tab picked, so the order matters.
        if (in_presets) leave_zarv_presets(editor, state);
        zpanel_set_view(state, static_cast<ZarvView>(*pick));
      }
    }
    K = views.left - 18.0f;
  }

  const float gap = K - caption_x;
  if (!found) {
    // Init is the name refresh_zarv_state_cache falls back to when the state names no preset, so
    // it is not labelled as the user's own.
    if (gap > 90.0f && state.preset_name != "Init") {
      paint_spaced_text(p, {caption_x, cy}, Align2::left_centre(), "YOUR PRESET", 8.8f, 1.6f, zv::kCream);
    }
  } else if (gap > 70.0f) {
    const zarv::FactoryPreset& preset = presets[*found];
    const Rect cat = paint_spaced_text(p, {caption_x, cy}, Align2::left_centre(), zpanel_upper(preset.category), 8.8f,
                                       1.6f, zv::kAccent);
    if (K - cat.right > 80.0f) {
      label_elided(p, {cat.right + 10.0f, g.top, K, g.bottom}, preset.description, 11.0f, zv::kSecondary);
    }
  }
}

// Draws the line and label that follow a dragged modulation source, then ends the drag. An origin
// of exactly (0, 0) stands for no origin. This runs after the views, so on the frame of release
// they still see source_drag set and can take the drop.
void zpanel_drag_ghost(Ui& ui, ZarvPanelState& state) {
  const std::optional<Vec2> pointer = ui.pointer();
  const bool has_origin = !(state.drag_origin.x == 0.0f && state.drag_origin.y == 0.0f);
  if (state.source_drag && pointer && has_origin) {
    Painter fg = ui.foreground();
    const Rgba c = zarv_source_colour(state.drag_source);
    // Scales all four channels by the same factor, as premultiplied colour requires; scaling alpha
    // alone would leave the colour too bright. A k of 204 gives 80 percent.
    const auto scaled = [c](int k) {
      const auto s = [k](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(v * k / 255.0)); };
      return Rgba::premultiplied(s(c.r), s(c.g), s(c.b), s(c.a));
    };
    fg.line_segment(state.drag_origin, *pointer, Stroke{1.5f, scaled(204)});
    fg.circle_filled(*pointer, 9.0f, scaled(45));
    paint_spaced_text(fg, {pointer->x + 12.0f, pointer->y - 10.0f}, Align2::left_centre(),
                      zarv_source_label(state.drag_source), 8.8f, 1.0f, c);
  }
  // Having no button down counts as letting go too, which ends a drag whose release event never
  // reached this frame loop.
  const bool let_go = ui.any_button_released() || !ui.any_button_down();
  if (state.source_drag && has_origin && let_go) {
    state.source_drag = false;
    state.drag_origin = {};
  }
  if (let_go) state.fx_dragged_unit.reset();
}

}  // namespace

ZarvHeaderLayout zarv_header_layout(const Rect& panel) {
  ZarvHeaderLayout g;
  g.compact = panel.height() < 430.0f || panel.width() < 780.0f;
  g.margin = g.compact ? 6.0f : 10.0f;
  g.height = g.compact ? 28.0f : 36.0f;
  g.top = panel.top + g.margin;
  g.cy = g.top + g.height / 2.0f;
  g.bottom = g.top + g.height;
  g.left = panel.left + g.margin;
  g.right = panel.right - g.margin;
  g.wide = g.right - g.left > 1180.0f;
  const float side = g.compact ? 22.0f : 30.0f;
  g.mark = {g.left, g.cy - side / 2.0f, g.left + side, g.cy + side / 2.0f};
  // A low but very broad panel is compact and wide at once, so both flags are tested.
  const bool worded = !g.compact && g.wide;
  g.mode_width = worded ? 168.0f : 132.0f;
  g.views_max = worded ? 320.0f : 230.0f;
  // Rounding and then adding a half centres the one-unit separator on a pixel row, which keeps it
  // sharp.
  g.separator_y = std::round(g.bottom + (g.compact ? 3.0f : 6.0f)) + 0.5f;
  g.content = {panel.left, g.bottom + (g.compact ? 7.0f : 12.0f), panel.right, panel.bottom - g.margin};
  return g;
}

// Reserves room for everything right of the box before clamping. In the 800 by 500 panel, x is 102
// and g.right 790; taking off 470 for the mode control, views and spare, then 80 more, leaves 138.
// A narrower result is raised to 120, or to 90 when compact.
float zarv_preset_box_width(const ZarvHeaderLayout& g, float x) {
  if (g.compact) {
    const float w = g.right - x - 100.0f;
    return std::isnan(w) ? 90.0f : std::clamp(w, 90.0f, 260.0f);
  }
  const float s = g.wide ? 300.0f : 70.0f;
  const float w = g.right - x - (g.mode_width + 20.0f + g.views_max + 18.0f + s) - 80.0f;
  return std::isnan(w) ? 120.0f : std::clamp(w, 120.0f, 250.0f);
}

// Hashes the length and up to 512 bytes from each end, so the cost stays bounded for long texts. A
// text of 100 bytes is sampled whole twice, making 224 hashed bytes. A same-length change in the
// middle of a text above 1024 bytes does not alter the result, which is why the cache compares the
// generation as well. Absent text has a fixed value of its own, while empty text is hashed.
std::uint64_t state_text_fingerprint(const std::optional<std::string>& text) {
  if (!text) return 0xd1fba762150c532cULL;
  const std::size_t n = text->size();
  const std::size_t k = std::min<std::size_t>(n, 512);
  // Room for three 8-byte numbers and two samples of at most 512 bytes; raising the sample limit
  // means enlarging this too.
  std::array<unsigned char, 24 + 1024> bytes{};
  zpanel_append_le64(bytes.data(), n);
  zpanel_append_le64(bytes.data() + 8, k);
  std::memcpy(bytes.data() + 16, text->data(), k);
  zpanel_append_le64(bytes.data() + 16 + k, k);
  std::memcpy(bytes.data() + 24 + k, text->data() + (n - k), k);
  return siphash13(bytes.data(), 24 + 2 * k);
}

// Parses the state text only when the track, fingerprint or generation differs from the last call.
// The new key is stored before parsing, so text that fails to parse is not tried again every
// frame. Defaults are also set first, so absent or unreadable text shows Init with no user tables
// and not the previous track's data.
void refresh_zarv_state_cache(ZarvPanelState& state, std::string_view track, const std::optional<std::string>& text,
                              std::uint64_t generation) {
  const std::uint64_t fingerprint = state_text_fingerprint(text);
  if (state.state_track == track && state.state_fingerprint == fingerprint && state.state_generation == generation) {
    return;
  }
  state.state_track = std::string(track);
  state.state_fingerprint = fingerprint;
  state.state_generation = generation;
  state.preset_name = "Init";
  state.user_tables = {};
  state.user_table_keys = {};
  if (!text) return;
  json::Result<zarv::ZarvState> read = zarv::read_zarv_state(*text);
  if (!read) return;
  if (read->preset) state.preset_name = *read->preset;
  // Bounded by both arrays, so a state with fewer tables leaves the remaining slots empty. Each
  // key is computed from the table after it has been moved into place.
  for (std::size_t i = 0; i < state.user_tables.size() && i < read->user.size(); ++i) {
    state.user_tables[i] = std::move(read->user[i]);
    if (state.user_tables[i]) state.user_table_keys[i] = zarv_user_table_key(*state.user_tables[i]);
  }
}

void read_zarv_live(EditorSurface& editor, const PanelSnapshot& snapshot, ZarvPanelState& state, ZarvLive& live) {
  live.sources = {};
  std::array<float, 4> macros{};
  for (std::size_t i = 0; i < 4; ++i) {
    static constexpr std::array<std::string_view, 4> kMacros = {"macro1", "macro2", "macro3", "macro4"};
    macros[i] = zpanel_finite(static_cast<float>(editor.get_param(kMacros[i])));
  }
  const MeterTap* tap = editor.meter_tap();
  // Tap levels are laid out as voices, cpu, two peaks, then the sources from 4 by source number. A
  // shorter tap is treated as missing, because the reads below do not check the size again.
  if (tap != nullptr && tap->levels.size() >= 4 + kZarvSourceCount) {
    // The editor's own tap: the panel takes the peaks and leaves 0 for the next blocks.
    auto* shared = const_cast<MeterTap*>(tap);
    live.voices = zpanel_finite(tap->level(0));
    live.cpu = zpanel_finite(tap->level(1));
    for (std::size_t s = 1; s < kZarvSourceCount; ++s) live.sources[s] = zpanel_finite(tap->level(4 + s));
    for (std::size_t k = 0; k < 2; ++k) {
      // Each peak jumps up at once and falls by a tenth per frame: 1.0 is followed by 0.9 and 0.81
      // in silence. The exchange reads and clears in one step, so a peak is neither counted twice
      // nor lost between a read and a write.
      const float fresh = zpanel_finite(shared->exchange_level(2 + k, 0.0f));
      const float old = state.peaks[k];
      state.peaks[k] = std::isnan(old) ? fresh : std::max(fresh, old * 0.9f);
    }
  } else {
    live.voices = 0.0f;
    live.cpu = 0.0f;
    // Without a tap only the macros are known, taken from their parameters. The other sources stay
    // at the 0 set at the top, and the peaks fade out.
    for (std::size_t i = 0; i < 4; ++i) live.sources[15 + i] = macros[i];
    for (float& peak : state.peaks) peak = std::isnan(peak) ? 0.0f : peak * 0.85f;
  }
  // Active rows are packed to the front in slot order, so only the first row_count entries of
  // row_store are valid for this frame.
  live.row_count = 0;
  for (std::size_t slot = 0; slot < zarv::kModSlotCount; ++slot) {
    if (const std::optional<zarv::ActiveModRow> row = zarv::active_mod_row(snapshot.params, slot)) {
      live.row_store[live.row_count++] = *row;
    }
  }
  // Rounded down to a twentieth of a second: 1.234 becomes 1.2. Frames within one step get the
  // same value, so drawing based on it does not change between them.
  live.clock = std::floor(editor.now() * 20.0) / 20.0;
  live.live = true;
}

// Entries of the wrong shape or with another prefix are skipped one by one, so a bad item does not
// cost the rest of the list. A reply without an items array gives an empty list.
std::vector<std::string> collect_favourite_names(const nlohmann::ordered_json& reply) {
  std::vector<std::string> names;
  if (!reply.is_object()) return names;
  const auto items = reply.find("items");
  if (items == reply.end() || !items->is_array()) return names;
  for (const auto& item : *items) {
    if (!item.is_object()) continue;
    const auto id = item.find("id");
    if (id == item.end() || !id->is_string()) continue;
    const std::string& text = id->get_ref<const std::string&>();
    if (text.size() >= kZarvFavouritePrefix.size() && text.starts_with(kZarvFavouritePrefix)) {
      names.push_back(text.substr(kZarvFavouritePrefix.size()));
    }
  }
  return names;
}

void request_zarv_favourites(EditorSurface& editor, ZarvPanelState& state) {
  if (state.favourites_requested) return;
  // Set before sending, so hovering over many frames issues one command. The answer arrives under
  // the zarv_favs key in zpanel_take_replies.
  state.favourites_requested = true;
  nlohmann::json args = nlohmann::json::object();
  args["favorites"] = true;
  args["kind"] = "preset";
  args["limit"] = 2000;
  editor.run_command_async("sound_list", "zarv_favs", args);
}

// Changes the local list at once so the star responds without waiting for the engine. Erasing
// first keeps the name from appearing twice when it is already a favourite.
void toggle_zarv_favourite(EditorSurface& editor, ZarvPanelState& state, std::string_view name, bool on) {
  std::vector<std::string>& favourites = state.browser.library.favourites;
  std::erase(favourites, name);
  if (on) favourites.emplace_back(name);
  state.browser.library.filter_key.reset();
  nlohmann::json args = nlohmann::json::object();
  args["id"] = std::string(kZarvFavouritePrefix) + std::string(name);
  args["on"] = on;
  editor.run_command("sound_favorite", args);
}

// Wraps at both ends: with 5 presets, back from 0 gives 4 and forward from 4 gives 0. Adding count
// before subtracting 1 keeps the unsigned value from going below zero. An unknown or out-of-range
// position starts at 0 in both directions, and an empty list gives nothing.
std::optional<std::size_t> zarv_step_index(std::optional<std::size_t> loaded, std::size_t count, bool back) {
  if (count == 0) return std::nullopt;
  if (!loaded || *loaded >= count) return 0;
  return back ? (*loaded + count - 1) % count : (*loaded + 1) % count;
}

void enter_zarv_presets(ZarvPanelState& state) {
  // Entering twice must not record Presets as the view to return to.
  if (state.view == ZarvView::Presets) return;
  state.previous_view = state.view;
  zpanel_set_view(state, ZarvView::Presets);
}

// Returns to the remembered view, or to Synth if that was Presets itself. Clearing built marks the
// browser's library as no longer built, and the stop command is sent only if an audition is
// playing.
void leave_zarv_presets(EditorSurface& editor, ZarvPanelState& state) {
  zpanel_set_view(state, state.previous_view == ZarvView::Presets ? ZarvView::Synth : state.previous_view);
  state.browser.library.built = false;
  if (state.audition_playing) {
    editor.run_command("sound_preview_stop", nlohmann::json::object());
    state.audition_playing = false;
  }
}

std::uint64_t zarv_layer_id(std::string_view salt, std::uint64_t number) {
  return WidgetId().with(salt, number).value();
}

// Numbers are shifted to count from 1 within each group: source 5 is LFO 1 and source 15 is MACRO
// 1. Source 0 falls to the default and reads NONE; numbers past 22 use the last table name.
std::string zarv_source_label(std::size_t source) {
  switch (source) {
    case 1: return "AMP ENV";
    case 2: case 3: case 4: return "ENV " + std::to_string(source);
    case 5: case 6: case 7: case 8: return "LFO " + std::to_string(source - 4);
    case 9: return "VELOCITY";
    case 10: return "KEY";
    case 11: return "TOUCH";
    case 12: return "WHEEL";
    case 13: return "BEND";
    case 14: return "RANDOM";
    case 15: case 16: case 17: case 18: return "MACRO " + std::to_string(source - 14);
    case 19: return "CHAOS";
    case 20: return "FOLLOW";
    case 21: return "PRESSURE";
    case 22: return "SLIDE";
    default: return zpanel_upper(kZarvSourceNames[std::min<std::size_t>(source, 22)]);
  }
}

std::string_view zarv_source_name(std::size_t source) { return kZarvSourceNames[std::min<std::size_t>(source, 22)]; }

Rgba zarv_source_colour(std::size_t source) {
  if (source >= 1 && source <= 4) return Rgba::hex(0x9ef0d2);
  if (source >= 5 && source <= 8) return zv::kModBlue;
  if (source >= 15 && source <= 18) return zv::kCream;
  return zv::kSecondary;
}

// Ten points, 36 degrees apart, alternate between the full radius and 0.45 of it. Subtracting the
// cosine puts point 0 straight up, since y grows downwards.
std::array<Vec2, 10> favourite_star_points(Vec2 centre, float radius) {
  std::array<Vec2, 10> points{};
  for (std::size_t i = 0; i < points.size(); ++i) {
    const double angle = static_cast<double>(i) * 36.0 * 3.14159265358979323846 / 180.0;
    const float r = i % 2 == 0 ? radius : 0.45f * radius;
    points[i] = {centre.x + r * static_cast<float>(std::sin(angle)), centre.y - r * static_cast<float>(std::cos(angle))};
  }
  return points;
}

void paint_favourite_star(Painter& p, Vec2 centre, float radius, bool filled, Rgba colour) {
  const std::array<Vec2, 10> points = favourite_star_points(centre, radius);
  if (!filled) {
    p.closed_path(points, Rgba::transparent(), Stroke{1.0f, colour});
    return;
  }
  // The star is not convex, but every edge can be seen from its centre, so a fan of ten triangles
  // around vertex 0 fills it exactly. The modulo closes the fan: the last triangle uses vertices
  // 0, 10 and 1.
  std::array<MeshVertex, 11> vertices{};
  vertices[0] = {centre, colour};
  for (std::size_t i = 0; i < points.size(); ++i) vertices[i + 1] = {points[i], colour};
  std::array<std::uint32_t, 30> indices{};
  for (std::uint32_t i = 0; i < 10; ++i) {
    indices[3 * i] = 0;
    indices[3 * i + 1] = 1 + i;
    indices[3 * i + 2] = 1 + (i + 1) % 10;
  }
  p.mesh(vertices, indices);
}

void paint_panel_backdrop(Painter& p, const Rect& rect) {
  const std::array<MeshVertex, 4> vertices = {{{{rect.left, rect.top}, zv::kBackdropTop},
                                               {{rect.right, rect.top}, zv::kBackdropTop},
                                               {{rect.right, rect.bottom}, zv::kBackdropBottom},
                                               {{rect.left, rect.bottom}, zv::kBackdropBottom}}};
  const std::array<std::uint32_t, 6> indices = {0, 1, 2, 0, 2, 3};
  p.mesh(vertices, indices);
}

// Collects frame times and returns one report line per 240 frames, otherwise nothing. The
// environment variable is read on the first call and the answer kept in timing, so setting it
// later has no effect on that state.
std::optional<std::string> record_frame_timing(ZarvFrameTiming& timing, float ms, std::uint64_t built,
                                               std::uint64_t reused) {
  if (timing.on == ZarvFrameTiming::Switch::Unread) {
    timing.on = std::getenv("BROVANE_ZARV_TIMING") != nullptr ? ZarvFrameTiming::Switch::On : ZarvFrameTiming::Switch::Off;
  }
  if (timing.on != ZarvFrameTiming::Switch::On) return std::nullopt;
  if (timing.samples.capacity() < 240) timing.samples.reserve(240);
  timing.samples.push_back(ms);
  if (timing.samples.size() < 240) return std::nullopt;
  std::vector<float>& s = timing.samples;
  std::stable_sort(s.begin(), s.end(), [](float a, float b) { return a < b; });
  float sum = 0.0f;
  for (const float v : s) sum += v;
  const std::size_t count = s.size();
  const float mean = sum / static_cast<float>(count);
  // In the sorted 240 samples the median is entry 120 and the 95th percentile entry 228.
  std::string line = "zarv panel: " + std::to_string(count) + " frames  mean " + fixed_text(mean, 3) + " ms  median " +
                     fixed_text(s[count / 2], 3) + " ms  p95 " + fixed_text(s[count * 95 / 100], 3) + " ms  max " +
                     fixed_text(s.back(), 3) + " ms  (layers built " + std::to_string(built) + " reused " +
                     std::to_string(reused) + ")\n";
  // Clearing keeps the capacity, so the next round does not allocate again.
  s.clear();
  return line;
}

// Maps a peak to a 48 dB scale: 1.0 fills the bar, 0.1 is -20 dB and gives about 0.58, and
// anything at or below -48 dB gives 0. The floor of 1e-7 keeps the logarithm finite for silence,
// and non-finite peaks count as silence.
float zarv_meter_fraction(float peak) {
  const float v = std::isfinite(peak) ? std::max(peak, 1e-7f) : 1e-7f;
  return std::clamp((48.0f + 20.0f * std::log10(v)) / 48.0f, 0.0f, 1.0f);
}

Rgba zarv_meter_colour(float peak) {
  if (peak > 0.9f) return zv::kAlarm;
  if (peak > 0.5f) return zv::kLit;
  return zv::kAccent;
}

void zarv_panel(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view track, PanelSnapshot& snapshot,
                ZarvPanelState& state, std::uint64_t generation) {
  const auto started = std::chrono::steady_clock::now();
  zpanel_take_replies(editor, state);
  // Must precede the header, which shows preset_name and looks it up among the factory presets.
  refresh_zarv_state_cache(state, track, snapshot.state_text, generation);
  ZarvLive live;
  read_zarv_live(editor, snapshot, state, live);
  // An empty rectangle skips the drawing only; replies, meters, recent presets and the end of a
  // drag are still handled.
  if (rect.width() > 0.0f && rect.height() > 0.0f) {
    Ui panel = ui.child(rect, "zarv_panel");
    paint_panel_backdrop(panel.painter(), rect);
    const ZarvHeaderLayout g = zarv_header_layout(rect);
    zpanel_header(editor, panel, g, track, state, live);
    panel.painter().line_segment({rect.left, g.separator_y}, {rect.right, g.separator_y}, Stroke{1.0f, zv::kStroke});
    // The views draw into g.content; each comes with its own code.
    if (state.view == ZarvView::Synth) (g.compact ? zarv_compact_view : zarv_synth_view)(editor, panel, state, live, g.content, track, snapshot);
    if (state.view == ZarvView::Mod) zarv_mod_view(editor, panel, state, live, g.content, track, snapshot);
    if (state.view == ZarvView::Fx) zarv_fx_view(editor, panel, state, live, g.content, track, snapshot);
    if (state.view == ZarvView::Presets) zarv_preset_browser(editor, panel, state, g.content, track, g.compact);
  }
  update_zarv_recent(state);
  zpanel_drag_ghost(ui, state);
  const std::chrono::duration<double, std::milli> elapsed = std::chrono::steady_clock::now() - started;
  if (const std::optional<std::string> line =
          record_frame_timing(state.timing, static_cast<float>(elapsed.count()), state.layers.built(),
                              state.layers.reused())) {
    std::fwrite(line->data(), 1, line->size(), stdout);
    // Flushed so that each report appears at once even when the output is piped and fully
    // buffered.
    std::fflush(stdout);
  }
}

namespace {

std::unique_ptr<OwnPanelState> make_zarv_state() { return std::make_unique<ZarvPanelState>(); }

void draw_zarv_own(OwnPanelCall& call) {
  // draw_zarv_own receives the general state type; one that make_zarv_state did not create fails
  // the cast and nothing is drawn.
  if (auto* state = dynamic_cast<ZarvPanelState*>(&call.state)) {
    zarv_panel(call.editor, call.ui, call.rect, call.track, call.snapshot, *state, call.state_generation);
  }
}

}  // namespace

const OwnPanel kZarvOwnPanel{make_zarv_state, draw_zarv_own, nullptr};

}  // namespace brovane
