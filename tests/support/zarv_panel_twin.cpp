/*
 * Plays pointer gestures on a headless panel and reports where things lie in it. Parts owns the
 * fake editor, the harness, the snapshot and the panel state for as long as the twin lives, so
 * values and gestures add up from call to call. Each gesture is a run of frame() calls. Text, knob
 * and ADD row lookups search what the last frame painted, while the LFO and FX positions are
 * computed from the layout functions and do not depend on the view shown.
 */
#include "tests/support/zarv_panel_twin.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <imgui.h>
#include <imgui_internal.h>

#include "panels/devices/zarv/fx/zarv_fx_view.hpp"
#include "panels/devices/zarv/mod/zarv_lfo_editor.hpp"
#include "panels/devices/zarv/mod/zarv_mod_view.hpp"
#include "panels/devices/zarv/synth/zarv_table_names.hpp"
#include "panels/devices/zarv/zarv_kit.hpp"
#include "panels/devices/zarv/zarv_panel.hpp"
#include "panels/testing/fake_editor.hpp"
#include "panels/ui/harness.hpp"

namespace brovane::testing {

struct ZarvPanelTwin::Parts {
  Parts(float w, float h) : editor("zarv"), harness({w, h + 22.0f}), panel{0, 0, w, h} {
    snapshot.plugin_id = "zarv";
    snapshot.device_id = "zarv";
  }
  void draw(Ui& ui) {
    for (const FakeParam& p : editor.params()) snapshot.params[p.id] = editor.value(*editor.index_of(p.id));
    zarv_panel(editor, ui, panel, "plugin", snapshot, state, 1);
  }
  Rect content() const { return zarv_header_layout(panel).content; }
  ZarvLfoLayout lfo() const { return zarv_lfo_layout(zarv_mod_layout(content()).lfo); }

  FakeEditor editor;
  UiHarness harness;
  Rect panel;
  PanelSnapshot snapshot;
  ZarvPanelState state;
};

ZarvPanelTwin::ZarvPanelTwin(float width, float height) : parts_(std::make_unique<Parts>(width, height)) { frame(); }
ZarvPanelTwin::~ZarvPanelTwin() = default;

void ZarvPanelTwin::set(std::string_view id, double value) { parts_->editor.set_value(id, value); }

// Setups build on each other: false for presets does not leave a PRESETS view entered before,
// while the picker target is overwritten each time.
void ZarvPanelTwin::show(const ZarvTwinSetup& setup) {
  for (const auto& [id, v] : setup.values) set(id, v);
  if (setup.presets) enter_zarv_presets(parts_->state);
  parts_->state.picker_target = setup.picker;
  frame();
}

Vec2 zarv_twin_text_at(float width, float height, std::string_view text, const ZarvTwinSetup& setup) {
  ZarvPanelTwin twin(width, height);
  twin.show(setup);
  return twin.text_at(text);
}

std::string zarv_builtin_table_name(std::size_t index) {
  const ZarvPanelState state;
  return std::string(zarv_table_name(state, index));
}

void ZarvPanelTwin::frame() {
  parts_->harness.frame([this](Ui& ui) { parts_->draw(ui); });
  parts_->editor.end_frame(parts_->harness.input().buttons[0]);
}

// The move gets a frame of its own so that the panel sees the pointer over the control before the
// button goes down. The last frame paints whatever the release changed.
void ZarvPanelTwin::click(Vec2 at) {
  UiHarness& h = parts_->harness;
  h.move_to(at);
  frame();
  h.press();
  frame();
  h.release();
  frame();
  frame();
}

void ZarvPanelTwin::drag(Vec2 from, Vec2 to) {
  UiHarness& h = parts_->harness;
  h.move_to(from);
  frame();
  h.press();
  frame();
  // Six equal steps: a drag from x 10 to x 70 visits 20, 30 and so on to 70.
  for (int i = 1; i <= 6; ++i) {
    h.move_to({from.x + (to.x - from.x) * static_cast<float>(i) / 6.0f, from.y + (to.y - from.y) * static_cast<float>(i) / 6.0f});
    frame();
  }
  h.release();
  frame();
  frame();
}

Vec2 ZarvPanelTwin::text_at(std::string_view text) const {
  const auto found = parts_->harness.painted().texts(text);
  return found.empty() ? Vec2{} : found[0]->rect.center();
}

Vec2 ZarvPanelTwin::popup_item(std::string_view label) {
  ImGuiContext& g = *parts_->harness.context().imgui();
  if (g.OpenPopupStack.empty() || g.OpenPopupStack.back().Window == nullptr) return {};
  ImGuiWindow* window = g.OpenPopupStack.back().Window;
  const std::string text(label);
  // The item's id as MenuItem makes it, from the popup's own seed.
  const ImGuiID id = ImHashStr(text.c_str(), 0, window->IDStack.empty() ? window->ID : window->IDStack.back());
  const float x = window->Pos.x + window->Size.x / 2.0f;
  // Hover is worked out while a frame is drawn, so each probe needs one. A popup at y 100 and 40
  // high is probed at 101, 103 and on to 139; on success the pointer stays on the item.
  for (float y = window->Pos.y + 1.0f; y < window->Pos.y + window->Size.y; y += 2.0f) {
    parts_->harness.move_to({x, y});
    frame();
    if (g.HoveredId == id) return {x, y};
  }
  return {};
}

Vec2 ZarvPanelTwin::knob_at(std::string_view label) const {
  const Vec2 l = text_at(label);
  if (l.x == 0.0f && l.y == 0.0f) return {};
  Vec2 best{};
  float gap = std::numeric_limits<float>::infinity();
  for (const Rect& a : parts_->harness.painted().areas()) {
    const bool square = std::abs(a.width() - a.height()) < 0.5f && a.width() > 20.0f;
    // The square must be centred over the label within 1 unit and end no lower than its centre.
    // With bottoms at 60 and 92 over a label at 100, the gaps are 40 and 8, so the second wins.
    if (!square || std::abs(a.center().x - l.x) > 1.0f || a.bottom > l.y) continue;
    if (l.y - a.bottom < gap) {
      gap = l.y - a.bottom;
      best = a.center();
    }
  }
  return best;
}

Vec2 ZarvPanelTwin::lfo_step(std::size_t k) const {
  const ZarvLfoPicture pic = zarv_lfo_picture(parts_->editor, parts_->state.lfo_tab);
  return zarv_lfo_step_rect(parts_->lfo().inner, pic.settings.steps, k).center();
}

float ZarvPanelTwin::lfo_half_height() const { return parts_->lfo().half; }

Rect ZarvPanelTwin::add_row_choice(std::size_t which) const {
  const Vec2 add = text_at("ADD");
  std::vector<Rect> boxes;
  for (const Rect& a : parts_->harness.painted().areas()) {
    if (a.left > add.x && a.top < add.y && a.bottom > add.y) boxes.push_back(a);
  }
  // Sorting by left edge makes index 0 the source box whatever order the areas were recorded in.
  std::sort(boxes.begin(), boxes.end(), [](const Rect& a, const Rect& b) { return a.left < b.left; });
  return which < boxes.size() ? boxes[which] : Rect{};
}

Rect ZarvPanelTwin::fx_tile(std::size_t j) const { return zarv_fx_tile(parts_->content(), j); }

}  // namespace brovane::testing
