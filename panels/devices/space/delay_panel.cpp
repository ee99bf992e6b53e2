/*
 * Draws the delay's panel and works out the figures it shows. Each frame reads the parameter
 * values afresh and derives the delay time, the number of repeats, the decay and a window of whole
 * bars from them. The echo picture, the beat marks and the texts share these figures, so they
 * agree on one time scale. The controls write parameters through the editor, and a later frame
 * picks the change up from there. The picture takes the upper part, and the two knob rows are left
 * out where they do not fit.
 */
#include "panels/devices/space/delay_panel.hpp"

#include <algorithm>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/builtin_spec.hpp"
#include "engine/dsp/tap.hpp"
#include "engine/tempo/sync_division.hpp"
#include "panels/devices/modulation/note_value_knob.hpp"
#include "panels/devices/modulation/rate_sync_control.hpp"
#include "panels/devices/modulation/space_knob.hpp"
#include "panels/devices/modulation/sync_division_picker.hpp"
#include "panels/devices/space/space_panel_parts.hpp"
#include "panels/devices/space/space_picture_inputs.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/fx/knob_formatters.hpp"
#include "panels/kit/frames.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {
namespace {

constexpr std::string_view kWideStyles[] = {"Digital", "Tape", "Analog", "Space echo", "Ping-pong"};
// Must keep the order and length of the wide list, because the index of the chosen segment is
// written as the style value.
constexpr std::string_view kNarrowStyles[] = {"Digital", "Tape", "Analog", "Space", "Ping-pong"};
constexpr std::string_view kHeads[] = {"1", "2", "3", "1+2", "2+3", "1+3", "1+2+3"};
constexpr float kWideStyleRow = 380.0f;
constexpr Rgba kDelayPanelTrack = Rgba::hex(0x2a2e33);

struct DelayPanelSmallKnob {
  std::string_view id;
  std::string_view label;
  KnobMapping mapping;
  KnobFormatter text;
};
// The order here is the order on screen, and the row divides its width by the number of entries,
// so a new entry narrows all the cells.
constexpr DelayPanelSmallKnob kSmallRow[] = {
    {"low_cut", "LOW CUT", KnobMapping::Log, knob_text_hz},
    {"high_cut", "HIGH CUT", KnobMapping::Log, knob_text_hz},
    {"feel", "FEEL", KnobMapping::Linear, format_feel},
    {"saturation", "DRIVE", KnobMapping::Linear, knob_text_percent},
    {"wobble", "WOBBLE", KnobMapping::Linear, knob_text_percent},
    {"duck", "DUCK", KnobMapping::Linear, knob_text_percent},
    {"width", "WIDTH", KnobMapping::Linear, format_delay_width},
};

// Decibels lost per repeat: 120 at or below 0.001.
double loss_per_repeat(double feedback) { return feedback <= 0.001 ? 120.0 : -20.0 * std::log10(feedback); }

std::array<double, kDelayValueCount> delay_values(EditorSurface& editor) {
  std::array<double, kDelayValueCount> values{};
  read_row_values(editor, "delay", values);
  return values;
}

void meter_bar(Painter& p, const Rect& track, float peak_db, Rgba colour) {
  if (track.is_empty()) return;
  p.rect_filled(track, 2.0f, kDelayPanelTrack);
  // Maps -60 dB to an empty bar and 0 dB to a full one; -15 dB fills three quarters. Peaks outside
  // that range are held at the ends.
  const float h = std::clamp(peak_db / 60.0f + 1.0f, 0.0f, 1.0f) * track.height();
  if (h > 0.0f) p.rect_filled({track.left, track.bottom - h, track.right, track.bottom}, 2.0f, colour);
}

void beat_marks(Painter& p, const DelayPanelValues& v, const Rect& area, float y) {
  // Above four bars only the bar starts are labelled, so that the texts do not run into each
  // other. Otherwise each beat gets a mark: j = 5 is the second beat of bar 2 and reads "2".
  const int step = v.bars > 4 ? 4 : 1;
  for (int j = 0; j < v.bars * 4; j += step) {
    const std::string text = j % 4 == 0 ? "bar " + std::to_string(j / 4 + 1) : std::to_string(j % 4 + 1);
    const auto x = static_cast<float>(area.left + area.width() * (j * v.beat_s / v.window_s) + 3.0);
    mono_text(p, {x, y}, Align2::left_centre(), text, 8.5f, fx_colour::kCaption);
  }
}

}  // namespace

