/*
 * Draws the drum machine's editor panel one frame at a time and turns header clicks and finished
 * file picks into editor commands. thrumel_panel drives the frame: it takes waiting replies,
 * brings the cached kit view up to date, folds the meter tap into held levels, then draws the
 * header and one of three bodies (no kit, narrow or wide). What must outlive a frame sits in
 * ThrumelPanelState, which nearly every step reads or changes, so the order of those steps
 * matters. The OwnPanel constant at the end hands the editor a state factory and a draw function.
 */
#include "panels/devices/thrumel/thrumel_panel.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/devices/thrumel/kit/kit_cache.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/text/unicode.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/buttons.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/links.hpp"
#include "panels/widgets/marks.hpp"

namespace brovane {

namespace {

using Json = nlohmann::ordered_json;

// tmp_take_replies picks these by position, so the order is fixed: kit list, save, replacing pick,
// round-robin pick.
constexpr std::array<std::string_view, 4> kReplyTags = {"tm_kits", "tm_save", "tm_pick_replace", "tm_pick_rr"};
// The position carries the meaning: tmp_header selects entry 1 when raw is on and sends raw as
// "chosen index is 1".
constexpr std::array<std::string_view, 2> kRawSegments = {"Mixed", "Raw"};

std::size_t tmp_chars(std::string_view s) {
  std::size_t n = 0;
  for (const char c : s) {
    if ((static_cast<unsigned char>(c) & 0xC0u) != 0x80u) ++n;
  }
  return n;
}

void tmp_take_replies(EditorSurface& editor, std::string_view track, ThrumelPanelState& state) {
  if (auto reply = editor.take_reply(kReplyTags[0])) {
    // Cleared for a failure too, since a flag left set would hold back the next list request in
    // thrumel_panel. A failed reply leaves an earlier list in place.
    state.kits_pending = false;
    if (reply->ok()) {
      state.kits_reply = reply->value();
    } else {
      editor.set_status(reply->message(), true);
    }
  }
  if (auto reply = editor.take_reply(kReplyTags[1])) {
    if (reply->ok()) {
      const Json& v = reply->value();
      const auto it = v.is_object() ? v.find("saved") : v.end();
      const std::string saved = v.is_object() && it != v.end() && it->is_string() ? it->get<std::string>() : std::string();
      editor.set_status("Saved kit " + saved, false);
      // Dropping the list makes thrumel_panel ask for a new one later in the same frame, unless a
      // request is already pending.
      state.kits_reply.reset();
    } else {
      editor.set_status(reply->message(), true);
    }
  }
  if (auto pick = editor.take_file_pick(kReplyTags[2]); pick && pick->path) {
    // The selection is a layer and hit index into the pad's samples, which the replacement
    // changes. The "rr" pick below leaves the selection alone.
    state.selected_cell.reset();
    editor.run_command("thrumel_sample_assign",
                       nlohmann::json{{"track", std::string(track)}, {"pad", state.pick_pad}, {"file", *pick->path}});
  }
  if (auto pick = editor.take_file_pick(kReplyTags[3]); pick && pick->path) {
    editor.run_command("thrumel_sample_assign", nlohmann::json{{"track", std::string(track)},
                                                               {"pad", state.pick_pad},
                                                               {"file", *pick->path},
                                                               {"mode", "rr"}});
  }
}

// Changes ASCII letters only. The bytes of longer UTF-8 characters lie outside a..z and pass
// through unchanged, so the text stays valid.
std::string tmp_upper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// The result points into state.kits_reply, so it must not be kept past a new reply or a reset.
// Null covers no reply yet, a reply that is not an object, and a missing or non-array list.
const Json* tmp_installed(const ThrumelPanelState& state) {
  if (!state.kits_reply || !state.kits_reply->is_object()) return nullptr;
  const auto it = state.kits_reply->find("installed");
  return it != state.kits_reply->end() && it->is_array() ? &*it : nullptr;
}

// load must be set before tmp_header runs, because it is dereferenced without a test; tap may stay
// null.
struct HeaderFacts {
  std::string kit_name;
  const thrumel::KitLoadStatus* load = nullptr;
  const MeterTap* tap = nullptr;
  bool wide = false;
};

// Fills the row from both ends: cursor moves right past the controls while X moves left past the
// meters, link and status. Later texts are drawn only if the gap between the two is still wide
// enough, so the drawing order is also their priority.
void tmp_header(EditorSurface& editor, Ui& ui, const Rect& inner, std::string_view track, const PanelSnapshot& snapshot,
                ThrumelPanelState& state, const HeaderFacts& facts) {
  Painter& p = ui.painter();
  const float L = inner.left, T = inner.top, R = inner.right, W = inner.width();
  const PanelKitView& view = state.view;
  load_thrumel_mark(ui, p, {L - 1.0f, T, L + 29.0f, T + 30.0f}, snapshot.dimmed ? tml::kDim : tml::kAccent);

  for (int i = 0; i < 2; ++i) {
    const float x = L + (i == 0 ? 34.0f : 58.0f);
    const Rect r{x, T + 3.0f, x + 22.0f, T + 27.0f};
    const Response resp = ui.interact(r, ui.make_id("tm_step", i), Sense::clicks());
    chip_button(ui, r, resp, i == 0 ? "\u2039" : "\u203a", false, tml::kAccent);
    if (resp.hovered) ui.tooltip(i == 0 ? "Previous kit" : "Next kit");
    if (resp.clicked) {
      if (const Json* installed = tmp_installed(state)) {
        // Without a loaded kit the id is empty, and both buttons then lead to the first installed
        // row.
        const auto target = thrumel_step_target(*installed, view.kit ? std::string_view(view.kit->id) : std::string_view(),
                                                i == 1);
        if (target) {
          const Json& row = (*installed)[*target];
          const auto path = row.is_object() ? row.find("path") : row.end();
          const std::string kit = row.is_object() && path != row.end() && path->is_string() ? path->get<std::string>() : "";
          editor.run_command("thrumel_kit_load", nlohmann::json{{"track", std::string(track)}, {"kit", kit}});
        }
      }
    }
  }

  // The name takes 26% of the width within 150 to 260 points: a width of 800 gives 208, and
  // anything from 1000 up gives 260.
  const Rect name{L + 84.0f, T + 3.0f, L + 84.0f + std::clamp(0.26f * W, 150.0f, 260.0f), T + 27.0f};
  {
    const Response resp = ui.interact(name, ui.make_id("tm_kitname"), Sense::clicks());
    p.rect_filled(name, 3.0f, state.browser_open ? tml::kNameOpen : resp.hovered ? tml::kNameHovered : tml::kNameButton);
    p.rect_stroke(name, 3.0f, Stroke{1.0f, tml::kOutline}, StrokeAlign::Inside);
    const Rect text{name.left + 9.0f, name.top, name.right - 22.0f, name.bottom};
    if (text.width() > 1.0f) label_elided(p, text, facts.kit_name, 12.5f, tml::kText);
    const float cx = name.right - 11.0f, cy = T + 15.0f;
    const Vec2 tri[3] = {{cx - 3.5f, cy - 1.5f}, {cx + 3.5f, cy - 1.5f}, {cx, cy + 2.5f}};
    p.closed_path(tri, tml::kSecondary, Stroke{});
    if (resp.hovered) ui.tooltip("Browse kits: installed and downloadable");
    if (resp.clicked) {
      state.browser_open = !state.browser_open;
      if (state.browser_open) request_kit_list(editor, state, false);
    }
  }
  float cursor = name.right + 10.0f;

  if (view.kit && !view.kit->mixes.empty()) {
    const Rect sw{cursor, T + 4.0f, cursor + 118.0f, T + 26.0f};
    if (const auto k = segmented_row(ui, sw, ui.make_id("tm_rawsw"), kRawSegments, view.state.raw ? 1 : 0, tml::kAccent)) {
      editor.run_command("thrumel_mix", nlohmann::json{{"track", std::string(track)}, {"raw", *k == 1}});
    }
    if (const auto ptr = ui.pointer(); ptr && sw.contains(*ptr)) {
      ui.tooltip("Mixed: the kit as produced (pad EQ, compression, bus). Raw: the samples as recorded. Your own edits "
                 "stay on top either way.");
    }
    // These are views into the kit's own mix names, so the view must not be rebuilt while they are
    // in use.
    std::vector<std::string_view> items;
    for (const thrumel::MixDef& m : view.kit->mixes) items.push_back(m.name);
    std::size_t selected = 0;
    // Gives nothing both for an unset name and for a name this kit lacks, so the choice below
    // falls from the settings' mix to the state's mix and then to the first entry.
    auto index_of = [&](const std::optional<std::string>& want) -> std::optional<std::size_t> {
      if (!want) return std::nullopt;
      for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i] == *want) return i;
      }
      return std::nullopt;
    };
    if (const auto i = index_of(view.settings.mix)) {
      selected = *i;
    } else if (const auto j = index_of(view.state.mix)) {
      selected = *j;
    }
    const Rect chooser{sw.right + 6.0f, T + 4.0f, sw.right + 124.0f, T + 26.0f};
    if (const auto k = dropdown_select(ui, chooser, ui.make_id("tm_mixsel"), items, selected)) {
      editor.run_command("thrumel_mix", nlohmann::json{{"track", std::string(track)}, {"mix", std::string(items[*k])}});
    }
    // Painted after the drop-down so that it dims it; the one-point shrink leaves the border
    // uncovered.
    if (view.state.raw) p.rect_filled(chooser.shrink(1.0f), 3.0f, tml::raw_overlay());
    cursor = chooser.right + 12.0f;
  }

  for (int c = 0; c < 2; ++c) {
    const float v = state.meter_hold[c];
    const float y = T + (c == 0 ? 6.0f : 16.0f);
    const Rect bar{R - 54.0f, y, R, y + 8.0f};
    p.rect_filled(bar, 2.0f, tml::kWell);
    const float f = output_meter_fraction(v);
    if (f > 0.0f) p.rect_filled({bar.left, bar.top, bar.left + f * bar.width(), bar.bottom}, 2.0f, output_meter_colour(v));
  }

  // The meter bars take 54 points at the right edge, and 12 more separate them from the next item.
  float X = R - 66.0f;
  if (facts.wide) {
    const Rect link = panel_link(ui, X, T + 15.0f, Align2::right_centre(), "Break a song into a kit: open in Brovane",
                                 kThrumelKitMakingAddress, "tm_extract", tml::kDim, tml::kText);
    const float mx = link.left - 12.0f;
    paint_thrumel_mark(p, {mx - 7.0f, T + 8.0f, mx + 7.0f, T + 22.0f}, tml::kAccent);
    X = link.left - 36.0f;
  }

  std::string status;
  Rgba colour = tml::kAccent;
  bool loading = false;
  using LS = thrumel::KitLoadStatus::State;
  const thrumel::KitLoadStatus& load = *facts.load;
  switch (load.state) {
    case LS::unknown:
      // The text stays empty until level 4 passes 0.25, yet the state still counts as loading.
      if (facts.tap != nullptr && facts.tap->level(4) > 0.25f) status = "LOADING";
      loading = true;
      break;
    case LS::loading: {
      char buf[32];
      std::snprintf(buf, sizeof buf, "LOADING %.0f%%", static_cast<double>(load.progress) * 100.0);
      status = buf;
      loading = true;
      break;
    }
    case LS::ready: {
      std::uint64_t hits = 0;
      if (load.kit) {
        for (const thrumel::LoadedPad& pad : load.kit->pads) {
          for (const thrumel::LoadedLayer& layer : pad.layers) hits += layer.hits.size();
        }
      }
      // A ready status without a kit object is shown with zero bytes, hits and mics.
      status = loaded_kit_text(load.kit ? load.kit->bytes : 0, hits, load.kit ? load.kit->mic_ids.size() : 0);
      colour = tml::kDim;
      break;
    }
    case LS::failed:
      status = "KIT FAILED TO LOAD";
      break;
  }
  // The narrow header keeps only the loading texts.
  if (!facts.wide && !loading) status.clear();
  if (!status.empty()) {
    // The label's true rectangle is known only once it is drawn, so the fit is tested with about
    // 5.9 points per character: "LOADING 40%" has 11 and needs about 65.
    const float width = 5.9f * static_cast<float>(tmp_chars(status));
    if (cursor + 96.0f < X - width) {
      const Rect drawn = tm_label(p, X, T + 15.0f, Align2::right_centre(), status, 9.5f, colour);
      X = drawn.left - 14.0f;
      if (facts.wide) {
        const float voices = facts.tap != nullptr ? facts.tap->level(3) : 0.0f;
        // The test comes before the cast because converting a NaN, infinite or negative float to
        // an unsigned integer is undefined. Fractions are cut off, so 3.9 shows as 3.
        const unsigned long long n = std::isfinite(voices) && voices > 0.0f ? static_cast<unsigned long long>(voices) : 0;
        const std::string text = std::to_string(n) + " VOICES";
        if (cursor + 96.0f < X - 5.9f * static_cast<float>(tmp_chars(text))) {
          const Rect v = tm_label(p, X, T + 15.0f, Align2::right_centre(), text, 9.5f, tml::kDim);
          X = v.left - 14.0f;
        }
      }
    }
  }

  if (facts.wide && view.kit) {
    const Rect title = label_at(p, cursor, T + 15.0f, Align2::left_centre(), tmp_upper(view.kit->category), tml::kAccent);
    if (X - title.right > 80.0f) {
      std::string about = view.kit->about;
      // Raw wins over the chosen mix's description, and a mix with an empty description leaves the
      // kit's own text standing.
      if (view.state.raw) {
        about = "Raw: the samples as recorded, only the kit's level calibration.";
      } else if (view.settings.mix) {
        for (const thrumel::MixDef& m : view.kit->mixes) {
          if (m.name == *view.settings.mix && !m.about.empty()) about = m.about;
        }
      }
      label_elided(p, {title.right + 10.0f, T, X, T + 30.0f}, about, 11.0f, tml::kSecondary);
    }
  }
}

