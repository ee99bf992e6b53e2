#pragma once
// The playing rig's tone over frequency: with a match report, the record's and the
// captured tone's 60-band envelopes with the band between them shaded; otherwise the
// rig's cabinet curve. Outside the range the match concentrated on the plot is dimmed.
#include <string>
#include <vector>

#include "panels/devices/dolvek/dolvek_view.hpp"
#include "panels/ui/painter.hpp"

namespace brovane {

struct RigSpectrumRange {
  bool report_mode = false;
  double top = 0.0;     // dB
  double bottom = 0.0;  // dB
};
// The source and level range the plot uses for a view.
RigSpectrumRange rig_spectrum_range(const RigView& view);

// The focus range in Hz: guitar 75 .. 9000, bass 30 .. 5000.
std::pair<double, double> rig_focus_range(dolvek::RigInstrument instrument);
// "MATCHED 75 HZ – 9 KHZ".
std::string rig_matched_caption(dolvek::RigInstrument instrument);

// x of a frequency on the plot's 30 Hz .. 16 kHz log axis.
float rig_spectrum_x(float left, float right, double hz);
// The points of one curve: bands 2 to 55 at their centres, levels mapped to the plot
// with at most 5 % outside it.
std::vector<Vec2> rig_spectrum_points(const std::vector<float>& levels, const Rect& plot, const RigSpectrumRange& range);

void draw_rig_spectrum(Painter& p, const Rect& rect, const RigView& view, bool compact);

// Copies of a curve moved up by spacing x 2 and x 1, fading.
void paint_ghost_lines(Painter& p, std::span<const Vec2> points, Rgba colour, float spacing);
// The path three times: a wide faint glow, a narrower one, then the line itself.
void paint_glow_curve(Painter& p, std::span<const Vec2> points, Rgba colour, float width);

}  // namespace brovane
