#pragma once
// Meter taps and picture scenes of the transient shaper, gate, limiter and multiband
// panels: taps shaped like each device's after two seconds of drums (the multiband's
// with pink noise in its two signal lanes and moving reductions), taps of real offline
// runs of the device's processor, and the panelshot scenes drawn through the dispatcher.
#include <memory>
#include <string_view>

#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

// A tap shaped like the editor's device's (one of "transient", "gate", "limiter",
// "multiband"; any other gets none) with the editor's settings.
std::shared_ptr<MeterTap> synthetic_dynamics_tap(EditorSurface& editor);

// What an offline run plays, stereo at 48 kHz.
enum class OfflineSignal : std::uint8_t { Drums, Silence, Sine };
struct OfflineRun {
  OfflineSignal signal = OfflineSignal::Drums;
  double seconds = 2.0;
  double sine_hz = 1000.0;
  double sine_amplitude = 1.0;
};

// The tap of the editor's device's processor with the editor's settings after the run
// (256-frame blocks); none for a device without a processor.
std::shared_ptr<MeterTap> offline_dynamics_tap(EditorSurface& editor, const OfflineRun& run);

// The editor's device through the dispatcher over a synthetic tap, or over the tap of an
// offline drum run.
void draw_dynamics_scene(EditorSurface& editor, Ui& ui, const Rect& r);
void draw_dynamics_run_scene(EditorSurface& editor, Ui& ui, const Rect& r);

}  // namespace brovane
