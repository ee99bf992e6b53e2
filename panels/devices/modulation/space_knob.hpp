#pragma once
// A parameter knob of the time-effect panels with its own drag range, value mapping and
// value text, in a large style (the first knob row) and a small one (the second).
#include <string_view>

#include "engine/panel_snapshot.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"
#include "panels/widgets/param_knob.hpp"

namespace brovane {

struct ParamSpec;

enum class KnobMapping : std::uint8_t { Linear = 0, Log = 1, SquareRoot = 2 };
enum class KnobStyle : std::uint8_t { Large, Small };

// The full scale of a drag in points (four times as many with Shift).
float space_knob_range(KnobStyle style);

// 0..1 of a value on the row by the mapping: (v - min) / max(max - min, 1e-12), its square
// root, or ln(v / min) / ln(max / min) (linear when min is not above 0); held to 0..1.
double knob_mapping_norm(const ParamSpec& row, KnobMapping mapping, double v);
double knob_mapping_value(const ParamSpec& row, KnobMapping mapping, double norm);

// Each channel c of an opaque colour becomes round(c + (255 - c) x 0.55).
Rgba knob_value_colour(Rgba accent);

// Draws and handles the knob centred on (cx, cy) with diameter d; returns the value shown.
// A parameter the device has no row for draws nothing, takes no input and gives 0. The
// arc is grey while the snapshot is dimmed; the value text keeps the given accent.
double space_knob(EditorSurface& editor, Ui& ui, float cx, float cy, float d, const PanelSnapshot& snapshot,
                  std::string_view param_id, std::string_view label, Rgba accent, KnobMapping mapping,
                  const ValueFormatter& formatter, KnobStyle style);

// While the knob is hovered: the row's help text, a line break and the gesture hint.
void knob_help_tooltip(Ui& ui, const Response& resp, const ParamSpec& row, std::string_view hint);

// The stored value the snapshot holds, else the editor's.
double snapshot_value(EditorSurface& editor, const PanelSnapshot& snapshot, std::string_view param_id);

}  // namespace brovane