// Turns raw values into the figures for one frame. At 120 BPM with sync 0.75, feedback 0.5, style
// 0 and no feel, a beat is 0.5 s and the delay 0.375 s. Each repeat loses 6.02 dB, so 60 dB takes
// 10 repeats. The span is 10.6 * 0.375 = 3.975 s, which rounds up to 2 bars, a window of 4 s.
DelayPanelValues delay_panel_values(const std::array<double, kDelayValueCount>& values, double tempo_bpm) {
  DelayPanelValues v;
  v.values = values;
  // The tempo is divided by below, so a non-finite one becomes 120 and a very low one is raised to
  // the floor.
  v.tempo_bpm = std::isfinite(tempo_bpm) ? std::max(tempo_bpm, kSpaceLowestTempo) : 120.0;
  v.beat_s = 60.0 / v.tempo_bpm;
  v.style = static_cast<int>(std::clamp(std::round(values[kDelayStyle]), 0.0, 4.0));
  const double sync = values[kDelaySync];
  v.delay_s = sync > 0.0 ? 60.0 * sync / v.tempo_bpm : values[kDelayTimeMs] * 0.001;
  const double feedback = values[kDelayFeedback];
  v.repeats = static_cast<int>(std::clamp(std::ceil(60.0 / loss_per_repeat(feedback)), 1.0, 48.0));
  // Stretches the window for echoes that fall later than the plain delay: threefold for style 3,
  // otherwise by the size of the feel, so that a feel of -30 gives 1.3.
  const double q = v.style == 3 ? 3.0 : std::fabs(values[kDelayFeel]) / 100.0 + 1.0;
  // The second term keeps at least three delay times in view when there are just one or two
  // repeats.
  const double span = std::max((v.repeats + 0.6) * v.delay_s * q, 3.0 * v.delay_s * q);
  const double bars = std::ceil(span / (4.0 * v.beat_s));
  // Checked for being finite first, because clamp passes NaN through and converting that to int is
  // undefined.
  v.bars = static_cast<int>(std::isfinite(bars) ? std::clamp(bars, 1.0, 16.0) : 1.0);
  v.window_s = v.bars * 4.0 * v.beat_s;
  // The level is multiplied by the feedback at each repeat, so it falls to a thousandth, -60 dB,
  // after ln(1000) / -ln(feedback) repeats. For feedback 0.5 that is 9.97 repeats, or 3.74 s at a
  // delay of 0.375 s. Near zero feedback the logarithm is avoided and one delay time is used.
  v.decay_s = feedback > 0.001 ? v.delay_s * std::log(1000.0) / -std::log(feedback) : v.delay_s;
  return v;
}

std::string delay_time_text(const DelayPanelValues& v) {
  const double ms = v.delay_s * 1000.0;
  if (v.values[kDelaySync] > 0.0) {
    return sync_division_label(v.values[kDelaySync]) + " \u00b7 " + fixed_text(ms, 0) + " ms";
  }
  // The free time is divided by the beat to express it in beats, the unit that sync has: 375 ms at
  // 120 BPM is 0.75.
  return fixed_text(ms, 0) + " ms \u00b7 \u2248 " + sync_division_label(v.delay_s / v.beat_s);
}

