#pragma once
// The PATTERN section: the arpeggiator tab (mode, rate, octaves, gate, swing, latch, the
// keyboard and the step lamps) and the sequencer tab (rate, gate and swing bars, latch,
// the step pitches, the flag grid, the length row and step recording).
#include <cstddef>
#include <optional>
#include <vector>

#include "engine/devices/glorn/glorn_steps.hpp"
#include "engine/panel_snapshot.hpp"
#include "panels/devices/glorn/glorn_look.hpp"
#include "panels/editor_surface.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

// Steps first..last-1 (0-based) from the editor's values.
std::vector<GlornStep> read_steps(const EditorSurface& editor, std::size_t first, std::size_t last);

// The key a recording is relative to, kept in the toolkit's memory.
std::optional<int> read_rec_root(Ui& ui, const PanelSnapshot& snapshot);
void store_rec_root(Ui& ui, const PanelSnapshot& snapshot, int key);

// The step area's pitch range below zero: 24 when a step note lies below -12, else 12.
int glorn_step_range(const EditorSurface& editor);

void glorn_seq_section(EditorSurface& editor, Ui& ui, const Rect& r, const PanelSnapshot& snapshot,
                       GlornPanelState& state, const GlornLive& live);

}  // namespace brovane
