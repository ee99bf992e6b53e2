// Snib's waveform box: the overview cached per source, a band per slice with its
// highlight, flash, start line and labels, the min/max columns and the play line.
#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/numeric.hpp"
#include "panels/devices/snib/snib_panel.hpp"
#include "panels/kit/text.hpp"

namespace brovane {

using namespace snib_ui;

namespace {

constexpr Rgba kEvenBand = Rgba::premultiplied(18, 20, 25, 140);
constexpr Rgba kOddBand = Rgba::premultiplied(8, 9, 11, 63);
constexpr Rgba kHighlight = Rgba::premultiplied(35, 17, 8, 35);
constexpr Rgba kInside = Rgba::hex(0x7f8b99);
constexpr Rgba kOutside = Rgba::premultiplied(44, 49, 53, 89);

// "{:+}" of a 32-bit value: the sign always, the shortest decimal form.
std::string signed_shortest(float v) {
  // The shortest form of a float fits easily in 32 characters. to_chars writes a minus but never a
  // plus, so 2 becomes "+2" here. The test of the first character keeps negative zero at "-0",
  // since it is not below 0.
  char buf[32];
  const auto end = std::to_chars(buf, buf + sizeof buf, v).ptr;
  std::string out(buf, end);
  if (!(v < 0.0f) && out.front() != '-') out.insert(out.begin(), '+');
  return out;
}

}  // namespace

std::string snib_band_tooltip(std::size_t i, const snib::Slice& slice) {
  std::string out = "Cut " + std::to_string(i + 1) + " \u00b7 ";
  // A slice from 0.82 to 1.55 s shows as "730 ms". Pitch, reversal and tuning are named only where
  // they are set.
  const double ms = std::round((slice.e - slice.s) * 1000.0);
  out += std::to_string(saturating_cast<std::int64_t>(ms)) + " ms";
  if (slice.pitch) out += " \u00b7 sung " + snib_pitch_name(*slice.pitch);
  if (slice.rev) out += " \u00b7 reversed";
  if (slice.tune != 0.0f) out += " \u00b7 " + signed_shortest(slice.tune) + " st";
  return out + " \u00b7 click to hear";
}

// Runs on every frame and returns early while the cached overview belongs to the current source.
// Making an overview happens inside the call, so the frame waits for it. Every path that cannot
// supply the current source drops the cached one, so the waveform of an earlier file is not shown
// under new slices.
void snib_update_overview(EditorSurface& editor, SnibPanelState& state) {
  const snib::State& st = state.state;
  if (!st.source) {
    state.overview.reset();
    return;
  }
  if (state.overview && state.overview->source == *st.source) return;
  // A source that failed is tried again after a while, not on every frame.
  const double now = editor.now();
  // The second time test ends the wait if the clock reads earlier than the stored failure, which
  // could otherwise block the retry for a long time.
  if (state.failed_source && *state.failed_source == *st.source && now - state.failed_at < kSnibOverviewRetry &&
      now >= state.failed_at) {
    state.overview.reset();
    return;
  }
  OrMessage<PcmOverview> made = pcm_overview(*st.source, kSnibOverviewPoints);
  if (made.ok()) {
    state.overview = SnibOverview{*st.source, std::move(made).value()};
    state.failed_source.reset();
  } else {
    state.overview.reset();
    state.failed_source = *st.source;
    state.failed_at = now;
  }
}

void snib_wave_box(EditorSurface& editor, Ui& ui, const SnibFrame& f, const PanelSnapshot& snapshot,
                   SnibPanelState& state) {
  const SnibLayout& l = f.l;
  const Rect box{l.x0, l.y0 + 28.0f, l.x1, l.wave_bottom};
  if (box.is_empty()) return;
  Painter& outer = ui.painter();
  outer.rect_filled(box, 4.0f, kBox);
  // The contents are clipped one point inside the box. The frame line is drawn at the end through
  // the outer painter, so it lies on top and is not clipped.
  Painter p = outer.with_clip(box.shrink(1.0f));

  if (!state.overview) {
    std::string text;
    if (state.cutting) {
      text = "Cutting " + *state.cutting + "\u2026";
    } else if (!f.state->source) {
      text = "Drop a vocal (or any audio file) here, or open one above";
    } else {
      text = "Loading the recording\u2026";
    }
    text_at(p, {(l.x0 + l.x1) * 0.5f, (l.y0 + 28.0f + l.wave_bottom) * 0.5f}, Align2::centre_centre(), text, 12.0f,
            kDim);
    if (editor.files_dragged_over()) {
      p.rect_stroke({l.x0 + 3.0f, l.y0 + 31.0f, l.x1 - 3.0f, l.wave_bottom - 3.0f}, 4.0f, Stroke{1.5f, kOrange},
                    StrokeAlign::Centre);
    }
    outer.rect_stroke(box, 4.0f, Stroke{1.0f, kFrame}, StrokeAlign::Centre);
    return;
  }

  const float left = l.x0 + 10.0f, right = l.x1 - 10.0f, W = right - left;
  const float top = l.y0 + 28.0f + 8.0f, bottom = l.wave_bottom - 8.0f, c = (top + bottom) * 0.5f;
  const std::vector<std::pair<float, float>>& pts = state.overview->data.points;
  // The small floor keeps the division below defined for a silent recording.
  float peak = 0.0001f;
  for (const auto& [lo, hi] : pts) peak = std::max({peak, std::fabs(lo), std::fabs(hi)});
  // The loudest point reaches 46% of the height on its side of the centre line. With a height of
  // 100 and a peak of 0.5 the scale is 92, and that point is drawn 46 from the centre.
  const float scale = (bottom - top) * 0.46f / peak;
  const double duration = state.overview->data.duration_s;
  const double dur = std::max(duration, 0.000001);
  const std::vector<snib::Slice>& slices = f.state->slices;

  for (std::size_t i = 0; i < slices.size(); ++i) {
    const snib::Slice& s = slices[i];
    const float xs = left + static_cast<float>(W * s.s / dur);
    // At least two points wide, so that a very short slice can still be seen and clicked.
    const float xe = std::max(left + static_cast<float>(W * s.e / dur), xs + 2.0f);
    const Rect band{xs, top, xe, bottom};
    p.rect_filled(band, 0.0f, i % 2 == 0 ? kEvenBand : kOddBand);
    // In key map 1 each cut has its own key, so none is shown as the picked one.
    const bool highlighted = i == f.sel && f.keymap != 1;
    if (highlighted) p.rect_filled(band, 0.0f, kHighlight);
    // The levels are kept apart from the slices and their count may differ, so a slice without a
    // level counts as silent.
    const float level = i < state.pad_levels.size() ? state.pad_levels[i] : 0.0f;
    if (level > 0.01f) {
      // A full level of 1 gives an alpha of about 56 of 255, which tints the band and leaves its
      // labels readable.
      const int a = saturating_cast<int>(std::clamp(level * 0.22f * 255.0f, 0.0f, 255.0f));
      if (a > 0) p.rect_filled(band, 0.0f, Rgba::from_straight(255, 122, 61, static_cast<std::uint8_t>(a)));
    }
    p.line_segment({xs, top}, {xs, bottom}, Stroke{1.0f, highlighted ? kOrange : kOutline});
    if (xe - xs > 14.0f) {
      const std::string label = s.name.empty() ? std::to_string(i + 1) : s.name;
      mono_text(p, {xs + 3.0f, top + 7.0f}, Align2::left_centre(), label, 8.5f, highlighted ? kOrange : kDim);
    }
    if (xe - xs > 34.0f && s.pitch) {
      mono_text(p, {xs + 3.0f, bottom - 7.0f}, Align2::left_centre(), snib_pitch_name(*s.pitch), 8.5f, kDim);
    }
    // The hit area is cut to the visible box, and the slice index in the id keeps the bands apart.
    // A click auditions the slice right away.
    const Response r = ui.interact(band.intersect(p.clip_rect()), ui.make_id("snib_cut", snapshot.scope, i),
                                   Sense::clicks());
    if (r.clicked) audition_snib_slice(editor, f.salt, snapshot, i, f.keymap);
    if (r.hovered) ui.tooltip(snib_band_tooltip(i, s));
  }

  // Columns: each folds its share of the points; the ones inside some slice are bright.
  const std::size_t cols = std::max<std::size_t>(1, W >= 1.0f ? saturating_cast<std::size_t>(W) : 0);
  const std::size_t N = pts.size();
  std::vector<std::uint8_t>& inside = state.column_inside;
  inside.assign(cols, 0);
  for (const snib::Slice& s : slices) {
    // The first column whose centre time may reach s, then on while the centre is before e.
    const double k0 = std::floor(s.s / duration * static_cast<double>(cols) - 0.5) - 1.0;
    std::size_t k = k0 > 0.0 ? saturating_cast<std::size_t>(k0) : 0;
    for (; k < cols; ++k) {
      const double t = (static_cast<double>(k) + 0.5) / static_cast<double>(cols) * duration;
      if (!(t < s.e)) break;
      if (s.s <= t) inside[k] = 1;
    }
  }
  // Each column is a vertical line one point wide from its highest to its lowest value:
  // one quad per column, all in one mesh.
  std::vector<MeshVertex>& vertices = state.column_vertices;
  std::vector<std::uint32_t>& indices = state.column_indices;
  vertices.clear();
  indices.clear();
  for (std::size_t k = 0; k < cols && N > 0; ++k) {
    // Integer arithmetic shares the points out without gaps: with 1200 points in 640 columns,
    // column 0 takes point 0 and column 1 takes points 1 and 2. With more columns than points,
    // each column still gets one point and neighbours repeat it.
    const std::size_t first = k * N / cols;
    const std::size_t last = std::min(std::max((k + 1) * N / cols, first + 1), N);
    // Starting from 0 makes each column reach the centre line, even where its points all lie on
    // one side.
    float lo = 0.0f, hi = 0.0f;
    for (std::size_t j = first; j < last; ++j) {
      lo = std::min(lo, pts[j].first);
      hi = std::max(hi, pts[j].second);
    }
    const float x = left + static_cast<float>(k);
    const float y_top = c - hi * scale, y_bottom = c - lo * scale;
    const Rgba colour = inside[k] ? kInside : kOutside;
    const auto at = static_cast<std::uint32_t>(vertices.size());
    vertices.push_back({{x, y_top}, colour});
    vertices.push_back({{x + 1.0f, y_top}, colour});
    vertices.push_back({{x + 1.0f, y_bottom}, colour});
    vertices.push_back({{x, y_bottom}, colour});
    // Two triangles that share the diagonal from corner 0 to corner 2. The indices count from the
    // quad's own first vertex, so "at" has to be read before the four vertices are added.
    for (const std::uint32_t v : {0u, 1u, 2u, 0u, 2u, 3u}) indices.push_back(at + v);
  }
  p.mesh(vertices, indices);

  // A negative position means that no play line is drawn, and a dimmed panel hides it too.
  if (f.position >= 0.0 && !f.grey) {
    const float x = left + static_cast<float>(W * f.position / dur);
    p.line_segment({x, top}, {x, bottom}, Stroke{1.5f, kBright});
  }
  outer.rect_stroke(box, 4.0f, Stroke{1.0f, kFrame}, StrokeAlign::Centre);
}

}  // namespace brovane
