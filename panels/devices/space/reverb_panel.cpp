/*
 * Draws and edits the reverb: a decay picture with an algorithm picker on top, then a row of three
 * large knobs with a sync picker, then nine small knobs. Each call reads the parameters once into
 * an array, derives the decay times and time window from them or from the picture cache, and lays
 * everything out from the frame's rectangles. The pure helpers for window, label step, status text
 * and layout hold the arithmetic, and reverb_panel joins them. Algorithm 0, the classic one,
 * changes what the first knob edits and which controls are greyed.
 */
#include "panels/devices/space/reverb_panel.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include <nlohmann/json.hpp>

#include "engine/builtin_spec.hpp"
#include "engine/devices/space/reverb/reverb_readers.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/modulation/note_value_knob.hpp"
#include "panels/devices/modulation/space_knob.hpp"
#include "panels/devices/modulation/sync_division_picker.hpp"
#include "panels/devices/space/nice_value.hpp"
#include "panels/devices/space/reverb_view.hpp"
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

constexpr Rgba kHighs = Rgba::hex(0x4fb3c8);
constexpr Rgba kReverbPanelTrack = Rgba::hex(0x2a2e33);
// Must equal the number of entries in ReverbValue, whose members index the array of this size.
constexpr std::size_t kReverbValues = 14;
constexpr float kShortCaptions = 78.0f;

// The order is the order in which read_row_values fills the array, so moving an entry makes the
// panel read another parameter's value.
enum ReverbValue : std::uint8_t {
  kSize, kDamping, kPredelayMs, kLowCut, kWidth, kMix, kAlgo, kDecay, kPredelaySync, kHighCut, kModDepth,
  kModRate, kEarly, kDuck,
};

struct ReverbPanelSmallKnob {
  std::string_view id;
  std::string_view label;
  std::string_view short_label;
  KnobMapping mapping;
  KnobFormatter text;
  bool classic_grey;  // drawn grey while the classic algorithm is chosen
};
// The row's slot width and centring follow the length of this table, so an added entry narrows the
// others. The id is the parameter each knob edits; size is also edited by the first large knob
// while the classic algorithm is chosen.
constexpr ReverbPanelSmallKnob kReverbPanelSmallRow[] = {
    {"size", "SIZE", "SIZE", KnobMapping::Linear, knob_text_percent, false},
    {"damping", "DAMPING", "DAMP", KnobMapping::Linear, knob_text_percent, false},
    {"low_cut", "LOW CUT", "LO CUT", KnobMapping::Log, knob_text_hz, false},
    {"high_cut", "HIGH CUT", "HI CUT", KnobMapping::Log, knob_text_hz, false},
    {"mod_depth", "MOVEMENT", "MOVE", KnobMapping::Linear, knob_text_percent, true},
    {"mod_rate", "SPEED", "SPEED", KnobMapping::Log, format_hz_2, true},
    {"early", "EARLY", "EARLY", KnobMapping::Linear, format_early_balance, true},
    {"width", "WIDTH", "WIDTH", KnobMapping::Linear, format_reverb_width, false},
    {"duck", "DUCK", "DUCK", KnobMapping::Linear, knob_text_percent, false},
};

// Labels start at 0 and stop short of the window's end, where the text would run past the picture.
// A 3 s window has a 0.5 s step, giving six labels from 0 to 2.5. Each time is k * step rather
// than a running sum, so rounding errors do not build up, and the 1 ms margin keeps a label off
// the end itself.
void time_labels(Painter& p, const ReverbDisplay& d, const Rect& tail, float y) {
  const double step = reverb_label_step(d.window_s);
  const int decimals = step < 1.0 ? 1 : 0;
  for (int k = 0;; ++k) {
    const double t = k * step;
    if (!(t < d.window_s - 0.001)) break;
    const auto x = static_cast<float>(tail.left + tail.width() * std::clamp(t / d.window_s, 0.0, 1.0) + 3.0);
    mono_text(p, {x, y}, Align2::left_centre(), fixed_text(t, decimals) + " s", 8.5f, fx_colour::kCaption);
  }
}

}  // namespace

// Non-finite times become 0, so the window stays finite and time_labels can end its loop. The
// window is the lows' decay plus 15 % and the pre-delay, rounded up to a display step: 2.5 s with
// 20 ms gives 2.895, hence 3 s. The highs do not affect it.
ReverbDisplay reverb_display(double lows_s, double highs_s, double predelay_s) {
  ReverbDisplay d;
  d.lows_s = std::isfinite(lows_s) ? lows_s : 0.0;
  d.highs_s = std::isfinite(highs_s) ? highs_s : 0.0;
  d.predelay_s = std::isfinite(predelay_s) ? predelay_s : 0.0;
  d.window_s = nice_value(d.lows_s * 1.15 + d.predelay_s);
  return d;
}