// Keeps the selection while the kit has that pad, then tries note 36, then the first pad. With
// pads 38 and 42 and a selection of 50 the result is 38; a kit without pads gives 36.
std::uint8_t tmp_selected_note(const thrumel::Manifest& kit, const std::optional<std::uint8_t>& selected) {
  if (selected) {
    for (const thrumel::PadDef& pad : kit.pads) {
      if (pad.note == *selected) return *selected;
    }
  }
  for (const thrumel::PadDef& pad : kit.pads) {
    if (pad.note == 36) return 36;
  }
  return kit.pads.empty() ? 36 : kit.pads.front().note;
}

}  // namespace

std::array<float, 128> thrumel_lane_values(const MeterTap* tap, std::size_t lane) {
  std::array<float, 128> out{};
  if (tap == nullptr || lane >= tap->lane_count()) return out;
  const MeterRing& ring = tap->lane(lane);
  const std::uint64_t written = ring.write_count();
  // Limits the read to what has been written and what the ring still holds. After 3 writes only
  // out[125] to out[127] are filled.
  const std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>({written, ring.length(), 128}));
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t index = written - n + i;
    // The mask stands in for a modulo and needs a ring length that is a power of two: with length
    // 256, index 300 lands on slot 44.
    const float v = ring.at(static_cast<std::size_t>(index & (ring.length() - 1)));
    out[128 - n + i] = std::isfinite(v) ? v : 0.0f;
  }
  return out;
}

