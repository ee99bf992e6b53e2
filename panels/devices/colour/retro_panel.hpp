#pragma once
// The retro degrader's editor: six cards in a row, one per stage (noise, wobble,
// distortion, digital, space, tape), each with a small picture of what the stage does,
// lit in its colour while the stage is audible; the noise type and the shared controls
// in the knob strip. The live wobble trace, the noise lamp and the dropout bar come from
// the device's meter.
#include <array>
#include <string>
#include <string_view>

#include "engine/panel_snapshot.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

struct RetroStage {
  std::string_view title;
  std::string_view amount_id;
  Rgba colour;
};
inline constexpr std::array<RetroStage, 6> kRetroStages = {{
    {"NOISE", "noise", Rgba::hex(0xd98ac0)},
    {"WOBBLE", "wobble", Rgba::hex(0x5b8def)},
    {"DISTORT", "distort", Rgba::hex(0xd46a6a)},
    {"DIGITAL", "digital", Rgba::hex(0x4fb3c8)},
    {"SPACE", "space", Rgba::hex(0x9a7bd8)},
    {"MAGNETIC", "magnetic", Rgba::hex(0xe3a545)},
}};

struct RetroCard {
  Rect card;
  Rect picture;  // V
  float knob = 0.0f;
};
// The six cards of a panel rectangle (none when there is no room for them).
std::array<RetroCard, 6> retro_cards(const Rect& panel, bool& room);

// "noise_type" to the nearest whole number, held to 0..3 (NaN as 0).
int retro_noise_type(double value);
// Knob texts: "{:.0} bit"; "dark N" below -0.02, "thin N" above 0.02, else "flat".
std::string retro_bits_text(double v);
std::string retro_tone_text(double v);

void retro_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                 EditorViewState& view);

}  // namespace brovane