std::string delay_status_text(const DelayPanelValues& v, float ducking_db) {
  // Ducking replaces the tempo text above 0.2 dB. The panel uses the same threshold for the text's
  // colour and for the overlay on the picture, so the three should change together.
  if (ducking_db > 0.2f) return "ducking -" + fixed_text(ducking_db, 0) + " dB";
  return fixed_text(v.tempo_bpm, 0) + " BPM \u00b7 -60 dB after " + fixed_text(v.decay_s, 1) + " s";
}

// Styles 1 and 2 reserve room on the right for one toggle, style 3 for the row of heads, and the
// others give the whole width to the style row. The area leaves 26 points on the left for the L
// and R labels, 30 on the right for the two meters and 16 below for the beat marks.
DelayGraphLayout delay_graph_layout(const Rect& g, int style) {
  DelayGraphLayout l;
  l.compact = g.height() < kSpaceCompactHeight;
  l.row_top = g.top + (l.compact ? 5.0f : 26.0f);
  float side = 0.0f;
  if (style == 1 || style == 2) side = 84.0f;
  if (style == 3) side = std::min(0.34f * (g.width() - 16.0f), 230.0f);
  const float t = l.row_top;
  l.style_row = {g.left + 8.0f, t, g.right - 8.0f - side - (side > 0.0f ? 8.0f : 0.0f), t + 20.0f};
  if (side > 0.0f) l.side = {l.style_row.right + 8.0f, t, g.right - 8.0f, t + 20.0f};
  l.area = {g.left + 26.0f, t + 20.0f + (l.compact ? 5.0f : 8.0f), g.right - 30.0f, g.bottom - 16.0f};
  return l;
}

Vec2 delay_main_knob(const PanelFrame& frame, int i) {
  const Rect& r1 = frame.first_row;
  const float d = frame.large_knob;
  const float u = rate_picker_rect(frame).right + 10.0f;
  const float span = r1.right - u;
  // Each of the three knobs gets an equal cell, limited so that they do not drift apart on a wide
  // panel, and the group is centred. With a span of 600 and a knob of 50 the cells are 140 wide,
  // the group starts 90 in, and knob 0 is centred at u + 160.
  const float s = std::min(span / 3.0f, 90.0f + d);
  return {u + (span - 3.0f * s) / 2.0f + (static_cast<float>(i) + 0.5f) * s, r1.top + 6.0f + d / 2.0f};
}

