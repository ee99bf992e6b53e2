#pragma once
// The basic drum kit's editor: a box with the kit choice and twelve pads that light up
// while their drum sounds and fade after it, over a row of five kit knobs and a row of
// six group levels. The pads show activity only. Its memory is the pads' glow values,
// kept in the view state's display slots 0..11.
#include <cstddef>
#include <string>

#include "panels/editor_surface.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

inline constexpr Rgba kDrumsAccent = Rgba::hex(0xe3a545);
inline constexpr std::size_t kDrumPads = 12;
// A glow's fall per frame.
inline constexpr float kPadGlowFall = 0.86f;

// The pad box and the two knob rows of a panel rectangle; `fits` is false on a panel too
// low for the box above its knob area (nothing is drawn there).
struct DrumsLayout {
  Rect box;
  float knob_area = 0.0f;
  float large_knob = 0.0f;
  float small_knob = 0.0f;
  bool fits = false;
};
DrumsLayout drums_layout(const Rect& panel);

// Pad k's rectangle in the pad box: row 0 (pads 0..5) below, row 1 (pads 6..11) above.
Rect drum_pad_rect(const Rect& box, std::size_t k);

// The note text of a MIDI note: "C2" for 36, sharps for the black keys.
std::string drum_note_text(int note);

// One frame of a pad's glow: max(readout, glow x 0.86); non-finite values count as 0.
float drum_pad_glow(float glow, float readout);

void drums_panel(EditorSurface& editor, Ui& ui, const Rect& rect, bool grey, EditorViewState& view);

}  // namespace brovane