// For the windows nice_value returns, from 0.5 to 120 s, these steps give three to ten labels: 12
// s has 0, 5 and 10, while 1 s has ten.
double reverb_label_step(double w) {
  if (w <= 1.0) return 0.1;
  if (w <= 2.0) return 0.25;
  if (w <= 4.0) return 0.5;
  if (w <= 10.0) return 1.0;
  if (w <= 30.0) return 5.0;
  if (w <= 60.0) return 10.0;
  return 20.0;
}

// The panel colours this text by the same 0.3 dB threshold, so the two must change together.
std::string reverb_status_text(double predelay_s, float ducking_db) {
  if (ducking_db > 0.3f) return "ducking -" + fixed_text(ducking_db, 0) + " dB";
  return "pre-delay " + fixed_text(predelay_s * 1000.0, 0) + " ms";
}

// The tail leaves 16 points below for the time labels and 34 at the right for the level meter. It
// starts 56 points below the graph's top, or 31 when compact, so a graph of 47 points or less
// leaves it empty and callers must check for that.
ReverbGraphLayout reverb_graph_layout(const Rect& g) {
  ReverbGraphLayout l;
  l.compact = g.height() < kSpaceCompactHeight;
  const float t = g.top + (l.compact ? 5.0f : 26.0f);
  l.algo_row = {g.left + 8.0f, t, g.right - 8.0f, t + 20.0f};
  l.tail = {g.left + 10.0f, t + 20.0f + (l.compact ? 6.0f : 10.0f), g.right - 34.0f, g.bottom - 16.0f};
  return l;
}

// Sets aside up to 300 points for the sync picker and 20 for margins, then splits the rest in
// three. The cap stops the knobs drifting apart: a wide row of 900 points with a 56-point knob
// would give 193 each and is held to 146.
float reverb_main_spacing(const PanelFrame& frame) {
  const Rect& r1 = frame.first_row;
  const float k = frame.wide ? 0.34f : 0.4f;
  return std::min((r1.width() - std::min(k * r1.width(), 300.0f) - 20.0f) / 3.0f, 90.0f + frame.large_knob);
}

// Knob i sits in the middle of its slot; with a spacing of 146 the first centre is 83 points from
// the row's left edge.
Vec2 reverb_main_knob(const PanelFrame& frame, int i) {
  const Rect& r1 = frame.first_row;
  return {r1.left + 10.0f + (static_cast<float>(i) + 0.5f) * reverb_main_spacing(frame),
          r1.top + 6.0f + frame.large_knob / 2.0f};
}

