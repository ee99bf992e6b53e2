/*
 * Draws the saturator's editor and writes its parameter changes, once a frame. saturator_panel
 * reads the parameters into one SaturatorTransfer, and the transfer box, the sine and the
 * harmonics are all computed from that object, so they agree with each other. The meter readings
 * pass through the two step functions into view.display, which carries the held values from frame
 * to frame; they have to be updated before the boxes are drawn, because the drawings use the held
 * peak and level. saturator_layout places the boxes, and cached_curve keeps point lists until
 * their key changes.
 */
#include "panels/devices/colour/saturator_panel.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>

#include "engine/devices/colour/saturator/saturator_transfer.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/colour/colour_controls.hpp"
#include "panels/devices/colour/colour_curves.hpp"
#include "panels/devices/colour/curve_cache.hpp"
#include "panels/editor_surface.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/kit/finite_value.hpp"
#include "panels/kit/frames.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/colour_mix.hpp"
#include "panels/widgets/param_knob.hpp"

namespace brovane {
namespace {

constexpr Rgba kSaturatorPanelWhite = Rgba::hex(0xffffff);
constexpr Rgba kAutoGain = Rgba::hex(0x58b98a);
constexpr Rgba kPunish = Rgba::hex(0xe04540);
constexpr Rgba kEven = Rgba::hex(0x4fb3c8);
constexpr Rgba kDiagonal = Rgba::hex(0x3a3e45);
constexpr Rgba kSeparator = Rgba::hex(0x2c3035);

// The position in this list is the value of the "mode" parameter. kModern holds the names of 4 to
// 8 and kClassic those of 0 to 3 after its heading, so a reordering here has to be made in both,
// and in the offsets of the header row.
constexpr std::array<std::string_view, 9> kModeNames = {"Soft",    "Warm", "Hard clip", "Fuzz",      "Tube",
                                                        "Console", "Tape", "Pentode",   "Transistor"};
constexpr std::array<std::string_view, 5> kModern = {"Tube", "Console", "Tape", "Pentode", "Transistor"};
constexpr std::array<std::string_view, 5> kClassic = {"Classic\u2026", "Soft", "Warm", "Hard clip", "Fuzz"};
constexpr std::array<std::string_view, 2> kOversample = {"2x", "4x"};

struct SmallKnob {
  std::string_view id, label;
};
constexpr std::array<SmallKnob, 5> kSaturatorPanelKnobs = {
    {{"tilt_db", "TILT"}, {"low_cut_hz", "LOW CUT"}, {"tone_hz", "HIGH CUT"}, {"mix", "MIX"}, {"output_db", "OUTPUT"}}};

// The floor of 1e-7 keeps the logarithm finite and makes silence -140 dB, the same value the level
// meter rests at. A NaN passes through std::max unchanged, so callers have to filter it first.
float saturator_panel_level_db(float v) { return 20.0f * std::log10(std::max(v, 1e-7f)); }

std::string upper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// Fill, inside border and outer border of a box, around its clipped contents.
template <typename Draw>
void boxed(Painter& p, const Rect& r, Draw draw) {
  // An empty box returns before draw runs, so work done inside the callback, cache lookups
  // included, is skipped too.
  if (r.is_empty()) return;
  paint_graph_bg(p, r);
  // The contents get a painter clipped one point inside the box, so curves and grid lines may run
  // past the edge; the borders come last and cover the seam.
  Painter c = p.with_clip(r.shrink(1.0f));
  draw(c);
  paint_well(p, r);
}

}  // namespace

SaturatorLayout saturator_layout(const Rect& panel) {
  Painter none;
  const PanelLayout f = fx_panel_layout(none, panel, 1);
  SaturatorLayout l;
  l.graph = f.graph;
  l.band = f.band;
  l.knob = f.knob_size;
  const float x0 = f.graph.left, y0 = f.graph.top, x1 = f.graph.right, y1 = f.graph.bottom;
  l.gy0 = y0 + 34.0f;
  l.h = y1 - l.gy0;
  // The transfer box is as wide as it is tall until that would pass 42 % of the width. With a
  // height of 200, a graph 700 wide gives 200 (the limit is 294), while one 400 wide gives 168 and
  // a box taller than wide.
  l.s = std::min(l.h, 0.42f * (x1 - x0));
  l.header = {x0, y0, x1, y0 + 26.0f};
  l.transfer = {x0, l.gy0, x0 + l.s, y1};
  l.drive = {x0 + l.s + 8.0f, l.gy0, x0 + l.s + 58.0f, y1};
  // The sine and the harmonics share the column to the right of the drive bar, each giving up 4
  // points at the middle for a gap of 8.
  l.sine = {x0 + l.s + 66.0f, l.gy0, x1, l.gy0 + l.h / 2.0f - 4.0f};
  l.harmonics = {x0 + l.s + 66.0f, l.gy0 + l.h / 2.0f + 4.0f, x1, y1};
  // The controls after the mode row end at xm + 230, so xm leaves them that much room. A graph 700
  // wide puts xm at 470; from 790 on it stays at 560 and the spare width is left on the right.
  l.xm = std::min(x1 - 230.0f, x0 + 560.0f);
  return l;
}

const char* drive_zone_name(float level) {
  // Written as a negated comparison so that a NaN level also gives the dash.
  if (!(level > -24.0f)) return "\u2014";
  if (level >= 24.0f) return "CRUSHED";
  // A zone includes its lower end and excludes its upper one: -12 is WARM and 0 is DRIVEN. That is
  // why 24 and above is answered before the loop.
  for (const DriveZone& z : kDriveZones) {
    if (z.from <= level && level < z.to) return z.name;
  }
  return "CRUSHED";
}

float saturator_peak_step(float held, float reading) {
  const float v = std::clamp(finite_or_zero(reading), 0.0f, 1.0f);
  held = finite_or_zero(held);
  // The fall is a fixed share of the remaining distance per call, not per second: from 1 with a
  // reading of 0 it goes to 0.92, then 0.846.
  return v > held ? v : held + (v - held) * 0.08f;
}

float saturator_level_step(float held, float level) {
  // Here a non-finite value stands for silence at -140 dB; 0 would mean a level in the DRIVEN
  // zone.
  if (!std::isfinite(level)) level = -140.0f;
  if (!std::isfinite(held)) held = -140.0f;
  // The fall is computed in decibels, so a far lower reading pulls it down fast: from 0 towards
  // -140 the first frame gives -8.4 and the second about -16.3.
  return level > held ? level : held + (level - held) * 0.06f;
}

void saturator_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                     EditorViewState& view) {
  if (rect.is_empty() || ctx.ctx == nullptr) return;
  EditorSurface& editor = *ctx.ctx;
  Painter& p = ui.painter();
  const bool grey = snapshot.dimmed;
  const Rgba accent = grey ? fx_colour::kCaption : kSaturatorAccent;

  // Parameters and the curve they give.
  const auto param = [&](std::string_view id) { return static_cast<float>(editor.get_param(id)); };
  const float drive_db = param("drive_db");
  const float mode_value = param("mode");
  const float mix = param("mix");
  const float output_db = param("output_db");
  const bool punish = param("punish") > 0.5f;
  // The snapshot is asked first: if it has no "auto_gain" entry, the switch counts as off and the
  // editor isn't asked for the value.
  const bool auto_gain = snapshot.params.find("auto_gain") != snapshot.params.end() && param("auto_gain") > 0.5f;
  const bool four_x = param("oversample") > 0.5f;
  const SaturatorTransfer curve = saturator_transfer(mode_value, drive_db, punish, auto_gain, mix, output_db);
  // The caption and the two mode choosers use the index held by the curve rather than the raw
  // parameter, so they name the mode that is drawn.
  const std::size_t mode = curve.mode;

  // Meters.
  const MeterTap* tap = view.meter_tap.get();
  float& peak = view.display[kSatInputPeakSlot];
  float& level = view.display[kSatDriveLevelSlot];
  // A zeroed slot marks the first frame. Without this step a level slot still at 0 would read as 0
  // dB, and the bar would start half full.
  if (view.display[kSatStartedSlot] == 0.0f) {
    level = -140.0f;
    view.display[kSatStartedSlot] = 1.0f;
  }
  // Without a tap both meters are fed silence, so they sink instead of freezing. Level 0 of the
  // tap is a linear peak, level 2 is linear and converted here, and level 3 is shown as decibels
  // unconverted.
  peak = saturator_peak_step(peak, tap != nullptr ? tap->level(0) : 0.0f);
  level = saturator_level_step(level, tap != nullptr ? saturator_panel_level_db(finite_or_zero(tap->level(2))) : -140.0f);
  const float auto_db = tap != nullptr ? finite_or_zero(tap->level(3)) : 0.0f;
  // Repaints are requested while a meter still has something to show. The limits match the drawing
  // code: 0.003 for the white segment, -24 dB for the foot of the bar. A peak of 1 needs about 70
  // silent frames to get there.
  if (peak > 0.003f || level > -24.0f) ui.request_repaint();

  const PanelLayout frame = fx_panel_layout(p, rect, 1);
  const SaturatorLayout l = saturator_layout(rect);
  const float x0 = l.graph.left, y0 = l.graph.top;

  // Header row.
  if (l.header.height() > 0.0f) {
    const float xm = l.xm;
    auto write_mode = [&](double v) { edit_param(editor, "mode", v, false); };
    if (xm > x0) {
      // For a classic mode the selected index is one past the last button, so none matches.
      const std::size_t selected = mode >= 4 ? mode - 4 : kModern.size();
      if (const auto i = segmented_row(ui, {x0, y0, xm, y0 + 26.0f}, ui.make_id("satmode"), kModern, selected, accent)) {
        write_mode(static_cast<double>(*i + 4));
      }
    }
    // In a graph narrower than 230 points xm lies left of x0, and a control is dropped once its
    // own left edge does. At a width of 150 xm is x0 - 80: the mode row and this list go, while
    // the auto gain switch at x0 + 8 stays.
    if (xm + 82.0f > x0 && xm + 6.0f >= x0) {
      // Item 0 is the heading, shown while a modern mode is active, so the classic modes sit one
      // higher: Hard clip is mode 2 and item 3. Choosing the heading writes nothing.
      const std::size_t selected = mode < 4 ? mode + 1 : 0;
      if (const auto i = dropdown_select(ui, {xm + 6.0f, y0, xm + 82.0f, y0 + 26.0f}, ui.make_id("satclassic"),
                                         kClassic, selected)) {
        if (*i >= 1) write_mode(static_cast<double>(*i - 1));
      }
    }
    if (xm + 88.0f >= x0) {
      param_switch(editor, ui, {xm + 88.0f, y0, xm + 168.0f, y0 + 26.0f}, snapshot, "auto_gain", "AUTO GAIN",
                   auto_gain, kAutoGain, "keep the output about as loud as the input whatever the drive");
    }
    if (xm + 174.0f >= x0) {
      if (const auto i = segmented_row(ui, {xm + 174.0f, y0, xm + 230.0f, y0 + 26.0f}, ui.make_id("satos"),
                                       kOversample, four_x ? 1 : 0, fx_colour::kSecondary)) {
        edit_param(editor, "oversample", static_cast<double>(*i), false);
      }
    }
  }

  const float punish_f = punish ? 1.0f : 0.0f;
  const float auto_f = auto_gain ? 1.0f : 0.0f;

  // Transfer box.
  boxed(p, l.transfer, [&](Painter& c) {
    // The origin is the middle of the box, and the margins of 12 and 14 points leave room around
    // full scale. A very small box makes a half size zero or negative, and then nothing is
    // plotted.
    const SaturatorAxes ax{x0 + l.s / 2.0f, (l.gy0 + l.graph.bottom) / 2.0f, l.s / 2.0f - 12.0f, l.h / 2.0f - 14.0f};
    if (ax.sx > 0.0f && ax.sy > 0.0f) {
      for (float v : {-0.5f, 0.5f}) {
        c.line_segment(ax.at(v, -1.2f), ax.at(v, 1.2f), Stroke{1.0f, fx_colour::kWeakGrid});
        c.line_segment(ax.at(-1.2f, v), ax.at(1.2f, v), Stroke{1.0f, fx_colour::kWeakGrid});
      }
      c.line_segment(ax.at(0.0f, -1.2f), ax.at(0.0f, 1.2f), Stroke{1.0f, fx_colour::kStrongGrid});
      c.line_segment(ax.at(-1.2f, 0.0f), ax.at(1.2f, 0.0f), Stroke{1.0f, fx_colour::kStrongGrid});
      // Cached points are screen positions, so the key holds the box geometry as well as the sound
      // parameters; a new input to the curve has to be added here or the old drawing stays. The
      // switches take part as 0 or 1.
      const std::uint64_t key =
          curve_key_hash({mode_value, drive_db, punish_f, auto_f, mix, output_db, x0, l.gy0, l.s, l.h});
      const std::vector<Vec2> diagonal =
          cached_curve(id_hash_str_u8(snapshot.scope, 10), key, [&] { return saturator_identity_line(ax); });
      const std::vector<Vec2> shaped =
          cached_curve(id_hash_str_u8(snapshot.scope, 11), key, [&] { return saturator_transfer_curve(curve, ax); });
      // The band between the curve and the diagonal (sampled at the curve's inputs).
      std::vector<Vec2> dry(shaped.size());
      for (std::size_t i = 0; i < dry.size(); ++i) {
        // Index 0 gives -1, 100 gives 0 and 200 gives 1. This step must equal the sampling of
        // saturator_transfer_curve, or the two edges of the band no longer line up.
        const float b = static_cast<float>(i) / 100.0f - 1.0f;
        dry[i] = ax.at(b, b);
      }
      fill_between_curves(c, shaped, dry, at_alpha(accent, 45));
      c.polyline(diagonal, Stroke{1.0f, kDiagonal});
      c.polyline(shaped, Stroke{2.2f, accent});
      if (peak > 0.003f) {
        const std::vector<Vec2> used = saturator_level_segment(curve, ax, peak);
        // The same segment is drawn twice, wide and faint below narrow and solid, which gives it a
        // glow.
        c.polyline(used, Stroke{7.0f, at_alpha(kSaturatorPanelWhite, 35)});
        c.polyline(used, Stroke{3.0f, kSaturatorPanelWhite});
      }
    }
    const Rect name = label_at(c, x0 + 8.0f, l.gy0 + 10.0f, Align2::left_centre(), upper(kModeNames[mode]),
                               fx_colour::kCaption);
    constexpr std::string_view kInOut = "in \u2192 out";
    // The right-hand text is measured first and left out unless 14 points remain between it and
    // the mode name.
    if (x0 + l.s - 8.0f >= name.right + 14.0f + measure_text(c, kInOut, FontFamily::Monospace, 9.0f, 0.0f)) {
      mono_text(c, {x0 + l.s - 8.0f, l.gy0 + 10.0f}, Align2::right_centre(), kInOut, 9.0f, fx_colour::kCaption);
    }
  });

  // DRIVE column.
  boxed(p, l.drive, [&](Painter& c) {
    const float mid = (l.drive.left + l.drive.right) / 2.0f;
    const float top = l.gy0 + 24.0f;
    const float bottom = l.graph.bottom - 34.0f;
    const float bar_h = bottom - top;
    label_at(c, mid, l.gy0 + 10.0f, Align2::centre_centre(), "DRIVE", fx_colour::kCaption);
    if (bar_h > 0.0f) {
      // Maps -24 to the foot, 0 to the middle and +24 to the top; the clamp keeps levels outside
      // that range within the bar.
      auto y_of = [&](float v) { return bottom - std::clamp((v + 24.0f) / 48.0f, 0.0f, 1.0f) * bar_h; };
      for (const DriveZone& z : kDriveZones) {
        c.rect_filled({mid - 7.0f, y_of(z.to), mid + 7.0f, y_of(z.from)}, 0.0f, at_alpha(z.colour, 40));
      }
      if (level > -24.0f) {
        for (const DriveZone& z : kDriveZones) {
          // Each zone is lit from its lower end up to the level or its upper end. At 5 dB CLEAN
          // and WARM are full, DRIVEN is lit from 0 to 5, and CRUSHED is skipped because its end
          // would lie below its start.
          const float a = std::max(z.from, -24.0f);
          const float b = std::min(z.to, level);
          if (b > a) c.rect_filled({mid - 6.0f, y_of(b), mid + 6.0f, y_of(a)}, 0.0f, grey ? fx_colour::kCaption : z.colour);
        }
      }
      c.line_segment({mid - 11.0f, y_of(0.0f)}, {mid + 11.0f, y_of(0.0f)}, Stroke{1.0f, fx_colour::kSecondary});
      c.rect_stroke({mid - 7.0f, top, mid + 7.0f, bottom}, 2.0f, Stroke{1.0f, fx_colour::kInnerBorder},
                    StrokeAlign::Inside);
    }
    const char* zone = drive_zone_name(level);
    Rgba zone_colour = fx_colour::kCaption;
    if (!grey) {
      // The name is compared by text, and the dash matches no zone, so it keeps the caption
      // colour.
      for (const DriveZone& z : kDriveZones) {
        if (std::string_view(z.name) == zone) zone_colour = z.colour;
      }
    }
    label_at(c, mid, l.graph.bottom - 22.0f, Align2::centre_centre(), zone, zone_colour);
    std::string reading = "AUTO OFF";
    if (auto_gain) {
      reading.clear();
      append_fixed_signed(reading, auto_db, 1);
    }
    mono_text(c, {mid, l.graph.bottom - 9.0f}, Align2::centre_centre(), reading, 8.5f, fx_colour::kSecondary);
  });

  // Sine and harmonics share one key.
  const float amp = peak > 0.003f ? peak : 0.5f;
  // Rounding to half decibels keeps a moving meter from rebuilding the curves in each frame: -7.3
  // becomes -7.5, and the cache is reused until the peak crosses into another step. The rounded
  // value serves the key alone; a rebuild uses the exact amp of that moment.
  const float amp_db = std::round(saturator_panel_level_db(amp) * 2.0f) / 2.0f;
  const std::uint64_t wave_key = curve_key_hash({mode_value, drive_db, punish_f, auto_f, mix, output_db, amp_db,
                                                 l.sine.left, l.gy0, l.sine.width(), l.sine.height()});
  boxed(p, l.sine, [&](Painter& c) {
    const Rect& b = l.sine;
    const std::size_t n = std::max<std::size_t>(width_count(b.width() / 2.0f), 8);
    const float zero = (b.top + b.bottom) / 2.0f + 8.0f;
    c.line_segment({b.left, zero}, {b.right, zero}, Stroke{1.0f, fx_colour::kStrongGrid});
    // Both waves come from one computation. Whichever lookup misses first fills this, and the
    // second takes its member from it; if both hit, nothing is computed.
    std::optional<SaturatorWaves> built;
    auto wave = [&](std::uint8_t id, std::vector<Vec2> SaturatorWaves::*member) {
      return cached_curve(id_hash_str_u8(snapshot.scope, id), wave_key, [&] {
        if (!built) built = saturator_waves(curve, b, n, amp);
        return (*built).*member;
      });
    };
    const std::vector<Vec2> in = wave(12, &SaturatorWaves::input);
    const std::vector<Vec2> out = wave(13, &SaturatorWaves::output);
    // In a low box the waves are still looked up but not drawn, leaving the title.
    if (b.height() / 2.0f > 16.0f) {
      fill_between_curves(c, out, in, at_alpha(accent, 56));
      c.polyline(in, Stroke{1.0f, at_alpha(fx_colour::kLaneIn, 229)});
      c.polyline(out, Stroke{2.0f, accent});
    }
    const Rect title = label_at(c, b.left + 8.0f, b.top + 10.0f, Align2::left_centre(), "A SINE THROUGH IT",
                                fx_colour::kCaption);
    std::string at = "at -6 dB";
    if (peak > 0.003f) {
      at = "at the live peak, ";
      append_fixed(at, saturator_panel_level_db(peak), 1);
      at += " dB";
    }
    if (b.right - 8.0f - measure_text(c, at, FontFamily::Monospace, 9.0f, 0.0f) >= title.right + 14.0f) {
      mono_text(c, {b.right - 8.0f, b.top + 10.0f}, Align2::right_centre(), at, 9.0f, fx_colour::kSecondary);
    }
  });

  boxed(p, l.harmonics, [&](Painter& c) {
    const Rect& b = l.harmonics;
    const std::vector<Vec2> levels = cached_curve(id_hash_str_u8(snapshot.scope, 14), wave_key, [&] {
      const auto a = saturator_harmonic_levels(curve, amp);
      std::vector<Vec2> out(a.size());
      // The cache stores lists of points, so each harmonic level travels in x with y unused, and
      // is unpacked again below.
      for (std::size_t k = 0; k < a.size(); ++k) out[k] = {a[k], 0.0f};
      return out;
    });
    std::array<float, kSaturatorHarmonics + 1> a{};
    for (std::size_t k = 0; k < a.size() && k < levels.size(); ++k) a[k] = levels[k].x;
    const float top = b.top + 26.0f;
    const float base = b.bottom - 18.0f;
    if (base > top) {
      // 0 dB is at the top and -60 at the base. The clamp holds a harmonic stronger than the
      // fundamental at the top, and gives one below -60 no height.
      auto y_of = [&](float g) { return top + std::clamp(-g / 60.0f, 0.0f, 1.0f) * (base - top); };
      for (float g : {0.0f, -20.0f, -40.0f, -60.0f}) {
        const float y = std::round(y_of(g)) + 0.5f;
        c.line_segment({b.left, y}, {b.right, y}, Stroke{1.0f, fx_colour::kWeakGrid});
        std::string t;
        append_fixed(t, g, 0);
        mono_text(c, {b.right - 5.0f, y - 6.5f}, Align2::right_centre(), t, 8.5f, fx_colour::kCaption);
      }
      // The row is split into ten equal slots between a left margin of 14 and the 34 points kept
      // for the decibel labels. The 10 has to follow kSaturatorHarmonics, which bounds the loop.
      const float slot = (b.right - 34.0f - (b.left + 14.0f)) / 10.0f;
      if (slot > 0.0f) {
        const float a1 = std::max(a[1], 1e-9f);
        const float half = std::min(0.28f * slot, 11.0f);
        for (std::size_t k = 1; k <= kSaturatorHarmonics; ++k) {
          const float centre = b.left + 14.0f + (static_cast<float>(k) - 0.5f) * slot;
          // Levels are relative to the fundamental, so its bar reaches 0 dB: 0.05 against 0.5 is
          // -20 dB, a third of the way down. The two floors prevent a division by zero and the
          // logarithm of zero.
          const float g = 20.0f * std::log10(std::max(a[k] / a1, 1e-6f));
          const Rgba colour = k == 1 ? fx_colour::kSecondary : (k % 2 == 0 ? kEven : accent);
          c.rect_filled({centre - half, y_of(g), centre + half, base}, 2.0f, colour);
          const std::string label = k == 1 ? std::string("f") : std::to_string(k);
          mono_text(c, {centre, b.bottom - 9.0f}, Align2::centre_centre(), label, 8.5f, fx_colour::kSecondary);
        }
      }
    }
    std::string thd = "THD ";
    append_fixed(thd, saturator_thd_percent(a), 1);
    thd += " %";
    const std::array<TextTag, 2> tags = {{{"EVEN", kEven}, {"ODD", accent}}};
    tagged_header_row(c, b, "HARMONICS", tags, thd, fx_colour::kSecondary);
  });

  // Knob row.
  const Rect& k = frame.band;
  if (k.is_empty()) return;
  const float d = frame.knob_size;
  param_knob(editor, ui, k.left + 24.0f + 0.65f * d, k.top + 6.0f + 0.5f * d, 1.3f * d, "drive_db", "DRIVE", accent);
  // The switch starts 18 points after the big knob: with d = 40 the knob spans 24 to 76 and the
  // switch 94 to 174, measured from the left of the band.
  const Rect sw{k.left + 42.0f + 1.3f * d, k.top - 3.0f + 0.5f * d, k.left + 122.0f + 1.3f * d,
                k.top + 19.0f + 0.5f * d};
  param_switch(editor, ui, sw, snapshot, "punish", "PUNISH +18", punish, kPunish,
               "18 dB of extra drive, for crushed and destroyed sounds");
  p.line_segment({sw.right + 12.0f, k.top + 8.0f}, {sw.right + 12.0f, k.bottom - 8.0f}, Stroke{1.0f, kSeparator});
  const float xa = sw.right + 18.0f;
  if (k.right > xa) {
    const float kd = 0.85f * d;
    // The five knobs share the room evenly up to a spacing of 62 plus their size, and stay
    // centred. With d = 40 the size is 34 and the limit 96, so 300 points of room give a spacing
    // of 60 and 600 points give 96.
    const float pitch = std::min((k.right - xa) / 5.0f, 62.0f + kd);
    const float centre = (xa + k.right) / 2.0f;
    for (std::size_t i = 0; i < kSaturatorPanelKnobs.size(); ++i) {
      param_knob(editor, ui, centre - 2.5f * pitch + (static_cast<float>(i) + 0.5f) * pitch, k.top + 10.0f + 0.425f * d,
                 kd, kSaturatorPanelKnobs[i].id, kSaturatorPanelKnobs[i].label, accent);
    }
  }
}

}  // namespace brovane
