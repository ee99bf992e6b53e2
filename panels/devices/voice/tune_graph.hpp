#pragma once
// The top band of the pitch-correction panel: the scrolling pitch graph (semitone rows
// coloured by the note mask, target bars, the sung and tuned lines and the band between
// them) and the cents card (the note, its deviation with a coloured bar, the correction
// and the mode with its look-ahead).
#include <span>

#include "panels/devices/voice/tune_frame.hpp"
#include "panels/devices/voice/tune_view_state.hpp"
#include "panels/ui/painter.hpp"

namespace brovane {

struct TuneGraphRange {
  float low = 0.0f;
  float high = 0.0f;
  float pxps = 0.0f;  // points per semitone
};

// The frame's range step: follows the values above 1 of both lanes at 2.5 per second,
// keeps the stored range through silence, and starts on the key root in octave 4; dt is
// held to 0..0.1 s.
TuneGraphRange tune_graph_range(TunePanelState& state, std::span<const float> sung, std::span<const float> tuned,
                                int key_root, bool wide, float dt, float plot_height);

// The cents card's step; true when the reading is shown this frame.
bool tune_cents_step(TunePanelState& state, const TuneReading& reading, float dt);

// The cents colour: green to 10, yellow to 25, red beyond.
Rgba tune_cents_colour(float cents);

void draw_tune_graph(Painter& p, const TuneFrame& f, TunePanelState& state);
void draw_tune_cents_card(Painter& p, const TuneFrame& f, TunePanelState& state, bool mix_mode, double lookahead_ms,
                          bool live);

}  // namespace brovane
