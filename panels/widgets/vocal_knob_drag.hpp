#pragma once
// The drag of the vocal panels' stepped knobs: the toolkit's drag rule over a list of
// allowed values. The press picks the step nearest to the stored value; the pointer's
// vertical travel since the press moves by one step per 22 points (60 with Shift), up
// raising the index. Changes are written at most every 33 ms while dragging and never
// at release; a released knob shows its dragged value until the parameter reads it back
// or 0.5 s pass. Every drag (and every idle frame) takes a number from one process-wide
// counter.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "panels/editor_surface.hpp"
#include "panels/widgets/drag_rule.hpp"

namespace brovane {

inline constexpr float kStepPoints = 22.0f;       // points per step
inline constexpr float kFineStepPoints = 60.0f;   // with Shift

// The steps a knob travels through (at least one, in the order of its travel), the kind
// the value snaps by and the limits it is held to.
struct VocalDragSteps {
  UnitKind kind = UnitKind::Other;
  std::span<const double> values;
  double min = 0.0;
  double max = 0.0;
};

// The drag rule's record with the drag's number; kept under drag_state_key.
struct VocalDragState {
  DragState drag;
  std::uint64_t serial = 0;
};

struct VocalDragOutcome {
  double shown = 0.0;
  std::optional<double> write;  // a change to write now, the gesture kept open
  bool dragging = false;
  bool holding = false;  // the frame of the release, when the value changed
  std::uint64_t serial = 0;
};

// The index of the step nearest to v (the first on equal distance; 0 for one step).
std::size_t nearest_step(std::span<const double> values, double v);

// The rule on plain values (testable with a fake clock).
VocalDragOutcome vocal_drag_step(std::optional<VocalDragState>& state, const DragFrame& f, double x,
                                 const VocalDragSteps& steps);

// The rule on a toolkit area; asks for frames while dragging or holding.
VocalDragOutcome vocal_knob_drag(const Response& r, Ui& ui, double x, const VocalDragSteps& steps);

// A knob area bound to a parameter: gesture begin on the drag's first frame, changes
// written with the gesture open, gesture end when the drag stops. The kind and limits
// come from the parameter's row (Other and the widest limits without one).
VocalDragOutcome vocal_param_drag(EditorSurface& editor, Ui& ui, const Response& r, std::string_view param_id,
                                  std::span<const double> values);

}  // namespace brovane
