/*
 * Handles the graph's pointer input frame by frame and turns it into selection changes, drags and
 * parameter edits. A drag lives in EqPanelState between frames: its start records the press point,
 * the handle and the band's values, drag_update works out new values from those into a pending
 * JSON object, and write_pending sends them at intervals and at the end. Hit tests use the
 * selection passed in, not one changed earlier in the same frame. The activity time stamped here
 * is what lets eq_editor_hook accept the Delete key.
 */
#include "panels/devices/eq/eq_graph_gestures.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <utility>

#include "panels/devices/eq/eq_add_band.hpp"
#include "panels/devices/eq/eq_band_keys.hpp"
#include "panels/widgets/param_widgets.hpp"

namespace brovane {
namespace {

// Seconds between writes during a drag, about 30 a second; changes in between gather in the
// pending object.
constexpr double kEmitInterval = 0.033;
constexpr double kDeleteWindow = 0.25;

// per_unit is the number of steps in one unit: with 10, 3.14 becomes 31.4, then 31, then 3.1.
double round_places(double v, double per_unit) { return std::round(v * per_unit) / per_unit; }

float distance(Vec2 a, Vec2 b) { return (a - b).length(); }

// Type of a band added at `freq` by double-click.
std::uint8_t added_type(double f) {
  // The outer limits must be tested first, since 20 Hz is also below 90. So 20 Hz gives 3, 50 Hz
  // gives 1, 1 kHz gives 0, 10 kHz gives 2 and 17 kHz gives 4.
  if (f < 30.0) return 3;
  if (f > 16000.0) return 4;
  if (f < 90.0) return 1;
  if (f > 9000.0) return 2;
  return 0;
}

// Handles are drawn at gain times scale, so the axis reading is divided by it: 6 dB on the axis at
// scale 0.5 is a band gain of 12 dB. A scale too near 0 to divide by gives 0.
double gain_under(const EqGraphMap& map, const EqPanelValues& v, float y) {
  return v.scale > 0.01 ? map.gain_at(y) / v.scale : 0.0;
}

// Pending values are keyed by parameter id, so of several updates between two writes only the
// latest value of a parameter is sent. Emptying the object afterwards keeps old values from going
// out again.
void write_pending(EditorSurface& editor, EqBandDrag& drag, double now) {
  if (drag.pending.empty()) return;
  set_params_json(editor, drag.pending, true);
  drag.pending = nlohmann::json::object();
  drag.last_emit = now;
}

// Measures from the press, not from the previous frame, so rounding does not add up and the drag's
// own writes do not feed back into it. Shift scales the whole distance since the press: 40 points
// of pointer travel move the handle by 10.
void drag_update(EqBandDrag& d, const EqGraphMap& map, const EqPanelValues& v, Vec2 pointer, const Modifiers& mods) {
  if (!map.usable() || d.band >= kEqPanelBands) return;
  const float k = mods.shift ? 0.25f : 1.0f;
  const float dx = k * (pointer.x - d.press.x);
  const float dy = k * (pointer.y - d.press.y);
  const EqBand& b = d.band_at_press;
  const std::size_t band = d.band;
  auto put = [&](std::size_t field, double value) {
    nlohmann::ordered_json one = nlohmann::ordered_json::object();
    eq_band_key(band, one, field, value);
    for (auto it = one.begin(); it != one.end(); ++it) d.pending[it.key()] = it.value();
  };
  const Rect& r = map.rect;
  // The second handle sits at (gain + range) * scale, so the range is the unscaled reading less
  // the gain: 9 dB on the axis at scale 1 with a gain of 3 gives 6. Returning here also means that
  // this drag does not start listening.
  if (d.mode == 1) {
    if (v.scale > 0.01) {
      const float y = std::clamp(d.handle.y + dy, r.top, r.bottom);
      put(kEqDynRange, round_places(std::clamp(map.gain_at(y) / v.scale - b.gain, -30.0, 30.0), 10.0));
    }
    return;
  }
  // Q changes by ratio: 100 points upwards multiply it by e^1.2, so 1 becomes 3.32.
  if (mods.command) {
    put(kEqQ, round_places(std::clamp(b.q * std::exp(-0.012 * dy), 0.05, 40.0), 100.0));
  } else {
    const float x = std::clamp(d.handle.x + dx, r.left, r.right);
    put(kEqFreq, eq_snap_freq(map.freq_at(x)));
    if (eq_type_takes_gain(b.type) && v.scale > 0.01) {
      const float y = std::clamp(d.handle.y + dy, r.top, r.bottom);
      put(kEqGain, round_places(std::clamp(map.gain_at(y) / v.scale, -30.0, 30.0), 10.0));
    }
  }
  // Asked for once per drag; letting go of Alt does not end it, the end of the drag does.
  if (mods.alt && !d.listening) {
    d.listening = true;
    d.pending["solo_band"] = static_cast<double>(band + 1);
  }
}

}  // namespace

std::optional<std::size_t> eq_nearest_band_handle(const EqGraphMap& map, const EqPanelValues& v,
                                                  std::optional<std::size_t> selected, Vec2 at) {
  std::optional<std::size_t> best;
  // Starting at the limit lets one strict comparison serve as both cutoff and tie rule. A selected
  // handle 10 points away counts as 8 and beats another at 9.
  float best_d = 12.0f;
  for (std::size_t b = 0; b < kEqPanelBands; ++b) {
    if (!v.bands[b].on) continue;
    float d = distance(eq_handle_at(map, v.bands[b], v.scale), at);
    if (selected == b) d -= 2.0f;
    if (d < best_d) {
      best_d = d;
      best = b;
    }
  }
  return best;
}

std::optional<std::size_t> eq_dyn_handle_hit(const EqGraphMap& map, const EqPanelValues& v,
                                             std::optional<std::size_t> selected, Vec2 at) {
  if (!selected || *selected >= kEqPanelBands) return std::nullopt;
  const EqBand& b = v.bands[*selected];
  if (!b.on || !eq_band_has_dynamics(b)) return std::nullopt;
  // Where the two handles overlap, as with a small range, the main one wins, so the band can still
  // be moved.
  if (distance(eq_dyn_handle_at(map, b, v.scale), at) < 9.0f && distance(eq_handle_at(map, b, v.scale), at) > 9.0f) {
    return selected;
  }
  return std::nullopt;
}

EqGestureOutcome eq_graph_gestures(EditorSurface& editor, Ui& ui, EqPanelState& state, const EqGraphMap& map,
                                   const EqPanelValues& v, std::optional<std::size_t> selected,
                                   std::string_view salt, const PanelSnapshot& snapshot) {
  const double now = editor.now();
  EqGestureOutcome out;
  const Response r = ui.interact(map.rect, ui.make_id("eq_graph", snapshot.scope), Sense::click_and_drag());
  out.area = r;
  const std::optional<Vec2> pointer = r.pointer ? r.pointer : ui.pointer();

  // 1. Hover.
  if (r.hovered && pointer) {
    if (eq_dyn_handle_hit(map, v, selected, *pointer)) {
      out.hover = selected;
      out.hover_dynamic = true;
    } else {
      out.hover = eq_nearest_band_handle(map, v, selected, *pointer);
    }
  }
  // 2. Activity.
  if (r.hovered || state.drag) state.last_graph_activity = now;

  // 3. Drag start.
  if (r.drag_started && r.press_origin) {
    // The press point decides what is grabbed, because the pointer may have left the handle before
    // the movement counted as a drag.
    const Vec2 at = *r.press_origin;
    std::optional<std::size_t> band;
    std::uint8_t mode = 0;
    Vec2 handle;
    if (const auto dyn = eq_dyn_handle_hit(map, v, selected, at)) {
      band = dyn;
      mode = 1;
      handle = eq_dyn_handle_at(map, v.bands[*dyn], v.scale);
    } else if ((band = eq_nearest_band_handle(map, v, selected, at))) {
      handle = eq_handle_at(map, v.bands[*band], v.scale);
    }
    state.drag.reset();
    if (band) {
      state.selected = band;
      EqBandDrag d;
      d.band = *band;
      d.press = at;
      d.handle = handle;
      d.band_at_press = v.bands[*band];
      d.mode = mode;
      state.drag = std::move(d);
    }
  }

  // 4. Drag update; 5. drag end.
  if (state.drag) {
    EqBandDrag& d = *state.drag;
    // A frame that reports neither a start nor movement ends the drag too, so a missed release
    // does not leave it in the state.
    const bool running = r.drag_started || r.dragged;
    if (running && !r.drag_stopped) {
      if (pointer) drag_update(d, map, v, *pointer, ui.modifiers());
      if (!d.pending.empty() && now - d.last_emit >= kEmitInterval) write_pending(editor, d, now);
      ui.request_repaint();
    } else {
      // Joins the last pending values, so the end of listening and the final position go out in
      // one write without waiting for the interval.
      if (d.listening) d.pending["solo_band"] = 0.0;
      write_pending(editor, d, now);
      state.drag.reset();
    }
  }

  // 6. Clicks.
  if (r.double_clicked && pointer) {
    // A hit does not fall through to adding: on a band without gain, or with its gain already at
    // 0, the double-click writes nothing.
    if (const auto hit = eq_nearest_band_handle(map, v, selected, *pointer)) {
      const EqBand& b = v.bands[*hit];
      if (eq_type_takes_gain(b.type) && std::fabs(b.gain) > 1e-9) {
        const std::array<std::pair<std::size_t, double>, 1> edit = {{{kEqGain, 0.0}}};
        eq_set_band_fields(editor, *hit, edit, false);
      }
    } else if (map.has_width()) {
      const double f = map.freq_at(pointer->x);
      double g = gain_under(map, v, pointer->y);
      // Close to the 0 dB line counts as on it: with a range of 12, a gain under 0.48 dB becomes
      // 0.
      if (std::fabs(g) < 0.04 * map.range) g = 0.0;
      eq_add_band(editor, salt, snapshot, added_type(f), f, g);
    }
  } else if (r.clicked) {
    // A click on empty graph clears the selection.
    state.selected = pointer ? eq_nearest_band_handle(map, v, selected, *pointer) : std::nullopt;
  }
  if (r.secondary_clicked && pointer) {
    state.menu_band = eq_nearest_band_handle(map, v, selected, *pointer);
    state.menu_freq = map.freq_at(pointer->x);
    state.menu_gain = gain_under(map, v, pointer->y);
    // A secondary click on empty graph keeps the selection, though menu_band is cleared.
    if (state.menu_band) state.selected = state.menu_band;
  }

  // 7. Scroll.
  const float wheel = ui.scroll_delta();
  if (wheel != 0.0f && r.hovered) {
    const std::optional<std::size_t> band = out.hover ? out.hover : eq_band_if_on(v, selected);
    if (band) {
      const double q0 = v.bands[*band].q;
      // A scroll of 50 multiplies Q by e^0.3, so 2 becomes 2.7. A step that rounds back to the old
      // Q is not written.
      const double q = round_places(std::clamp(q0 * std::exp(0.006 * wheel), 0.05, 40.0), 100.0);
      if (std::fabs(q - q0) > 1e-9) {
        const std::array<std::pair<std::size_t, double>, 1> edit = {{{kEqQ, q}}};
        eq_set_band_fields(editor, *band, edit, true);
      }
    }
  }

  // 8. Cursor.
  if (state.drag) {
    ui.set_cursor(CursorShape::Grabbing);
  } else if (out.hover) {
    ui.set_cursor(out.hover_dynamic ? CursorShape::ResizeVertical : CursorShape::Grab);
  }
  return out;
}

// Depends on eq_graph_gestures having stamped last_graph_activity from the same editor clock. The
// removal clears the selection, so a repeated Delete finds none and returns false.
bool eq_editor_hook(EditorSurface& editor, EqPanelState& state, const PanelSnapshot& snapshot) {
  if (snapshot.plugin_id != "eq" || !state.selected || *state.selected >= kEqPanelBands) return false;
  if (editor.now() - state.last_graph_activity > kDeleteWindow) return false;
  EqPanelSelection selection{state.selected};
  eq_remove_band(editor, selection, *state.selected);
  state.selected = selection.band;
  return true;
}

}  // namespace brovane