// The decay factors apply per call and not per elapsed time, so this belongs exactly once in a
// frame; a second call would make everything fall faster.
bool update_thrumel_meters(ThrumelPanelState& state, const std::array<float, 128>& lane0,
                           const std::array<float, 128>& lane1, float peak_left, float peak_right, double now) {
  const float peaks[2] = {peak_left, peak_right};
  for (int c = 0; c < 2; ++c) {
    const float p = std::isfinite(peaks[c]) ? peaks[c] : 0.0f;
    const float held = std::isfinite(state.meter_hold[c]) ? state.meter_hold[c] : 0.0f;
    // A new peak is taken at once and then fades: 1.0 followed by silence reads 0.88, then about
    // 0.77.
    state.meter_hold[c] = std::max(p, held * 0.88f);
  }
  bool flashing = false;
  for (std::size_t i = 0; i < 128; ++i) {
    const float l0 = std::isfinite(lane0[i]) ? lane0[i] : 0.0f;
    const float l1 = std::isfinite(lane1[i]) ? lane1[i] : 0.0f;
    state.pad_level[i] = std::max(l1, state.pad_level[i] * 0.9f);
    // A click lights its pad for a quarter of a second: 1 at the click, 0.5 after 0.125 s, 0 from
    // 0.25 s on. The difference of times is taken in double, before narrowing to float.
    const float click = static_cast<float>(std::clamp(4.0 * (state.pad_clicked_at[i] - now + 0.25), 0.0, 1.0));
    const float target = std::max(l0 * 1.6f, click);
    // From 1.0 with no new input the flash stays above 0.01 for about 30 more calls, which keeps
    // the repaints coming until it has faded.
    state.pad_flash[i] = std::max(target, state.pad_flash[i] * 0.86f);
    if (state.pad_flash[i] > 0.01f) flashing = true;
  }
  return flashing;
}

