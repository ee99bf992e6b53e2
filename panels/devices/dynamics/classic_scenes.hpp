#pragma once
// Scenes of the classic compressor panels (optical, FET, bus compressor, clipper) for
// tools/panelshot and the benchmarks: the editor's device over a tap shaped as the
// device writes it, or over the tap of an offline run of its processor.
#include <memory>

#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

// The device's lanes (input and output peaks, reduction in dB, the key for the bus
// compressor) and readouts, from a simple model of it over two seconds of the drum loop.
std::shared_ptr<MeterTap> synthetic_classic_tap(EditorSurface& editor);
// The tap of the device's own processor with the editor's settings after three seconds
// of the drum loop (48 kHz); none for a device without a processor.
std::shared_ptr<MeterTap> offline_classic_tap(EditorSurface& editor);

// The editor's device through the panel table's draw entry, with either tap.
void draw_classic_scene(EditorSurface& editor, Ui& ui, const Rect& r);
void draw_classic_run_scene(EditorSurface& editor, Ui& ui, const Rect& r);
// The same with a given tap (benchmarks).
void draw_classic_panel(EditorSurface& editor, Ui& ui, const Rect& r, std::shared_ptr<const MeterTap> tap);

}  // namespace brovane
