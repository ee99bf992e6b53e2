/*
 * Divides the graph area of a classic compressor panel into two side columns and a middle one,
 * then draws the meter, large knobs, stepped choices and status box that go in and below them.
 * Nothing is kept between calls: each function works from the rectangles and values it is given.
 * An empty rectangle means there is no room; classic_columns produces it and the drawing functions
 * return early on it, so callers can pass columns on unchecked. Levels that are NaN are turned
 * into 0 before they set a bar's width.
 */
#include "panels/devices/dynamics/classic_layout.hpp"

#include <algorithm>
#include <cmath>

#include "engine/dsp/tap.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/kit/number_text.hpp"
#include "panels/kit/text.hpp"
#include "panels/ui/text_layout.hpp"
#include "panels/widgets/choices.hpp"

namespace brovane {

namespace {

constexpr Rgba kColumnFill = Rgba::hex(0x202327);
constexpr Rgba kTrack = Rgba::hex(0x121315);

}  // namespace

// Geometry only, so code that needs the columns without painting, such as clipper_layout, gets the
// same rectangles as classic_layout. A wide graph 240 high gives a knob of 72 and side columns of
// 132, and needs a width above 280; a narrow one 90 high gives 44 and 98, and needs more than 212.
ClassicColumns classic_columns(const PanelLayout& layout) {
  const Rect& g = layout.graph;
  ClassicColumns out;
  const float gh = g.height();
  float w = 0.0f;
  if (layout.wide) {
    out.knob = std::clamp(gh * 0.3f, 64.0f, 96.0f);
    w = std::max(60.0f + out.knob, 130.0f);
  } else {
    out.knob = std::clamp(gh - 46.0f, 34.0f, 50.0f);
    w = std::max(26.0f + out.knob, 98.0f);
  }
  // Both side columns and a middle column of positive width, or nothing.
  if (g.is_empty() || g.width() <= 2.0f * w + 16.0f) return {{}, {}, {}, out.knob};
  out.left = {g.left, g.top, g.left + w, g.bottom};
  out.right = {g.right - w, g.top, g.right, g.bottom};
  // The two gaps of 8 are the 16 in the width test above, whose strict comparison keeps this
  // column wider than zero.
  out.middle = {out.left.right + 8.0f, g.top, out.right.left - 8.0f, g.bottom};
  return out;
}

ClassicColumns classic_layout(Painter& p, const PanelLayout& layout) {
  const ClassicColumns out = classic_columns(layout);
  for (const Rect* r : {&out.left, &out.right}) {
    if (r->is_empty()) continue;
    p.rect_filled(*r, 4.0f, kColumnFill);
    p.rect_stroke(*r, 4.0f, Stroke{1.0f, fx_colour::kInnerBorder}, StrokeAlign::Inside);
  }
  return out;
}

float classic_shown_reduction(float reduction_db, bool live) {
  return live && reduction_db > 0.0f ? reduction_db : 0.0f;  // NaN fails the test
}

std::string classic_readout_text(float shown_db) {
  // The negated test also sends NaN here. 0.05 is half of the last digit shown, so smaller values
  // do not read as "-0.0 dB".
  if (!(shown_db >= 0.05f)) return "0.0 dB";
  std::string out = "-";
  append_fixed(out, shown_db, 1);
  out += " dB";
  return out;
}

float classic_meter_face(const Rect& r) { return r.height() > 200.0f ? 54.0f : 46.0f; }

// Positions inside the face are counted from its top for the text and from its bottom for the bar
// and ticks, so both heights share one code path. The rectangle returned starts 6 below the face;
// clipper_layout computes that same offset itself, so the two must change together.
Rect classic_meter(Painter& p, const Rect& r, std::string_view caption, float reduction_db, float full_scale_db,
                   bool live, std::optional<MeterTag> tag) {
  if (r.is_empty()) return {};
  const float f = classic_meter_face(r);
  const bool tall = f > 46.0f;
  const Rect face{r.left, r.top, r.right, r.top + f};
  const float fb = face.bottom;
  p.rect_filled(face, 4.0f, fx_colour::kGraphBg);
  const float s = classic_shown_reduction(reduction_db, live);

  const Rect cap = label_at(p, r.left + 8.0f, r.top + 11.0f, Align2::left_centre(), caption, fx_colour::kCaption);
  const Rect readout = mono_text(p, {r.right - 8.0f, r.top + 12.0f}, Align2::right_centre(), classic_readout_text(s),
                                 tall ? 17.0f : 15.0f, s > 0.05f ? fx_colour::kLaneGr : fx_colour::kSecondary);
  if (tag && !tag->text.empty()) {
    const float width = measure_text(p, tag->text, FontFamily::Proportional, kCaptionSize, kCaptionSpacing);
    // The tag would end at cap.right + 16 + width and must stop more than 12 short of the readout.
    // The readout is therefore drawn first, as its left edge depends on its text.
    if (readout.left - 12.0f > width + cap.right + 16.0f) {
      label_at(p, cap.right + 16.0f, r.top + 11.0f, Align2::left_centre(), tag->text, tag->colour);
    }
  }

  const Rect track{r.left + 8.0f, fb - 19.0f, r.right - 8.0f, fb - 9.0f};
  // A full scale that is zero, negative or NaN becomes 1, which keeps the divisions by m below
  // valid.
  const float m = full_scale_db > 0.0f ? full_scale_db : 1.0f;
  if (!track.is_empty()) {
    p.rect_filled(track, 2.0f, kTrack);
    if (s > 0.02f) {
      // With a full scale of 12, a reduction of 3 fills a quarter of the track and 15 just fills
      // it.
      const float t = std::clamp(s / m, 0.0f, 1.0f);
      p.rect_filled({track.left, track.top, track.left + track.width() * t, track.bottom}, 2.0f, fx_colour::kLaneGr);
    }
    const float step = m <= 18.0f ? 3.0f : 6.0f;
    // A full scale of 12 gets ticks at 3, 6 and 9, one of 24 at 6, 12 and 18. The 0.01 margin
    // leaves out a tick on the track's right end.
    for (float k = step; k < m - 0.01f; k += step) {
      const float x = std::round(track.left + track.width() * k / m) + 0.5f;
      p.line_segment({x, fb - 9.0f}, {x, fb - 6.0f}, Stroke{1.0f, fx_colour::kCaption});
      if (tall) mono_text(p, {x, fb - 26.0f}, Align2::centre_centre(), fixed_text(k, 0), 8.0f, fx_colour::kCaption);
    }
    // Stroked after the fill so that the bar does not cover the border.
    p.rect_stroke(track, 2.0f, Stroke{1.0f, fx_colour::kInnerBorder}, StrokeAlign::Inside);
  }
  paint_well(p, face);
  const Rect below{r.left, fb + 6.0f, r.right, r.bottom};
  return below.is_empty() ? Rect{} : below;
}

float tap_readout(const MeterTap* tap, std::size_t slot) {
  if (tap == nullptr || slot >= kLevelSlots) return 0.0f;
  const float v = tap->level(slot);
  return std::isfinite(v) ? v : 0.0f;
}

void classic_side_knob(EditorSurface& editor, Ui& ui, const Rect& column, float diameter,
                       std::string_view param_id, std::string_view label, std::string_view caption, Rgba accent,
                       const ValueFormatter& formatter) {
  if (column.is_empty()) return;
  const Vec2 c = column.center();
  param_knob(editor, ui, c.x, c.y - 14.0f, diameter, param_id, label, accent, formatter);
  label_at(ui.painter(), c.x, column.top + 12.0f, Align2::centre_centre(), caption, fx_colour::kCaption);
}

std::size_t nearest_log_step(std::span<const double> steps, double v) {
  const double x = std::max(v, 1e-6);  // NaN becomes 1e-6 too
  std::size_t best = 0;
  double best_d = INFINITY;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const double d = std::fabs(std::log(x / steps[i]));
    if (d < best_d) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

Rect classic_row_control(const PanelLayout& layout, float x, float width) {
  // The middle of the 22-high control falls at band.top + d / 2 + 10, the y at which clipper_panel
  // centres its row knobs.
  const float top = layout.band.top + layout.knob_size / 2.0f - 1.0f;
  return {x, top, x + width, top + 22.0f};
}

// Only reports the click; the caller has to write the parameter.
std::optional<std::size_t> classic_choice(Ui& ui, const Rect& rect, WidgetId id,
                                          std::span<const std::string_view> labels, std::size_t selected,
                                          Rgba accent, std::string_view caption) {
  if (rect.is_empty()) return std::nullopt;
  const auto clicked = segmented_row(ui, rect, id, labels, selected, accent);
  label_at(ui.painter(), rect.center().x, rect.bottom + 12.0f, Align2::centre_centre(), caption,
           fx_colour::kSecondary);
  return clicked;
}

void classic_status_box(Painter& p, const Rect& band, float width, std::string_view caption, float v, bool lit,
                        Rgba fill, std::string_view text) {
  const float left = band.right - width - 4.0f;
  const float cy = band.center().y;
  // The bar is 6 narrower than `width`: 84 for a width of 90. At 6 or less it is empty and the
  // whole box is skipped.
  const Rect bar{left, cy - 4.0f, band.right - 10.0f, cy + 4.0f};
  if (band.is_empty() || bar.is_empty()) return;
  label_at(p, left, band.top + 18.0f, Align2::left_centre(), caption, fx_colour::kCaption);
  p.rect_filled(bar, 2.0f, kTrack);
  const float x = std::isfinite(v) ? v : 0.0f;
  // Negative values fail this test, so together with the cap at 1 the fill stays inside the bar.
  if (lit && x > 0.01f) {
    p.rect_filled({bar.left, bar.top, bar.left + bar.width() * std::min(x, 1.0f), bar.bottom}, 2.0f, fill);
  }
  p.rect_stroke(bar, 2.0f, Stroke{1.0f, fx_colour::kInnerBorder}, StrokeAlign::Inside);
  TextRun run;
  run.text = text;
  run.size = 10.5f;
  run.colour = fx_colour::kSecondary;
  p.text({left, band.bottom - 18.0f}, Align2::left_centre(), run);
}

}  // namespace brovane