// The limits are exclusive, so exactly 0.7 is still yellow. NaN fails both comparisons and gives
// green.
Rgba output_meter_colour(float v) {
  if (v > 0.7f) return tml::kMeterRed;
  if (v > 0.35f) return tml::kMeterYellow;
  return tml::kMeterGreen;
}

float output_meter_fraction(float v) {
  const float x = std::isfinite(v) ? v : 0.0f;
  // The floor keeps the logarithm finite for zero and negative input. A peak of 0.5 is about -6
  // dB, so (-6 + 48) / 48 fills about 0.875 of the bar.
  return std::clamp((20.0f * std::log10(std::max(x, 0.0000001f)) + 48.0f) / 48.0f, 0.0f, 1.0f);
}

std::optional<std::size_t> thrumel_step_target(const Json& installed, std::string_view kit_id, bool forward) {
  if (!installed.is_array() || installed.empty()) return std::nullopt;
  const std::size_t count = installed.size();
  if (kit_id.empty()) return 0;
  for (std::size_t n = 0; n < count; ++n) {
    const Json& row = installed[n];
    const auto id = row.is_object() ? row.find("id") : row.end();
    if (row.is_object() && id != row.end() && id->is_string() && id->get<std::string>() == kit_id) {
      // count is added before the subtraction because the index is unsigned: stepping back from
      // row 0 of 5 gives 4, where 0 - 1 would wrap to a huge number.
      return forward ? (n + 1) % count : (n + count - 1) % count;
    }
  }
  return 0;
}

