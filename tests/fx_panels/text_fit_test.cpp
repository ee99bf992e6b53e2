// Every panel of the panel table at its minimum size, its default size and midway, at
// display scales 1 and 2 with the system fonts: a text drawn over an interactive area (a
// button, a chip, a field) stays inside that area's rectangle.
#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>

#include "engine/processor.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/panel_table.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/harness.hpp"

namespace brovane {
namespace text_fit_test {

constexpr float kFooter = 22.0f;  // the editor's footer under the panel area
constexpr float kSlack = 0.5f;
// An area thinner than this is a grab strip along a line (a threshold, a crossover),
// whose label sits beside the line rather than inside the strip.
constexpr float kStrip = 14.0f;

float area_of(const Rect& r) { return r.width() * r.height(); }

bool holds(const Rect& outer, const Rect& inner) {
  return inner.left >= outer.left - kSlack && inner.right <= outer.right + kSlack && inner.top >= outer.top - kSlack &&
         inner.bottom <= outer.bottom + kSlack;
}

bool contains(const Rect& r, Vec2 p) { return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom; }

std::string describe(const Rect& r) {
  std::ostringstream s;
  s << "[" << r.left << ", " << r.top << " .. " << r.right << ", " << r.bottom << "]";
  return s.str();
}

// Texts whose centre lies in an area but whose block leaves the smallest such area.
std::vector<std::string> texts_past_their_area(const PaintRecorder& rec) {
  std::vector<std::string> out;
  for (const DrawOp* op : rec.of_kind(DrawKind::Text)) {
    const Vec2 c = op->rect.center();
    const Rect* owner = nullptr;
    for (const Rect& a : rec.areas()) {
      if (a.width() < kStrip || a.height() < kStrip || !contains(a, c)) continue;
      if (owner == nullptr || area_of(a) < area_of(*owner)) owner = &a;
    }
    if (owner != nullptr && !holds(*owner, op->rect)) {
      out.push_back("\"" + op->text + "\" " + describe(op->rect) + " leaves " + describe(*owner));
    }
  }
  return out;
}

struct PanelFrame {
  PanelFrame(const DevicePanel& panel, PanelSize panel_size, float scale)
      : editor(panel.device_id),
        size{static_cast<float>(panel_size.width), static_cast<float>(panel_size.height)},
        rect{0.0f, 0.0f, size.x, size.y - kFooter},
        h(size, FontOptions{.scale = scale}),
        state(fx_view_state_new()),
        draw(panel.draw) {
    snapshot.plugin_id = std::string(panel.device_id);
    snapshot.device_id = std::string(panel.device_id);
    // A prepared processor's tap, where the device has one, so that readouts are drawn.
    processor = create_builtin_processor(panel.device_id);
    if (processor) {
      processor->prepare(48000.0f, 1024);
      tap = processor->meter_tap();
    }
  }
  void frames(int n) {
    for (int i = 0; i < n; ++i) {
      h.frame([this](Ui& ui) {
        state->view.meter_tap = tap;
        EffectPanelCall call{editor, ui, rect, snapshot, tap.get(), *state, 0.0, true, make_fx_context("plugin", 48000.0)};
        draw(call);
      });
      editor.end_frame(false);
    }
  }

  FakeEditor editor;
  Vec2 size;
  Rect rect;
  UiHarness h;
  PanelSnapshot snapshot;
  std::unique_ptr<FxViewState> state;
  std::unique_ptr<Processor> processor;
  std::shared_ptr<MeterTap> tap;
  EffectPanelDraw draw;
};

TEST(TextFit, EveryPanelKeepsTextInsideItsControlsAtBothScales) {
  for (const float scale : {1.0f, 2.0f}) {
    for (const DevicePanel& panel : device_panels()) {
      if (panel.draw == nullptr) continue;
      const PanelSize low = panel.sizes.minimum;
      const PanelSize high = panel.sizes.default_size;
      const PanelSize midway{(low.width + high.width) / 2, (low.height + high.height) / 2};
      for (const PanelSize size : {low, midway, high}) {
        SCOPED_TRACE(std::string(panel.device_id) + " at " + std::to_string(size.width) + " x " +
                     std::to_string(size.height) + ", scale " + std::to_string(scale));
        PanelFrame f(panel, size, scale);
        f.frames(3);
        ASSERT_FALSE(f.h.output().failed);
        for (const std::string& s : texts_past_their_area(f.h.painted())) ADD_FAILURE() << s;
      }
    }
  }
}

}  // namespace text_fit_test
}  // namespace brovane
