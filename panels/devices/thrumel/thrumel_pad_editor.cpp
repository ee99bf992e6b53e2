// The selected pad's editor: the header row (name, note, group and choke, the sample
// buttons) and the hit waveform box with its start handle, ruler and info line; the
// velocity layers and the controls card follow under them.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "engine/devices/thrumel/mod/controls.hpp"
#include "panels/devices/thrumel/thrumel_panel.hpp"
#include "panels/kit/text.hpp"
#include "panels/kit/value_text.hpp"
#include "panels/widgets/drag_rule.hpp"

namespace brovane {

namespace {

// PAD_CONTROLS rows read here.
enum TpeRow : std::size_t {
  // These numbers index PadValues as well as PAD_CONTROLS, so they must follow any change in the
  // order of that table.
  kTpeTune = 2, kTpeCents = 3, kTpeStart = 4, kTpeAttack = 5, kTpeHold = 6, kTpeDecay = 7,
  kTpeReverse = 15, kTpeChoke = 16,
};

std::string tpe_printf(const char* format, double v) {
  char buf[64];
  std::snprintf(buf, sizeof buf, format, v);
  return buf;
}

FilePickerRequest tpe_audio_request(std::string tag, std::string title) {
  return FilePickerRequest{std::move(tag), std::move(title), "Audio", {"wav", "aif", "aiff", "flac", "mp3", "ogg", "m4a"}};
}

// Goes from the note to a pad index and from there to layer and hit, checking each bound, because
// the loaded kit may be absent or hold fewer layers or hits than the pad's definition. The pointer
// leads into the kit and is good only as long as the kit is.
const thrumel::LoadedHit* tpe_hit(const thrumel::LoadedKit* kit, std::uint8_t note, const PickedCell& cell) {
  if (kit == nullptr || note >= kit->note_map.size()) return nullptr;
  const std::uint16_t index = kit->note_map[note];
  if (index == thrumel::kNoPad || index >= kit->pads.size()) return nullptr;
  const thrumel::LoadedPad& pad = kit->pads[index];
  if (cell.layer >= pad.layers.size() || cell.hit >= pad.layers[cell.layer].hits.size()) return nullptr;
  return &pad.layers[cell.layer].hits[cell.hit];
}

// The first file of a round robin, its microphones in name order: its last path part.
std::string_view tpe_file_name(const thrumel::PadDef& pad, const PickedCell& cell) {
  if (cell.layer >= pad.layers.size() || cell.hit >= pad.layers[cell.layer].rr.size()) return {};
  const auto& files = pad.layers[cell.layer].rr[cell.hit].files;
  if (files.empty()) return {};
  const std::string_view path = files.begin()->second;
  // When there is no slash, rfind gives npos, and npos + 1 wraps to 0. The view points into the
  // pad's own path string.
  return path.substr(path.rfind('/') + 1);  // the whole of a path without a slash
}

// Texts run from the left, each placed after the right edge of the one before. Buttons run from
// the right in the order of the calls, so Play is rightmost.
void tpe_header(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const Rect& row, std::string_view track,
                const thrumel::PadDef& pad, const thrumel::PadValues& v) {
  Painter& p = ui.painter();
  const float cy = row.top + 13.0f;
  const Rect name = tm_label(p, row.left + 2.0f, cy, Align2::left_centre(), pad.name, 14.0f, tml::kText);
  const Rect note = tm_label(p, name.right + 10.0f, cy + 1.0f, Align2::left_centre(), pad_note_text(pad.note), 10.0f,
                             tml::kDim);
  thread_local std::string group;  // kept: the header allocates nothing once it has room
  pad_group_text_into(group, pad, v[kTpeChoke]);
  label_at(p, note.right + 12.0f, cy, Align2::left_centre(), group, tml::kAccent);
  ButtonRow buttons{row, row.right};
  auto args = [&] {
    nlohmann::json a = nlohmann::json::object();
    a["track"] = std::string(track);
    a["pad"] = pad.note;
    return a;
  };
  if (panel_button(buttons, ui, "Play", "play")) {
    // The stamp is set along with the audition, as a click on the pad. The note indexes the array,
    // so it is checked against its size first.
    if (pad.note < state.pad_clicked_at.size()) state.pad_clicked_at[pad.note] = editor.now();
    nlohmann::json a = args();
    a["velocity"] = 110;
    editor.run_command("thrumel_audition", a);
  }
  if (panel_button(buttons, ui, "Replace sample\u2026", "replace")) {
    // The picker request carries only a tag and texts, so the pad it is for has to be remembered
    // in the state before the request is made.
    state.pick_pad = pad.note;
    editor.request_file_picker(tpe_audio_request("tm_pick_replace", "A sample for " + pad.name));
  }
  if (panel_button(buttons, ui, "Add round robin\u2026", "addrr")) {
    state.pick_pad = pad.note;
    editor.request_file_picker(tpe_audio_request("tm_pick_rr", "Another hit for " + pad.name));
  }
  // The check comes first so that a pad without a user sample does not lay out the button at all,
  // and Reset pad moves up into its place.
  if (pad_has_user_sample(state.view.state, pad.note) && panel_button(buttons, ui, "Kit sample", "revert")) {
    // The picked cell may not exist among the kit's own layers, so the display goes back to the
    // default cell.
    state.selected_cell.reset();
    nlohmann::json a = args();
    a["remove"] = true;
    editor.run_command("thrumel_sample_assign", a);
  }
  if (panel_button(buttons, ui, "Reset pad", "reset")) {
    nlohmann::json a = args();
    a["reset"] = true;
    editor.run_command("thrumel_pad_set", a);
  }
}

// What the hit's picture is drawn from besides its points (no padding: it is compared
// byte for byte).
struct TpeWaveKey {
  Rect plot;
  float gain = 0.0f;
  // A 32-bit number rather than a bool, so that no padding bytes follow it and reach the
  // comparison.
  std::uint32_t reversed = 0;
  HitEnvelope env;
};
static_assert(sizeof(TpeWaveKey) == 6 * sizeof(float) + sizeof(HitEnvelope));

// Draws the picture first, then the start handle, ruler and info line over it. The picture is kept
// between frames while the others are drawn anew, so moving the handle needs no change to how the
// picture is cached.
void tpe_box(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const Rect& box, std::string_view track,
             const thrumel::PadDef& pad, const thrumel::PadValues& v, const thrumel::LoadedKit* loaded, bool loading) {
  Painter& p = ui.painter();
  p.rect_filled(box, 4.0f, tml::kWell);
  const Rect plot{box.left + 10.0f, box.top + 16.0f, box.right - 10.0f, box.bottom - 16.0f};
  const PickedCell cell = displayed_cell(pad, state.selected_cell);
  const thrumel::LoadedHit* hit = tpe_hit(loaded, pad.note, cell);
  // hit_plot is called only with a hit present, so a shape further down also means that hit is not
  // null.
  const std::optional<HitPlot> shape =
      hit != nullptr ? hit_plot(v, hit->duration_s, hit->overview.size()) : std::nullopt;
  if (!shape || !(plot.width() > 0.0f) || !(plot.height() > 0.0f)) {
    // "Loading" appears only while the hit itself is missing; a hit that is there but cannot be
    // plotted reads "No sample".
    tm_label(p, box.center().x, box.center().y, Align2::centre_centre(),
             loading && hit == nullptr ? "Loading samples\u2026" : "No sample", 12.0f, tml::kDim);
  } else {
    const HitPlot& h = *shape;
    const std::size_t n = hit->overview.size();
    const bool reversed = v[kTpeReverse] > 0.5;
    const std::span<const std::pair<float, float>> all(hit->overview);
    // Played backwards, the hit begins with its last points, so the plotted part is taken from the
    // end of the overview instead of the front.
    const auto points = reversed ? all.subspan(n - h.points) : all.first(h.points);
    // Scales the hit so that its peak fills the plot. The floor keeps a silent hit from dividing
    // by zero and limits the gain to 10000.
    const float gain = 1.0f / std::max(hit->peak, 0.0001f);
    // The envelope gets h.plotted rather than h.span because x covers the plotted points, which
    // are rounded to a whole number. Attack and hold go from milliseconds to seconds.
    const HitEnvelope env{h.start, h.plotted, h.ratio, v[kTpeAttack] / 1000.0, v[kTpeHold] / 1000.0, h.decay};
    // The two copies of the hit and the envelope line stay as they are while nothing they
    // are drawn from changes.
    TpeWaveKey key;
    key.plot = plot;
    key.gain = gain;
    key.reversed = reversed;
    key.env = env;
    // The points are compared along with the key, so another hit with the same settings still gets
    // a new picture. Anything new that the drawing depends on has to go into one of the two.
    p.kept(state.hit_picture, {std::as_bytes(std::span(&key, 1)), std::as_bytes(points)}, [&] {
      // Both copies read the same columns of the hit: folded once.
      thread_local std::vector<std::pair<float, float>> folded;
      fold_columns(points, reversed, plot_columns(plot, points.size()), folded);
      // The whole hit goes down first as a faint copy; the second, shaped by the envelope, is
      // painted over it, so the faint part left showing is what the envelope takes away.
      plot_folded(p, plot, folded, gain, unity_curve_gain, Rgba{0x26, 0x1c, 0x0b, 0x28});
      plot_folded(p, plot, folded, gain, [&env](float x) { return hit_envelope_gain(env, x); },
                  Rgba{0xc2, 0x91, 0x36, 0xcc});
      // 241 points make 240 equal steps with both ends of the plot included.
      std::array<Vec2, 241> line;
      for (int i = 0; i <= 240; ++i) {
        const float x = static_cast<float>(i) / 240.0f;
        // Full gain lies on the plot's top edge and zero gain at 47 % of its height, just above
        // the middle, so the line follows the upper half of the waveform.
        line[static_cast<std::size_t>(i)] = {plot.left + x * plot.width(),
                                             plot.top + plot.height() * (1.0f - hit_envelope_gain(env, x)) * 0.47f};
      }
      p.polyline(line, Stroke{1.6f, tml::kAccent});
    });
    const float x = plot.left + static_cast<float>(h.start) * plot.width();
    p.line_segment({x, box.top + 4.0f}, {x, box.bottom - 4.0f}, Stroke{1.5f, tml::kAccent});
    const Vec2 flag[] = {{x, box.top + 4.0f}, {x + 7.0f, box.top + 4.0f}, {x, box.top + 11.0f}};
    p.closed_path(flag, tml::kAccent, Stroke{});
    // The handle can be grabbed within 7 points of the line on either side, over the full height
    // of the box.
    const Response r = ui.interact({x - 7.0f, box.top, x + 7.0f, box.bottom}, ui.make_id("tm_start", pad.note),
                                   Sense::drags());
    thrumel_gesture_start(ui, state, r);
    // Milliseconds of sample per point of movement: 2 s plotted over 400 points gives 5, so
    // dragging 10 points right moves the start by 50 ms. The start is a place in the sample, so
    // the pitch ratio plays no part.
    const double per_point = h.plotted / plot.width() * 1000.0;
    const DragOutcome drag = drag_value(ui, r, v[kTpeStart], [per_point](double s, float dx, float, bool) {
      return std::clamp(s + per_point * dx, 0.0, 500.0);
    });
    for (const std::optional<double>& ms : {drag.emit, drag.release}) {
      if (ms) send_pad_set(editor, track, pad.note, kTpeStart, *ms, thrumel_gesture_number(ui, state, r));
    }
    if (r.hovered || drag.dragging) ui.set_cursor(CursorShape::ResizeHorizontal);
    const double step = hit_ruler_step(h.plotted);
    // Begins one step in, so there is no mark at zero, and ends before the right edge.
    for (double t = step; t < h.plotted; t += step) {
      const float tx = plot.left + static_cast<float>(t / h.plotted) * plot.width();
      p.line_segment({tx, box.bottom - 6.0f}, {tx, box.bottom - 2.0f}, Stroke{1.0f, tml::kDim});
      tm_label(p, tx + 3.0f, box.bottom - 9.0f, Align2::left_centre(),
               step < 1.0 ? tpe_printf("%.0f ms", t * 1000.0) : tpe_printf("%.0f s", t), 8.5f, tml::kDim);
    }
    const std::size_t rr = cell.layer < pad.layers.size() ? pad.layers[cell.layer].rr.size() : 0;
    char info[96];
    std::snprintf(info, sizeof info, "LAYER %u OF %zu  \u00b7  HIT %u OF %zu", cell.layer + 1, pad.layers.size(),
                  cell.hit + 1, rr);
    label_at(p, box.left + 22.0f, box.top + 10.0f, Align2::left_centre(), info, tml::kSecondary);
    // What remains after the start is time in the sample; dividing by the ratio gives the time
    // heard. A span of 1 s with a start of 100 ms and a ratio of 2 gives 450 ms. A start beyond
    // the span gives 0, not a negative length.
    const double audible = std::max(h.span - v[kTpeStart] / 1000.0, 0.0) / h.ratio * 1000.0;
    thread_local std::string sounds;  // kept: the line allocates nothing once it has room
    sounds.assign(tpe_file_name(pad, cell));
    sounds += "  \u00b7  sounds ";
    sounds += audible_length_text(audible);
    tm_label(p, plot.right, box.top + 10.0f, Align2::right_centre(), sounds, 9.0f, tml::kDim);
  }
  // The two borders come last, so nothing drawn inside the box covers its edge.
  p.rect_stroke(box, 4.0f, Stroke{1.0f, Rgba::hex(0x0a0b0c)}, StrokeAlign::Inside);
  p.rect_stroke(box.expand(1.0f), 5.0f, Stroke{1.0f, Rgba::hex(0x26292e)}, StrokeAlign::Inside);
}

}  // namespace

// Works out how much of the hit is worth showing, so that a short decay on a long sample still
// fills the plot. There is no plot for an empty overview or a length that is zero, negative or not
// finite.
std::optional<HitPlot> hit_plot(const thrumel::PadValues& v, double length_s, std::size_t n) {
  if (!(length_s > 0.0) || !std::isfinite(length_s) || n == 0) return std::nullopt;
  HitPlot h;
  // Twelve semitones double the speed: a tune of 12 gives 2, and 100 cents count as one semitone.
  h.ratio = std::exp2((v[kTpeTune] + v[kTpeCents] / 100.0) / 12.0);
  // The top of the decay range means no decay at all; the small margin below 10000 takes in values
  // that come out slightly under it.
  h.decay = v[kTpeDecay] >= 9999.5 ? std::numeric_limits<double>::infinity() : v[kTpeDecay] / 1000.0;
  // Attack, hold and decay are in time as heard, so the ratio turns them into sample time; the
  // start already is. With decay 200 ms, hold 50 ms, no attack, no start and ratio 1 this is 0.23
  // + 0.05 = 0.28 s, never more than the hit itself.
  h.span = std::isfinite(h.decay) ? std::min(length_s, (1.15 * h.decay + v[kTpeHold] / 1000.0 + v[kTpeAttack] / 1000.0) *
                                                           h.ratio + v[kTpeStart] / 1000.0)
                                  : length_s;
  const double nn = static_cast<double>(n);
  // At least 5 % of the hit is shown. With 1000 points over 2 s, a span of 0.5 s takes 250 of
  // them.
  std::size_t m = static_cast<std::size_t>(std::ceil(nn * std::min(1.0, std::max(0.05, h.span / length_s))));
  // Two points are the least that make a line, but an overview of a single point gives just that
  // one.
  h.points = std::clamp<std::size_t>(m, std::min<std::size_t>(n, 2), n);
  // Computed back from the whole number of points, so that the time axis, the handle and the
  // envelope agree with the columns drawn.
  h.plotted = length_s * static_cast<double>(h.points) / nn;
  h.start = std::clamp(v[kTpeStart] / 1000.0 / h.plotted, 0.0, 1.0);
  return h;
}

// Picks the finest step that cuts the span into no more than nine parts. For 0.5 s the steps up to
// 0.05 give ten or more, so 0.1 is taken. Spans over 18 s get 5 s.
double hit_ruler_step(double span) {
  for (double step : {0.01, 0.025, 0.05, 0.1, 0.25, 0.5, 1.0, 2.0}) {
    if (span / step <= 9.0) return step;
  }
  return 5.0;
}

std::string pad_note_text(std::uint8_t note) { return midi_note_text(note) + " \u00b7 " + std::to_string(note); }

void pad_group_text_into(std::string& out, const thrumel::PadDef& pad, double shown_choke) {
  long long group = std::llround(shown_choke);
  // -1 stands for the kit's choice, so the group is read from the pad's definition, where 0 is
  // written as 100. A result below 1 means no group, and only the pad's group name is left.
  if (group == -1) group = !pad.choke ? 0 : *pad.choke == 0 ? 100 : *pad.choke;
  out.assign(pad.group);
  if (group >= 1) {
    char number[24];
    std::snprintf(number, sizeof number, "%lld", group);
    out += "  \u00b7  CHOKE ";
    out += number;
  }
}

std::string pad_group_text(const thrumel::PadDef& pad, double shown_choke) {
  std::string out;
  pad_group_text_into(out, pad, shown_choke);
  return out;
}

// Fewer decimals as the number grows: 12.34 gives "12.3 ms", 250 gives "250 ms" and 1530 gives
// "1.53 s".
std::string audible_length_text(double ms) {
  if (ms >= 1000.0) return tpe_printf("%.2f s", ms / 1000.0);
  if (ms >= 100.0) return tpe_printf("%.0f ms", ms);
  return tpe_printf("%.1f ms", ms);
}

// A picked cell counts only while the pad still has it, so one left over from another pad or
// sample is ignored. The fallback is the first hit of the last layer. A pad without layers gives
// layer 0, which does not exist, so users of the result check their bounds.
PickedCell displayed_cell(const thrumel::PadDef& pad, const std::optional<PickedCell>& selected) {
  if (selected && selected->layer < pad.layers.size() && selected->hit < pad.layers[selected->layer].rr.size()) {
    return *selected;
  }
  return {pad.layers.empty() ? 0u : static_cast<std::uint32_t>(pad.layers.size() - 1), 0u};
}

void pad_editor(EditorSurface& editor, Ui& ui, ThrumelPanelState& state, const Rect& rect, std::string_view track,
                std::span<const thrumel::PadDef> pads, std::uint8_t note, const thrumel::LoadedKit* loaded,
                bool loading) {
  // A note that no pad is defined for draws nothing.
  const auto found = std::find_if(pads.begin(), pads.end(), [note](const thrumel::PadDef& d) { return d.note == note; });
  if (found == pads.end() || !(rect.width() > 0.0f) || !(rect.height() > 0.0f)) return;
  const thrumel::PadDef& pad = *found;
  // Read once for the whole editor, so header, waveform, layers and controls show the same values
  // in this frame; an edit sent by one of them does not alter this copy.
  const thrumel::PadValues v = pad_shown_values(state, note);
  tpe_header(editor, ui, state, {rect.left, rect.top, rect.right, rect.top + 26.0f}, track, pad, v);
  const float box_top = rect.top + 32.0f;
  // The waveform takes 26 % of the height between fixed limits: 800 gives 208, while anything
  // under about 538 stays at 140.
  const float box_bottom = box_top + std::clamp(rect.height() * 0.26f, 140.0f, 240.0f);
  tpe_box(editor, ui, state, {rect.left, box_top, rect.right, box_bottom}, track, pad, v, loaded, loading);
  velocity_layer_card(editor, ui, state, {rect.left, box_bottom + 8.0f, rect.right, box_bottom + 80.0f}, track, pad, v,
                      displayed_cell(pad, state.selected_cell));
  // The grid starts from the bottom edge of the layer card above, so both heights have to be
  // changed together.
  pad_controls_card(editor, ui, state, pad_controls_grid(rect, box_bottom + 80.0f), track, pad, v);
}

}  // namespace brovane