void delay_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                 const MeterTap* tap) {
  if (rect.is_empty() || ctx.ctx == nullptr) return;
  EditorSurface& editor = *ctx.ctx;
  Painter& p = ui.painter();
  const Rgba accent = snapshot.dimmed ? kSpaceGreyAccent : kDelayAccent;
  const DelayPanelValues v =
      delay_panel_values(delay_values(editor), space_panel_tempo(ctx.musical.get(), ctx.position_s));
  const float ducking = space_readout(tap, ctx.live, 1);
  const PanelFrame frame = fx_panel_frame(p, rect);
  const Rect& g = frame.graph;

  if (!g.is_empty()) {
    paint_graph_bg(p, g);
    const Rect inner = g.shrink(1.0f);
    Ui gui = clipped_ui(ui, inner);
    Painter& gp = gui.painter();
    const DelayGraphLayout l = delay_graph_layout(g, v.style);

    const std::span<const std::string_view> styles =
        l.style_row.width() >= kWideStyleRow ? std::span(kWideStyles) : std::span(kNarrowStyles);
    // Style 0 with ping_pong on is shown as the fifth segment, the same one as style 4.
    const std::size_t selected =
        v.values[kDelayPingPong] > 0.5 && v.style == 0 ? 4 : static_cast<std::size_t>(v.style);
    const WidgetId style_id = ui.make_id("echo_style", snapshot.scope);
    if (const auto k = segmented_row(gui, l.style_row, style_id, styles, selected, accent)) {
      // ping_pong is cleared together with the style. If it stayed on, picking Digital would still
      // show Ping-pong as selected.
      set_params_json(editor, nlohmann::json{{"style", static_cast<double>(*k)}, {"ping_pong", 0.0}}, false);
    }
    if (v.style == 3) {
      // Held to 0 .. 6, the indices of the seven head combinations.
      const auto heads = static_cast<std::size_t>(std::clamp(std::round(v.values[kDelayHeads]), 0.0, 6.0));
      if (const auto k = segmented_row(gui, l.side, ui.make_id("echo_heads", snapshot.scope), kHeads, heads, accent)) {
        set_params_json(editor, nlohmann::json{{"heads", static_cast<double>(*k)}}, false);
      }
    } else if (v.style == 1 || v.style == 2) {
      param_toggle(editor, gui, l.side, "ping_pong", "Bounce L/R", accent);
    }

    const Rect& area = l.area;
    const float m = (area.top + area.bottom) * 0.5f;
    const float h2 = area.height() * 0.5f;
    const std::uint64_t id = id_hash_str_u8(snapshot.scope, 0);
    if (!area.is_empty()) {
      DelayViewInput in;
      in.id = id;
      // The id names the picture by its scope alone, while the stamp is made from what the picture
      // depends on: values, tempo, rectangle and dimming. An input that changes the drawing has to
      // go into the stamp as well.
      in.stamp = space_picture_stamp(v.values, v.tempo_bpm, 0.0, g, snapshot.dimmed);
      in.values = v.values;
      in.style = v.style;
      in.delay_s = v.delay_s;
      in.tempo_bpm = v.tempo_bpm;
      in.seconds_per_beat = v.beat_s;
      in.horizon_s = v.window_s;
      in.bars = v.bars;
      in.axis = area;
      in.view = g;
      in.grid_top = area.top;
      in.centre_y = m;
      in.half_height = h2;
      in.accent = accent;
      in.pixels_per_point = ui.context().font_scale();
      ParamMap map;
      // The map is filled only when space_cache_has returns nonzero for this id, stamp and pixel
      // scale; otherwise delay_view gets an empty one. It is handed over by address and lives only
      // to the end of this block.
      if (space_cache_has(in.id, in.stamp, in.pixels_per_point) != 0) map = row_value_map("delay", v.values);
      in.params = &map;
      delay_view(in, gp);

      if (tap != nullptr && ctx.live) {
        for (std::size_t k = 0; k < 2; ++k) {
          const float x0 = g.right - 24.0f + 9.0f * static_cast<float>(k);
          meter_bar(gp, {x0, area.top, x0 + 6.0f, g.bottom - 16.0f}, newest_peak_db(*tap, k),
                    k == 0 ? fx_colour::kLaneIn : accent);
        }
        // Uses the id, centre and half height given to delay_view, and runs after it so that the
        // overlay lands on top of the picture.
        if (ducking > 0.2f) space_cache_peek(id, h2, ducking, m, gp);
      }
      beat_marks(gp, v, area, g.bottom - 8.0f);
      label_at(gp, g.left + 8.0f, m - h2 + 6.0f, Align2::left_centre(), "L", fx_colour::kSecondary);
      label_at(gp, g.left + 8.0f, m + h2 - 6.0f, Align2::left_centre(), "R", fx_colour::kSecondary);
    }

    const std::string status = delay_status_text(v, ducking);
    if (!l.compact) {
      const std::string time = delay_time_text(v);
      const TextTag chips[] = {{time, accent}};
      chip_row(gp, g, "REPEATS", chips, status, ducking > 0.2f ? fx_colour::kLaneGr : fx_colour::kSecondary);
    } else if (ducking > 0.2f && !area.is_empty()) {
      // A compact graph has no chip row, so the status appears in the corner of the picture, and
      // only while ducking is at work.
      mono_text(gp, {area.right - 4.0f, area.top + 6.0f}, Align2::right_centre(), status, 9.0f, fx_colour::kLaneGr);
    }
    paint_well(p, g);
  }

  // The knob rows only where they fit inside the panel.
  if (frame.first_row.top < rect.top || frame.second_row.is_empty()) return;

  // Tempo sync, TIME, FEEDBACK and MIX.
  const Rect& r1 = frame.first_row;
  label_at(p, r1.left + 11.0f, r1.top + 7.0f, Align2::left_centre(), "TEMPO SYNC", fx_colour::kCaption);
  const Rect picker = rate_picker_rect(frame);
  const ParamSpec* time_row = find_param_row("delay", "time_ms");
  // The current delay time in milliseconds, held to the range of time_ms, goes to the picker along
  // with that parameter's name. With a synced delay of 0.375 s this is 375. The value 350 is used
  // when the parameter row is not found or the time is not finite.
  const double free_ms = time_row != nullptr ? std::clamp(v.delay_s * 1000.0, time_row->min, time_row->max) : 350.0;
  sync_division_picker(editor, ui, picker, snapshot, "sync", kDelaySyncChoices, kDelayLargestSync, accent,
                       FreeRateWrite{"time_ms", std::isfinite(free_ms) ? free_ms : 350.0});
  const float d = frame.large_knob;
  const Vec2 time = delay_main_knob(frame, 0), feedback = delay_main_knob(frame, 1), mix = delay_main_knob(frame, 2);
  // TIME edits a different parameter depending on the mode: note values on "sync" while synced,
  // milliseconds on "time_ms" otherwise.
  if (v.values[kDelaySync] > 0.0) {
    // Built on the first synced frame and then shared by every delay panel, which works because it
    // depends on constants alone.
    static const std::vector<double> kNotes = sorted_unique_values(kDelaySyncChoices, kDelayLargestSync);
    note_value_knob(editor, ui, time.x, time.y, d, snapshot, "sync", "TIME", accent, kNotes);
  } else {
    space_knob(editor, ui, time.x, time.y, d, snapshot, "time_ms", "TIME", accent, KnobMapping::Log, knob_text_ms,
               KnobStyle::Large);
  }
  space_knob(editor, ui, feedback.x, feedback.y, d, snapshot, "feedback", "FEEDBACK", accent, KnobMapping::Linear,
             format_feedback_repeats, KnobStyle::Large);
  space_knob(editor, ui, mix.x, mix.y, d, snapshot, "mix", "MIX", accent, KnobMapping::Linear, knob_text_percent,
             KnobStyle::Large);

  // The small row.
  const Rect& r2 = frame.second_row;
  const float c = frame.small_knob;
  constexpr auto kCount = static_cast<float>(std::size(kSmallRow));
  // As with the large knobs, the cells are limited in width and the row is centred. With a width
  // of 840 and a knob of 24, each of the seven cells is 94 wide and 91 stay free on either side.
  const float q = std::min(r2.width() / kCount, 70.0f + c);
  const float left = r2.center().x - q * kCount / 2.0f;
  const float cy2 = r2.top + 6.0f + c / 2.0f;
  for (std::size_t i = 0; i < std::size(kSmallRow); ++i) {
    const DelayPanelSmallKnob& k = kSmallRow[i];
    space_knob(editor, ui, left + (static_cast<float>(i) + 0.5f) * q, cy2, c, snapshot, k.id, k.label, accent,
               k.mapping, k.text, KnobStyle::Small);
  }
}

void draw_delay_panel(EffectPanelCall& c) {
  // The values are passed by position, so their order has to follow FxPanelContext. The context
  // holds pointers into the call and must not outlive it.
  const FxPanelContext ctx{c.editor.now(), &c.editor, c.musical, &c.editor_state, c.position_s, c.live};
  delay_panel(ctx, c.ui, c.rect, c.snapshot, c.tap);
}

}  // namespace brovane
