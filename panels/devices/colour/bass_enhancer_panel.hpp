#pragma once
// The bass enhancer's editor: a log graph from 20 Hz to 2 kHz with the crossover as a
// draggable line over the tinted low band, the note and its three added harmonics as
// bars, the spectra of the output and of the added harmonics, where phone speakers
// start to play bass, a meter of the added harmonics, and four knobs.
#include <cstddef>

#include "engine/panel_snapshot.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

inline constexpr Rgba kBassNote = Rgba::hex(0x9a7bd8);
inline constexpr Rgba kBassHarmonics = Rgba::hex(0xe3a545);
// EditorViewState::display slots.
inline constexpr std::size_t kBassMeterSlot = 0;
inline constexpr std::size_t kBassStartedSlot = 1;

struct BassEnhancerLayout {
  Rect graph;  // G
  Rect main;   // M
  Rect plot;   // P
  Rect meter;  // C
  Rect bar;    // B
  Rect band;
  float knob = 0.0f;
  float width = 0.0f;  // W
  // x of a frequency on M's 20 Hz .. 2 kHz axis (1 Hz at least).
  float x_of(double f) const;
};
BassEnhancerLayout bass_enhancer_layout(const Rect& panel);

// The meter after a frame: up at once, down 8 % of the gap; non-finite counts as 0.
float bass_meter_step(float held, float level_db);

void bass_enhancer_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                         EditorViewState& view);

}  // namespace brovane
