/*
 * Turns the suppressor's parameters and its current cut into captions, a meter and a row of
 * controls. The read-out only paints what it is handed, while the strip reads values through the
 * editor and passes it the controls' edits, so nothing is kept here between frames. A dimmed
 * snapshot replaces both the accent and the cut colour with the caption colour.
 */
#include "panels/devices/voice/resonance_controls.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string_view>

#include "panels/devices/voice/resonance_graph.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/param_knob.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {

namespace {

// The position in this table is the value written to the stereo parameter, so reordering the names
// would change what a click selects.
constexpr std::array<std::string_view, 4> kStereoModes = {"STEREO", "M/S", "MID", "SIDE"};

struct ResonanceControlsStripKnob {
  std::string_view id;
  std::string_view label;
};
// Shown from left to right in this order. The strip divides its free width by a literal 6, so the
// number of entries and that divisor must change together.
constexpr std::array<ResonanceControlsStripKnob, 6> kResonanceControlsKnobs = {{
    {"sharpness", "SHARPNESS"},
    {"selectivity", "SELECTIVITY"},
    {"attack_ms", "ATTACK"},
    {"release_ms", "RELEASE"},
    {"mix", "MIX"},
    {"output_db", "OUTPUT"},
}};

}  // namespace

std::string resonance_latency_text(double sample_rate) {
  const double rate = std::isfinite(sample_rate) && sample_rate > 0.0 ? sample_rate : 48000.0;
  // Doubling the samples at high rates keeps the time similar: 1024 at 48 kHz and 2048 at 96 kHz
  // both come to 21 ms.
  const double samples = rate > 60000.0 ? 2048.0 : 1024.0;
  std::string text = "LATENCY ";
  append_fixed(text, samples * 1000.0 / rate, 0);
  text += " MS \u00b7 COMPENSATED";
  return text;
}

std::string resonance_cut_text(float cut_db) {
  // The negated test also sends a NaN cut to the zero text.
  if (!(cut_db >= 0.05f)) return "0.0 dB";
  std::string text = "-";
  append_fixed(text, cut_db, 1);
  text += " dB";
  return text;
}

void resonance_cut_readout(Painter& p, const Rect& s, float cut_db, double depth_db, const PanelSnapshot& snapshot) {
  const Rgba cut_colour = snapshot.dimmed ? fx_colour::kCaption : kResonanceCut;
  const float y = s.bottom - 40.0f;
  // Drawn before the caption because its returned rectangle decides whether the caption fits.
  const Rect value = mono_text(p, {s.right - 12.0f, y}, Align2::right_centre(), resonance_cut_text(cut_db), 10.0f,
                               cut_db > 0.05f ? cut_colour : fx_colour::kSecondary);
  // The caption only where it clears the value (a narrow column has no room for both).
  const float caption = measure_text(p, "CUTTING NOW", FontFamily::Proportional, kCaptionSize, kCaptionSpacing);
  if (s.left + 12.0f + caption + 8.0f <= value.left) {
    label_at(p, s.left + 12.0f, y, Align2::left_centre(), "CUTTING NOW", fx_colour::kCaption);
  }
  const Rect meter{s.left + 12.0f, s.bottom - 30.0f, s.right - 12.0f, s.bottom - 22.0f};
  if (meter.is_empty()) return;
  p.rect_filled(meter, 2.0f, fx_colour::kGraphBg);
  // The depth is the meter's full scale, held to at least 1 dB so that the division below stays
  // finite: a 6 dB cut at a depth of 12 fills half.
  const double full = std::max(std::isfinite(depth_db) ? depth_db : 0.0, 1.0);
  const float t = std::clamp(static_cast<float>(cut_db / full), 0.0f, 1.0f);
  if (t > 0.0f) p.rect_filled({meter.left, meter.top, meter.left + t * meter.width(), meter.bottom}, 2.0f, cut_colour);
  p.rect_stroke(meter, 2.0f, Stroke{1.0f, fx_colour::kInnerBorder}, StrokeAlign::Inside);
}

void resonance_bottom_strip(EditorSurface& editor, Ui& ui, const Rect& b, float d, bool wide,
                            const PanelSnapshot& snapshot, double sample_rate) {
  if (b.is_empty()) return;
  const Rgba accent = snapshot.dimmed ? fx_colour::kCaption : kResonanceAccent;
  const Rgba cut_colour = snapshot.dimmed ? fx_colour::kCaption : kResonanceCut;
  const float cy = b.top + 8.0f + d / 2.0f;
  const float seg_right = b.left + 10.0f + (wide ? 220.0f : 160.0f);
  const Rect seg{b.left + 10.0f, cy - 10.0f, seg_right, cy + 12.0f};
  const double stereo = std::round(editor.get_param("stereo"));
  // Zero, negative and NaN values select the first mode, and the cap of 64 keeps the conversion to
  // an integer in range.
  const std::size_t selected = stereo > 0.0 ? static_cast<std::size_t>(std::min(stereo, 64.0)) : 0;
  if (const auto pick = segmented_row(ui, seg, ui.make_id("seg", "plugin", "stereo"), kStereoModes, selected, accent)) {
    edit_param(editor, "stereo", static_cast<double>(*pick), false);
  }
  const float toggle_right = seg_right + 8.0f + (wide ? 70.0f : 56.0f);
  param_toggle(editor, ui, {seg_right + 8.0f, cy - 10.0f, toggle_right, cy + 12.0f}, "delta", "DELTA", cut_colour);

  const float bw = b.width();
  // Knobs start 8 points after the toggle, but never beyond 60 % of the strip. A wide strip of 800
  // points gives 316 / 800 = 0.395, leaving about 81 points per knob.
  const float frac = std::min((toggle_right + 8.0f - b.left) / bw, 0.6f);
  const float slot = (1.0f - frac) * bw / 6.0f;
  for (std::size_t i = 0; i < kResonanceControlsKnobs.size(); ++i) {
    const float x = b.left + bw * frac + (static_cast<float>(i) + 0.5f) * slot;
    param_knob(editor, ui, x, cy + 2.0f, d, kResonanceControlsKnobs[i].id, kResonanceControlsKnobs[i].label, accent);
  }
  label_at(ui.painter(), b.left + 10.0f, b.bottom - 10.0f, Align2::left_centre(), resonance_latency_text(sample_rate),
           fx_colour::kCaption);
}

}  // namespace brovane
