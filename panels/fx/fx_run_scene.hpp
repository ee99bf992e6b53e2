#pragma once
// A picture scene for tools/panelshot: the editor's device through the dispatcher over
// the meter tap of an offline run of its own processor on a test signal suited to it
// (sibilant noise for the de-esser, a stereo test signal for the imager, pink noise for
// the amp, a kick and hat pattern for the squash, a pad chord for the pump, gater and
// shimmer, the pump keyed by a kick, a saw line for the distortion and plucked for the
// auto-wah, a tone otherwise).
#include <memory>
#include <string_view>

#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

// The tap after 1.5 s of the device's test signal at 48 kHz with the editor's values;
// none when the device has no processor. Kept for the next call with the same values.
std::shared_ptr<MeterTap> offline_device_tap(EditorSurface& editor);

void draw_fx_run_scene(EditorSurface& editor, Ui& ui, const Rect& r);

}  // namespace brovane
