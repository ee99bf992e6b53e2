#pragma once
// The saturator's editor: the mode choices, auto gain and oversampling in the header;
// the in-to-out curve with the part the live input uses, the DRIVE zone meter, a sine
// through the curve and its first ten harmonics with the THD, and the knob row. The
// drawings are rebuilt from the parameters (the processor's own curve and level
// factor), so they follow the knobs without audio.
#include <array>
#include <cstddef>

#include "engine/panel_snapshot.hpp"
#include "panels/fx/fx_panel.hpp"
#include "panels/ui/ui.hpp"

namespace brovane {

inline constexpr Rgba kSaturatorAccent = Rgba::hex(0xd46a6a);
// EditorViewState::display slots.
inline constexpr std::size_t kSatInputPeakSlot = 0;
inline constexpr std::size_t kSatDriveLevelSlot = 1;
inline constexpr std::size_t kSatStartedSlot = 2;

struct SaturatorLayout {
  Rect graph, band;
  float knob = 0.0f;
  float gy0 = 0.0f, h = 0.0f, s = 0.0f;
  Rect header, transfer, drive, sine, harmonics;
  float xm = 0.0f;  // right end of the mode row
};
SaturatorLayout saturator_layout(const Rect& panel);

struct DriveZone {
  const char* name;
  float from, to;
  Rgba colour;
};
inline constexpr std::array<DriveZone, 4> kDriveZones = {{
    {"CLEAN", -24.0f, -12.0f, Rgba::hex(0x57b894)},
    {"WARM", -12.0f, 0.0f, Rgba::hex(0xe3a545)},
    {"DRIVEN", 0.0f, 12.0f, Rgba::hex(0xd46a6a)},
    {"CRUSHED", 12.0f, 24.0f, Rgba::hex(0xe04540)},
}};
// The zone a level is in ("—" at -24 dB or below; CRUSHED from 12 dB up).
const char* drive_zone_name(float level_db);

// One frame of the meters: the input peak rises at once and falls 8 % a frame, the
// drive level 6 %; a non-finite reading counts as 0.
float saturator_peak_step(float held, float reading);
float saturator_level_step(float held, float level_db);

void saturator_panel(const FxPanelContext& ctx, Ui& ui, const Rect& rect, const PanelSnapshot& snapshot,
                     EditorViewState& view);

}  // namespace brovane
