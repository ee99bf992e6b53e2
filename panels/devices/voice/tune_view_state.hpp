#pragma once
// What the pitch-correction panel keeps between editor frames: the graph's range, the
// cents card's reading, the three lanes' read buffers and the key map it resolves the
// shown key from (both reused, so a frame allocates nothing once they are sized).
#include <array>
#include <vector>

#include "engine/param_map.hpp"

namespace brovane {

struct TunePanelState {
  float graph_center = 0.0f;  // MIDI note at the graph's middle
  float graph_span = 0.0f;    // semitones shown; 0 until the graph is first set
  float shown_note = 0.0f;    // MIDI note of the cents card
  float shown_cents = 0.0f;   // smoothed deviation shown
  float shown_moved = 0.0f;   // correction shown under the bar, cents
  float hold_s = 0.0f;        // seconds the reading stays after the voice stops
};

struct TuneViewState {
  TunePanelState panel;
  std::array<std::vector<float>, 3> lanes;  // sung, tuned, target
  ParamMap key_map;
};

}  // namespace brovane
