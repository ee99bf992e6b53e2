#pragma once
// A headless twin of Zarv's panel for the end-to-end tests: the panel laid out with the
// editor's fonts at the editor's size over a FakeEditor, given the same host values and
// the same pointer gestures as the shown editor, so a test can aim at what the real
// window draws. In a file of its own, away from the X11 headers those tests include.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "panels/ui/geometry.hpp"

namespace brovane::testing {

// What a twin shows before a test aims at it.
struct ZarvTwinSetup {
  bool presets = false;                                // the PRESETS view
  std::optional<std::uint8_t> picker;                  // the wavetable picker of this oscillator
  std::vector<std::pair<std::string, double>> values;  // values set by the host
};

class ZarvPanelTwin {
 public:
  // A panel of `width` x `height` in an editor with a 22-point footer below it.
  ZarvPanelTwin(float width, float height);
  ~ZarvPanelTwin();
  ZarvPanelTwin(const ZarvPanelTwin&) = delete;
  ZarvPanelTwin& operator=(const ZarvPanelTwin&) = delete;

  // A value set by the host; the next frame shows it.
  void set(std::string_view id, double value);
  // The setup's values and view, then one frame.
  void show(const ZarvTwinSetup& setup);
  // One frame with the pointer where it was, a click and a drag (one frame a step).
  void frame();
  void click(Vec2 at);
  void drag(Vec2 from, Vec2 to);

  // The centre of the last frame's first text run equal to `text`; (0, 0) when none.
  Vec2 text_at(std::string_view text) const;
  // The centre of the knob whose label is `label`: the square control area nearest
  // above the label's centre; (0, 0) when none.
  Vec2 knob_at(std::string_view label) const;
  // A point on the item `label` of the open popup, found by hovering down its middle;
  // (0, 0) when no popup is open or the item is not shown.
  Vec2 popup_item(std::string_view label);
  // The MOD view's LFO editor: step k's centre of the shown Steps picture and half the
  // graph's inner height.
  Vec2 lfo_step(std::size_t k) const;
  float lfo_half_height() const;
  // The MOD view's ADD row: its source (0) and destination (1) boxes, by the control
  // areas on the line of its "ADD"; an empty rect when there is none.
  Rect add_row_choice(std::size_t which) const;
  // The FX view's tile at chain position j.
  Rect fx_tile(std::size_t j) const;

 private:
  struct Parts;
  std::unique_ptr<Parts> parts_;
};

// The centre of `text` in a fresh twin shown so; (0, 0) when none is painted.
Vec2 zarv_twin_text_at(float width, float height, std::string_view text, const ZarvTwinSetup& setup);
// The name the panel gives built-in table `index`.
std::string zarv_builtin_table_name(std::size_t index);

}  // namespace brovane::testing
