#pragma once
// What the delay and reverb panels share: the tempo they draw at, readouts taken as 0
// when not finite, the newest peak of a meter lane, a clipped drawing area over the
// graph and the stamp of the values their pictures are built from.
#include <cstdint>
#include <span>

#include "engine/panel_snapshot.hpp"
#include "engine/param_map.hpp"
#include "panels/editor_surface.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/kit/finite_value.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct MeterTap;

inline constexpr double kSpaceLowestTempo = 20.0;
// Below this graph height the panels drop the chip row and move their choice row up.
inline constexpr float kSpaceCompactHeight = 170.0f;

// The tempo at the song position of the context's tempo map (120 BPM without a
// context or when not finite), at least 20 BPM.
double space_panel_tempo(const FxContext* musical, double position_s);

// A value slot of the tap, or 0 without a tap, while not live or when not finite.
float space_readout(const MeterTap* tap, bool live, std::size_t slot);

// 20 log10 of the largest of the newest 4 values of a lane (values not finite count as
// 0; at least 1e-7); -140 dB for a missing lane.
float newest_peak_db(const MeterTap& tap, std::size_t lane);

// The device's parameter values in row order (as many as `out` holds), and a map of
// such values by id.
void read_row_values(EditorSurface& editor, std::string_view device, std::span<double> out);
ParamMap row_value_map(std::string_view device, std::span<const double> values);

// The same area with its painter clipped to `clip` (widget ids unchanged).
Ui clipped_ui(Ui& ui, const Rect& clip);

// The stamp of a picture: the values' bit patterns, the tempo, the extra value (the
// sample rate where the picture reads it), the graph rect and the grey flag.
std::uint64_t space_picture_stamp(std::span<const double> values, double tempo_bpm, double extra, const Rect& graph,
                                  bool grey);

}  // namespace brovane
