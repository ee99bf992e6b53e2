#pragma once
// The panel of every effect without one of its own, built each frame from the device's
// spec rows: a titled card with the description, one knob per continuous row, one
// segmented row (or a value field) per choice row, one switch per on/off row, and under
// them a view of what the effect does.
#include <string>
#include <string_view>
#include <vector>

#include "engine/panel_snapshot.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct FxPanelContext;
struct MeterTap;

inline constexpr Rgba kGenericAccent = Rgba::hex(0xd46a6a);

// The card: fill, outline, a marker and the title; returns the rect left for content.
Rect titled_card(Painter& p, const Rect& r, std::string_view title, Rgba marker);

// "attack_ms" gives ATTACK, "low_cut" gives LOW CUT: the endings _ms, _db, _hz and _s
// removed (in that order, each as often as it repeats), "_" to blanks, upper case.
std::string generic_knob_label(std::string_view param_id);
// A choice's name from one ", "-separated piece of its help text: a leading number word,
// a " (...)" tail, anything up to the last " = " and leading "= " are dropped.
std::string option_label_from_help(std::string_view piece);

// The choice labels of a help text: the text after the first ": ", split at ", ", each
// piece without a leading whole number, cut at " (", after its last " = ", without
// leading "= ".
std::vector<std::string> choice_labels(std::string_view help);

void generic_fx_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                      const MeterTap* tap);

}  // namespace brovane
