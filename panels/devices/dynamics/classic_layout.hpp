#pragma once
// What the four classic compressor panels (optical, FET, bus compressor, clipper) share:
// two side columns holding the main pair of controls as large knobs, a horizontal
// gain-reduction meter above a level history between them, the stepped choices and the
// status box of their knob rows.
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "panels/editor_surface.hpp"
#include "panels/kit/frames.hpp"
#include "panels/ui/ui.hpp"
#include "panels/widgets/param_knob.hpp"

namespace brovane {

struct MeterTap;

inline constexpr Rgba kClassicGrey = Rgba::hex(0x6e757f);

// The three columns of the graph area and the side-knob diameter. A graph area too
// small for both side columns and a middle column gives empty rectangles.
struct ClassicColumns {
  Rect left;
  Rect middle;
  Rect right;
  float knob = 0.0f;
};
ClassicColumns classic_columns(const PanelLayout& layout);
// The same, with both side columns painted.
ClassicColumns classic_layout(Painter& p, const PanelLayout& layout);

struct MeterTag {
  std::string_view text;
  Rgba colour;
};

// The reduction the meter shows: g when live and above 0, else 0 (NaN as 0).
float classic_shown_reduction(float reduction_db, bool live);
// "-{:.1} dB" from 0.05 dB up, else "0.0 dB".
std::string classic_readout_text(float shown_db);
// Face height of the meter in a rectangle: 54 when taller than 200, else 46.
float classic_meter_face(const Rect& r);

// The meter face at the top of r: caption, readout, tag where it fits, a bar over a
// full scale of `full_scale_db` with its ticks. Returns the rectangle below the face
// (empty when none is left; nothing is drawn in an empty r).
Rect classic_meter(Painter& p, const Rect& r, std::string_view caption, float reduction_db, float full_scale_db,
                   bool live, std::optional<MeterTag> tag);

// A readout of the tap: 0 without a tap, for a slot it lacks, or for a value that is not
// finite.
float tap_readout(const MeterTap* tap, std::size_t slot);

// The large knob of a side column, with its caption above.
void classic_side_knob(EditorSurface& editor, Ui& ui, const Rect& column, float diameter,
                       std::string_view param_id, std::string_view label, std::string_view caption, Rgba accent,
                       const ValueFormatter& formatter = {});

// The index of the step nearest to v on a logarithmic scale (v taken as at least 1e-6;
// the earlier step on a tie).
std::size_t nearest_log_step(std::span<const double> steps, double v);

// A choice (or switch) of the knob row: from x, `width` wide, 22 high from the band's
// top + d / 2 - 1.
Rect classic_row_control(const PanelLayout& layout, float x, float width);

// A segmented choice with its caption centred 12 points below it; the cell clicked this
// frame when it is not the selected one.
std::optional<std::size_t> classic_choice(Ui& ui, const Rect& rect, WidgetId id,
                                          std::span<const std::string_view> labels, std::size_t selected,
                                          Rgba accent, std::string_view caption);

// The status box at the right of a knob band: caption, a bar filled over v (0..1) in
// `fill` when `lit`, and a line of text under it.
void classic_status_box(Painter& p, const Rect& band, float width, std::string_view caption, float v, bool lit,
                        Rgba fill, std::string_view text);

}  // namespace brovane
