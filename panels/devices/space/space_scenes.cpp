/*
 * Draws a dark surround, an inset well with a border, and then a picture clipped to that well. The
 * plugin id "reverb" picks the reverb picture and every other id gets the delay picture. Both
 * paths read one snapshot of the parameters, draw their view first and then lay the live meter
 * level over it.
 */
#include "panels/devices/space/space_scenes.hpp"

#include <cmath>

#include "engine/builtin_spec.hpp"
#include "engine/dsp/tap.hpp"
#include "panels/devices/space/space_picture_inputs.hpp"

namespace brovane {
namespace {

ParamMap editor_params(EditorSurface& editor) {
  ParamMap m;
  // A plugin id without a spec gives an empty map, so param_or falls back to its defaults.
  if (const BuiltinSpec* spec = find_builtin_spec(editor.plugin_id())) {
    for (const ParamSpec& row : spec->params) m.emplace(std::string(row.id), editor.get_param(row.id));
  }
  return m;
}

float tap_slot(EditorSurface& editor, std::size_t slot) {
  const MeterTap* tap = editor.meter_tap();
  return tap != nullptr ? tap->level(slot) : 0.0f;
}

}  // namespace

void draw_space_scene(EditorSurface& editor, Ui& ui, const Rect& r) {
  Painter& p = ui.painter();
  p.rect_filled(r, 0.0f, Rgba::hex(0x191b1e));
  const Rect well = r.shrink(12.0f);
  if (well.is_empty()) return;
  p.rect_filled(well, 3.0f, Rgba::hex(0x0d0e10));
  p.rect_stroke(well, 3.0f, Stroke{1.0f, Rgba::hex(0x26292e)}, StrokeAlign::Outside);
  Painter inner = p.with_clip(well);
  const ParamMap params = editor_params(editor);
  const float scale = ui.fonts().scale();
  const std::uint64_t id = ui.make_id("space_view").value();
  if (editor.plugin_id() == "reverb") {
    const ReverbViewInput in = reverb_picture_input(id, well, params, 120.0, false, scale);
    reverb_view(in, inner);
    // Only the fraction of a cycle is kept: time 3 at rate 0.5 gives 1.5 and so phase 0.5.
    const double phase = std::fmod(ui.time() * param_or(params, "mod_rate", 0.5), 1.0);
    draw_space_pulse(id, static_cast<float>(param_or(params, "mod_depth", 0.3)), static_cast<float>(phase), inner,
                     tap_slot(editor, 0), in.plot);
    return;
  }
  const DelayViewInput in = delay_picture_input(id, well, params, 120.0, false, scale);
  delay_view(in, inner);
  const float duck = tap_slot(editor, 1);
  // A missing tap reads as 0 and so draws no shade.
  if (duck > 0.2f) space_cache_peek(id, in.half_height, duck, in.centre_y, inner);
}

}  // namespace brovane