// A megabyte here is 1048576 bytes, so 41943040 bytes read "40.0 MB". Only a count of exactly one
// mic drops the plural s.
std::string loaded_kit_text(std::uint64_t bytes, std::uint64_t hits, std::uint64_t mics) {
  char buf[128];
  std::snprintf(buf, sizeof buf, "%.1f MB  \u00b7  %llu hits  \u00b7  %llu mic%s", static_cast<double>(bytes) / 1048576.0,
                static_cast<unsigned long long>(hits), static_cast<unsigned long long>(mics), mics == 1 ? "" : "s");
  return buf;
}

// Replies, view, meters and the kit list request are handled before the size checks, so they go on
// even when the panel is too small to draw.
void thrumel_panel(EditorSurface& editor, Ui& ui, const Rect& rect, std::string_view track, PanelSnapshot& snapshot,
                   ThrumelPanelState& state) {
  const MeterTap* tap = editor.meter_tap();
  tmp_take_replies(editor, track, state);
  // update_thrumel_meters indexes 0 to 127 without checking, so all three buffers must have 128
  // entries. The click time of -10 lies far enough back to cause no flash.
  if (state.pad_flash.size() != 128 || state.pad_level.size() != 128 || state.pad_clicked_at.size() != 128) {
    state.pad_flash.assign(128, 0.0f);
    state.pad_level.assign(128, 0.0f);
    state.pad_clicked_at.assign(128, -10.0);
  }
  const double now = editor.now();
  const float tap_rate = tap != nullptr ? tap->sample_rate.load(std::memory_order_relaxed) : 0.0f;
  // A missing tap, or one reporting 1000 Hz or less, falls back to 48 kHz so that the view gets a
  // usable rate.
  const double rate = tap_rate > 1000.0f ? static_cast<double>(tap_rate) : 48000.0;
  if (panel_kit_view(state.view, snapshot, rate, now)) ++state.view_builds;

  float peak_left = 0.0f, peak_right = 0.0f;
  if (tap != nullptr) {
    // The editor's own tap: the panel takes the peaks and leaves 0 for the next blocks.
    auto* shared = const_cast<MeterTap*>(tap);
    peak_left = shared->exchange_level(1, 0.0f);
    peak_right = shared->exchange_level(2, 0.0f);
  }
  if (update_thrumel_meters(state, thrumel_lane_values(tap, 0), thrumel_lane_values(tap, 1), peak_left, peak_right, now)) {
    ui.request_repaint();
  }
  // Must follow panel_kit_view, which may change kit_identity. This local also has to live to the
  // end of the frame: the header gets its address and pad_editor a raw pointer to its kit.
  const thrumel::KitLoadStatus load = thrumel::kit_load_status(state.view.kit_identity);

  Painter& p = ui.painter();
  p.rect_filled(rect, 0.0f, tml::kPanelFill);
  const std::optional<KitStatus> status = state.view.kit ? std::nullopt : kit_status_line(state.view.state);
  HeaderFacts facts;
  facts.kit_name = state.view.kit ? state.view.kit->name
                   : status && !status->name.empty() ? status->name
                                                     : std::string("No kit loaded");
  facts.load = &load;
  facts.tap = tap;
  // The pending flag stops a new request going out on every frame while the first is unanswered.
  if (!state.kits_reply && !state.kits_pending) request_kit_list(editor, state, false);

  const Rect inner = rect.shrink(8.0f);
  // The negated comparisons also reject NaN sizes, which a plain "<=" would let through.
  if (!(inner.width() > 0.0f) || !(inner.height() > 30.0f)) return;
  const float W = inner.width();
  facts.wide = W >= kThrumelWideWidth;
  tmp_header(editor, ui, inner, track, snapshot, state, facts);

  const Rect body{inner.left, inner.top + 36.0f, inner.right, inner.bottom};
  // The body starts 36 points down, so an inner height between 30 and 36 shows the header alone.
  if (!(body.height() > 0.0f)) return;
  if (!state.view.kit) {
    thrumel_no_kit_body(editor, ui, state, body, track, facts.wide, status);
    return;
  }
  const thrumel::Manifest& kit = *state.view.kit;
  // Has to run before the bodies: it replaces a note the current kit lacks and guarantees a value
  // for the dereferences below.
  state.selected_note = tmp_selected_note(kit, state.selected_note);
  if (!facts.wide) {
    thrumel_narrow_body(editor, ui, state, body, track);
    return;
  }
  // The left column is 40% of the width within 380 to 600 points: 760 gives 380, 1200 gives 480,
  // and 1500 or more gives 600.
  const float C = inner.left + std::clamp(0.4f * W, 380.0f, 600.0f);
  // G is where the pad grid ends and the kit bus section begins. Two or more mics reserve 140
  // points more, for the mic mixer.
  const float G = kit.mics.size() < 2 ? body.bottom - 258.0f : body.bottom - 398.0f;
  pad_grid(editor, ui, state, {body.left, body.top, C, G}, track, kit.pads, *state.selected_note);
  const float reduction = tap != nullptr && std::isfinite(tap->level(0)) ? tap->level(0) : 0.0f;
  thrumel_kit_bus_section(editor, ui, state, snapshot, track, inner.left, C, G, body.bottom, reduction);
  const Rect right{C + 8.0f, body.top, body.right, body.bottom};
  // The browser and the pad editor share the right column, so opening one hides the other.
  if (state.browser_open) {
    kit_browser(editor, ui, state, right, track, kit.id);
  } else {
    // The editor gets loaded samples only when the state is ready and a kit is present; otherwise
    // it gets null and must draw from the pad definitions.
    const bool ready = load.state == thrumel::KitLoadStatus::State::ready && load.kit != nullptr;
    pad_editor(editor, ui, state, right, track, kit.pads, *state.selected_note, ready ? load.kit.get() : nullptr,
               load.state == thrumel::KitLoadStatus::State::loading);
  }
}

namespace {

std::unique_ptr<OwnPanelState> make_thrumel_state() { return std::make_unique<ThrumelPanelState>(); }

void draw_thrumel_own(OwnPanelCall& call) {
  // The editor passes the base type, so a state of another kind yields null and nothing is drawn.
  if (auto* state = dynamic_cast<ThrumelPanelState*>(&call.state)) {
    thrumel_panel(call.editor, call.ui, call.rect, call.track, call.snapshot, *state);
  }
}

}  // namespace

// A const at namespace scope is private to its source file by default; the extern declaration in
// the included header is what makes this one visible to the editor.
const OwnPanel kThrumelOwnPanel{make_thrumel_state, draw_thrumel_own, nullptr};

}  // namespace brovane
