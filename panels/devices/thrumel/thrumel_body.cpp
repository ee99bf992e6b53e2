/*
 * Draws the lower part of the drum panel in its different situations: the kit bus with its
 * optional mic mixer, a status card or browser while no kit can be shown, and a narrow layout with
 * a reduced set of knobs. The sections work in immediate mode, computing their rectangles from the
 * given area and reading state.view anew on each call. Clicks leave as editor commands or
 * parameter edits, or set browser_open, which changes the branch taken at the next draw. Pure
 * helpers for sizes and status texts hold the arithmetic apart from the painting.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>

#include "panels/devices/thrumel/thrumel_panel.hpp"
#include "panels/icons/icons.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/param_knob.hpp"

namespace brovane {

namespace {

// One knob of a row: the parameter it edits, its caption and how its value is written out.
struct BusKnobRow {
  std::string_view key;
  std::string_view label;
  BusFormat format;
};

// LEVEL has to stay first, because the drawing loop picks out index 0 to keep its accent colour in
// raw mode. The seven entries match the division by 7 that spaces them.
constexpr std::array<BusKnobRow, 7> kBusFirstRow = {{{"level_db", "LEVEL", BusFormat::Decibels},
                                                     {"glue", "GLUE", BusFormat::Amount},
                                                     {"parallel", "PARALLEL", BusFormat::Amount},
                                                     {"bus_drive", "CLIP", BusFormat::Amount},
                                                     {"room", "ROOM", BusFormat::Amount},
                                                     {"room_size", "SIZE", BusFormat::Percent},
                                                     {"room_decay_s", "TAIL", BusFormat::Seconds}}};
constexpr std::array<BusKnobRow, 4> kBusSecondRow = {{{"bus_low_db", "LOW 90", BusFormat::Decibels},
                                                      {"bus_mid_db", "MID 450", BusFormat::Decibels},
                                                      {"bus_presence_db", "PRES 3.5K", BusFormat::Decibels},
                                                      {"bus_air_db", "AIR 10K", BusFormat::Decibels}}};
// These knobs go through param_knob instead of bus_knob and keep one colour whether or not the kit
// is in raw mode.
constexpr std::array<BusKnobRow, 4> kPlayingRow = {{{"humanize_ms", "LOOSEN", BusFormat::Lateness},
                                                    {"humanize_vel", "VARY VEL", BusFormat::VelocitySpread},
                                                    {"layer_xfade", "X-FADE", BusFormat::Crossfade},
                                                    {"polyphony", "VOICES", BusFormat::Count}}};
// The position in this list is the number written to rr_mode, so reordering the words would change
// what stored values mean.
constexpr std::array<std::string_view, 2> kRoundRobinModes = {"Cycle", "Random"};

// Splits the box into equal columns, one per mic, holding a name, a mute pill and two knobs.
// Widget ids are built from the mic's name, so they stay with the mic if the order changes.
void tmy_mic_mixer(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, std::string_view track, const Rect& box,
                   const std::vector<std::string>& mics) {
  Painter& p = ui.painter();
  const std::string caption = "MIC MIXER  \u00b7  " + std::to_string(mics.size()) + " MICS ON EVERY PAD";
  section_frame(p, box, caption);
  const float a = box.left + 8.0f, b = box.right - 8.0f;
  const float u = box.top + 24.0f, v = box.bottom - 6.0f, h = v - u;
  const float n = static_cast<float>(mics.size());
  const float w = (b - a) / n;
  // Written as negated comparisons so that a NaN size also leaves early, with just the frame and
  // caption drawn.
  if (!(w > 0.0f) || !(h > 0.0f)) return;
  const float d = mic_mixer_knob(w, h);
  // Puts the top edge of the LEVEL knob 26 below the content top, clear of the name and the mute
  // pill, whatever the diameter is.
  const float y = u + 26.0f + d * 0.5f;
  for (std::size_t i = 0; i < mics.size(); ++i) {
    const std::string& mic = mics[i];
    const float x = a + w * static_cast<float>(i);
    const auto found = state.view.settings.mics.find(mic);
    // A mic without stored settings starts from default values. The state's edits for this mic are
    // applied over them before mute is read, so the pill shows the combined result.
    const thrumel::MicValues base = found != state.view.settings.mics.end() ? found->second : thrumel::MicValues{};
    const bool muted = thrumel::apply_state_mic_edits(base, state.view.state, mic)[thrumel::kMicMute] > 0.5;
    if (i > 0) p.line_segment({x, u + 2.0f}, {x, v - 2.0f}, Stroke{1.0f, tml::kOutline});
    tm_label(p, x + 10.0f, u + 8.0f, Align2::left_centre(), mic, 11.5f, muted ? tml::kDim : tml::kText);
    const Response r = pill_toggle(ui, {x + w - 30.0f, u, x + w - 8.0f, u + 17.0f}, ui.make_id("tm_micmute", mic), "M",
                                   muted, tml::kMuteAccent);
    if (r.hovered) ui.tooltip("Mute this mic on every pad");
    if (r.clicked) {
      // Sends the opposite of the mute state just drawn. Nothing is changed locally, so the pill
      // flips once state.view carries the new value.
      editor.run_command("thrumel_mic_set",
                         nlohmann::json{{"track", std::string(track)}, {"mic", mic}, {"mute", !muted}});
    }
    // In a column 100 wide with a diameter of 30, LEVEL is centred at 30 and spans 15 to 45, while
    // the smaller PAN is centred at 72 and spans 60 to 84.
    mic_knob(editor, ui, state, x + 0.3f * w, y, d, track, mic, 0, "LEVEL");
    mic_knob(editor, ui, state, x + 0.72f * w, y, 0.8f * d, track, mic, 1, "PAN");
  }
}

}  // namespace

// The diameter is 30% of the column, at most 38, and leaves 58 of the height for texts. A column
// of 150 by 90 gives 45, then 38, then 32. The floor comes last and wins: 60 by 70 gives 18, then
// 12, and ends at 22.
float mic_mixer_knob(float w, float h) {
  float d = std::min(0.3f * w, 38.0f);
  d = std::min(d, h - 58.0f);
  return std::max(d, 22.0f);
}

// The bus frame has a fixed height of 250 starting 8 below the pad grid; bottom limits just the
// mic mixer beneath it. Vertical positions inside the frame are offsets from its top.
void thrumel_kit_bus_section(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const PanelSnapshot& snapshot,
                             std::string_view track, float left, float right, float grid_bottom, float bottom,
                             float bus_reduction) {
  Painter& p = ui.painter();
  const bool raw = state.view.state.raw;
  // Raw mode greys the bus knobs but still draws them through the same calls; LEVEL is exempt, as
  // the caption says.
  const Rgba bus_accent = raw ? tml::kDim : tml::kAccent;
  const Rect box{left, grid_bottom + 8.0f, right, grid_bottom + 258.0f};
  section_frame(p, box, raw ? "KIT BUS  \u00b7  BYPASSED IN RAW (LEVEL STAYS)" : "KIT BUS");
  const float a = left + 8.0f, b = right - 8.0f, Y = box.top;
  // 24 is kept free on the right for the reduction meter. With 444 between a and b the knobs are
  // 60 apart, centred from 30 to 390, and the meter sits at 434 to 442.
  if (b - a > 24.0f) {
    const float s1 = (b - a - 24.0f) / 7.0f;
    for (std::size_t i = 0; i < kBusFirstRow.size(); ++i) {
      const BusKnobRow& k = kBusFirstRow[i];
      bus_knob(editor, ui, state, a + s1 * (static_cast<float>(i) + 0.5f), Y + 41.0f, 30.0f, snapshot, k.key, k.label,
               i == 0 ? tml::kAccent : bus_accent, k.format);
    }
    // A negative reduction is raised to 0 before it reaches the meter.
    draw_meter_bar(p, {b - 10.0f, Y + 26.0f, b - 2.0f, Y + 64.0f}, std::max(bus_reduction, 0.0f), 12.0f,
                   tml::kGainReduction);
    label_at(p, b - 6.0f, Y + 73.0f, Align2::centre_centre(), "GR", tml::kDim);
  }
  p.line_segment({a, Y + 90.0f}, {b, Y + 90.0f}, Stroke{1.0f, tml::kOutline});
  // The four tone knobs share the left 60% of the width; the round robin switch takes what
  // remains, after a gap of 10.
  const float s2 = 0.6f * (b - a) / 4.0f;
  for (std::size_t j = 0; j < kBusSecondRow.size(); ++j) {
    const BusKnobRow& k = kBusSecondRow[j];
    bus_knob(editor, ui, state, a + s2 * (static_cast<float>(j) + 0.5f), Y + 111.0f, 26.0f, snapshot, k.key, k.label,
             bus_accent, k.format);
  }
  const float r = a + 0.6f * (b - a) + 10.0f;
  label_at(p, r, Y + 100.0f, Align2::left_centre(), "ROUND ROBINS", tml::kDim);
  if (b > r) {
    const double mode = editor.get_param("rr_mode");
    // Guards the conversion to an unsigned index: NaN, infinite, zero and negative values select
    // the first mode, and 0.6 rounds to the second.
    const std::size_t selected = std::isfinite(mode) && mode > 0.0 ? static_cast<std::size_t>(std::llround(mode)) : 0;
    if (const auto k = segmented_row(ui, {r, Y + 110.0f, b, Y + 132.0f}, ui.make_id("seg", "plugin", "rr_mode"),
                                     kRoundRobinModes, selected, tml::kAccent)) {
      edit_param(editor, "rr_mode", static_cast<double>(*k), false);
    }
  }
  p.line_segment({a, Y + 156.0f}, {b, Y + 156.0f}, Stroke{1.0f, tml::kOutline});
  const float s3 = (b - a) / 4.0f;
  for (std::size_t k = 0; k < kPlayingRow.size(); ++k) {
    const BusKnobRow& row = kPlayingRow[k];
    // Copied to a local so the formatting callback can capture it by value and needs no reference
    // to the row.
    const BusFormat format = row.format;
    param_knob(editor, ui, a + s3 * (static_cast<float>(k) + 0.5f), Y + 177.0f, 24.0f, row.key, row.label, tml::kSecondary,
               [format](double v) { return bus_value_text(format, v); });
  }
  // With a single mic there is nothing to balance, so the mixer appears from two mics on. Its top
  // at 266 leaves a gap of 8 under the bus frame, which ends at 258.
  if (state.view.kit && state.view.kit->mics.size() >= 2) {
    tmy_mic_mixer(editor, ui, state, track, {left, grid_bottom + 266.0f, right, bottom}, state.view.kit->mics);
  }
}

// Stages not listed here, among them "waiting" and "downloading", fall through to "Getting".
// "done" refers to the download, so the card speaks of loading.
std::string_view status_word(std::string_view stage) {
  if (stage == "done") return "Loading";
  if (stage == "verifying") return "Checking";
  if (stage == "unpacking") return "Unpacking";
  return "Getting";
}

float status_fraction(std::uint64_t done, std::uint64_t total) {
  // A total of 0 means the size isn't known yet and must not be divided by. Otherwise 50 of 200
  // gives 0.25, and a count beyond the total is held at 1.
  if (total == 0) return 0.0f;
  return std::min(static_cast<float>(static_cast<double>(done) / static_cast<double>(total)), 1.0f);
}

// Picks the text by what is known: both sizes, just the amount so far, or neither. One MB is
// counted as 1048576 bytes, so 52428800 bytes read as 50. Two of the largest 64-bit counts still
// fit the buffer, at 14 digits each.
std::string status_bytes_text(std::uint64_t done, std::uint64_t total) {
  char buf[64];
  if (total > 0) {
    std::snprintf(buf, sizeof buf, "%.0f / %.0f MB", static_cast<double>(done) / 1048576.0,
                  static_cast<double>(total) / 1048576.0);
    return buf;
  }
  if (done > 0) {
    std::snprintf(buf, sizeof buf, "%.0f MB", static_cast<double>(done) / 1048576.0);
    return buf;
  }
  return "starting";
}

// Chooses between browser and status card. The stages "unavailable" and "failed" draw their own
// card contents and return; any other stage ends up in the progress display at the bottom.
void thrumel_no_kit_body(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const Rect& body,
                         std::string_view track, bool wide, const std::optional<KitStatus>& status) {
  Painter& p = ui.painter();
  if (!(body.width() > 0.0f) || !(body.height() > 0.0f)) return;
  // An open browser takes precedence over the status, which is how the Browse buttons below leave
  // the card. The narrow panel gets a hint in place of the browser.
  if (!status || state.browser_open) {
    if (!wide) {
      tm_label(p, body.center().x, body.center().y, Align2::centre_centre(), "Pick a kit: click the kit name above", 12.0f,
               tml::kSecondary);
    } else {
      kit_browser(editor, ui, state, body, track, "");
    }
    return;
  }
  p.rect_filled(body, 4.0f, tml::kWell);
  // Half the card's width: a body of 600 gives 230, the limit, and one of 300 gives 130. At 40 or
  // less there is no room for margins, and the card is skipped.
  const float hw = std::min(body.width() - 40.0f, 460.0f) * 0.5f;
  if (!(hw > 0.0f)) return;
  const float cx = body.center().x, cy = body.center().y;
  const Rect card{cx - hw, cy - 66.0f, cx + hw, cy + 66.0f};
  p.rect_filled(card, 5.0f, tml::kSection);
  p.rect_stroke(card, 5.0f, Stroke{1.0f, tml::kOutline}, StrokeAlign::Inside);
  const float tx = card.left + 18.0f, rx = card.right - 18.0f, y0 = card.top, y1 = card.bottom;
  const KitStatus& s = *status;
  if (s.stage == "unavailable") {
    tm_label(p, tx, y0 + 26.0f, Align2::left_centre(), s.name + " isn't installed on this computer.", 12.5f, tml::kText);
    tm_label(p, tx, y0 + 46.0f, Align2::left_centre(),
             "It isn't in the kit library either. Pick another kit; your pad settings stay.", 11.0f, tml::kSecondary);
    if (icon_text_button(ui, {tx, y1 - 46.0f, tx + 112.0f, y1 - 18.0f}, "tm_browse2", "Browse kits", kNoIcon, 0, true)
            .clicked) {
      state.browser_open = true;
    }
    return;
  }
  if (s.stage == "failed") {
    tm_label(p, tx, y0 + 26.0f, Align2::left_centre(),
             s.starter ? std::string("Couldn't download the starter kit. Check your connection.")
                       : "Couldn't download " + s.name + ". Check your connection.",
             12.5f, tml::kText);
    // The detail line is optional and needs a box with positive width, which a very small card
    // can't offer.
    if (s.detail && rx - tx > 1.0f) label_elided(p, {tx, y0 + 42.0f, rx, y0 + 58.0f}, *s.detail, 10.5f, tml::kDim);
    if (icon_text_button(ui, {tx, y1 - 46.0f, tx + 96.0f, y1 - 18.0f}, "tm_retry", "Retry", kNoIcon, 0, true).clicked) {
      // Retry asks for the same kit again. The card keeps showing the failure until the caller
      // passes in a different status.
      editor.run_command("thrumel_pack_install", nlohmann::json{{"id", s.kit_id}, {"wait", false}});
    }
    if (icon_text_button(ui, {tx + 104.0f, y1 - 46.0f, tx + 216.0f, y1 - 18.0f}, "tm_browse", "Browse kits", kNoIcon, 1,
                         true)
            .clicked) {
      state.browser_open = true;
    }
    return;
  }
  // Reached just for stages still in progress. Asking for another frame keeps the bar and byte
  // count moving without mouse input; the two final cards above return before this.
  ui.request_repaint();
  tm_label(p, tx, y0 + 26.0f, Align2::left_centre(), std::string(status_word(s.stage)) + " " + s.name + "\u2026", 13.0f,
           tml::kText);
  tm_label(p, tx, y0 + 46.0f, Align2::left_centre(),
           s.starter ? "Your first drum kit is downloading. It plays as soon as it lands."
                     : "This project's kit is downloading. It loads by itself when it lands.",
           11.0f, tml::kSecondary);
  if (rx > tx) {
    p.rect_filled({tx, y1 - 42.0f, rx, y1 - 34.0f}, 4.0f, tml::kWell);
    const float f = status_fraction(s.bytes_done, s.bytes_total);
    const bool waiting = s.stage == "waiting" || s.stage == "downloading";
    // While waiting or downloading with no measurable progress the fill is left out, so no empty
    // rounded bar is painted. At 0.25 with 400 between the edges, 100 is filled.
    if (!waiting || f > 0.0f) p.rect_filled({tx, y1 - 42.0f, tx + f * (rx - tx), y1 - 34.0f}, 4.0f, tml::kAccent);
  }
  tm_label(p, rx, y1 - 20.0f, Align2::right_centre(), status_bytes_text(s.bytes_done, s.bytes_total), 9.5f, tml::kDim);
}

// Pad grid on the left, name and knob rows on the right, all derived from the body's size. A body
// of 600 by 220 puts the grid's right edge at 330, the smaller of 336 and 330, makes the knobs 22
// wide, and places the rows at 24 to 80 and 84 to 140.
ThrumelNarrowLayout thrumel_narrow_layout(const Rect& body) {
  ThrumelNarrowLayout l;
  const float L = body.left, R = body.right, T = body.top, B = body.bottom;
  const float W = R - L, H = B - T;
  const float E = L + std::min(0.56f * W, 1.5f * H);
  l.grid = {L, T, E, B};
  const float X0 = E + 8.0f;
  l.name = {X0, T, R, T + 18.0f};
  // Shares the height left after 154 for texts and gaps among three knob rows. Since the third row
  // needs 148 plus three diameters, it fits whenever this result isn't raised to the minimum of
  // 18.
  const float k = std::clamp((H - 154.0f) / 3.0f, 18.0f, 32.0f);
  l.knob = k;
  l.first_row = {X0, T + 24.0f, R, T + 58.0f + k};
  const float B2 = T + 96.0f + 2.0f * k;
  l.second_row = {X0, l.first_row.bottom + 4.0f, R, B2};
  // The glue and room knobs are dropped on low bodies: at the smallest diameter, 18, this asks for
  // a height above 202.
  l.kit_knobs = B > B2 + k + 52.0f;
  // Distance between the two kit knobs, placed evenly about the column's middle. It is capped at
  // half the column so the pair closes up when space is short.
  const float g = std::min((R - X0) * 0.5f, k + 62.0f);
  const float mid = (X0 + R) * 0.5f, y = B2 + k * 0.5f + 6.0f;
  l.kit_knob_centres = {Vec2{mid - g * 0.5f, y}, Vec2{mid + g * 0.5f, y}};
  l.expand_hint = {mid, B - 6.0f};
  return l;
}

// Needs a loaded kit, since the pads come from it, and returns without drawing if there is none.
void thrumel_narrow_body(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const Rect& body,
                         std::string_view track) {
  if (!(body.width() > 0.0f) || !(body.height() > 0.0f) || !state.view.kit) return;
  Painter& p = ui.painter();
  const ThrumelNarrowLayout l = thrumel_narrow_layout(body);
  // Note 36 stands in until a pad is selected. The grid and both knob rows receive the same note,
  // so the knobs edit the pad the grid is told to mark.
  const std::uint8_t note = state.selected_note.value_or(36);
  pad_grid(editor, ui, state, l.grid, track, state.view.kit->pads, note);
  constexpr PadKnobSpec kFirst[] = {{2, "TUNE"}, {7, "DECAY"}};
  constexpr PadKnobSpec kSecond[] = {{0, "LEVEL"}, {13, "DRIVE"}};
  pad_knob_row(editor, ui, state, {l.first_row.left, l.first_row.top, l.first_row.right}, l.knob, track, note, kFirst,
               tml::kAccent);
  pad_knob_row(editor, ui, state, {l.second_row.left, l.second_row.top, l.second_row.right}, l.knob, track, note,
               kSecond, tml::kAccent);
  // Looks the selected note up in the kit. If two pads share a note the later one gives the name,
  // and if none matches the line stays blank.
  std::string name;
  for (const thrumel::PadDef& pad : state.view.kit->pads) {
    if (state.selected_note && pad.note == *state.selected_note) name = pad.name;
  }
  if (l.name.width() > 1.0f) label_elided(p, l.name, name, 12.5f, tml::kText);
  // Follows the layout's decision, because the centres are filled in even when the knobs would not
  // fit.
  if (l.kit_knobs) {
    param_knob(editor, ui, l.kit_knob_centres[0].x, l.kit_knob_centres[0].y, l.knob, "glue", "GLUE", tml::kAccent);
    param_knob(editor, ui, l.kit_knob_centres[1].x, l.kit_knob_centres[1].y, l.knob, "room", "ROOM", tml::kAccent);
  }
  label_at(p, l.expand_hint.x, l.expand_hint.y, Align2::centre_centre(), "EXPAND FOR THE FULL KIT", tml::kDim);
}

}  // namespace brovane
