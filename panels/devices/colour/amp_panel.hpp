#pragma once
// The amp's editor: one transfer curve per gain stage of the chosen model with the part
// the signal uses now, the tone stack's response (and the whole chain through the
// cabinet) over the input spectrum, the model choice, the cabinet switch and six knobs.
// The smoothed drive is its only memory, kept in the view state.
#include <cstddef>
#include <vector>

#include "engine/panel_snapshot.hpp"
#include "panels/fx/dynamics/fx_shared.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

inline constexpr Rgba kAmpAccent = Rgba::hex(0xe3a545);
inline constexpr std::size_t kAmpDriveSlot = 0;  // EditorViewState::display slot
inline constexpr float kAmpDriveFall = 0.08f;

struct AmpLayout {
  Rect graph;
  Rect band;
  float knob = 0.0f;
  float row_height = 0.0f;
  bool wide = false;
  Rect stages;  // S
  Rect tone;    // T
};
AmpLayout amp_layout(const Rect& panel);

// `model` rounded and held to 0..2 (NaN gives 0); the model's stage count (1, 2 or 3).
std::size_t amp_model_index(double model);
std::size_t amp_stage_count(std::size_t model);
// Stage k's transfer curve, held to -1.1..1.1: V1 tanh(x + 0.15) - tanh(0.15), V2
// tanh(x - 0.1) + tanh(0.1), CLIP tanh(x).
float amp_stage_curve(std::size_t stage, float x);
// The drive shown on stage k for the smoothed drive m.
float amp_stage_drive(std::size_t stage, std::size_t model, float m);
// The smoothed drive after a frame: up at once, down by 8 % of the gap.
float amp_drive_step(float m, float drive);

// The tone stack's sections (and the cabinet's with `cab`) for the display cascade.
std::vector<FilterSection> amp_display_sections(float bass, float mid, float treble, float presence, bool cab);
// The response scale of the tone box: 0 dB at 0.42 of the height, 0.4 of the height per
// 24 dB, values held to -60..30 dB.
float amp_response_y(const Rect& tone, float db);

void amp_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
               EditorViewState& view);

}  // namespace brovane
