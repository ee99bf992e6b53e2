/*
 * Draws a gallery of the panel widgets into one rectangle, from top to bottom, with y as the
 * running row position. The knobs and switches bind to the current device's parameter table, while
 * the pills, segmented row, dropdown, buttons and chips get constant states and their results go
 * unused, apart from the button's label colour. The lower part plots the editor's meter tap when
 * it has lanes. The one object this code keeps between frames is the spectrum analyzer, stored in
 * the widget memory.
 */
#include "panels/widgets/widget_sample.hpp"

#include <algorithm>
#include <memory>
#include <vector>

#include "engine/builtin_spec.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/icons/glorn_mark.hpp"
#include "panels/kit/graph.hpp"
#include "panels/kit/text.hpp"
#include "panels/widgets/buttons.hpp"
#include "panels/widgets/choices.hpp"
#include "panels/widgets/links.hpp"
#include "panels/widgets/marks.hpp"
#include "panels/widgets/param_knob.hpp"
#include "panels/widgets/param_widgets.hpp"
#include "panels/widgets/sample_curves.hpp"
#include "panels/widgets/spectrum_view.hpp"

namespace brovane {

namespace {

constexpr Rgba kWidgetSampleAmber = Rgba::hex(0xe3a545);
constexpr Rgba kWidgetSampleCyan = Rgba::hex(0x4fb3c8);

// Two strokes share one edge, a darker one inside and a lighter one outside, which makes the area
// look sunken.
void well(Painter& p, const Rect& r) {
  p.rect_filled(r, 3.0f, Rgba::hex(0x0d0e10));
  p.rect_stroke(r, 3.0f, Stroke{1.0f, Rgba::hex(0x0a0b0c)}, StrokeAlign::Inside);
  p.rect_stroke(r, 3.0f, Stroke{1.0f, Rgba::hex(0x26292e)}, StrokeAlign::Outside);
}

}  // namespace

void draw_widget_sample(EditorSurface& editor, Ui& ui, const Rect& r) {
  Painter& p = ui.painter();
  p.rect_filled(r, 0.0f, Rgba::hex(0x191b1e));
  // Below 200 in either direction just the background is painted, since the rows below use fixed
  // offsets.
  if (r.width() < 200.0f || r.height() < 200.0f) return;

  // A row of knobs over the device's first parameters with a numeric unit.
  const BuiltinSpec* spec = find_builtin_spec(editor.plugin_id());
  const Rect knobs{r.left + 8.0f, r.top + 8.0f, r.right - 8.0f, r.top + 104.0f};
  p.rect(knobs, 4.0f, Rgba::hex(0x202327), Stroke{1.0f, Rgba::hex(0x0a0b0c)}, StrokeAlign::Inside);
  if (spec != nullptr) {
    float x = knobs.left + 40.0f;
    int shown = 0;
    for (const ParamSpec& row : spec->params) {
      // Rows that do not fit are skipped, not ended with a break; x and shown no longer change
      // then, so the rest of the table is passed over too. In a strip 300 wide the knobs sit at
      // 40, 112, 184 and 256; the next, at 328, is past the limit of 270.
      if (row.unit == "bool" || row.unit == "enum" || x > knobs.right - 30.0f || shown == 8) continue;
      std::string caption(row.id);
      // Subtracting 32 maps ASCII a-z to capitals without the locale: "low_cut" becomes "LOW CUT".
      // Other bytes stay as they are.
      for (char& c : caption) c = c == '_' ? ' ' : static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
      // The first knob gets the larger size, and the two accents alternate, starting with amber.
      param_knob(editor, ui, x, knobs.top + 34.0f, shown == 0 ? 44.0f : 36.0f, row.id, caption, shown % 2 ? kWidgetSampleCyan : kWidgetSampleAmber);
      x += 72.0f;
      ++shown;
    }
  }

  // Switches, a segmented row and a dropdown.
  float y = knobs.bottom + 10.0f;
  if (spec != nullptr) {
    float x = r.left + 8.0f;
    for (const ParamSpec& row : spec->params) {
      if (row.unit != "bool" || x > r.left + 300.0f) continue;
      param_toggle(editor, ui, {x, y, x + 88.0f, y + 20.0f}, row.id, row.id, kWidgetSampleAmber);
      x += 96.0f;
    }
  }
  pill_toggle(ui, {r.left + 210.0f, y, r.left + 262.0f, y + 20.0f}, ui.make_id("sample", "pre"), "Pre", true, kWidgetSampleCyan);
  pill_toggle(ui, {r.left + 266.0f, y, r.left + 318.0f, y + 20.0f}, ui.make_id("sample", "post"), "Post", false, kWidgetSampleCyan);
  const std::string_view modes[] = {"Clean", "Warm", "Hot", "Crush"};
  segmented_row(ui, {r.left + 326.0f, y, r.left + 526.0f, y + 20.0f}, ui.make_id("sample", "modes"), modes, 1, kWidgetSampleAmber);
  const std::string_view types[] = {"Bell", "Low shelf", "High shelf", "Low cut", "High cut"};
  dropdown_select(ui, {r.left + 534.0f, y, r.left + 654.0f, y + 20.0f}, ui.make_id("sample", "type"), types, 1);

  // Buttons and chips.
  y += 30.0f;
  // The position in this array is also the number cast to ButtonVariant below, so the two orders
  // must agree.
  const char* names[4] = {"Primary", "Secondary", "Ghost", "Danger"};
  for (int v = 0; v < 4; ++v) {
    const Rect b{r.left + 8.0f + 92.0f * v, y, r.left + 92.0f + 92.0f * v, y + 24.0f};
    const Response resp = ui.interact(b, ui.make_id("sample", "button", v), Sense::clicks());
    // wx_button gives back the label colour and the text is drawn separately, so the label has to
    // come after it to lie on top.
    const Rgba label = wx_button(ui, b, resp, static_cast<ButtonVariant>(v), v != 2);
    draw_weighted_text(p, b.center().x, b.center().y, Align2::centre_centre(), names[v], 11.0f, 500.0f, label);
  }
  const char* chips[4] = {"1/4", "1/8", "1/16", "T"};
  for (int c = 0; c < 4; ++c) {
    // The chips start at 380 because the fourth button ends at 92 + 92 * 3 = 368.
    const Rect b{r.left + 380.0f + 40.0f * c, y + 4.0f, r.left + 416.0f + 40.0f * c, y + 20.0f};
    const Response resp = ui.interact(b, ui.make_id("sample", "chip", c), Sense::clicks());
    chip_button(ui, b, resp, chips[c], c == 1, kWidgetSampleCyan);
  }

  // Spectrum and sample curve of the meter tap; device marks and a link.
  y += 34.0f;
  // The graph takes 62 % of the width up to 520, measured from r.left, and leaves 30 at the bottom
  // for the link. With r 1000 wide, 620 is cut to 520.
  const Rect graph{r.left + 8.0f, y, r.left + std::min(r.width() * 0.62f, 520.0f), r.bottom - 30.0f};
  well(p, graph);
  const MeterTap* tap = editor.meter_tap();
  // A lane count above zero keeps lane_count() - 1 from wrapping, and the size test skips plotting
  // when the rows above have used up the height.
  if (tap != nullptr && tap->lane_count() > 0 && graph.width() > 20.0f && graph.height() > 20.0f) {
    Painter inner = p.with_clip(graph.shrink(1.0f));
    const FreqAxis axis{graph, 20.0, 20000.0};
    paint_db_grid(inner, graph, -90.0f, 6.0f, 12.0f);
    paint_freq_grid(axis, inner);
    // The analyzer lives in the widget memory between frames.
    using Shared = std::shared_ptr<SpectrumDisplay>;
    const WidgetId key = ui.make_id("sample", "spectrum");
    // This has to be read before get_or creates the entry; afterwards the lookup would find it and
    // the first frame could not be told apart.
    const bool first = ui.memory().get<Shared>(key) == nullptr;
    Shared& d = ui.memory().get_or<Shared>(key, [] { return std::make_shared<SpectrumDisplay>(spectrum_display_new(8192)); });
    // A still picture: the first frame settles at once.
    const float dt = first ? 0.1f : std::min(ui.delta_time(), 0.1f);
    // The spectrum reads the last lane and the sample curve below reads lane 0; with a single lane
    // both show the same signal.
    const std::size_t lane = tap->lane_count() - 1;
    // One point for every two units of width: a graph 512 wide gets 256 points, while one 100 wide
    // would get 50 and is raised to 64.
    const auto n = static_cast<std::size_t>(std::clamp(graph.width() / 2.0f, 64.0f, 640.0f));
    const std::span<const float> bins =
        spectrum_view(*d, tap->lane(lane), tap->sample_rate.load(), axis, n, dt, 4.5f);
    const std::vector<Vec2> pts = curve_points(bins, graph, -90.0f, 6.0f);
    fill_under_curve(inner, pts, graph.bottom, Rgba::from_straight(0x4f, 0xb3, 0xc8, 110), Rgba::transparent());
    inner.polyline(pts, Stroke{1.2f, kWidgetSampleCyan});
    const std::vector<float> last = tap_read_last(tap->lane(0), 160);
    // The sample curve lies over the top of the spectrum in a band 50 high, drawn last so the fill
    // does not cover it.
    const Rect wave{graph.left, graph.top + 10.0f, graph.right, graph.top + 60.0f};
    inner.polyline(sample_points_bipolar(wave, last, 1.0f), Stroke{1.0f, kWidgetSampleAmber});
  }
  const float mx = graph.right + 16.0f;
  // The marks reach 108 to the right of mx, so they need this much room. With r 800 wide, 288 is
  // left and they appear; with 400 only 136 is left and they do not.
  if (r.right - mx > 140.0f) {
    paint_thrumel_mark(p, {mx, y, mx + 64.0f, y + 64.0f}, Rgba::hex(0xf2b544));
    paint_thrumel_mark(p, {mx + 76.0f, y + 16.0f, mx + 108.0f, y + 48.0f}, Rgba::hex(0x6e757f));
    paint_glorn_mark(p, {mx, y + 76.0f, mx + 96.0f, y + 172.0f});
  }
  panel_link(ui, r.right - 10.0f, r.bottom - 14.0f, Align2::right_centre(), "brovane.example", "https://brovane.example",
             "footer", Rgba::hex(0x6e757f), kWidgetSampleAmber);
}

}  // namespace brovane