void reverb_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                  const MeterTap* tap) {
  if (rect.is_empty() || ctx.ctx == nullptr) return;
  EditorSurface& editor = *ctx.ctx;
  Painter& p = ui.painter();
  std::array<double, kReverbValues> values{};
  read_row_values(editor, "reverb", values);
  const Rgba accent = snapshot.dimmed ? kSpaceGreyAccent : kReverbAccent;
  const double tempo = space_panel_tempo(ctx.musical.get(), ctx.position_s);
  // Rounded and clamped to 0..5 before it is used to choose a picker segment.
  const int algo = static_cast<int>(std::clamp(std::round(values[kAlgo]), 0.0, 5.0));
  const bool classic = algo == 0;
  const float ducking = space_readout(tap, ctx.live, 0);
  const PanelFrame frame = fx_panel_frame(p, rect);
  const Rect& g = frame.graph;

  // The display values: computed when the picture is rebuilt, else read back from it.
  const std::uint64_t id = id_hash_str_u8(snapshot.scope, 1);
  const double rate = ctx.musical != nullptr ? ctx.musical->sample_rate : 48000.0;
  // The accent needs no place of its own in the stamp, because it depends only on the dimmed flag,
  // which is included.
  const std::uint64_t stamp = space_picture_stamp(values, tempo, rate, g, snapshot.dimmed);
  const float scale = ui.context().font_scale();
  ParamMap map;
  ReverbDisplay shown;
  if (space_cache_has(id, stamp, scale) != 0) {
    map = row_value_map("reverb", values);
    shown = reverb_display(reverb_display_decay(map, rate, 250.0), reverb_display_decay(map, rate, 6000.0),
                           reverb_predelay_seconds(map, tempo));
  } else if (const SpaceCacheHead head = space_cache_head(id); head.found) {
    shown = reverb_display(head.first.x, head.first.y, head.second_x);
  } else {
    shown = reverb_display(1.0, 1.0, 0.0);
  }

  if (!g.is_empty()) {
    paint_graph_bg(p, g);
    // The one-point inset keeps the picture and its text off the graph's border.
    Ui gui = clipped_ui(ui, g.shrink(1.0f));
    Painter& gp = gui.painter();
    const ReverbGraphLayout l = reverb_graph_layout(g);
    // Picker segments have their own order: reverb_picker_segment turns the algorithm number into
    // a segment, and kReverbPickerAlgos turns a clicked segment back into a number.
    static const std::vector<std::string_view> kAlgoLabels = reverb_algo_choices(kReverbPickerAlgos);
    if (const auto k = segmented_row(gui, l.algo_row, ui.make_id("verb_algo", snapshot.scope), kAlgoLabels,
                                     static_cast<std::size_t>(reverb_picker_segment(algo)), accent)) {
      // The values were read before this write, so the rest of this call still draws the previous
      // algorithm.
      set_params_json(editor, nlohmann::json{{"algo", static_cast<double>(kReverbPickerAlgos[*k])}}, false);
    }

    const Rect& e = l.tail;
    if (!e.is_empty()) {
      ReverbViewInput in;
      in.id = id;
      in.stamp = stamp;
      in.low_decay_s = shown.lows_s;
      in.high_decay_s = shown.highs_s;
      in.predelay_s = shown.predelay_s;
      in.span_s = shown.window_s;
      in.plot = e;
      in.frame = g;
      in.params = &map;
      in.accent = accent;
      in.pixels_per_point = scale;
      reverb_view(in, gp);

      if (tap != nullptr && ctx.live) {
        const float level = newest_peak_db(*tap, 1);
        const Rect track{g.right - 26.0f, e.top, g.right - 20.0f, g.bottom - 16.0f};
        if (!track.is_empty()) {
          gp.rect_filled(track, 2.0f, kReverbPanelTrack);
          // The meter is linear in dB over the tail's height: -15 dB puts y a quarter of the way
          // down and fills the lower three quarters. At -60 dB or below y meets the track's bottom
          // and no bar is drawn.
          const float y = e.top + e.height() * (-std::clamp(level, -60.0f, 0.0f) / 60.0f);
          if (y < track.bottom) gp.rect_filled({track.left, y, track.right, track.bottom}, 2.0f, accent);
        }
        // The classic algorithm sends no movement to the pulse, whatever the stored depth, in step
        // with its greyed MOVEMENT knob.
        const auto movement = classic ? 0.0f : static_cast<float>(values[kModDepth]);
        draw_space_pulse(id, movement, space_readout(tap, ctx.live, 1), gp, level, e);
      }
      time_labels(gp, shown, e, g.bottom - 8.0f);
      if (!l.compact) {
        // -20 dB falls a third of the way down the tail, the same scale as the meter; the 6.5
        // points lift the text above that level.
        for (float v : {-20.0f, -40.0f}) {
          mono_text(gp, {g.right - 36.0f, e.top + e.height() * v / -60.0f - 6.5f}, Align2::right_centre(),
                    fixed_text(v, 0), 8.5f, fx_colour::kCaption);
        }
      }
    }

    // The chip row needs the space above the algorithm row, which the compact layout gives up, so
    // there the two decay times are written inside the tail instead.
    if (!l.compact) {
      const std::string lows = "LOWS " + format_seconds(shown.lows_s);
      const std::string highs = "HIGHS " + format_seconds(shown.highs_s);
      const TextTag chips[] = {{lows, accent}, {highs, kHighs}};
      chip_row(gp, g, "DECAY", chips, reverb_status_text(shown.predelay_s, ducking),
               ducking > 0.3f ? fx_colour::kLaneGr : fx_colour::kSecondary);
    } else if (!e.is_empty()) {
      // Drawn before the lows text because that one is right-aligned to this text's left edge,
      // whose position depends on the width of the number.
      const Rect hr = mono_text(gp, {g.right - 38.0f, e.top + 6.0f}, Align2::right_centre(),
                                "highs " + format_seconds(shown.highs_s), 9.0f, kHighs);
      mono_text(gp, {hr.left - 10.0f, e.top + 6.0f}, Align2::right_centre(), "lows " + format_seconds(shown.lows_s),
                9.0f, accent);
    }
    paint_well(p, g);
  }

  // The knob rows only where they fit inside the panel.
  if (frame.first_row.top < rect.top || frame.second_row.is_empty()) return;

  // DECAY, PRE-DELAY and MIX, then the pre-delay sync picker.
  const Rect& r1 = frame.first_row;
  const float d = frame.large_knob;
  const float s = reverb_main_spacing(frame);
  const float cy = reverb_main_knob(frame, 0).y;
  auto knob_x = [&](int i) { return reverb_main_knob(frame, i).x; };
  // Both forms share one position; the classic algorithm edits size here in place of decay_s.
  if (!classic) {
    space_knob(editor, ui, knob_x(0), cy, d, snapshot, "decay_s", "DECAY", accent, KnobMapping::Log, format_seconds,
               KnobStyle::Large);
  } else {
    space_knob(editor, ui, knob_x(0), cy, d, snapshot, "size", "DECAY (SIZE)", accent, KnobMapping::Linear,
               knob_text_percent, KnobStyle::Large);
  }
  // Above 0 the knob steps through note values, without Free's 0; at 0 it sets milliseconds.
  if (values[kPredelaySync] > 0.0) {
    static const std::vector<double> kNotes = sorted_unique_values(kPredelaySyncChoices, kPredelayLargestSync);
    note_value_knob(editor, ui, knob_x(1), cy, d, snapshot, "predelay_sync", "PRE-DELAY", accent, kNotes);
  } else {
    space_knob(editor, ui, knob_x(1), cy, d, snapshot, "predelay_ms", "PRE-DELAY", accent, KnobMapping::Linear,
               knob_text_ms, KnobStyle::Large);
  }
  space_knob(editor, ui, knob_x(2), cy, d, snapshot, "mix", "MIX", accent, KnobMapping::Linear, knob_text_percent,
             KnobStyle::Large);
  // The picker starts where the third knob's slot ends, so it follows any change in the spacing.
  const float px = r1.left + 10.0f + 3.0f * s;
  label_at(p, px + 11.0f, r1.top + 7.0f, Align2::left_centre(), "PRE-DELAY SYNC", fx_colour::kCaption);
  // Gives the picker the pre-delay now on show for predelay_ms, limited to 500: a synced 0.75 s is
  // passed as 500.
  const double free_ms = std::clamp(shown.predelay_s * 1000.0, 0.0, 500.0);
  sync_division_picker(editor, ui, {px + 10.0f, r1.top + 16.0f, r1.right - 10.0f, r1.bottom - 8.0f}, snapshot,
                       "predelay_sync", kPredelaySyncChoices, kPredelayLargestSync, accent,
                       FreeRateWrite{"predelay_ms", free_ms});

  // The small row.
  const Rect& r2 = frame.second_row;
  const float c = frame.small_knob;
  constexpr auto kCount = static_cast<float>(std::size(kReverbPanelSmallRow));
  // Slots share the row evenly up to a cap, and left then centres the group. With a 30-point knob,
  // a 1200-point row gives 100 each and leaves 150 free at both ends.
  const float q = std::min(r2.width() / kCount, 70.0f + c);
  // With nine knobs, the short captions take over when the row is under 702 points wide.
  const bool short_captions = r2.width() / kCount < kShortCaptions;
  const float left = r2.center().x - q * kCount / 2.0f;
  const float cy2 = r2.top + 6.0f + c / 2.0f;
  for (std::size_t i = 0; i < std::size(kReverbPanelSmallRow); ++i) {
    const ReverbPanelSmallKnob& sk = kReverbPanelSmallRow[i];
    // Greying changes the colour alone; the knob keeps its parameter and mapping.
    const Rgba colour = classic && sk.classic_grey ? fx_colour::kCaption : accent;
    space_knob(editor, ui, left + (static_cast<float>(i) + 0.5f) * q, cy2, c, snapshot, sk.id,
               short_captions ? sk.short_label : sk.label, colour, sk.mapping, sk.text, KnobStyle::Small);
  }
}

// The context is filled by position, so these values must stay in the order of FxPanelContext's
// fields. Its editor pointer comes from a reference, so the null check in reverb_panel passes on
// this path.
void draw_reverb_panel(EffectPanelCall& c) {
  const FxPanelContext ctx{c.editor.now(), &c.editor, c.musical, &c.editor_state, c.position_s, c.live};
  reverb_panel(ctx, c.ui, c.rect, c.snapshot, c.tap);
}

}  // namespace brovane
